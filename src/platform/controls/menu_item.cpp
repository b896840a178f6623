/*
 * Runs the item's OnClick action through RunUserAction only while it is enabled and visible.
 */
#include "platform/controls/menu_item.h"

#include "platform/controls/user_action.h"

namespace platform {

void TMenuItem::UserClick() {
  if (!Enabled || !Visible) return;
  RunUserAction(OnClick);
}

}  // namespace platform
