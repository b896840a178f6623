/*
 * Keeps the group's buttons in a vector and the selection as an index into it, -1 for none. Code
 * sets the selection through SetItemIndex and a person through UserClick, and each raises OnClick
 * only when the selection moves to a button.
 */
#include "ui/controls/radio_group.h"

#include "ui/controls/user_action.h"

namespace ui {

using os::Text;

void TRadioGroup::AddItem(const Text& caption) {
  TRadioButtonState b;
  b.Caption = caption;
  buttons_.push_back(std::move(b));
}

void TRadioGroup::ClearItems() {
  buttons_.clear();
  itemIndex_ = -1;
}

TRadioButtonState& TRadioGroup::Button(int i) {
  if (i < 0 || i >= Count()) ListIndexError(i);
  return buttons_[static_cast<size_t>(i)];
}

const TRadioButtonState& TRadioGroup::Button(int i) const {
  if (i < 0 || i >= Count()) ListIndexError(i);
  return buttons_[static_cast<size_t>(i)];
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1) index = -1;
  // Clamping comes before the equality check. With three items, SetItemIndex(7) becomes 2 and
  // raises nothing when 2 is already selected; on an empty group any value becomes -1.
  if (index >= Count()) index = Count() - 1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  if (index >= 0 && OnClick) OnClick();
}

void TRadioGroup::UserClick(int i) {
  if (!Enabled || !Visible || i < 0 || i >= Count()) return;
  if (!buttons_[static_cast<size_t>(i)].Enabled || i == itemIndex_) return;
  itemIndex_ = i;
  RunUserAction(OnClick);
}

}  // namespace ui
