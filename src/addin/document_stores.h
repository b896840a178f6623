#pragma once
// The document stores: where a marking record travels with an Office document. A workbook or
// a presentation keeps it in a custom document property, a Word document in a document
// variable. Each operation acts on the active document of the host that loaded the add-in,
// passed as its application object; a null application (another host loaded the add-in)
// counts as "no document open".
//
// Readers never raise: any failure (no document, no such property or variable) gives the
// empty text, which callers read as "no marking stored"; a property of another kind reads
// as its text form. Writers raise PlatformError to the caller when the final write fails.
// The marking units call them with the connected host's application object.
#include "os/text.h"

namespace platform::excel {
class Application;
}
namespace platform::powerpoint {
class Application;
}
namespace platform::word {
class Application;
}

namespace addin {

// Custom property Name of the active workbook := Value. An existing property is written;
// a missing one is first added as a text property (kind 4, not linked, empty) and then
// written. Only the last write raises.
void SetExcelDocProperty(platform::excel::Application* excel, const platform::Text& Name,
                         const platform::Text& Value);
platform::Text GetExcelDocProperty(platform::excel::Application* excel, const platform::Text& Name);

// The same for the active presentation.
void SetPowerPointDocProperty(platform::powerpoint::Application* powerPoint, const platform::Text& Name,
                              const platform::Text& Value);
platform::Text GetPowerPointDocProperty(platform::powerpoint::Application* powerPoint,
                                        const platform::Text& Name);

// Document variable Name of the active document := Value (setting creates the variable).
void SetWordDocVariable(platform::word::Application* word, const platform::Text& Name,
                        const platform::Text& Value);
platform::Text GetWordDocVariable(platform::word::Application* word, const platform::Text& Name);

}  // namespace addin
