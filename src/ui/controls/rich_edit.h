#pragma once
// A rich-text control (the read-only preview of a form): a TRichDocument edited through a
// caret at the end of the text. Text inserted at the caret takes SelAttributes; a line break
// in it (CR, LF or CR LF) starts a paragraph with the alignment of the paragraph it splits;
// SetParagraphAlignment sets the alignment of the paragraph that holds the caret.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/controls/control.h"
#include "ui/rich_text.h"

namespace ui {

using os::Text;

class TRichEdit : public TControl {
 public:
  TRichEdit();

  bool ReadOnly = false;
  // The format of the next inserted text (the selection attributes).
  TCharFormat SelAttributes;

  // The base font (default attributes) of the whole control.
  void SetBaseFont(const Text& name, int size);
  const Text& BaseFontName() const { return doc_.defaultFontName; }
  int BaseFontSize() const { return doc_.defaultFontSize; }

  // Empties the control; the selection attributes return to the base font, black, no style,
  // and the caret's paragraph to the left alignment.
  void Clear();
  // SelText := text at the caret; the caret moves after it.
  void InsertText(const Text& text);
  void SetParagraphAlignment(TAlignment a);
  TAlignment ParagraphAlignment() const { return doc_.Paragraphs().back().alignment; }

  const TRichDocument& Document() const { return doc_; }
  // The plain text, paragraphs joined by CR LF (as the control's Text gives it).
  Text GetText() const { return doc_.PlainText(u"\r\n"); }

  // The content as RTF (what saving the control's lines writes), and loading it back.
  std::string SaveToRtf() const;
  void LoadFromRtf(std::string_view rtf);

  // The height the content asks for, in pixels (at most kMaxContentHeight), and the event
  // raised when it changes.
  static constexpr int kMaxContentHeight = 1 << 30;
  int ContentHeight() const;
  std::function<void(int requestedHeight)> OnResizeRequest;

  // A person double-clicks the control.
  void UserDblClick();
  std::function<void()> OnDblClick;

 private:
  void ContentChanged();
  TRichDocument doc_;
  int reportedHeight_ = -1;
};

}  // namespace ui
