/*
 * SetState raises OnClick directly on a real change, so a handler's exception reaches the caller.
 * UserClick always changes the state and runs OnClick through RunUserAction.
 */
#include "ui/controls/check_box.h"

#include "ui/controls/user_action.h"

namespace ui {

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  if (OnClick) OnClick();
}

void TCheckBox::UserClick() {
  if (!Enabled || !Visible) return;
  switch (state_) {
    case TCheckBoxState::cbUnchecked: state_ = TCheckBoxState::cbChecked; break;
    case TCheckBoxState::cbChecked:
      // Without AllowGrayed a checked box goes straight back to unchecked.
      state_ = AllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbUnchecked;
      break;
    case TCheckBoxState::cbGrayed: state_ = TCheckBoxState::cbUnchecked; break;
  }
  RunUserAction(OnClick);
}

}  // namespace ui
