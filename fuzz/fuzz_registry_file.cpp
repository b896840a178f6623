// The registry file reader on arbitrary bytes: it either throws PlatformError or gives hive
// data whose written form reads back to the same data: every key with its path as written,
// every value with its name and content (no two keys or values become one).
//
// Dictionary: fuzz/dict/json.dict
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.h"
#include "os/platform_error.h"
#include "os/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  os::RegistryHiveData hive;
  try {
    hive = os::RegistryHiveData::Parse(text);
  } catch (const os::PlatformError&) {
    return 0;
  }
  std::string written = hive.Serialize();
  os::RegistryHiveData again = os::RegistryHiveData::Parse(written);
  if (again.Serialize() != written) std::abort();
  if (again.keys.size() != hive.keys.size()) std::abort();
  for (const auto& [lower, key] : hive.keys) {
    auto it = again.keys.find(lower);
    if (it == again.keys.end() || it->second.path != key.path || it->second.values != key.values) std::abort();
  }
  return 0;
}
