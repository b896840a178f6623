#pragma once
// The machine services that the system's own code reaches through (registry, folders, HTTP,
// timers, local time). The add-in (or the host program, or a test) installs them once; code
// below reaches them through Machine(). Tests install fakes with ScopedMachine, which puts
// the previous services back when it ends. The user interface is no machine service: the
// user-interface layer installs it (ui/user_interface.h).
#include "os/clock.h"
#include "os/folders.h"
#include "os/http_client.h"
#include "os/registry.h"

namespace os {

struct MachineServices {
  Registry* registry = nullptr;
  Folders* folders = nullptr;
  HttpClient* http = nullptr;
  Clock* clock = nullptr;
  WallClock* wallClock = nullptr;

  // Each accessor throws PlatformError when its service is not installed.
  Registry& Reg() const;
  Folders& Dirs() const;
  HttpClient& Http() const;
  Clock& Timers() const;
  WallClock& LocalTime() const;
};

// The installed services (all empty until something installs them).
MachineServices& Machine();

// Installs services it does not own: what it installs must outlive it.
class ScopedMachine {
 public:
  explicit ScopedMachine(const MachineServices& services);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  MachineServices previous_;
};

}  // namespace os
