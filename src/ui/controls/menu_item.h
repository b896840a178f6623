#pragma once
// A main-menu entry.
#include <functional>

#include "ui/controls/control.h"

namespace ui {

class TMenuItem : public TControl {
 public:
  // A person picks the entry: OnClick, unless the entry is hidden or disabled.
  void UserClick();
  std::function<void()> OnClick;
};

}  // namespace ui
