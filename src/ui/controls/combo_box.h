#pragma once
// A combo box of the drop-down kind: an edit with a list of items below it. Items keep the
// order they are added in (not sorted). A person either picks an item from the list
// (UserSelect: the item becomes the selection and the text, OnChange is raised) or types
// into the edit (UserType: the text changes, no item is selected, OnChange is raised).
// Code that sets the selection or the items raises nothing.
#include <functional>
#include <vector>

#include "ui/controls/control.h"

namespace ui {

using os::Text;

class TComboBox : public TControl {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const Text& Item(int i) const;
  const std::vector<Text>& Items() const { return items_; }
  void AddItem(const Text& caption) { items_.push_back(caption); }
  // Removes every item; no item is selected and the text is emptied.
  void ClearItems();

  // The selected item, -1 for none; out-of-range values give -1. Selecting an item from code
  // also shows its caption as the text.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int i);
  // The text in the edit part (the selected item's caption, or what a person typed).
  const Text& GetText() const { return text_; }
  void SetText(const Text& t) {
    text_ = t;
    itemIndex_ = -1;
  }

  // What a person does: picks item i from the list (nothing for an index that is no item);
  // types a text into the edit.
  void UserSelect(int i);
  void UserType(const Text& t);

  std::function<void()> OnChange;

 private:
  std::vector<Text> items_;
  int itemIndex_ = -1;
  Text text_;
};

}  // namespace ui
