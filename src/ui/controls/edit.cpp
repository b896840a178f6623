/*
 * SetText raises OnChange directly on a real change. A person's keys go through OnKeyPress first
 * and then edit the end of the text, raising OnChange through RunUserAction only when the text has
 * changed.
 */
#include "ui/controls/edit.h"

#include "ui/controls/user_action.h"

namespace ui {

using os::Text;

void TEdit::SetText(const Text& t) {
  if (t == text_) return;
  text_ = t;
  if (OnChange) OnChange();
}

void TEdit::UserKeyPress(char16_t key) {
  if (!Enabled || !Visible) return;
  // When OnKeyPress fails, the key is dropped unprocessed.
  if (OnKeyPress && !RunUserAction([&] { OnKeyPress(key); })) return;
  // A read-only edit still passes keys to OnKeyPress but never changes its text.
  if (key == 0 || ReadOnly) return;
  if (key == 8) {
    if (text_.empty()) return;
    text_.pop_back();
  } else if (key < 0x20) {
    return;
  } else {
    // At the limit further characters are dropped silently, while backspace still works.
    if (MaxLength > 0 && text_.size() >= static_cast<size_t>(MaxLength)) return;
    text_.push_back(key);
  }
  RunUserAction(OnChange);
}

void TEdit::UserType(const Text& s) {
  for (char16_t c : s) UserKeyPress(c);
}

}  // namespace ui
