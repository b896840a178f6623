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

namespace office::excel {
class Application;
}
namespace office::powerpoint {
class Application;
}
namespace office::word {
class Application;
}

namespace addin {

// Custom property Name of the active workbook := Value. An existing property is written;
// a missing one is first added as a text property (kind 4, not linked, empty) and then
// written. Only the last write raises.
void SetExcelDocProperty(office::excel::Application* excel, const os::Text& Name,
                         const os::Text& Value);
os::Text GetExcelDocProperty(office::excel::Application* excel, const os::Text& Name);

// The same for the active presentation.
void SetPowerPointDocProperty(office::powerpoint::Application* powerPoint, const os::Text& Name,
                              const os::Text& Value);
os::Text GetPowerPointDocProperty(office::powerpoint::Application* powerPoint,
                                        const os::Text& Name);

// Document variable Name of the active document := Value (setting creates the variable).
void SetWordDocVariable(office::word::Application* word, const os::Text& Name,
                        const os::Text& Value);
os::Text GetWordDocVariable(office::word::Application* word, const os::Text& Name);

}  // namespace addin
