#pragma once
// A multi-line edit (memo). Its text is the whole text with CR LF between lines. OnChange is
// raised on every change of the text, from code or by a person; setting the text it already
// holds raises nothing.
#include <functional>
#include <vector>

#include "ui/controls/control.h"

namespace ui {

using os::Text;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TControl {
 public:
  bool ReadOnly = false;
  TScrollStyle ScrollBars = TScrollStyle::ssNone;

  const Text& GetText() const { return text_; }
  void SetText(const Text& t);
  void Clear() { SetText(Text()); }
  // The lines (the text split at CR LF, CR or LF); an empty memo has none.
  std::vector<Text> Lines() const;

  // A person replaces the whole text (select all, type); nothing when read-only.
  void UserSetText(const Text& t);

  std::function<void()> OnChange;

 private:
  Text text_;
};

}  // namespace ui
