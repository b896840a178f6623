#pragma once
// PdfExporter: writes a laid-out document (FixedDocument) as a PDF file with qpdf. Text is
// drawn in Helvetica with WinAnsi encoding (characters outside it become "?"), lines are
// wrapped to their block's width, framed blocks get a thin rectangle. The file gets an /Info
// dictionary from the document information (when the export includes document properties)
// and an XMP metadata packet in the catalog's /Metadata stream (unfiltered). The PDF is
// written to a temporary file beside the target and renamed over it.
#include <string>

#include "office/common/fixed_document.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::pdf {

class PdfExporter : public IFixedFormatExporter {
 public:
  // Writes the PDF to path through a work file in the same folder that is renamed over path
  // once it is complete (base::ReplaceDocument: a link is followed, a replaced file keeps its
  // mode, work files that killed exports left beside it are removed first). A call that
  // returns has put the whole PDF in place. Every failure throws PlatformError, and path is
  // then as it was (the old file, or none) with no work file left beside it:
  // - a document without pages: "Cannot write the PDF: the document has no page";
  // - qpdf cannot build the PDF: "Cannot write the PDF: <qpdf's message>";
  // - the file cannot be written (a path without a file name, a read-only or another user's
  //   file, a folder it may not write, a full disk, a failed flush or rename):
  //   "Cannot write the PDF \"<path>\": <what failed>".
  // The first two fail before any file is touched. Only a process killed while writing
  // leaves its work file, which the next export or save beside it removes.
  void Export(const FixedDocument& doc, const Text& path) override;
  // The PDF bytes (what Export writes).
  static std::string Render(const FixedDocument& doc);
};

// Text in WinAnsi bytes ("?" for characters it lacks; tabs and line breaks become blanks).
std::string ToWinAnsi(const Text& text);
// Width of WinAnsi bytes in Helvetica, in points at the given size.
double HelveticaWidth(const std::string& winAnsi, double fontSize);
// The XMP packet written into exported PDFs.
std::string XmpPacket(const FixedDocumentInfo& info, bool includeDocProperties);

}  // namespace office::pdf
