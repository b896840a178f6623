/*
 * Holds the process-wide current UserInterface in a function-local static pointer. Ui reads that
 * pointer, and ScopedUi swaps it for the lifetime of the ScopedUi. The remaining functions map
 * message-box enums to button lists and display text.
 */
#include "ui/user_interface.h"

#include "os/platform_error.h"

namespace ui {

namespace {

// Starts as nullptr, so Ui throws until a ScopedUi installs an interface.
UserInterface*& Installed() {
  static UserInterface* ui = nullptr;
  return ui;
}

}  // namespace

UserInterface& Ui() {
  if (!Installed()) throw os::PlatformError("no user interface is installed");
  return *Installed();
}

// Keeps the previous pointer so that nested ScopedUi objects restore in reverse order. Installing
// nullptr hides the outer interface until the scope ends.
ScopedUi::ScopedUi(UserInterface* ui) : previous_(Installed()) { Installed() = ui; }

ScopedUi::~ScopedUi() { Installed() = previous_; }

std::vector<MsgButton> ButtonsOf(MsgButtons set) {
  switch (set) {
    case MsgButtons::OK: return {MsgButton::OK};
    case MsgButtons::Abort: return {MsgButton::Abort};
    case MsgButtons::OKCancel: return {MsgButton::OK, MsgButton::Cancel};
    case MsgButtons::YesNo: return {MsgButton::Yes, MsgButton::No};
    case MsgButtons::YesNoCancel: return {MsgButton::Yes, MsgButton::No, MsgButton::Cancel};
    case MsgButtons::YesNoAll: return {MsgButton::Yes, MsgButton::No, MsgButton::All};
    case MsgButtons::Cancel: return {MsgButton::Cancel};
  }
  // Reached only for a value outside the enumerators; answers a lone OK.
  return {MsgButton::OK};
}

const char* MsgKindTitle(MsgKind k) {
  switch (k) {
    case MsgKind::Warning: return "Warning";
    case MsgKind::Error: return "Error";
    case MsgKind::Information: return "Information";
    case MsgKind::Confirmation: return "Confirm";
  }
  // Reached only for a value outside the enumerators.
  return "Message";
}

const char* ButtonName(MsgButton b) {
  switch (b) {
    case MsgButton::OK: return "OK";
    case MsgButton::Cancel: return "Cancel";
    case MsgButton::Abort: return "Abort";
    case MsgButton::Retry: return "Retry";
    case MsgButton::Ignore: return "Ignore";
    case MsgButton::Yes: return "Yes";
    case MsgButton::No: return "No";
    case MsgButton::All: return "All";
  }
  return "?";
}

}  // namespace ui
