/*
 * Holds a certificate together with its private key and moves both to and from password-protected
 * storage. CreateNew builds a self-signed certificate from a fresh key pair. SaveToSecureBinary
 * serialises the content, derives an AES key from the password and a random salt by
 * PBKDF2-HMAC-SHA256, and encrypts the result. LoadFromSecureBinary reverses those steps and keeps
 * the result only after every consistency check passes. The fields fStoreOnlyPublicKey and
 * fAFSplitStripes steer SavePrivatePart and LoadPrivatePart; SaveToSecureBinary overrides them for
 * the length of one call.
 */
#include "engine/ecc_secret.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/file_reader.h"
#include "engine/ecc_certificate_files.h"
#include "engine/engine_exception.h"
#include "engine/pbkdf2.h"
#include "engine/prng.h"
#include "engine/secure_wipe.h"

namespace engine {

// These 16 bytes are both the optional file header and the XOR mask laid over the stored salt.
const std::array<uint8_t, 16> kECCPrivateKeyMagic = {'K', 'o', 'v', 'E', 'c', 'c', 'P', 'r',
                                                     'i', 'v', 'a', 't', 'K', 'e', 'y', 26};

namespace {

// A private-key file of ours holds a few kilobytes; the largest private part a loader
// accepts keeps any real one far below this.
constexpr uint64_t kMaxPrivateFileBytes = 1u << 20;

// The key belongs to the public key: a signature made with it verifies with the other.
bool KeyMatchesPublicKey(const TECCPrivateKey& priv, const TECCPublicKey& pub, const THash256& digest) {
  TECCSignature sig{};
  // Verification runs only when signing succeeded, and any failure counts as a mismatch.
  const bool ok = ecdsa_sign(priv, digest, sig) && ecdsa_verify(pub, digest, sig);
  SecureWipe(sig);
  return ok;
}

}  // namespace

TECCCertificateSecret::TECCCertificateSecret() = default;

TECCCertificateSecret::~TECCCertificateSecret() { SecureWipe(fPrivateKey); }

// Loads call this first and again on failure, so a failed load never leaves a partial key or
// content behind.
void TECCCertificateSecret::Clear() {
  SecureWipe(fPrivateKey);
  fContent = TECCCertificateContent();
  fContent.Version = 1;
}

// ORs every byte without stopping early, so an all-zero key counts as no secret.
bool TECCCertificateSecret::HasSecret() const {
  uint8_t any = 0;
  for (uint8_t b : fPrivateKey) any |= b;
  return any != 0;
}

std::unique_ptr<TECCCertificateSecret> TECCCertificateSecret::CreateNew(const TECCCertificateSecret* Authority,
                                                                        std::string_view IssuerText,
                                                                        int32_t ExpirationDays, double StartDate,
                                                                        bool ParanoidVerify) {
  auto c = std::make_unique<TECCCertificateSecret>();
  const std::string_view name = c->ClassName();
  if (Authority != nullptr) throw EECCException("%.CreateNew: signing by an authority is not supported", {name});
  TECCCertificateSigned& s = c->fContent.Signed;
  s.IssueDate = NowECCDate();
  // With ExpirationDays <= 0 the validity fields keep their defaults. A StartDate of 0 means the
  // issue date; 365 days then gives ValidityEnd = ValidityStart + 365.
  if (ExpirationDays > 0) {
    s.ValidityStart = StartDate == 0 ? s.IssueDate : ECCDateFromDateTime(StartDate);
    s.ValidityEnd = static_cast<TECCDate>(s.ValidityStart + ExpirationDays);
  }
  TAESPRNG::Fill(s.Serial);
  if (!IssuerText.empty())
    IssuerFromText(IssuerText, s.Issuer);
  else
    TAESPRNG::Fill(s.Issuer);
  // Each attempt makes a new key pair and fills the authority fields before the digest is taken.
  // With ParanoidVerify, a signature that fails to verify triggers one retry, and a second failure
  // throws.
  for (int attempt = 1;; ++attempt) {
    if (!ecc_make_key(s.PublicKey, c->fPrivateKey)) throw EECCException("%.CreateNew: ecc_make_key?", {name});
    s.AuthoritySerial = s.Serial;
    s.AuthorityIssuer = s.Issuer;
    const THash256 digest = s.Digest();
    if (!ecdsa_sign(c->fPrivateKey, digest, c->fContent.Signature))
      throw EECCException("%.CreateNew: ecdsa_sign?", {name});
    if (!ParanoidVerify || ecdsa_verify(s.PublicKey, digest, c->fContent.Signature)) break;
    if (attempt == 2) throw EECCException("%.CreateNew: ParanoidVerify2?", {name});
  }
  // The CRC is computed last, so it covers the final signature.
  c->fContent.CRC = c->fContent.ComputeCRC();
  return c;
}

RawByteString TECCCertificateSecret::SavePrivatePart() const {
  // With only the public key stored, the block is empty and LoadPrivatePart accepts anything
  // without touching the key.
  if (fStoreOnlyPublicKey) return RawByteString();
  return TAESPRNG::Main().AFSplit(fPrivateKey.data(), static_cast<int32_t>(fPrivateKey.size()), fAFSplitStripes);
}

bool TECCCertificateSecret::LoadPrivatePart(const RawByteString& Block) {
  if (fStoreOnlyPublicKey) return true;
  return TAESPRNG::AFUnsplit(Block, fPrivateKey.data(), static_cast<int32_t>(fPrivateKey.size()));
}

RawByteString TECCCertificateSecret::SaveToSecureBinary(const std::string& PassWord, int32_t AFStripes,
                                                        int32_t PBKDF2Rounds, const TAESAbstractClass* AES,
                                                        bool NoHeader) {
  // The destructor puts both fields back on every exit, including exceptions. Meanwhile the
  // private part is always written, using the requested number of stripes.
  struct Restore {
    TECCCertificateSecret& c;
    bool storeOnlyPublicKey;
    int32_t stripes;
    ~Restore() {
      c.fStoreOnlyPublicKey = storeOnlyPublicKey;
      c.fAFSplitStripes = stripes;
    }
  } restore{*this, fStoreOnlyPublicKey, fAFSplitStripes};
  fStoreOnlyPublicKey = false;
  fAFSplitStripes = AFStripes;

  RawByteString result;
  THash128 salt;
  TAESPRNG::Fill(salt);
  RawByteString plain;
  THash256 key{};
  ScopedWipe wipe(plain, key);
  // An empty result signals failure, and SaveToSecureFile checks for exactly that.
  if (!SaveToStream(plain)) return result;
  PBKDF2_HMAC_SHA256(PassWord, RawByteString(reinterpret_cast<const char*>(salt.data()), salt.size()), PBKDF2Rounds,
                     key);
  const TAESAbstractClass mode = AES ? *AES : TAESCFB::Class();
  std::unique_ptr<TAESAbstract> cipher = mode.Create(key);
  const RawByteString encrypted = cipher->EncryptPKCS7(plain, true);
  // Output layout is [16-byte magic, optional][16-byte salt XOR magic][ciphertext]. For example,
  // 48 bytes of ciphertext with a header gives 80 bytes.
  const size_t header = NoHeader ? 0 : 16;
  result.reserve(header + 16 + encrypted.size());
  if (header) result.append(reinterpret_cast<const char*>(kECCPrivateKeyMagic.data()), 16);
  for (size_t i = 0; i < 16; ++i) result.push_back(static_cast<char>(salt[i] ^ kECCPrivateKeyMagic[i]));
  result += encrypted;
  return result;
}

std::string TECCCertificateSecret::SaveToSecureFileName(int32_t FileNumber) const {
  std::string name = Hash128ToHex(fContent.Signed.Serial);
  if (FileNumber > 0) {
    char buf[16];
    // FileNumber 7 gives the suffix "-007", and FileNumber 0 gives no suffix.
    std::snprintf(buf, sizeof buf, "-%03d", static_cast<int>(FileNumber % 1000000));
    name += buf;
  }
  return name + ".private";
}

bool TECCCertificateSecret::SaveToSecureFile(const std::string& PassWord, const std::filesystem::path& DestFolder,
                                             int32_t AFStripes, int32_t PBKDF2Rounds, const TAESAbstractClass* AES,
                                             bool NoHeader) {
  std::error_code ec;
  if (DestFolder.empty() || !std::filesystem::is_directory(DestFolder, ec)) return false;
  RawByteString image = SaveToSecureBinary(PassWord, AFStripes, PBKDF2Rounds, AES, NoHeader);
  if (image.empty()) return false;
  const bool ok = ECCWriteFileAtomic(DestFolder / SaveToSecureFileName(0), image);
  WipeAndClear(image);
  return ok;
}

bool TECCCertificateSecret::SaveToSecureFiles(const std::string& PassWord, const std::filesystem::path& DestFolder,
                                              int32_t DestFileCount, int32_t AFStripes, int32_t PBKDF2Rounds,
                                              const TAESAbstractClass* AES, bool NoHeader) {
  // Only a single destination file is supported; any other count returns false.
  if (DestFileCount != 1) return false;
  return SaveToSecureFile(PassWord, DestFolder, AFStripes, PBKDF2Rounds, AES, NoHeader);
}

bool TECCCertificateSecret::LoadFromSecureBinary(std::string_view Data, const std::string& PassWord,
                                                 int32_t PBKDF2Rounds, const TAESAbstractClass* AES) {
  Clear();
  // The int32 cap matches the length type the decryption call takes.
  if (Data.size() <= 48 || Data.size() > static_cast<size_t>(INT32_MAX)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(Data.data());
  // The header is recognised only by comparing the first 16 bytes with the magic.
  const size_t header = std::equal(kECCPrivateKeyMagic.begin(), kECCPrivateKeyMagic.end(), p) ? 16 : 0;
  const size_t rest = Data.size() - header - 16;
  // The ciphertext must be whole AES blocks. For example, 100 bytes with a header leaves 68, which
  // is rejected.
  if (rest % 16 != 0) return false;
  RawByteString salt(16, '\0');
  for (size_t i = 0; i < 16; ++i) salt[i] = static_cast<char>(p[header + i] ^ kECCPrivateKeyMagic[i]);
  THash256 key{};
  RawByteString plain;
  ScopedWipe wipe(plain, key);
  PBKDF2_HMAC_SHA256(PassWord, salt, PBKDF2Rounds, key);
  const TAESAbstractClass mode = AES ? *AES : TAESCFB::Class();
  std::unique_ptr<TAESAbstract> cipher = mode.Create(key);
  plain = cipher->DecryptPKCS7Buffer(p + header + 16, static_cast<int32_t>(rest), true, false);
  // The checks run in order: decryption, parsing, CRC, a non-zero key, and finally a
  // sign-and-verify against the stored public key.
  bool ok = !plain.empty() && LoadFromStream(plain) && CheckCRC() && HasSecret() &&
            KeyMatchesPublicKey(fPrivateKey, fContent.Signed.PublicKey, fContent.Signed.Digest());
  if (!ok) Clear();
  return ok;
}

bool TECCCertificateSecret::LoadFromSecureFile(const std::filesystem::path& FileName, const std::string& PassWord,
                                               int32_t PBKDF2Rounds, const TAESAbstractClass* AES) {
  Clear();
  std::filesystem::path name = FileName;
  if (name.empty()) return false;
  // A name without an extension gets ".private", matching SaveToSecureFileName.
  if (name.extension().empty()) name += ".private";
  // Reading stops at kMaxPrivateFileBytes, so an oversized file fails here instead of being
  // loaded.
  std::optional<std::string> data = base::TryReadWholeFile(name, kMaxPrivateFileBytes);
  if (!data) return false;
  const bool ok = LoadFromSecureBinary(*data, PassWord, PBKDF2Rounds, AES);
  WipeAndClear(*data);
  return ok;
}

}  // namespace engine
