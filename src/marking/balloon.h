#pragma once
// The tip window: a small always-on-top window at the mouse cursor that lists every tip of
// the session (newest first) and fades out. Headless: the state lives here, the window is
// drawn by the UserInterface (TipShown when a tip arrives, TipChanged on every change of
// opacity, position or visibility).
//
// Timer1 (5000 ms) hides the window; Timer2 (100 ms) lowers the opacity by 1 above 230, by 3
// from 230 down to 211, by 6 from 210 down (never below 0) and moves the window down one
// pixel. Mouse over the window stops both and makes it opaque; leaving it restarts them
// unless the tip was clicked, which keeps it opaque until it is closed or the next tip comes.
// Keeps a reference to the user interface and, through its timers, to the clock; both must
// outlive it.
#include <cstdint>
#include <vector>

#include "os/clock.h"
#include "ui/user_interface.h"

namespace marking {

using os::Text;

class TBalloon {
 public:
  static constexpr int ClientWidth = 215;
  static constexpr int ClientHeight = 116;

  // Creates the window hidden (FormCreate: the first tip is number 1, fully opaque).
  TBalloon(os::Clock& clock, ui::UserInterface& ui);
  TBalloon(const TBalloon&) = delete;
  TBalloon& operator=(const TBalloon&) = delete;

  void showTip(const Text& Topic, const Text& text);

  // Handlers of the window and its memo.
  void FormClick();
  void FormMouseEnter();
  void FormMouseLeave();
  void Timer1Timer();
  void Timer2Timer();
  // The user closes the window.
  void Close();

  // The memo's text: the tips, newest first, lines joined by CR LF.
  Text MemoText() const;

  uint8_t blendValue = 255;
  int32_t TipNmbr = 1;
  bool StopFading = false;

  Text Caption = u"Balloon";
  std::vector<Text> Memo1;  // lines, the newest tip first
  int Left = 0;
  int Top = 0;
  bool Visible = false;
  uint8_t AlphaBlendValue = 255;  // the window's opacity

  os::Timer Timer1;  // hides
  os::Timer Timer2;  // fades

 private:
  void Changed();
  ui::UserInterface& ui_;
};

// The one tip window of the add-in (created and owned by the add-in module; may be null,
// then LogAndNotify only writes the log).
extern TBalloon* Balloon;

}  // namespace marking
