#pragma once
// Time and timers. Timers fire only from the event loop (RunDue), never on their own
// thread; a modal prompt keeps the loop turning, so timers also fire while it is open.
// ManualClock drives tests (Advance fires due timers in order); the host program uses
// the real clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace os {

class Clock;

// A repeating or one-shot timer registered with a clock (the TTimer of the forms). Keeps a
// reference to the clock, which must outlive it (the clock holds a pointer to each timer
// until the timer's destructor takes it off).
class Timer {
 public:
  explicit Timer(Clock& clock);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(uint32_t ms);
  uint32_t Interval() const { return interval_; }
  // Enabling (re)starts the interval from now; disabling stops it.
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  std::function<void()> OnTimer;

 private:
  friend class Clock;
  Clock& clock_;
  uint32_t interval_ = 1000;
  bool enabled_ = false;
  int64_t due_ = 0;
  uint64_t seq_ = 0;
  bool running_ = false;
};

class Clock {
 public:
  virtual ~Clock();
  // Milliseconds on a monotonic scale.
  virtual int64_t NowMs() const = 0;
  // Blocks (or, for a manual clock, advances) for ms, firing due timers meanwhile.
  virtual void Sleep(uint32_t ms) = 0;
  // Blocks (or advances) for ms without firing timers, as a thread's plain sleep does;
  // timers that fall due meanwhile fire at the next RunDue.
  virtual void Pause(uint32_t ms) { Sleep(ms); }
  // Fires every timer that is due now, earliest first; a timer's handler is not
  // re-entered while it runs.
  void RunDue();
  // Milliseconds until the next due timer, or -1 when none is enabled.
  int64_t NextDueInMs() const;

 private:
  friend class Timer;
  void Register(Timer* t);
  void Unregister(Timer* t);
  std::vector<Timer*> timers_;
  uint64_t nextSeq_ = 1;
};

// Test clock: time moves only through Advance/Sleep.
class ManualClock : public Clock {
 public:
  int64_t NowMs() const override { return now_; }
  void Sleep(uint32_t ms) override { Advance(ms); }
  void Pause(uint32_t ms) override { now_ += ms; }
  // Moves time forward in steps to each due timer, firing them in order.
  void Advance(int64_t ms);

 private:
  int64_t now_ = 0;
};

// The real monotonic clock (clock_gettime).
class RealClock : public Clock {
 public:
  int64_t NowMs() const override;
  void Sleep(uint32_t ms) override;
  void Pause(uint32_t ms) override;
};

// The local date and time as the user writes them (short date, long time): log lines.
struct LocalStamp {
  std::string date;
  std::string time;
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual LocalStamp Now() const = 0;
};

// The machine's local time in the user's conventions: the date and time formats of the
// LC_TIME locale (localeName "" takes it from the environment; an unknown name falls
// back to the C locale: "12/31/24" and "23:59:58").
class RealWallClock : public WallClock {
 public:
  explicit RealWallClock(std::string localeName = "") : locale_(std::move(localeName)) {}
  LocalStamp Now() const override;
  // The stamp of a given moment (seconds since 1970 UTC) in local time.
  LocalStamp At(int64_t unixSeconds) const;

 private:
  std::string locale_;
};

// A fixed stamp, for tests.
class FixedWallClock : public WallClock {
 public:
  explicit FixedWallClock(LocalStamp s) : stamp(std::move(s)) {}
  LocalStamp Now() const override { return stamp; }
  LocalStamp stamp;
};

}  // namespace os
