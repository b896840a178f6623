/*
 * Keeps the items, the selected index and the edit text. Selecting an item copies its caption into
 * the text, while typed text clears the selection. Only the User* methods raise OnChange, through
 * RunUserAction.
 */
#include "ui/controls/combo_box.h"

#include "ui/controls/user_action.h"

namespace ui {

using os::Text;

const Text& TComboBox::Item(int i) const {
  if (i < 0 || i >= Count()) ListIndexError(i);
  return items_[static_cast<size_t>(i)];
}

void TComboBox::ClearItems() {
  items_.clear();
  itemIndex_ = -1;
  text_.clear();
}

void TComboBox::SetItemIndex(int i) {
  if (i >= 0 && i < Count()) {
    itemIndex_ = i;
    text_ = items_[static_cast<size_t>(i)];
  } else {
    // An out-of-range index clears the selection but keeps the current text.
    itemIndex_ = -1;
  }
}

void TComboBox::UserSelect(int i) {
  if (!Enabled || !Visible || i < 0 || i >= Count()) return;
  itemIndex_ = i;
  text_ = items_[static_cast<size_t>(i)];
  RunUserAction(OnChange);
}

void TComboBox::UserType(const Text& t) {
  if (!Enabled || !Visible) return;
  // Typing always drops the selection, even when the text equals an item's caption.
  itemIndex_ = -1;
  text_ = t;
  RunUserAction(OnChange);
}

}  // namespace ui
