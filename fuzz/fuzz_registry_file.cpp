// The registry file reader on arbitrary bytes: it either throws PlatformError or gives hive
// data whose written form reads back to the same data.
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
  platform::RegistryHiveData hive;
  try {
    hive = platform::RegistryHiveData::Parse(text);
  } catch (const platform::PlatformError&) {
    return 0;
  }
  std::string written = hive.Serialize();
  platform::RegistryHiveData again = platform::RegistryHiveData::Parse(written);
  if (again.Serialize() != written) std::abort();
  return 0;
}
