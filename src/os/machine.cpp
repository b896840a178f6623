/*
 * Holds one process-wide set of service pointers returned by Machine(), whose accessors throw
 * PlatformError while their pointer is null. ScopedMachine saves a copy of the current set,
 * installs another, and copies the saved set back when it is destroyed.
 */
#include "os/machine.h"

#include "os/platform_error.h"

namespace os {

namespace {
template <typename T>
T& Need(T* p, const char* what) {
  if (!p) throw PlatformError(std::string("no ") + what + " is installed");
  return *p;
}
}  // namespace

Registry& MachineServices::Reg() const { return Need(registry, "registry"); }
Folders& MachineServices::Dirs() const { return Need(folders, "folder service"); }
HttpClient& MachineServices::Http() const { return Need(http, "HTTP client"); }
Clock& MachineServices::Timers() const { return Need(clock, "clock"); }
WallClock& MachineServices::LocalTime() const { return Need(wallClock, "wall clock"); }

MachineServices& Machine() {
  static MachineServices services;
  return services;
}

// The copy is taken before the assignment, so nested scopes restore correctly only when they end
// in reverse order of creation.
ScopedMachine::ScopedMachine(const MachineServices& services) : previous_(Machine()) { Machine() = services; }

ScopedMachine::~ScopedMachine() { Machine() = previous_; }

}  // namespace os
