#pragma once
// The PDF export of documents, workbooks, presentations and mails: the file-name rules and the
// export step shared by every host. The commands themselves are members of TAddInModule
// (addin_module.h, "PDF export").
//
//   PdfFileNameFor(u"/home/u/Plans", u"Plan.final.docx")   -> u"/home/u/Plans/Plan.final.pdf"
//   ReplaceInvalidFileNameChars(u"RE: a/b?", u'_')          -> u"RE_ a_b_"
#include <functional>

#include "os/text.h"

namespace addin {

using platform::Text;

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

// Exports through `exportTo` (the host's ExportAsFixedFormat, given a file name) and writes
// the marking record under markingName into the PDF's metadata, then puts the PDF in place
// at pdfFileName. The export and the metadata go to a work file beside pdfFileName, which is
// renamed onto it only when both succeeded: a failure leaves no PDF without its marking (and
// an older PDF of that name as it was); an empty record (read after the export) is such a
// failure. Ends with the tip "PDF document created: " + name.
// Errors of the export, of the PDF toolkit and of the rename reach the caller.
void ExportPdfWithMarking(const Text& pdfFileName, const std::function<void(const Text& workFile)>& exportTo,
                          const Text& markingName, const std::function<Text()>& record);

}  // namespace addin
