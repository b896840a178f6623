#include "addin/excel_marking.h"

#include <algorithm>
#include <exception>

#include "addin/document_stores.h"
#include "addin/mail_body_marking.h"
#include "marking/balloon.h"
#include "office/excel/excel_host.h"
#include "os/platform_error.h"

namespace addin {

namespace {

using os::PlatformError;

constexpr size_t kMaxExcelMarkingLength = 250;
// Excel keeps at most 255 characters in a header or footer string: its "&L", "&C" and "&R"
// codes with the three sections.
constexpr size_t kMaxHeaderFooterLength = 255;

const char16_t kExcelTooLongMessage[] =
    u"ERROR: The Excel classification cannot exceed 250 characters.\r(change the classification)";
const char16_t kExcelTipTitle[] = u"Sentravale";
const char16_t kExcelEditingTip[] = u"Finalise editing cell (press return) - then add classification";
const char16_t kExcelPrintRefused[] =
    u"ERROR: Document has not been classified.\r(classify the document and print afterwards)";
const char16_t kExcelSaveRefused[] =
    u"ERROR: Document has not been classified.\r(classify the document and save afterwards)";

office::excel::Application& ExcelApp(const TModuleState& state) {
  if (!state.host.FExcel) throw PlatformError("Excel is not connected: no active workbook");
  return *state.host.FExcel;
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

// The room a centre section has beside the sheet's own left and right sections within Excel's
// length: the marking is shortened to fit, the kept sections never.
size_t CentreRoom(const Text& left, const Text& right) {
  const size_t kept = (left.empty() ? 0 : 2 + left.size()) + (right.empty() ? 0 : 2 + right.size());
  return kept + 2 < kMaxHeaderFooterLength ? kMaxHeaderFooterLength - kept - 2 : 0;
}

// The marking cut to the room, leaving no half of a doubled "&" and no half of a surrogate pair.
Text FitCentre(const Text& code, size_t room) {
  Text out = code.substr(0, room);
  size_t amps = 0;
  while (amps < out.size() && out[out.size() - 1 - amps] == u'&') ++amps;
  if (amps % 2 == 1) out.pop_back();
  if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
  return out;
}

void ShowTip(TModuleState& state, const Text& title, const Text& text) {
  marking::TBalloon* balloon = state.Balloon ? state.Balloon.get() : marking::Balloon;
  if (balloon) balloon->showTip(title, text);
}

}  // namespace

// Writes the text into the worksheets as configured; the worksheet is taken afresh from the
// active workbook for each index. Chart sheets are not worksheets and are not touched.
//
// Worksheets that the last pass wrote with the same text and sections, in a workbook whose
// page setups have not changed since, still show it and are passed over, so that a sheet added
// costs one worksheet, not all of them. The first worksheet is always written: a workbook that
// refuses writes (a cell being edited, closed) refuses this pass as it would any other, and the
// workbook counts as changed.
void TExcelMarking::WriteWorksheets(const Text& marking) {
  office::excel::Application& app = ExcelApp(state_);
  const Text code = AsHeaderFooterText(marking);
  const bool toHeader = state_.config.excelAddToHeader, toFooter = state_.config.excelAddToFooter;
  const office::excel::Workbook& book = app.ActiveWorkbook();
  const int n = app.ActiveWorkbook().Worksheets().Count();
  const bool sameAsLast = written_.workbook == &book && written_.revision == book.PageSetupRevision() &&
                          written_.header == toHeader && written_.footer == toFooter && written_.code == code;
  const int unchanged = sameAsLast ? std::min(written_.worksheets, n) : 0;
  auto write = [&](int i) {
    office::excel::PageSetup& ps = app.ActiveWorkbook().Worksheets().Item(i).PageSetup();
    if (toHeader) {
      const size_t room = CentreRoom(ps.LeftHeader(), ps.RightHeader());
      if (code.size() <= room) ps.SetCenterHeader(code);
      else ps.SetCenterHeader(FitCentre(code, room));
    }
    if (toFooter) {
      const size_t room = CentreRoom(ps.LeftFooter(), ps.RightFooter());
      if (code.size() <= room) ps.SetCenterFooter(code);
      else ps.SetCenterFooter(FitCentre(code, room));
    }
  };
  if (n >= 1) write(1);
  for (int i = std::max(2, unchanged + 1); i <= n; ++i) write(i);
  written_ = {&book, book.PageSetupRevision(), n, code, toHeader, toFooter};
}

// The stored record of the active workbook, or empty when there is none. A record whose
// classification is no longer configured counts as none.
Text TExcelMarking::StoredRecord() const {
  Text record = GetExcelDocProperty(state_.host.FExcel, MarkingHeaderName(state_));
  if (state_.IsUnconfiguredMarking(record)) record.clear();
  return record;
}

void TExcelMarking::AddMarker2Excel() {
  // 1. The length limit: the whole text is refused.
  if (state_.currentMarkingStr.size() > kMaxExcelMarkingLength) {
    state_.Ui().MessageDlg(kExcelTooLongMessage, ui::MsgKind::Error, ui::MsgButtons::OK);
    return;
  }
  office::excel::Application& app = ExcelApp(state_);
  app.ActiveWorkbook();  // no workbook open: the caller hears it, not the cell-editing tip
  // 2.-3. The worksheets; a write Excel refuses (a cell being edited) ends the pass with the
  //       tip, and the record is not stored.
  try {
    WriteWorksheets(state_.currentMarkingStr);
  } catch (const os::DocumentTooLarge&) {
    throw;  // no cell being edited: the workbook cannot be taken in, which the user must hear
  } catch (const std::exception&) {
    ShowTip(state_, kExcelTipTitle, kExcelEditingTip);
    return;
  }
  // 4. The record.
  SetExcelDocProperty(state_.host.FExcel, MarkingHeaderName(state_), state_.currentXMarkingStr);
}

void TExcelMarking::VerifyExcelMarker() {
  const Text record = StoredRecord();
  if (record.empty()) return;
  state_.BuildMarkingFromXJSON(record);
  WriteWorksheets(state_.currentMarkingStr);
}

bool TExcelMarking::verifyMarkerInSheet() {
  if (StoredRecord().empty()) return false;
  VerifyExcelMarker();
  return true;
}

void TExcelMarking::NewWorkbook() {
  if (!state_.HasClassifications()) return;
  state_.SetRelFormFromMarking(state_.config.defaultMarkingXJSON);
  state_.config.classificationFormat.app = kHostExcel;
  marking::TRelForm& form = state_.Form();
  state_.currentMarkingStr = form.buildMarking();
  state_.currentXMarkingStr = form.xMarkingStr;
  AddMarker2Excel();
}

void TExcelMarking::WorkbookNewSheet() {
  // The workbook keeps its own marking; only a workbook without one takes the default.
  if (!StoredRecord().empty()) {
    VerifyExcelMarker();
    return;
  }
  NewWorkbook();
}

void TExcelMarking::BeforePrintOrSave(bool& Cancel, const char16_t* refusal) {
  const bool stored = !StoredRecord().empty();
  if (stored || !state_.config.excelEnforceMarking) {
    Cancel = false;
    // Headers and footers are written again from the stored record; with nothing stored
    // nothing changes.
    if (stored) VerifyExcelMarker();
    return;
  }
  state_.Ui().MessageDlg(refusal, ui::MsgKind::Error, ui::MsgButtons::Abort);
  Cancel = true;
}

void TExcelMarking::WorkbookBeforePrint(bool& Cancel) { BeforePrintOrSave(Cancel, kExcelPrintRefused); }

void TExcelMarking::WorkbookBeforeSave(bool& Cancel) { BeforePrintOrSave(Cancel, kExcelSaveRefused); }

}  // namespace addin
