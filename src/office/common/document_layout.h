#pragma once
// Layout pieces shared by the in-memory hosts' ExportAsFixedFormat: the document information
// taken from the built-in properties, and the paging of a Word document's section.
#include <vector>

#include "office/common/document_properties.h"
#include "office/common/fixed_document.h"
#include "os/text.h"

namespace office {

using os::Text;

// Title, subject, author and keywords from the built-in properties; creator: the application.
pdf::FixedDocumentInfo DocumentInfoOf(const BuiltInDocumentProperties& props, const Text& creator);

// A printed line of a Word story.
struct LaidLine {
  Text text;
  pdf::BlockAlignment alignment = pdf::BlockAlignment::Left;
};

// The width of a Word page's text: A4 less the side margins, in points.
inline constexpr double kWordTextWidth = 595 - 2 * 56;

// Adds the pages of one Word section to doc: the header lines at the top and the footer lines
// at the bottom of every page, the body lines between them on as many A4 pages as they need
// (one page at least). Empty lines take their room but draw nothing.
void AddWordSectionPages(pdf::FixedDocument& doc, const std::vector<LaidLine>& header,
                         const std::vector<LaidLine>& body, const std::vector<LaidLine>& footer);

}  // namespace office
