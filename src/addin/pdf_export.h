#pragma once
// The PDF export of documents, workbooks, presentations and mails: the file-name rules and the
// export step shared by every host, and the export commands (TPdfExport below).
//
//   PdfFileNameFor(u"/home/u/Plans", u"Plan.final.docx")   -> u"/home/u/Plans/Plan.final.pdf"
//   ReplaceInvalidFileNameChars(u"RE: a/b?", u'_')          -> u"RE_ a_b_"
#include <functional>

#include "addin/classification_commands.h"
#include "addin/excel_marking.h"
#include "addin/module_state.h"
#include "addin/powerpoint_marking.h"
#include "os/text.h"

namespace addin {

using os::Text;

// The messages of the export commands (\r is a carriage return).
inline constexpr char16_t kPdfWordNotClassified[] =
    u"ERROR: Document has not been classified.\r(classify the document and export it afterwards.)";
inline constexpr char16_t kPdfExcelNotClassified[] =
    u"ERROR: Workbook has not been classified.\r(classify the workbook and export it afterwards.)";
inline constexpr char16_t kPdfDocumentNotSaved[] =
    u"ERROR: Document has not been saved.\r(Save the document and export it afterwards.)";
inline constexpr char16_t kPdfPresentationNotSaved[] =
    u"ERROR: Presentation has not been saved.\r(Save the presentation and export it afterwards.)";
inline constexpr char16_t kPdfExcelEditingTip[] = u"Finalise editing cell (press return) - then export";
inline constexpr char16_t kPdfMailNotClassified[] =
    u"WARNING: The Email has currently no classification\r"
    u"(set the classification which will appear in the PDF export)";
inline constexpr char16_t kPdfMailDialogTitle[] = u"Email PDF Export - Select/Set Filename";
inline constexpr char16_t kPdfMailDialogFilter[] = u"PDF file|*.pdf";

// A copy of Source in which every character that is invalid in a file name is replaced by
// Replacement; the length stays the same. Invalid are the control characters 0 to 31 and
// " * / : < > ? \ | (the Windows set, which also covers '/' and NUL of Linux, so a name
// stays valid wherever the file travels).
Text ReplaceInvalidFileNameChars(const Text& Source, char16_t Replacement);

// A file name with its extension (from its last '.') replaced by ".pdf", or ".pdf" appended
// when it has none.
Text ChangeExtToPdf(const Text& name);

// The PDF beside a document: folder + "/" + name with its extension replaced. Throws
// PlatformError when the folder is empty, the name is no plain file name (it would put the
// PDF somewhere else than beside the document) or already ends in ".pdf" (the export would
// overwrite the document itself).
Text PdfFileNameFor(const Text& folder, const Text& name);

// The same from a document's full name (folder and name split at the last '/').
Text PdfFileNameForFullName(const Text& fullName);

// The export step with its marking metadata step, which every PDF export runs: exports
// through `exportTo` (the host's ExportAsFixedFormat, given a file name) and writes the
// marking record under markingName into the PDF's metadata (SetPDFMetadataValue), then puts
// the PDF in place at pdfFileName. The export and the metadata go to a work file beside
// pdfFileName, which is renamed onto it only when both succeeded: a failure leaves no PDF
// without its marking (and an older PDF of that name as it was); an empty record (read after
// the export) is such a failure. Ends with the tip "PDF document created: " + name (when the
// add-in has its tip window). Errors of the export, of the PDF toolkit and of the rename
// reach the caller.
void ExportPdfWithMarking(const Text& pdfFileName, const std::function<void(const Text& workFile)>& exportTo,
                          const Text& markingName, const std::function<Text()>& record);

// The export commands of the Word, Excel, PowerPoint and mail tabs. Keeps references to the
// module state, the classification commands (an unclassified document opens the dialog),
// and the Excel and PowerPoint marking (a workbook's and a presentation's marking is
// written again and checked before the export). Errors of the host and of the export reach
// the caller (the framework's error box).
class TPdfExport {
 public:
  TPdfExport(TModuleState& state, TClassificationCommands& classification, TExcelMarking& excel,
             TPowerPointMarking& powerPoint)
      : state_(state), classification_(classification), excel_(excel), powerPoint_(powerPoint) {}

  // Word: a classified document is saved and exported beside itself (extension ".pdf") with
  // its record in the PDF's metadata.
  void ExportDocument();
  // Excel: the same for the active workbook, after its stored marking has been written into
  // every worksheet again.
  void ExportWorkbook();
  // Exports the active presentation with the PowerPoint print-output type after every slide
  // has passed the marking check; a presentation never saved is saved first (file dialog).
  void PowerPointExportPDF(int OutputType);
  // The Save As file dialog in the documents folder; true when the user pressed its action
  // button.
  bool PowerPointSaveAsDialog();
  // Mail compose tab: the mail's Word document with its marking, exported to a file the
  // user chooses.
  void ExportMail();
  // The subject of the mail in the active compose window; empty when there is none.
  Text GetMailSubject();

 private:
  TModuleState& state_;
  TClassificationCommands& classification_;
  TExcelMarking& excel_;
  TPowerPointMarking& powerPoint_;
};

}  // namespace addin
