/*
 * Builds the Word, Excel and PowerPoint applications and picks one of them from a ProgID string.
 * Every application made here gets the one process-wide PDF exporter and the one file-format
 * object for its kind, so they all share these objects. The function-local statics behind them are
 * created on first use.
 */
#include "office/office_apps.h"

#include "office/office_formats.h"
#include "office/common/pdf_exporter.h"
#include "os/platform_error.h"

namespace office {
using os::Text;
using ui::UserInterface;
}  // namespace office

namespace office::ooxml {
namespace {

// The formats and the exporter keep no state of their own: one of each serves every
// application of the process.
WordFormat& TheWordFormat() {
  // Constructed once, on the first call; C++ makes that first construction thread-safe, and later
  // calls return the same object.
  static WordFormat f;
  return f;
}
WorkbookFormat& TheWorkbookFormat() {
  static WorkbookFormat f;
  return f;
}
PresentationFormat& ThePresentationFormat() {
  static PresentationFormat f;
  return f;
}
pdf::PdfExporter& TheExporter() {
  static pdf::PdfExporter e;
  return e;
}

}  // namespace

std::unique_ptr<word::Application> NewWordApplication(UserInterface* ui) {
  return std::make_unique<word::Application>(ui, &TheExporter(), &TheWordFormat());
}

std::unique_ptr<excel::Application> NewExcelApplication(UserInterface* ui) {
  return std::make_unique<excel::Application>(ui, &TheExporter(), &TheWorkbookFormat());
}

std::unique_ptr<powerpoint::Application> NewPowerPointApplication(UserInterface* ui) {
  return std::make_unique<powerpoint::Application>(ui, &TheExporter(), &ThePresentationFormat());
}

// The ProgID compares without regard to case, so "word.application" gives a Word application. The
// first match fills its member and leaves the other two empty; an unknown ProgID throws before
// anything is created.
OfficeApplication CreateOleObject(const Text& progId, UserInterface* ui) {
  OfficeApplication app;
  if (os::SameTextIgnoreCase(progId, u"Word.Application"))
    app.word = NewWordApplication(ui);
  else if (os::SameTextIgnoreCase(progId, u"Excel.Application"))
    app.excel = NewExcelApplication(ui);
  else if (os::SameTextIgnoreCase(progId, u"PowerPoint.Application"))
    app.powerPoint = NewPowerPointApplication(ui);
  else
    throw os::PlatformError("Invalid class string");
  return app;
}

}  // namespace office::ooxml
