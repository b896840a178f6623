/*
 * A person's click on an enabled, visible button runs OnClick through RunUserAction. When that
 * succeeds, the button's modal result is copied to Owner.
 */
#include "ui/controls/button.h"

#include "ui/controls/user_action.h"

namespace ui {

void TButton::UserClick() {
  if (!Enabled || !Visible) return;
  if (!RunUserAction(OnClick)) return;
  if (modalResult != ModalResult::None && Owner != nullptr) Owner->modalResult = modalResult;
}

}  // namespace ui
