// Excel marking: the plain marking text in the centre header and footer of every worksheet
// of the active workbook, the marking record in the workbook's custom property named by the
// marking name, and the Excel application events (new workbook, new sheet, before print,
// before save).
#include <exception>

#include "addin/addin_module.h"
#include "addin/document_stores.h"
#include "addin/mail_body_marking.h"
#include "addin/module_units.h"
#include "marking/balloon.h"
#include "office/excel/excel_host.h"
#include "os/platform_error.h"

namespace addin {

namespace {

using platform::PlatformError;

constexpr size_t kMaxExcelMarkingLength = 250;

const char16_t kExcelTooLongMessage[] =
    u"ERROR: The Excel classification cannot exceed 250 characters.\r(change the classification)";
const char16_t kExcelTipTitle[] = u"Sentravale";
const char16_t kExcelEditingTip[] = u"Finalise editing cell (press return) - then add classification";
const char16_t kExcelPrintRefused[] =
    u"ERROR: Document has not been classified.\r(classify the document and print afterwards)";
const char16_t kExcelSaveRefused[] =
    u"ERROR: Document has not been classified.\r(classify the document and save afterwards)";

platform::excel::Application& ExcelApp(const TAddInModule& module) {
  if (!module.FExcel) throw PlatformError("Excel is not connected: no active workbook");
  return *module.FExcel;
}

// A page-setup header or footer reads "&" as the start of a code: the marking's own
// ampersands are doubled so they print as written.
Text AsHeaderFooterText(const Text& marking) {
  Text out;
  out.reserve(marking.size());
  for (char16_t c : marking) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return out;
}

// Writes the text into the worksheets as configured; the worksheet is taken afresh from the
// active workbook for each index. Chart sheets are not worksheets and are not touched.
void WriteWorksheets(TAddInModule& module, const Text& marking) {
  platform::excel::Application& app = ExcelApp(module);
  const Text code = AsHeaderFooterText(marking);
  const int n = app.ActiveWorkbook().Worksheets().Count();
  for (int i = 1; i <= n; ++i) {
    platform::excel::PageSetup& ps = app.ActiveWorkbook().Worksheets().Item(i).PageSetup();
    if (module.config.excelAddToHeader) ps.SetCenterHeader(code);
    if (module.config.excelAddToFooter) ps.SetCenterFooter(code);
  }
}

// The stored record of the active workbook, or empty when there is none. A record whose
// classification is no longer configured counts as none.
Text StoredRecord(const TAddInModule& module) {
  Text record = GetExcelDocProperty(module.FExcel, MarkingHeaderName(module));
  if (module.IsUnconfiguredMarking(record)) record.clear();
  return record;
}

void ShowTip(TAddInModule& module, const Text& title, const Text& text) {
  marking::TBalloon* balloon = module.Balloon ? module.Balloon.get() : marking::Balloon;
  if (balloon) balloon->showTip(title, text);
}

}  // namespace

void TAddInModule::AddMarker2Excel() {
  // 1. The length limit: the whole text is refused.
  if (currentMarkingStr.size() > kMaxExcelMarkingLength) {
    Ui().MessageDlg(kExcelTooLongMessage, platform::MsgKind::Error, platform::MsgButtons::OK);
    return;
  }
  platform::excel::Application& app = ExcelApp(*this);
  app.ActiveWorkbook();  // no workbook open: the caller hears it, not the cell-editing tip
  // 2.-3. The worksheets; a write Excel refuses (a cell being edited) ends the pass with the
  //       tip, and the record is not stored.
  try {
    WriteWorksheets(*this, currentMarkingStr);
  } catch (const std::exception&) {
    ShowTip(*this, kExcelTipTitle, kExcelEditingTip);
    return;
  }
  // 4. The record.
  SetExcelDocProperty(FExcel, MarkingHeaderName(*this), currentXMarkingStr);
}

void TAddInModule::VerifyExcelMarker() {
  const Text record = StoredRecord(*this);
  if (record.empty()) return;
  BuildMarkingFromXJSON(record);
  WriteWorksheets(*this, currentMarkingStr);
}

bool TAddInModule::verifyMarkerInSheet() {
  if (StoredRecord(*this).empty()) return false;
  VerifyExcelMarker();
  return true;
}

void TAddInModule::adxExcelAppEvents1NewWorkbook(platform::excel::Workbook& /*Wb*/) {
  if (!HasClassifications()) return;
  SetRelFormFromMarking(config.defaultMarkingXJSON);
  config.classificationFormat.app = kHostExcel;
  marking::TRelForm& form = Form();
  currentMarkingStr = form.buildMarking();
  currentXMarkingStr = form.xMarkingStr;
  AddMarker2Excel();
}

void TAddInModule::adxExcelAppEvents1WorkbookNewSheet(platform::excel::Workbook& Wb, platform::excel::Sheet& /*Sh*/) {
  // The workbook keeps its own marking; only a workbook without one takes the default.
  if (!StoredRecord(*this).empty()) {
    VerifyExcelMarker();
    return;
  }
  adxExcelAppEvents1NewWorkbook(Wb);
}

namespace {

void BeforePrintOrSave(TAddInModule& module, bool& Cancel, const char16_t* refusal) {
  const bool stored = !StoredRecord(module).empty();
  if (stored || !module.config.excelEnforceMarking) {
    Cancel = false;
    // Headers and footers are written again from the stored record; with nothing stored
    // nothing changes.
    if (stored) module.VerifyExcelMarker();
    return;
  }
  module.Ui().MessageDlg(refusal, platform::MsgKind::Error, platform::MsgButtons::Abort);
  Cancel = true;
}

}  // namespace

void TAddInModule::adxExcelAppEvents1WorkbookBeforePrint(platform::excel::Workbook& /*Wb*/, bool& Cancel) {
  BeforePrintOrSave(*this, Cancel, kExcelPrintRefused);
}

void TAddInModule::adxExcelAppEvents1WorkbookBeforeSave(platform::excel::Workbook& /*Wb*/, bool /*SaveAsUI*/,
                                                        bool& Cancel) {
  BeforePrintOrSave(*this, Cancel, kExcelSaveRefused);
}

void InstallExcelMarking(TAddInModule& module) {
  module.hooks.AddMarker2Excel = [&module] { module.AddMarker2Excel(); };
  auto prev = module.hooks.ConnectHostEvents;
  module.hooks.ConnectHostEvents = [prev, &module](platform::addin::AddInFramework& fw) {
    if (prev) prev(fw);
    if (!module.FExcel) return;
    platform::excel::Application& app = *module.FExcel;
    using platform::excel::Sheet;
    using platform::excel::Workbook;
    fw.Sink(app.NewWorkbook, [&module](Workbook& wb) { module.adxExcelAppEvents1NewWorkbook(wb); });
    fw.Sink(app.WorkbookNewSheet,
            [&module](Workbook& wb, Sheet& sh) { module.adxExcelAppEvents1WorkbookNewSheet(wb, sh); });
    fw.Sink(app.WorkbookBeforePrint,
            [&module](Workbook& wb, bool& cancel) { module.adxExcelAppEvents1WorkbookBeforePrint(wb, cancel); });
    fw.Sink(app.WorkbookBeforeSave, [&module](Workbook& wb, bool saveAsUI, bool& cancel) {
      module.adxExcelAppEvents1WorkbookBeforeSave(wb, saveAsUI, cancel);
    });
  };
}

}  // namespace addin
