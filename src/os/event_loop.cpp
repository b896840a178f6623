#include "os/event_loop.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace os {

bool EventLoop::WaitReadable(int fd, int timeoutMs) {
  const int64_t end = timeoutMs < 0 ? -1 : clock_.NowMs() + timeoutMs;
  for (;;) {
    clock_.RunDue();
    int64_t wait = clock_.NextDueInMs();  // -1: no timer
    if (end >= 0) {
      int64_t left = std::max<int64_t>(0, end - clock_.NowMs());
      wait = wait < 0 ? left : std::min(wait, left);
    }
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    if (end >= 0 && clock_.NowMs() >= end) {
      clock_.RunDue();
      return false;
    }
  }
}

void EventLoop::Run() {
  quit_ = false;
  while (!quit_) {
    clock_.RunDue();
    if (quit_) break;
    int64_t next = clock_.NextDueInMs();
    if (next < 0) break;
    clock_.Sleep(static_cast<uint32_t>(std::max<int64_t>(1, next)));
  }
}

std::optional<std::string> LineReader::ReadLine() {
  for (;;) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      // The line may hold a typed password: no copy stays behind in the buffer.
      explicit_bzero(buffer_.data(), nl + 1);
      buffer_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (eof_) {
      if (buffer_.empty()) return std::nullopt;
      std::string line;
      line.swap(buffer_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (loop_ && !loop_->WaitReadable(fd_)) {
      eof_ = true;
      continue;
    }
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    buffer_.append(buf, static_cast<size_t>(n));
    explicit_bzero(buf, sizeof buf);
  }
}

void LineReader::SetEcho(bool on) {
  termios t{};
  if (!::isatty(fd_) || ::tcgetattr(fd_, &t) != 0) return;
  if (on)
    t.c_lflag |= ECHO;
  else
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(fd_, TCSANOW, &t);
}

}  // namespace os
