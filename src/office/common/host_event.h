#pragma once
// HostEvent: an application event of the in-memory Office hosts (the events an add-in sinks).
// Handlers run in the order they were connected, on the caller's thread, from inside the
// action that raises the event. A handler may connect or disconnect handlers and may start
// further actions that raise events (re-entrancy): every raise works on a snapshot of the
// handler list, and a handler disconnected meanwhile is skipped.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace office {

template <class... Args>
class HostEvent {
 public:
  using Handler = std::function<void(Args...)>;

  // Connects a handler; the answer identifies it for Disconnect.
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
  bool Connected() const { return !handlers_.empty(); }
  size_t HandlerCount() const { return handlers_.size(); }

  void Raise(Args... args) const {
    auto snapshot = handlers_;
    for (auto& [id, handler] : snapshot) {
      if (!IsConnected(id)) continue;
      handler(args...);
    }
  }

 private:
  bool IsConnected(int id) const {
    for (auto& h : handlers_)
      if (h.first == id) return true;
    return false;
  }
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 1;
};

}  // namespace office
