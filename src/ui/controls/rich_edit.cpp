#include "ui/controls/rich_edit.h"

#include <algorithm>

#include "ui/controls/user_action.h"
#include "ui/rtf.h"

namespace ui {

using os::Text;

TRichEdit::TRichEdit() { Clear(); }

void TRichEdit::SetBaseFont(const Text& name, int size) {
  doc_.defaultFontName = name;
  doc_.defaultFontSize = size;
  FontName = name;
  FontSize = size;
}

void TRichEdit::Clear() {
  doc_.Clear();
  SelAttributes = TCharFormat{doc_.defaultFontName, doc_.defaultFontSize, clBlack, TFontStyles{}};
  ContentChanged();
}

void TRichEdit::InsertText(const Text& text) {
  if (text.empty()) return;
  doc_.Append(text, SelAttributes);
  ContentChanged();
}

void TRichEdit::SetParagraphAlignment(TAlignment a) { doc_.Paragraphs().back().alignment = a; }

std::string TRichEdit::SaveToRtf() const { return WriteRtf(doc_); }

void TRichEdit::LoadFromRtf(std::string_view rtf) {
  TRichDocument d = ReadRtf(rtf);
  d.defaultFontName = doc_.defaultFontName;
  d.defaultFontSize = doc_.defaultFontSize;
  doc_ = std::move(d);
  ContentChanged();
}

int TRichEdit::ContentHeight() const {
  // Each paragraph is as high as its largest font (1.2 x size in points at 96 dpi), the control's own margins.
  // plus the control's own margins. Computed wide and capped, so that the largest sizes a
  // configuration can give do not overflow.
  int64_t height = 4;
  for (const TParagraph& p : doc_.Paragraphs()) {
    int64_t size = doc_.defaultFontSize > 0 ? doc_.defaultFontSize : 8;
    if (!p.runs.empty()) {
      size = 0;
      for (const TRun& r : p.runs) size = std::max<int64_t>(size, r.format.size > 0 ? r.format.size : doc_.defaultFontSize);
    }
    height = std::min<int64_t>(height + (size * 96 * 12 + 719) / 720, kMaxContentHeight);
  }
  return static_cast<int>(height);
}

void TRichEdit::ContentChanged() {
  int h = ContentHeight();
  if (h == reportedHeight_) return;
  reportedHeight_ = h;
  if (OnResizeRequest) OnResizeRequest(h);
}

void TRichEdit::UserDblClick() {
  if (!Enabled || !Visible) return;
  RunUserAction(OnDblClick);
}

}  // namespace ui
