#pragma once
// The shell's command line on a terminal: line editing and history (libedit), read through
// the event loop so that timers keep firing while the person types. Keeps a reference to
// the loop, which must outlive it.
#include <optional>
#include <string>

#include "os/event_loop.h"

namespace host {

class LineEditor {
 public:
  LineEditor(int fd, os::EventLoop& loop);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // The next line typed after `prompt` (added to the history when not blank), or nothing
  // at the end of input.
  std::optional<std::string> ReadLine(const std::string& prompt);

 private:
  int fd_;
  os::EventLoop& loop_;
};

}  // namespace host
