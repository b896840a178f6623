#include "ui/controls/menu_item.h"

#include "ui/controls/user_action.h"

namespace platform {

void TMenuItem::UserClick() {
  if (!Enabled || !Visible) return;
  RunUserAction(OnClick);
}

}  // namespace platform
