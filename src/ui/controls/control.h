#pragma once
// Common state of the form controls (headless view models): what a person would see of a
// control and what the code sets on it. Events are plain functions; methods named User*
// are what a person does, and run the handlers through RunUserAction.
#include <stdexcept>
#include <string>

#include "ui/color.h"
#include "os/platform_error.h"
#include "os/text.h"

namespace ui {

using os::Text;

class TControl {
 public:
  virtual ~TControl() = default;
  Text Name;
  Text Caption;
  Text Hint;
  bool ShowHint = false;
  bool Enabled = true;
  bool Visible = true;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  Text FontName = u"Tahoma";
  int FontSize = 8;
  TColor FontColor = clBlack;
};

// "List index out of bounds (5)" for an index beyond a list.
[[noreturn]] inline void ListIndexError(int index) {
  throw os::PlatformError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace ui
