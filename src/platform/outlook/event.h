#pragma once
// An application or item event of the in-memory Outlook host. Handlers run in the order they
// were connected, from inside the action that raises the event; a handler may connect or
// disconnect handlers and start further actions (every raise works on a snapshot, and a
// handler disconnected meanwhile is skipped).
#include <functional>
#include <utility>
#include <vector>

namespace platform::outlook {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  int Connect(Handler handler) {
    int id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
  }
  void Disconnect(int id) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->first == id) {
        handlers_.erase(it);
        return;
      }
    }
  }
  void DisconnectAll() { handlers_.clear(); }
  size_t HandlerCount() const { return handlers_.size(); }

  void Raise(Args... args) const {
    auto snapshot = handlers_;
    for (auto& [id, handler] : snapshot) {
      bool still = false;
      for (auto& h : handlers_) still = still || h.first == id;
      if (still) handler(args...);
    }
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 1;
};

}  // namespace platform::outlook
