/*
 * Keeps the items and the selection index. Code access goes through At, which throws
 * ListIndexError for bad indices. User* methods first check Enabled, Visible and the index,
 * silently doing nothing when a check fails, then change the state and run the handlers through
 * RunUserAction.
 */
#include "ui/controls/check_list_box.h"

#include "ui/controls/user_action.h"

namespace ui {

using os::Text;

void TCheckListBox::AddItem(const Text& caption) { items_.push_back(Item_{caption, false, true}); }

void TCheckListBox::ClearItems() {
  items_.clear();
  itemIndex_ = -1;
}

TCheckListBox::Item_& TCheckListBox::At(int i) {
  if (i < 0 || i >= Count()) ListIndexError(i);
  return items_[static_cast<size_t>(i)];
}

const TCheckListBox::Item_& TCheckListBox::At(int i) const {
  if (i < 0 || i >= Count()) ListIndexError(i);
  return items_[static_cast<size_t>(i)];
}

int TCheckListBox::FindPrefix(const Text& prefix, int startAfter) const {
  int n = Count();
  if (prefix.empty() || n == 0) return -1;
  // An out-of-range start behaves like -1: the search begins at item 0.
  if (startAfter < -1 || startAfter >= n) startAfter = -1;
  for (int k = 1; k <= n; ++k) {
    // With n = 3 and startAfter = 1 the order is 2, 0, 1, so the start item is tried last. With
    // startAfter = -1 it is 0, 1, 2.
    int i = (startAfter + k) % n;
    if (startAfter == -1) i = k - 1;
    const Text& c = items_[static_cast<size_t>(i)].caption;
    if (c.size() < prefix.size()) continue;
    bool match = true;
    // Compared through Latin1Upper, so case is ignored only within the characters that function
    // maps.
    for (size_t j = 0; j < prefix.size() && match; ++j) match = os::Latin1Upper(c[j]) == os::Latin1Upper(prefix[j]);
    if (match) return i;
  }
  return -1;
}

void TCheckListBox::UserToggle(int i) {
  if (!Enabled || !Visible || i < 0 || i >= Count()) return;
  Item_& it = items_[static_cast<size_t>(i)];
  if (!it.enabled) return;
  it.checked = !it.checked;
  RunUserAction(OnClickCheck);
  // A handler may have removed items, so the index is stored only if it still names an item.
  if (i < Count()) itemIndex_ = i;
  RunUserAction(OnClick);
}

void TCheckListBox::UserSelect(int i) {
  if (!Enabled || !Visible || i < 0 || i >= Count()) return;
  itemIndex_ = i;
  RunUserAction(OnClick);
}

void TCheckListBox::UserMouseDown(int i) {
  if (!Enabled || !Visible) return;
  // Any index outside the list is passed to the handler as -1.
  if (i < -1 || i >= Count()) i = -1;
  if (OnMouseDown) RunUserAction([&] { OnMouseDown(i); });
}

void TCheckListBox::UserDblClick(int i) {
  if (!Enabled || !Visible || i < 0 || i >= Count()) return;
  itemIndex_ = i;
  RunUserAction(OnClick);
  // OnDblClick runs whatever the outcome of OnClick.
  RunUserAction(OnDblClick);
}

}  // namespace ui
