/*
 * Keeps the tip window's state and moves it with two clock timers. showTip numbers the tip, puts
 * it first in the memo, places the window at the cursor and starts both timers. The fade timer
 * then lowers blendValue tick by tick and copies it into AlphaBlendValue, until the hide timer
 * stops both timers. Each handler sets its fields first and ends with Changed, so the user
 * interface always receives the values as they are after the step.
 */
#include "marking/balloon.h"

namespace marking {

TBalloon* Balloon = nullptr;

TBalloon::TBalloon(os::Clock& clock, ui::UserInterface& ui) : Timer1(clock), Timer2(clock), ui_(ui) {
  Timer1.SetInterval(5000);
  Timer1.SetEnabled(false);
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Timer2.SetInterval(100);
  Timer2.SetEnabled(false);
  Timer2.OnTimer = [this] { Timer2Timer(); };
  // FormCreate
  TipNmbr = 1;
  blendValue = 255;
}

// Sends only the current fields, so it must come after they are assigned.
void TBalloon::Changed() { ui_.TipChanged(AlphaBlendValue, Left, Top, Visible); }

Text TBalloon::MemoText() const {
  Text out;
  for (size_t i = 0; i < Memo1.size(); ++i) {
    if (i) out += u"\r\n";
    out += Memo1[i];
  }
  return out;
}

void TBalloon::showTip(const Text& Topic, const Text& text) {
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  // Each new tip fades from full opacity, even when the previous tip was part way through its
  // fade.
  blendValue = 255;
  // Clearing it means a click on an earlier tip no longer keeps the new one from fading.
  StopFading = false;
  ui::CursorPos p = ui_.GetCursorPos();
  Top = p.y;
  Left = p.x;
  Caption = Topic;
  // With TipNmbr 3 and text "x", the new first line is "3) x".
  Memo1.insert(Memo1.begin(), os::T(std::to_string(TipNmbr)) + u") " + text);
  ++TipNmbr;
  Visible = true;
  AlphaBlendValue = 255;
  ui_.TipShown(Caption, MemoText(), Left, Top);
  Changed();
  Timer1.SetEnabled(true);
  Timer2.SetEnabled(true);
}

void TBalloon::Timer1Timer() {
  // Timer2 is stopped as well, so a hidden window no longer fades or drifts.
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  Visible = false;
  Changed();
}

void TBalloon::Timer2Timer() {
  // From 255, 25 ticks of 1 reach 230, and 7 ticks of 3 then reach 209.
  int step = blendValue > 230 ? 1 : blendValue > 210 ? 3 : 6;
  // The step never wraps the byte: at 4 with a step of 6, the value becomes 0.
  blendValue = static_cast<uint8_t>(blendValue > step ? blendValue - step : 0);
  AlphaBlendValue = blendValue;
  Top += 1;
  Changed();
}

void TBalloon::FormMouseEnter() {
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  blendValue = 255;
  AlphaBlendValue = 255;
  Changed();
}

void TBalloon::FormMouseLeave() {
  // After a click both timers stay off, so the tip stays opaque.
  if (StopFading) return;
  // FormMouseEnter reset blendValue to 255, so the fade starts again from full opacity.
  AlphaBlendValue = blendValue;
  Changed();
  Timer1.SetEnabled(true);
  Timer2.SetEnabled(true);
}

void TBalloon::FormClick() {
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  blendValue = 255;
  AlphaBlendValue = 255;
  StopFading = true;
  Changed();
}

void TBalloon::Close() {
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  Visible = false;
  Changed();
}

}  // namespace marking
