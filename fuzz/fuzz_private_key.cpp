// Opening a private-key file from outside never crashes and never leaves a half-loaded key:
// a file either opens completely (certificate valid, key present) or the holder is
// left blank. One PBKDF2 round keeps the runs fast; the seeds are files saved that way.
#include <cstdint>
#include <string>

#include "engine/ecc_secret.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  engine::TECCCertificateSecret key;
  if (key.LoadFromSecureBinary(file, "fuzz password", 1)) {
    if (!key.CheckCRC() || !key.HasSecret()) __builtin_trap();
  } else {
    if (key.HasSecret() || key.CheckCRC()) __builtin_trap();
  }
  return 0;
}
