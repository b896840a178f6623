/*
 * Reads and writes the marking record on the active document of each Office host: custom document
 * properties for workbooks and presentations, document variables for Word documents. Writers raise
 * PlatformError on a null application, and the two property writers go through SetCustomProperty
 * so that a missing property is added before the final write. Readers return the empty text on a
 * null application and run their whole lookup inside Guarded, so no failure of the object model
 * leaves them.
 */
#include "addin/document_stores.h"

#include <exception>

#include "office/common/document_properties.h"
#include "office/excel/excel_host.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace addin {
namespace {

using office::CustomDocumentProperties;
using os::PlatformError;
using os::Text;

// Try the write; when it fails (as a rule: no such property) add an empty text property;
// then write once more, letting that error reach the caller.
void SetCustomProperty(CustomDocumentProperties& props, const Text& Name, const Text& Value) {
  try {
    props.Item(Name).SetValue(Value);
  } catch (const std::exception&) {
    try {
      // The property is added as a text property, not linked, with an empty value; a failed Add is
      // ignored because the repeated write below reports the cause.
      props.Add(Name, false, static_cast<int>(office::PropertyType::String), Text());
    } catch (const std::exception&) {
      // The write below reports what is wrong.
    }
  }
  // Second lookup by name: if the first failure had another cause, or Add failed, this write
  // throws to the caller.
  props.Item(Name).SetValue(Value);
}

// Runs the read and turns an exception of any type into the empty text; the read's result must
// convert to Text.
template <class Read>
Text Guarded(Read read) {
  try {
    return read();
  } catch (...) {
    return Text();
  }
}

}  // namespace

void SetExcelDocProperty(office::excel::Application* excel, const Text& Name, const Text& Value) {
  if (!excel) throw PlatformError("Excel is not running: no active workbook");
  SetCustomProperty(excel->ActiveWorkbook().CustomDocumentProperties(), Name, Value);
}

Text GetExcelDocProperty(office::excel::Application* excel, const Text& Name) {
  return Guarded([&] {
    if (!excel) return Text();
    return excel->ActiveWorkbook().CustomDocumentProperties().Item(Name).Value();
  });
}

void SetPowerPointDocProperty(office::powerpoint::Application* powerPoint, const Text& Name, const Text& Value) {
  if (!powerPoint) throw PlatformError("PowerPoint is not running: no active presentation");
  SetCustomProperty(powerPoint->ActivePresentation().CustomDocumentProperties(), Name, Value);
}

Text GetPowerPointDocProperty(office::powerpoint::Application* powerPoint, const Text& Name) {
  return Guarded([&] {
    if (!powerPoint) return Text();
    return powerPoint->ActivePresentation().CustomDocumentProperties().Item(Name).Value();
  });
}

void SetWordDocVariable(office::word::Application* word, const Text& Name, const Text& Value) {
  if (!word) throw PlatformError("Word is not running: no active document");
  // No add step and no retry: any failure of this single write reaches the caller.
  word->ActiveDocument().Variables().Item(Name).SetValue(Value);
}

Text GetWordDocVariable(office::word::Application* word, const Text& Name) {
  return Guarded([&] {
    if (!word) return Text();
    return word->ActiveDocument().Variables().Item(Name).Value();
  });
}

}  // namespace addin
