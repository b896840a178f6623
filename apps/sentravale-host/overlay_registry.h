#pragma once
// A registry that answers the configuration's location from the command line (--config)
// and passes every other question to the registry underneath, of which it keeps a
// reference: that registry must outlive it.
#include "os/registry.h"

namespace host {

using platform::Text;

class ConfigLocationRegistry : public platform::Registry {
 public:
  ConfigLocationRegistry(platform::Registry& inner, Text configLocation)
      : inner_(inner), location_(std::move(configLocation)) {}

  bool KeyExists(platform::Hive hive, const Text& key) const override;
  std::optional<Text> ReadString(platform::Hive hive, const Text& key, const Text& name) const override;
  std::optional<uint32_t> ReadDword(platform::Hive hive, const Text& key, const Text& name) const override {
    return inner_.ReadDword(hive, key, name);
  }
  bool WriteDword(platform::Hive hive, const Text& key, const Text& name, uint32_t value) override {
    return inner_.WriteDword(hive, key, name, value);
  }

 private:
  bool IsSentravaleKey(platform::Hive hive, const Text& key) const;
  platform::Registry& inner_;
  Text location_;
};

}  // namespace host
