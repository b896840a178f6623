#pragma once
// A push button. A person's click raises OnClick; when the handler returns normally and the
// button has a modal result, the owning form's modal result is set to it (which closes a
// modal form). When the handler fails, the form keeps its result and stays open. Owner
// points at the form, which must outlive the button (a form holds its buttons).
#include <functional>

#include "ui/controls/control.h"
#include "ui/user_interface.h"

namespace ui {

class TButton : public TControl {
 public:
  ModalResult modalResult = ModalResult::None;
  bool Default = false;
  bool Cancel = false;
  IModalForm* Owner = nullptr;

  void UserClick();

  std::function<void()> OnClick;
};

}  // namespace ui
