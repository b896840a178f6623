#pragma once
// The progress window shown at the mouse position while attachments are read or renamed and
// slides are checked: no border, 201 x 24, a red bar from 0 to 100 in steps of 1. It keeps a
// reference to the user interface it draws on.
#include "os/text.h"
#include "ui/user_interface.h"

namespace addin {

using os::Text;

class TProgressForm {
 public:
  explicit TProgressForm(ui::UserInterface& ui) : ui_(ui) {}
  const Text Caption = u"Sentravale_ProgressBar";
  static constexpr int ClientWidth = 201;
  static constexpr int ClientHeight = 24;
  int Left = 0, Top = 0;
  bool Visible = false;
  // The bar `pb`.
  struct {
    int Min = 0, Max = 100, Step = 1, Position = 0;
  } pb;

  // Places the window at the mouse position and shows it with the bar at its minimum.
  void ShowAtCursor();
  // The same at a given position.
  void ShowAt(int left, int top);
  void SetPosition(int position);
  void StepIt();
  void Hide();

 private:
  ui::UserInterface& ui_;
};

// Hides the progress window when the scope ends, also by an error. Without a window (null)
// every call does nothing.
class TProgressScope {
 public:
  explicit TProgressScope(TProgressForm* form) : form_(form) {}
  ~TProgressScope() {
    if (form_) form_->Hide();
  }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  void ShowAtCursor() {
    if (form_) form_->ShowAtCursor();
  }
  void Set(int position) {
    if (form_) form_->SetPosition(position);
  }

 private:
  TProgressForm* form_;
};

}  // namespace addin
