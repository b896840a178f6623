/*
 * Wraps another registry and overrides only the SOFTWARE\SENTRAVALE key under LocalMachine. That
 * key always exists, its ConfigFile value is the stored location and its AlternateConfigFile value
 * is absent. Every other read, existence check and write goes to the wrapped registry.
 */
#include "overlay_registry.h"

#include "os/text.h"

namespace host {

using os::Hive;

bool ConfigLocationRegistry::IsSentravaleKey(Hive hive, const Text& key) const {
  return hive == Hive::LocalMachine &&
         os::RegistryHiveData::Normalize(key) == os::RegistryHiveData::Normalize(u"\\SOFTWARE\\SENTRAVALE");
}

bool ConfigLocationRegistry::KeyExists(Hive hive, const Text& key) const {
  return IsSentravaleKey(hive, key) || inner_.KeyExists(hive, key);
}

std::optional<Text> ConfigLocationRegistry::ReadString(Hive hive, const Text& key, const Text& name) const {
  if (IsSentravaleKey(hive, key)) {
    // The command line names one place; no alternate place is offered beside it.
    if (os::SameTextIgnoreCase(name, u"ConfigFile")) return location_;
    // Returning nullopt here, rather than falling through, hides any alternate value the wrapped
    // registry holds.
    if (os::SameTextIgnoreCase(name, u"AlternateConfigFile")) return std::nullopt;
  }
  return inner_.ReadString(hive, key, name);
}

}  // namespace host
