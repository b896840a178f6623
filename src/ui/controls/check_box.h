#pragma once
// A check box with three states. As on the forms, a change of State, from code or by a
// person, raises OnClick; setting the state it already has raises nothing. A person's click
// cycles unchecked -> checked -> (grayed, when AllowGrayed) -> unchecked.
#include <functional>

#include "ui/controls/control.h"

namespace ui {

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TControl {
 public:
  bool AllowGrayed = false;

  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState s);
  bool Checked() const { return state_ == TCheckBoxState::cbChecked; }
  void SetChecked(bool on) { SetState(on ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked); }

  void UserClick();

  std::function<void()> OnClick;

 private:
  TCheckBoxState state_ = TCheckBoxState::cbUnchecked;
};

}  // namespace ui
