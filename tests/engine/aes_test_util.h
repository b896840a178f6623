#pragma once
// Helpers of the AES tests: forcing the table path, reading NIST response files, and
// OpenSSL as the reference cipher.
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/cpu_features.h"

namespace aestest {

// Forces the table path (portable) or leaves the processor's choice while it lives.
class PathGuard {
 public:
  explicit PathGuard(bool portable) { engine::ForcePortablePathsForTests(portable); }
  ~PathGuard() { engine::ForcePortablePathsForTests(false); }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;
};

// The paths worth running on this machine: the table path always, AES-NI when present.
std::vector<bool> PortableChoices();
std::string PathName(bool portable);

inline const std::filesystem::path kVectorRoot = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/AES";

// One record of a CAVP response file; Encrypt tells the [ENCRYPT] section from [DECRYPT].
struct CavpRecord {
  bool Encrypt = true;
  std::map<std::string, std::string> Fields;  // KEY, IV, PLAINTEXT, CIPHERTEXT (as bytes)
};
std::vector<CavpRecord> ReadCavp(const std::filesystem::path& file);

// OpenSSL over the whole input (no padding): "ecb", "cbc", "cfb128" or "ofb".
std::string OpenSsl(const std::string& mode, const std::string& key, const std::string& iv, const std::string& data,
                    bool encrypt);
// One AES block under key, through OpenSSL.
std::string OpenSslBlock(const std::string& key, const std::string& block);

}  // namespace aestest
