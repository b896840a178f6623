#pragma once
// A list of items with a tick box each. Ticks, enabled states and the selection set from
// code raise nothing. A person's tick (UserToggle) on an enabled item flips it, raises
// OnClickCheck, selects the item and raises OnClick. Disabled items are shown grey and
// cannot be ticked by a person; code may tick them.
#include <functional>
#include <vector>

#include "ui/controls/control.h"

namespace ui {

using os::Text;

class TCheckListBox : public TControl {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  void AddItem(const Text& caption);
  // Removes every item; the selection becomes -1.
  void ClearItems();
  const Text& Item(int i) const { return At(i).caption; }

  bool Checked(int i) const { return At(i).checked; }
  void SetChecked(int i, bool on) { At(i).checked = on; }
  bool ItemEnabled(int i) const { return At(i).enabled; }
  void SetItemEnabled(int i, bool on) { At(i).enabled = on; }

  // The selected item (the list's cursor), -1 for none; out-of-range values give -1.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int i) { itemIndex_ = (i >= 0 && i < Count()) ? i : -1; }

  // The list's own prefix search: the first item after startAfter (wrapping around to the
  // start, ending with startAfter itself) whose caption begins with prefix, ignoring case;
  // -1 when none does. An empty prefix matches no item.
  int FindPrefix(const Text& prefix, int startAfter) const;

  // What a person does: tick or untick item i; click item i (select it); press a mouse
  // button over item i (-1: over no item).
  void UserToggle(int i);
  void UserSelect(int i);
  void UserMouseDown(int i);
  // A double click over item i: selects it, raises OnClick, then OnDblClick.
  void UserDblClick(int i);

  std::function<void()> OnClick;
  std::function<void()> OnClickCheck;
  std::function<void()> OnDblClick;
  // Raised with the item under the pointer, or -1 when there is none.
  std::function<void(int item)> OnMouseDown;

 private:
  struct Item_ {
    Text caption;
    bool checked = false;
    bool enabled = true;
  };
  Item_& At(int i);
  const Item_& At(int i) const;
  std::vector<Item_> items_;
  int itemIndex_ = -1;
};

}  // namespace ui
