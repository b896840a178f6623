#pragma once
// A registry that answers the configuration's location from the command line (--config)
// and passes every other question to the registry underneath, of which it keeps a
// reference: that registry must outlive it.
#include "os/registry.h"

namespace host {

using os::Text;

class ConfigLocationRegistry : public os::Registry {
 public:
  ConfigLocationRegistry(os::Registry& inner, Text configLocation)
      : inner_(inner), location_(std::move(configLocation)) {}

  bool KeyExists(os::Hive hive, const Text& key) const override;
  std::optional<Text> ReadString(os::Hive hive, const Text& key, const Text& name) const override;
  std::optional<uint32_t> ReadDword(os::Hive hive, const Text& key, const Text& name) const override {
    return inner_.ReadDword(hive, key, name);
  }
  bool WriteDword(os::Hive hive, const Text& key, const Text& name, uint32_t value) override {
    return inner_.WriteDword(hive, key, name, value);
  }

 private:
  bool IsSentravaleKey(os::Hive hive, const Text& key) const;
  os::Registry& inner_;
  Text location_;
};

}  // namespace host
