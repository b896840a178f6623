#include "addin/pdf_export.h"

#include <exception>
#include <memory>

#include "addin/document_stores.h"
#include "addin/outlook_props.h"
#include "addin/pdf_marking_metadata.h"
#include "base/file_replace.h"
#include "base/work_files.h"
#include "marking/balloon.h"
#include "marking/special_folders.h"
#include "office/excel/excel_host.h"
#include "os/files.h"
#include "office/outlook/outlook_host.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"
#include "ui/ribbon.h"
#include "office/word/word_host.h"
#include "office/outlook/word_editor.h"

namespace addin {

using ui::MsgButtons;
using ui::MsgKind;
using os::PlatformError;

// ------------------------------------------------------------------ file names

Text ReplaceInvalidFileNameChars(const Text& Source, char16_t Replacement) {
  static constexpr std::u16string_view kInvalid = u"\"*/:<>?\\|";
  Text out = Source;
  for (char16_t& c : out)
    if (c < 32 || kInvalid.find(c) != std::u16string_view::npos) c = Replacement;
  return out;
}

Text ChangeExtToPdf(const Text& name) {
  const size_t dot = name.rfind(u'.');
  return (dot == Text::npos ? name : name.substr(0, dot)) + u".pdf";
}

Text PdfFileNameFor(const Text& folder, const Text& name) {
  if (folder.empty()) throw PlatformError("The document has no folder to export the PDF into.");
  if (!os::IsSafeLeafName(name))
    throw PlatformError("The document's name is no plain file name: " + os::TextToUtf8(name));
  const Text pdfName = ChangeExtToPdf(name);
  // A document that is itself a ".pdf" file would be overwritten by its own export.
  if (pdfName == name)
    throw PlatformError("The PDF export would replace the document itself: " + os::TextToUtf8(name));
  if (folder.back() == u'/') return folder + pdfName;
  return folder + u"/" + pdfName;
}

Text PdfFileNameForFullName(const Text& fullName) {
  const size_t slash = fullName.rfind(u'/');
  if (slash == Text::npos) return PdfFileNameFor(Text(), fullName);
  return PdfFileNameFor(fullName.substr(0, slash == 0 ? 1 : slash), fullName.substr(slash + 1));
}

// ------------------------------------------------------------------ the export step

void ExportPdfWithMarking(const Text& pdfFileName, const std::function<void(const Text& workFile)>& exportTo,
                          const Text& markingName, const std::function<Text()>& record) {
  const os::fs::path target = os::PathFromText(pdfFileName);
  // The work file keeps the ".pdf" extension: a host's export adds it to a name without it.
  const os::fs::path work = base::WorkFileNameFor(target, ".pdf");
  // Unmarked exports left by processes that were killed meanwhile.
  base::RemoveStaleWorkFilesOf(base::FollowLinks(target));
  const Text workFile = os::TextFromPath(work);
  try {
    exportTo(workFile);
    // An empty value would remove the marking line: the PDF would go out unmarked.
    const Text value = record();
    if (value.empty())
      throw PlatformError("The document's marking record cannot be read; no PDF was written: " +
                          os::TextToUtf8(pdfFileName));
    SetPDFMetadataValue(workFile, markingName, value);
    if (!os::MoveFile(work, target))
      throw PlatformError("The PDF file cannot be written: " + os::TextToUtf8(pdfFileName));
  } catch (...) {
    os::DeleteFile(work);
    throw;
  }
  if (marking::Balloon) marking::Balloon->showTip(u"Sentravale", u"PDF document created: " + pdfFileName);
}

namespace {

// The user's documents folder + "/", or the empty text when it is unavailable (no dialog
// starts at the file-system root).
Text DocumentsFolderPrefix() {
  Text folder = marking::GetSpecialFolderPath(marking::CSIDL_PERSONAL);
  if (folder.empty()) return Text();
  if (folder.back() != u'/') folder += u'/';
  return folder;
}

}  // namespace

// ------------------------------------------------------------------ Word

void TPdfExport::ExportDocument() {
  if (!state_.host.FWord) throw PlatformError("Word is not connected.");
  ui::UserInterface& ui = state_.Ui();
  // 1. Classified: a stored record of a configured classification.
  const Text record = GetWordDocVariable(state_.host.FWord, state_.config.xMarkingName);
  if (record.empty() || state_.IsUnconfiguredMarking(record)) {
    ui.MessageDlg(kPdfWordNotClassified, MsgKind::Error, MsgButtons::Abort);
    classification_.Classify();
    return;
  }
  // 2.-3. Saved.
  office::word::Document& doc = state_.host.FWord->ActiveDocument();
  doc.Save();
  if (!doc.Saved() || doc.Path().empty()) {
    ui.MessageDlg(kPdfDocumentNotSaved, MsgKind::Error, MsgButtons::Abort);
    return;
  }
  // 4.-5. The export, then the record read again into the metadata.
  ExportPdfWithMarking(
      PdfFileNameFor(doc.Path(), doc.Name()),
      [&doc](const Text& file) {
        office::word::ExportOptions options;  // PDF, print, whole document, with properties
        doc.ExportAsFixedFormat(file, options);
      },
      state_.config.xMarkingName, [this] { return GetWordDocVariable(state_.host.FWord, state_.config.xMarkingName); });
}

// ------------------------------------------------------------------ Excel

void TPdfExport::ExportWorkbook() {
  if (!state_.host.FExcel) throw PlatformError("Excel is not connected.");
  ui::UserInterface& ui = state_.Ui();
  // 1. The stored marking written into every worksheet again; Excel refuses while a cell is
  //    being edited.
  bool classified = false;
  try {
    classified = excel_.verifyMarkerInSheet();
  } catch (const os::DocumentTooLarge&) {
    throw;
  } catch (const std::exception&) {
    if (state_.Balloon) state_.Balloon->showTip(u"Sentravale", kPdfExcelEditingTip);
    return;
  }
  if (!classified) {
    ui.MessageDlg(kPdfExcelNotClassified, MsgKind::Error, MsgButtons::Abort);
    classification_.Classify();
    return;
  }
  // 2. Saved.
  office::excel::Workbook& wb = state_.host.FExcel->ActiveWorkbook();
  wb.Save();
  if (!wb.Saved() || wb.Path().empty()) {
    ui.MessageDlg(kPdfDocumentNotSaved, MsgKind::Error, MsgButtons::Abort);
    return;
  }
  // 3.-4. The export, then the stored record.
  ExportPdfWithMarking(
      PdfFileNameFor(wb.Path(), wb.Name()),
      [&wb](const Text& file) {
        office::excel::ExportOptions options;  // PDF, standard quality, with properties
        wb.ExportAsFixedFormat(file, options);
      },
      state_.config.xMarkingName, [this] { return GetExcelDocProperty(state_.host.FExcel, state_.config.xMarkingName); });
}

// ------------------------------------------------------------------ PowerPoint

void TPdfExport::PowerPointExportPDF(int OutputType) {
  if (!state_.host.FPowerPoint) throw PlatformError("PowerPoint is not connected.");
  ui::UserInterface& ui = state_.Ui();
  // 1. Every slide classified and none above slide 1 (the check shows its own message); it
  //    leaves slide 1's record in the presentation's property.
  if (!powerPoint_.powerPointEnsureMarkings()) return;
  // 2. A presentation never saved: the Save As dialog first.
  office::powerpoint::Presentation& pres = state_.host.FPowerPoint->ActivePresentation();
  if (pres.Path().empty() && !PowerPointSaveAsDialog()) {
    ui.MessageDlg(kPdfPresentationNotSaved, MsgKind::Error, MsgButtons::Abort);
    return;
  }
  // 3. Saved.
  pres.Save();
  if (pres.Path().empty()) {
    ui.MessageDlg(kPdfPresentationNotSaved, MsgKind::Error, MsgButtons::Abort);
    return;
  }
  // 4.-5. The export with the output type, then the first slide's record.
  ExportPdfWithMarking(
      PdfFileNameForFullName(pres.FullName()),
      [&pres, OutputType](const Text& file) {
        office::powerpoint::ExportOptions options;  // PDF, print, framed, horizontal order, all slides
        options.outputType = OutputType;
        pres.ExportAsFixedFormat(file, options);
      },
      state_.config.xMarkingName, [this] { return GetPowerPointDocProperty(state_.host.FPowerPoint, state_.config.xMarkingName); });
}

bool TPdfExport::PowerPointSaveAsDialog() {
  if (!state_.host.FPowerPoint) throw PlatformError("PowerPoint is not connected.");
  office::powerpoint::Presentation& pres = state_.host.FPowerPoint->ActivePresentation();
  pres.SetSaved(false);
  std::unique_ptr<office::powerpoint::FileDialog> d = state_.host.FPowerPoint->FileDialog(office::powerpoint::kFileDialogSaveAs);
  // The documents folder and the presentation's name: accepting the proposal saves it.
  const Text folder = DocumentsFolderPrefix();
  Text name = pres.Name();
  if (name.find(u'.') == Text::npos) name += u".pptx";
  d->SetInitialFileName(folder.empty() ? folder : folder + name);
  const int r = d->Show();
  d->Execute();
  return r == -1;
}

// ------------------------------------------------------------------ mail

Text TPdfExport::GetMailSubject() {
  TOutlookItem item = GetActiveMailItem(state_.host.FOutlook);
  if (!item) return Text();
  try {
    return item->Subject();
  } catch (const std::exception&) {
    return Text();
  }
}

void TPdfExport::ExportMail() {
  ui::UserInterface& ui = state_.Ui();
  // 1. The mail's record: its marking header, or (a mail being composed has no header until it
  //    is sent) the marking its body shows now. A classification no longer configured is none.
  std::shared_ptr<office::outlook::Inspector> insp;
  TOutlookItem item = GetActiveMailItem(state_.host.FOutlook, &insp);
  Text record, markingText;
  if (item) {
    record = GetEmailProp(item, state_.config.xMarkingName);
    if (record.empty()) record = GetEmailUserProp(item, kXCurrentMark);
    if (!record.empty()) markingText = state_.BuildMarkingFromXJSON(record);
  }
  // 2. Unclassified.
  if (record.empty() || markingText.empty()) {
    ui.MessageDlg(kPdfMailNotClassified, MsgKind::Warning, MsgButtons::Cancel);
    return;
  }
  // 3. The file.
  const Text folder = DocumentsFolderPrefix();
  Text fileName = folder + ReplaceInvalidFileNameChars(GetMailSubject(), u'_') + u".pdf";
  if (!ui.PromptForFileName(kPdfMailDialogTitle, true, fileName) || fileName.empty()) return;
  // A bare name is taken in the folder the dialog shows, not in the host's working folder.
  if (fileName.front() != u'/') fileName = folder + fileName;
  {
    // The dialog's default extension.
    const size_t slash = fileName.rfind(u'/');
    const Text leaf = slash == Text::npos ? fileName : fileName.substr(slash + 1);
    if (leaf.empty()) return;
    if (leaf.find(u'.') == Text::npos) fileName += u".pdf";
  }
  // 4. The mail's Word document with its marking at the start of the body and of the footer.
  office::WordEditorDocument* doc = insp ? insp->WordEditor() : nullptr;
  if (!doc) throw PlatformError("The mail window has no Word document to export.");
  office::WordEditorWindow& window = doc->Windows(1);
  window.SetSeekView(office::wdSeekMainDocument);
  doc->PrimaryHeader().SetBodyText(u"Header text");
  {
    office::WordSelection& sel = window.Selection();
    sel.Move(office::wdStory, -1);
    sel.InsertBefore(u"\r");
    sel.InsertBefore(markingText);
    sel.Font().Reset();
    sel.Collapse(office::wdCollapseEnd);
  }
  window.SetSeekView(office::wdSeekCurrentPageFooter);
  {
    office::WordSelection& sel = window.Selection();
    sel.Move(office::wdStory, -1);
    sel.InsertAfter(u"\r");
    sel.InsertAfter(markingText);
    sel.Font().Reset();
    sel.Collapse(office::wdCollapseEnd);
  }
  // The compose window goes on showing the body.
  window.SetSeekView(office::wdSeekMainDocument);
  // 4.2-5. The export and the record.
  ExportPdfWithMarking(
      fileName, [doc](const Text& file) { doc->ExportAsFixedFormat(file, office::wdExportFormatPDF, true); },
      state_.config.xMarkingName, [record] { return record; });
}

}  // namespace addin
