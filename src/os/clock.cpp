/*
 * Keeps a clock's timers and fires their handlers once they are due, earliest first; ties go to
 * the lowest sequence number, which is taken each time a timer is enabled or fires. Timers
 * register themselves on construction and unregister on destruction, so the clock's list holds
 * only live timers. ManualClock moves simulated time forward in steps, from one due time to the
 * next, and RealClock sleeps between due times. RealWallClock formats local dates and times in a
 * configured locale.
 */
#include "os/clock.h"

#include <algorithm>
#include <clocale>
#include <ctime>
#include <locale.h>
#include <thread>

namespace os {

Timer::Timer(Clock& clock) : clock_(clock) { clock_.Register(this); }

Timer::~Timer() { clock_.Unregister(this); }

void Timer::SetInterval(uint32_t ms) {
  interval_ = ms;
  // A running timer's countdown restarts from now; a disabled one takes the new interval when it
  // is enabled.
  if (enabled_) due_ = clock_.NowMs() + interval_;
}

void Timer::SetEnabled(bool on) {
  enabled_ = on;
  if (on) {
    due_ = clock_.NowMs() + interval_;
    seq_ = clock_.nextSeq_++;
  }
}

Clock::~Clock() = default;

void Clock::Register(Timer* t) { timers_.push_back(t); }

void Clock::Unregister(Timer* t) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
}

// Answers -1 when no timer waits. Example: at now 1010, timers due at 1005 and 1020 give 0 and 10,
// so the answer is 0.
int64_t Clock::NextDueInMs() const {
  int64_t best = -1;
  for (const Timer* t : timers_)
    if (t->enabled_ && !t->running_) {
      int64_t in = std::max<int64_t>(0, t->due_ - NowMs());
      if (best < 0 || in < best) best = in;
    }
  return best;
}

void Clock::RunDue() {
  for (;;) {
    // The earliest due timer (ties: the one enabled first) that is not already running.
    Timer* next = nullptr;
    const int64_t now = NowMs();
    for (Timer* t : timers_)
      if (t->enabled_ && !t->running_ && t->due_ <= now &&
          (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->seq_ < next->seq_)))
        next = t;
    if (!next) return;
    // Rescheduling from now before the handler runs, with at least 1 ms, keeps a zero-interval
    // timer from firing twice at the same time.
    next->due_ = now + std::max<uint32_t>(1, next->interval_);
    next->seq_ = nextSeq_++;
    if (!next->OnTimer) continue;
    // The handler may free the timer; keep the flag only while it is registered.
    next->running_ = true;
    // A copy of the handler, so it stays callable even if it destroys its own timer.
    auto handler = next->OnTimer;
    struct Reset {
      Clock* c;
      Timer* t;
      ~Reset() {
        // Runs even if the handler throws; the search avoids touching a timer freed by its
        // handler.
        if (std::find(c->timers_.begin(), c->timers_.end(), t) != c->timers_.end()) t->running_ = false;
      }
    } reset{this, next};
    handler();
  }
}

void ManualClock::Advance(int64_t ms) {
  // Example: a 30 ms timer enabled at 0, then Advance(100), fires at 30, 60 and 90, and the clock
  // then reaches 100.
  const int64_t end = now_ + ms;
  for (;;) {
    int64_t in = NextDueInMs();
    if (in < 0 || now_ + in > end) break;
    now_ += in;  // handlers run below may move now_ further
    RunDue();
  }
  // A handler may have advanced the clock itself (a modal prompt); time never goes back.
  if (now_ < end) now_ = end;
  RunDue();
}

int64_t RealClock::NowMs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void RealClock::Sleep(uint32_t ms) {
  const int64_t end = NowMs() + ms;
  for (;;) {
    RunDue();
    int64_t left = end - NowMs();
    if (left <= 0) return;
    int64_t next = NextDueInMs();
    // Waits at least 1 ms, so that a timer still running its handler cannot turn this into a loop
    // of zero-length sleeps.
    int64_t wait = next < 0 ? left : std::min(left, std::max<int64_t>(next, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
}

LocalStamp RealWallClock::Now() const { return At(static_cast<int64_t>(std::time(nullptr))); }

LocalStamp RealWallClock::At(int64_t unixSeconds) const {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Falls back to "C"; if both locales fail, strftime uses the process's global locale.
  locale_t loc = newlocale(LC_TIME_MASK, locale_.c_str(), static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  LocalStamp out;
  char buf[128];
  size_t n = loc ? strftime_l(buf, sizeof buf, "%x", &tm, loc) : std::strftime(buf, sizeof buf, "%x", &tm);
  out.date.assign(buf, n);
  n = loc ? strftime_l(buf, sizeof buf, "%X", &tm, loc) : std::strftime(buf, sizeof buf, "%X", &tm);
  out.time.assign(buf, n);
  if (loc) freelocale(loc);
  return out;
}

// Unlike Sleep, runs no timers.
void RealClock::Pause(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace os
