#pragma once
// A single-line edit. OnChange is raised on every change of the text, from code or by a
// person; setting the text it already holds raises nothing. MaxLength (0: no limit) limits
// what a person types, not what code sets. A person's key first goes to OnKeyPress, which
// may replace it or swallow it (set it to 0); the caret stays at the end of the text.
#include <functional>

#include "ui/controls/control.h"

namespace ui {

using os::Text;

class TEdit : public TControl {
 public:
  int MaxLength = 0;
  bool ReadOnly = false;

  const Text& GetText() const { return text_; }
  void SetText(const Text& t);
  void Clear() { SetText(Text()); }

  // A person presses a key: a printable character is added (within MaxLength), backspace
  // (8) removes the last character, Enter (13), Escape (27) and other control characters
  // change nothing in the text.
  void UserKeyPress(char16_t key);
  // A person types each character of s in turn.
  void UserType(const Text& s);

  std::function<void()> OnChange;
  std::function<void(char16_t& key)> OnKeyPress;

 private:
  Text text_;
};

}  // namespace ui
