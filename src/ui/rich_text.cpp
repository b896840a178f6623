/*
 * Keeps a document as a vector of paragraphs, each a list of formatted runs, with at least one
 * paragraph from construction and Clear on. Append splits incoming text at line breaks into new
 * paragraphs and extends the last run when the format matches. Normalize merges neighbouring runs
 * afterwards. PlainText joins the paragraphs again with a break the caller chooses.
 */
#include "ui/rich_text.h"

namespace ui {

using os::Text;

Text TParagraph::PlainText() const {
  Text out;
  for (const TRun& r : runs) out += r.text;
  return out;
}

TRichDocument::TRichDocument() : paragraphs_(1) {}

void TRichDocument::Clear() { paragraphs_.assign(1, TParagraph{}); }

bool TRichDocument::IsEmpty() const {
  return paragraphs_.size() == 1 && paragraphs_[0].PlainText().empty();
}

Text TRichDocument::PlainText(const Text& lineBreak) const {
  Text out;
  for (size_t i = 0; i < paragraphs_.size(); ++i) {
    if (i > 0) out += lineBreak;
    out += paragraphs_[i].PlainText();
  }
  return out;
}

void TRichDocument::Append(const Text& text, const TCharFormat& format) {
  size_t i = 0;
  // The <= lets a text that ends in a break open its empty last paragraph: "a\n" adds run "a",
  // then a new paragraph; i becomes 2, equal to the size, so the next pass adds nothing and stops.
  while (i <= text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
    if (j > i) {
      std::vector<TRun>& runs = paragraphs_.back().runs;
      if (!runs.empty() && runs.back().format == format) {
        runs.back().text.append(text, i, j - i);
      } else {
        runs.push_back(TRun{text.substr(i, j - i), format});
      }
    }
    if (j >= text.size()) break;
    TParagraph next;
    next.alignment = paragraphs_.back().alignment;
    paragraphs_.push_back(std::move(next));
    // CR LF counts as one break, and a lone CR or LF counts as one each, so "a\r\n\nb" gives three
    // paragraphs.
    j += (text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') ? 2 : 1;
    i = j;
  }
}

void TRichDocument::Normalize() {
  for (TParagraph& p : paragraphs_) {
    std::vector<TRun> merged;
    for (TRun& r : p.runs) {
      if (r.text.empty()) continue;
      if (!merged.empty() && merged.back().format == r.format) {
        merged.back().text += r.text;
      } else {
        merged.push_back(std::move(r));
      }
    }
    p.runs = std::move(merged);
  }
}

bool operator==(const TRichDocument& a, const TRichDocument& b) {
  return a.defaultFontName == b.defaultFontName && a.defaultFontSize == b.defaultFontSize &&
         a.paragraphs_ == b.paragraphs_;
}

}  // namespace ui
