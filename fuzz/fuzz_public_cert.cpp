// Reading a public-certificate file from outside never crashes: the JSON text, its
// "Base64" member and the binary form it decodes to are all checked before use. A loaded
// certificate passes the content check and writes back the same record.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base64.h"
#include "engine/ecc_certificate.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  engine::TECCCertificate cert;
  std::optional<std::string> b64 = engine::ECCJsonTopLevelString(text, "Base64");
  if (b64 && cert.FromBase64(*b64)) {
    if (!cert.CheckCRC()) __builtin_trap();
    engine::TECCCertificate again;
    if (!again.FromBase64(cert.PublicToBase64())) __builtin_trap();
    if (again.Content().ToBytes() != cert.Content().ToBytes()) __builtin_trap();
    (void)cert.ToPublicFileText();
  }
  // The raw bytes as a binary form too.
  engine::TECCCertificate raw;
  if (raw.LoadFromStream(text) && raw.CheckCRC() && raw.PublicToBase64().size() != 236) __builtin_trap();
  return 0;
}
