/*
 * Holds a multi-line text and splits it into lines on demand. SetText raises OnChange directly on
 * a real change; UserSetText also respects ReadOnly and runs OnChange through RunUserAction.
 */
#include "ui/controls/memo.h"

#include "ui/controls/user_action.h"

namespace ui {

using os::Text;

void TMemo::SetText(const Text& t) {
  if (t == text_) return;
  text_ = t;
  if (OnChange) OnChange();
}

std::vector<Text> TMemo::Lines() const {
  std::vector<Text> lines;
  if (text_.empty()) return lines;
  Text line;
  for (size_t i = 0; i < text_.size(); ++i) {
    char16_t c = text_[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF is taken as one break, so "a\r\nb" gives "a" and "b".
      if (c == u'\r' && i + 1 < text_.size() && text_[i + 1] == u'\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // A final break adds no empty line: "a\r\n" gives only "a", while "a\r\n\r\nb" gives "a", "" and
  // "b".
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void TMemo::UserSetText(const Text& t) {
  if (!Enabled || !Visible || ReadOnly || t == text_) return;
  text_ = t;
  RunUserAction(OnChange);
}

}  // namespace ui
