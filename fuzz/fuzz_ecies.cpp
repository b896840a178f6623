// Decrypting an ECIES message from outside never crashes: every bad message gets its
// answer code with nothing decrypted, or (padding behind a valid MAC) an ECrypto error.
// The recipient is a key pair made once from the deterministic generator, so the seeds
// (messages for that key) stay valid.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ecc_secret.h"
#include "engine/engine_exception.h"
#include "engine/prng.h"
#include "fuzz_target.h"

namespace {

engine::TECCCertificateSecret& Recipient() {
  static std::unique_ptr<engine::TECCCertificateSecret> key = [] {
    engine::TAESPRNGDeterministicScope seam("sentravale ecies fuzz recipient");
    return engine::TECCCertificateSecret::CreateNew(nullptr, "fuzz@example.com");
  }();
  return *key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string msg(reinterpret_cast<const char*>(data), size);
  std::string out, meta;
  double when = 0;
  engine::TECCSignatureCertifiedContent sig;
  try {
    const engine::TECCDecrypt r = Recipient().Decrypt(msg, out, &sig, &meta, &when, "kdf", 1, "mac", 1);
    if (r != engine::ecdDecrypted && r != engine::ecdDecryptedWithSignature && r != engine::ecdDecryptError &&
        !out.empty())
      __builtin_trap();
  } catch (const engine::ECrypto&) {
  }
  return 0;
}
