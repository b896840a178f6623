#include <gtest/gtest.h>

#include <string>

#include "os/clock.h"

using namespace os;

TEST(ManualClock, FiresDueTimersInOrder) {
  ManualClock clock;
  std::string log;
  Timer a(clock), b(clock);
  a.SetInterval(100);
  a.OnTimer = [&] { log += "a" + std::to_string(clock.NowMs()) + " "; };
  b.SetInterval(250);
  b.OnTimer = [&] { log += "b" + std::to_string(clock.NowMs()) + " "; b.SetEnabled(false); };
  a.SetEnabled(true);
  b.SetEnabled(true);
  clock.Advance(300);
  EXPECT_EQ(log, "a100 a200 b250 a300 ");
}

TEST(ManualClock, HandlerIsNotReentered) {
  ManualClock clock;
  Timer t(clock);
  t.SetInterval(10);
  int depth = 0, maxDepth = 0, calls = 0;
  t.OnTimer = [&] {
    ++depth; ++calls;
    maxDepth = std::max(maxDepth, depth);
    if (calls == 1) clock.Advance(50);  // a modal prompt keeps the loop turning
    --depth;
  };
  t.SetEnabled(true);
  clock.Advance(10);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(clock.NowMs(), 60);  // never goes back after the inner advance
  EXPECT_GE(calls, 2);           // the overdue tick comes after the handler returned
}

TEST(ManualClock, OneShotAndDestroyedTimer) {
  ManualClock clock;
  int fired = 0;
  {
    Timer t(clock);
    t.SetInterval(500);
    t.OnTimer = [&] { ++fired; t.SetEnabled(false); };
    t.SetEnabled(true);
    clock.Advance(2000);
  }
  EXPECT_EQ(fired, 1);
  clock.Advance(1000);  // the destroyed timer is gone
  EXPECT_EQ(fired, 1);
}

TEST(WallClock, LocalStampInTheCLocale) {
  // 2024-02-29 13:05:09 UTC; the local zone may move the hour and the day, not the forms.
  RealWallClock c("C");
  LocalStamp s = c.At(1709211909);
  ASSERT_EQ(s.date.size(), 8u) << s.date;
  EXPECT_EQ(s.date.substr(2, 1) + s.date.substr(5, 1), "//");
  EXPECT_EQ(s.date.substr(0, 2), "02");
  ASSERT_EQ(s.time.size(), 8u) << s.time;
  EXPECT_EQ(s.time.substr(2, 1) + s.time.substr(5, 1), "::");
  EXPECT_EQ(s.time.substr(3, 2) == "05" || s.time.substr(3, 2) == "35" || s.time.substr(3, 2) == "50", true);
  EXPECT_EQ(s.time.substr(6, 2), "09");
  RealWallClock unknown("no_SUCH.locale");
  EXPECT_EQ(unknown.At(1709211909).time, s.time);  // falls back to the C forms
  FixedWallClock f({"31.12.2024", "23:59:58"});
  EXPECT_EQ(f.Now().date, "31.12.2024");
}
