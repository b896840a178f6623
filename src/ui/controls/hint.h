#pragma once
// Hints (the small texts shown while the pointer rests on a control). A control shows its
// Hint when its ShowHint is on and hints are on for the application. Switching hints off
// and on again makes the hint window show the current text at once; ShownAgain counts
// those refreshes so a test can see them.
#include "ui/controls/control.h"

namespace ui {

using os::Text;

class THints {
 public:
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool on) {
    if (on && !showHint_) ++shownAgain_;
    showHint_ = on;
  }
  // The text a person sees over the control: its hint, or nothing.
  Text HintOf(const TControl& c) const { return (showHint_ && c.ShowHint) ? c.Hint : Text(); }
  int ShownAgain() const { return shownAgain_; }

 private:
  bool showHint_ = true;
  int shownAgain_ = 0;
};

}  // namespace ui
