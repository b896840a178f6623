#pragma once
// PdfExporter: writes a laid-out document (FixedDocument) as a PDF file with qpdf. Text is
// drawn in Helvetica with WinAnsi encoding (characters outside it become "?"), lines are
// wrapped to their block's width, framed blocks get a thin rectangle. The file gets an /Info
// dictionary from the document information (when the export includes document properties)
// and an XMP metadata packet in the catalog's /Metadata stream (unfiltered). The PDF is
// written to a temporary file beside the target and renamed over it.
#include <string>

#include "office/common/fixed_document.h"

namespace platform::pdf {

class PdfExporter : public IFixedFormatExporter {
 public:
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

}  // namespace platform::pdf
