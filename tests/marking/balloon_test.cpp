#include <gtest/gtest.h>

#include "marking/balloon.h"
#include "marking/log.h"
#include "marking_machine_fixture.h"
#include "os/platform_error.h"

using namespace marking;
using os::T;
using os::Text;
using testsupport::WriteFileBytes;

namespace {
class TipWindow : public markingtest::MachineFixture {};
}  // namespace

TEST_F(TipWindow, FadeStepsAndHide) {
  balloon->showTip(u"Sentravale", u"x");
  EXPECT_EQ(balloon->Caption, u"Sentravale");
  EXPECT_TRUE(balloon->Visible);
  const int top = balloon->Top;
  clock.Advance(2500);  // 25 ticks of 1
  EXPECT_EQ(balloon->blendValue, 230);
  EXPECT_EQ(ui.tip.opacity, 230);
  EXPECT_EQ(balloon->Top, top + 25);
  clock.Advance(700);  // 7 ticks of 3
  EXPECT_EQ(balloon->blendValue, 209);
  clock.Advance(1799);  // 17 ticks of 6, just before the hide
  EXPECT_EQ(balloon->blendValue, 107);
  EXPECT_TRUE(balloon->Visible);
  clock.Advance(1);  // 5000 ms: hidden, both timers stopped
  EXPECT_FALSE(balloon->Visible);
  EXPECT_FALSE(ui.tip.visible);
  EXPECT_FALSE(balloon->Timer1.Enabled());
  EXPECT_FALSE(balloon->Timer2.Enabled());
  EXPECT_EQ(balloon->Top, top + 49);

  // The fade counted tick by tick: 50 ticks give 101, and it never wraps below 0.
  TBalloon b(clock, ui);
  const std::pair<int, int> marks[] = {{25, 230}, {32, 209}, {50, 101}, {66, 5}, {67, 0}, {80, 0}};
  int ticks = 0;
  for (auto [n, value] : marks) {
    while (ticks < n) b.Timer2Timer(), ++ticks;
    EXPECT_EQ(b.blendValue, value) << n << " ticks";
  }
}

TEST_F(TipWindow, NewTipWhileFadingRestarts) {
  ui.cursor = {10, 10};
  balloon->showTip(u"Sentravale", u"one");
  clock.Advance(4000);
  EXPECT_LT(balloon->blendValue, 200);
  ui.cursor = {50, 60};
  balloon->showTip(u"Other topic", u"two");
  EXPECT_EQ(balloon->blendValue, 255);
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  EXPECT_EQ(balloon->Left, 50);
  EXPECT_EQ(balloon->Top, 60);
  EXPECT_EQ(balloon->Caption, u"Other topic");
  clock.Advance(4999);  // a full 5000 ms again
  EXPECT_TRUE(balloon->Visible);
  clock.Advance(1);
  EXPECT_FALSE(balloon->Visible);
}

TEST_F(TipWindow, MouseAndClick) {
  balloon->showTip(u"Sentravale", u"x");
  clock.Advance(3000);
  balloon->FormMouseEnter();
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  clock.Advance(10000);  // stays while the mouse is over it
  EXPECT_TRUE(balloon->Visible);
  EXPECT_EQ(balloon->blendValue, 255);
  balloon->FormMouseLeave();  // fading starts again, with the full 5000 ms
  clock.Advance(4999);
  EXPECT_TRUE(balloon->Visible);
  EXPECT_LT(balloon->blendValue, 255);

  balloon->FormClick();  // stops fading for good
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  EXPECT_TRUE(balloon->StopFading);
  balloon->FormMouseLeave();
  balloon->FormMouseEnter();
  balloon->FormMouseLeave();
  clock.Advance(60000);
  EXPECT_TRUE(balloon->Visible);
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  balloon->Close();
  EXPECT_FALSE(balloon->Visible);
  balloon->showTip(u"Sentravale", u"y");  // the next tip fades again
  EXPECT_FALSE(balloon->StopFading);
  clock.Advance(5000);
  EXPECT_FALSE(balloon->Visible);
  EXPECT_EQ(balloon->Memo1.front(), u"2) y");
}
