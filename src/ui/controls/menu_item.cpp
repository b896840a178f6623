/*
 * UserClick runs OnClick through RunUserAction, doing nothing for a hidden or disabled entry.
 */
#include "ui/controls/menu_item.h"

#include "ui/controls/user_action.h"

namespace ui {

void TMenuItem::UserClick() {
  if (!Enabled || !Visible) return;
  RunUserAction(OnClick);
}

}  // namespace ui
