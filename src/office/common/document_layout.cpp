/*
 * Builds the PDF document information from the built-in properties, and lays a Word section out on
 * fixed A4 pages. Header and footer lines are repeated on every page, and body lines flow into the
 * room between them, 14 points a line.
 */
#include "office/common/document_layout.h"

#include <algorithm>

namespace office {

using os::Text;

pdf::FixedDocumentInfo DocumentInfoOf(const BuiltInDocumentProperties& props, const Text& creator) {
  pdf::FixedDocumentInfo info;
  info.title = props.Value(kPropertyTitle);
  info.subject = props.Value(kPropertySubject);
  info.author = props.Value(kPropertyAuthor);
  info.keywords = props.Value(kPropertyKeywords);
  info.creator = creator;
  return info;
}

void AddWordSectionPages(pdf::FixedDocument& doc, const std::vector<LaidLine>& header,
                         const std::vector<LaidLine>& body, const std::vector<LaidLine>& footer) {
  const double margin = 56, lineHeight = 14;
  const pdf::FixedPage blank;
  const double width = kWordTextWidth;
  // The body starts 24 points below the last header line. With 2 header lines: 36 + 28 + 24 = 88.
  const double bodyTop = 36 + lineHeight * static_cast<double>(header.size()) + 24;
  const double bodyBottom = blank.height - 36 - lineHeight * static_cast<double>(footer.size()) - 24;
  // With no header or footer on the default 842-point page, the body runs from 60 to 782. That is
  // 722 / 14 = 51.57, so 51 lines a page. At least one line a page is kept even when the header
  // and footer leave no room, so the loop always ends.
  const size_t perPage = static_cast<size_t>(std::max(1.0, (bodyBottom - bodyTop) / lineHeight));
  size_t next = 0;
  // A do loop, so that an empty body still yields one page carrying the header and footer.
  do {
    pdf::FixedPage page;
    auto put = [&](const LaidLine& l, double top) {
      if (l.text.empty()) return;
      pdf::FixedBlock b;
      b.left = margin;
      b.top = top;
      b.width = width;
      b.height = lineHeight;
      b.lines = {l.text};
      b.alignment = l.alignment;
      page.blocks.push_back(std::move(b));
    };
    for (size_t i = 0; i < header.size(); ++i) put(header[i], 36 + lineHeight * static_cast<double>(i));
    for (size_t i = 0; i < perPage && next < body.size(); ++i, ++next)
      put(body[next], bodyTop + lineHeight * static_cast<double>(i));
    // The footer block ends 36 points above the bottom of the page, whatever the number of its
    // lines.
    const double footTop = blank.height - 36 - lineHeight * static_cast<double>(footer.size());
    for (size_t i = 0; i < footer.size(); ++i) put(footer[i], footTop + lineHeight * static_cast<double>(i));
    doc.pages.push_back(std::move(page));
  } while (next < body.size());
}

}  // namespace office
