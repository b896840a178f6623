#pragma once
// The event loop of the host program: waits for input while the clock's timers fire. Timers
// fire only from here (and from Clock::Sleep / ManualClock::Advance), so a prompt that waits
// for the person's answer through the loop keeps the timers running, as window-message
// timers do while a modal box is open.
#include <optional>
#include <string>

#include "os/clock.h"

namespace os {

class EventLoop {
 public:
  // Keeps a reference to the clock, which must outlive the loop.
  explicit EventLoop(Clock& clock) : clock_(clock) {}

  Clock& clock() { return clock_; }
  // Fires due timers, then waits until `fd` can be read (data or end of input), firing
  // timers as they come due. timeoutMs < 0 waits without limit. True when `fd` is readable.
  bool WaitReadable(int fd, int timeoutMs = -1);
  // Fires timers until Quit() is called from a handler or no timer is enabled.
  void Run();
  void Quit() { quit_ = true; }

 private:
  Clock& clock_;
  bool quit_ = false;
};

// Reads lines from a file descriptor through the event loop (timers keep firing while it
// waits). Lines end with LF; a CR before it is dropped. Keeps a pointer to the loop, which
// must outlive the reader.
class LineReader {
 public:
  LineReader(int fd, EventLoop* loop) : fd_(fd), loop_(loop) {}
  // The next line, or nothing at the end of input.
  std::optional<std::string> ReadLine();
  // Turns the terminal's echo off or on (no effect when the input is no terminal).
  void SetEcho(bool on);

 private:
  int fd_;
  EventLoop* loop_;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace os
