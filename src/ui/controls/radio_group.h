#pragma once
// A radio group: one radio button per item, at most one selected (ItemIndex, -1 for none).
// Setting ItemIndex from code to another button raises OnClick as a person's click would;
// setting it to -1 or to the button already selected raises nothing. Values beyond the
// items are clamped to the last item, values below -1 to -1.
#include <functional>
#include <vector>

#include "ui/controls/control.h"

namespace ui {

using os::Text;

struct TRadioButtonState {
  Text Caption;
  Text Hint;
  bool ShowHint = false;
  bool Enabled = true;
  TColor FontColor = clBlack;
};

class TRadioGroup : public TControl {
 public:
  int Count() const { return static_cast<int>(buttons_.size()); }
  void AddItem(const Text& caption);
  // Removes every item; the selection becomes -1 without an event.
  void ClearItems();
  const Text& Item(int i) const { return Button(i).Caption; }
  TRadioButtonState& Button(int i);
  const TRadioButtonState& Button(int i) const;

  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

  // A person clicks button i: selects it and raises OnClick; nothing for a disabled
  // button, for the button already selected or for an index that is no button.
  void UserClick(int i);

  std::function<void()> OnClick;

 private:
  std::vector<TRadioButtonState> buttons_;
  int itemIndex_ = -1;
};

}  // namespace ui
