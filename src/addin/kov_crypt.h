#pragma once
// The add-in's calls into the certificate engine: the user's own key pair (its name held
// in currentECCCert), the password test's encryption and decryption, and the creation of a
// key pair with its dialog.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/ecc_secret.h"
#include "engine/hash_types.h"
#include "os/text.h"

namespace ui {
class UserInterface;
}

namespace addin {

using os::Text;

struct TECCCert {
  // The e-mail address the own key files are named after; empty when none is known.
  Text myECCCertName;
  // Kept empty: the password typed at creation is not held in memory after use.
  Text myECCCertPasswd;
  // Never set.
  std::unique_ptr<engine::TECCCertificateSecret> myECCPrivateCert;
  std::unique_ptr<engine::TECCCertificate> myECCPublicCert;
};

// The one record, empty when the add-in loads.
extern TECCCert currentECCCert;

// Fixed parameters of the engine calls.
extern const std::string kECIESKDFSalt;  // 32 printable ASCII characters
extern const std::string kECIESMACSalt;  // 32 characters, one outside ASCII: 33 bytes of UTF-8
inline constexpr int32_t kECIESKDFRounds = 104;
inline constexpr int32_t kECIESMACRounds = 143;
inline constexpr int32_t kPrivateKeyPBKDF2Rounds = 61234;
inline constexpr int32_t kAFSplitStripes = 64;

// The ECIES message of Plain for the holder of the public-certificate file; empty when the
// file cannot be loaded. Plain is overwritten with zeros (also when an error passes);
// errors of the encryption reach the caller.
engine::RawByteString ECCEncryptStr(engine::RawByteString& Plain, const std::filesystem::path& PublicCertFile);

// The plain bytes of Encrypted, opened with the private-key file and Password; empty
// unless the file opens and the message decrypts completely (never an exception for a bad
// message). Encrypted is overwritten with zeros.
engine::RawByteString ECCDecryptStr(engine::RawByteString& Encrypted, const std::filesystem::path& PrivateCertFile,
                                    const Text& Password);

// The file steps of key-pair creation, replaceable in tests.
class ECCKeyFileOps {
 public:
  virtual ~ECCKeyFileOps() = default;
  // Replaces `to` with `from` in one step.
  virtual bool Move(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual bool Copy(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual bool Delete(const std::filesystem::path& path);
};

// Makes a key pair for Email and writes Folder + Email + ".public" and ".private" (Folder:
// an existing folder, in UTF-8; Password in UTF-8). The new files are written under the
// serial's name first and then moved into place, public first; an older pair of Email is
// copied to "<file>.previous" first and stays in place until both new files are there, and
// nothing serial-named is left behind on failure. Creations in one folder take turns (a
// lock file beside the folder), and each first recovers what a stopped one left
// (ECCRecoverCertFiles). An address that is not a plain file name, or that has no character the
// issuer code can store, is refused (false) before any file is touched. Errors of the key
// generation reach the caller.
bool ECCCreateCertFiles(const std::string& Folder, const std::string& Email, const std::string& Password,
                        ECCKeyFileOps* ops = nullptr);

// Puts every own key pair in the folder back together after a creation that was stopped
// (a process killed between its steps): a new ".public" whose private part still waits
// under the serial's name is replaced by the previous pair again (or removed with its
// half when there was none), copies of previous pairs and serial-named files are removed,
// and work files of ended processes too. Run at start-up, before the own pair is used.
// False when the folder cannot be locked.
bool ECCRecoverCertFiles(const std::filesystem::path& folder, ECCKeyFileOps* ops = nullptr);

// The creation dialog: asks for the e-mail address and (masked, twice) a password of at
// least 10 characters (an empty address, a short password or two that differ are asked
// again; a cancelled or closed prompt ends the creation as failed with its message and
// nothing written), creates the key pair in the certificate folder (the application-data
// folder + "/kov_certs/") and reports the outcome. True when the pair was created; then
// currentECCCert.myECCCertName is the address. On failure the name is emptied.
bool ECCCreateOwnCert(ui::UserInterface& ui, const std::filesystem::path& appDataFolder,
                      ECCKeyFileOps* ops = nullptr);
// The same with the installed machine services' user interface and application-data folder.
bool ECCCreateOwnCert();

}  // namespace addin
