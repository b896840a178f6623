#pragma once
// The key holder: a certificate together with its secp256r1 private key, the making of a
// new self-signed key pair, and the password-protected private-key file (".private": the
// certificate's binary form with the split key, AES-encrypted under
// PBKDF2-HMAC-SHA256(password, salt, rounds)). Byte layout: doc/formats.md, "Private-key
// file".
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/aes_modes.h"
#include "engine/ecc_certificate.h"

namespace engine {

extern const std::array<uint8_t, 16> kECCPrivateKeyMagic;

class TECCCertificateSecret : public TECCCertificate {
 public:
  TECCCertificateSecret();
  ~TECCCertificateSecret() override;  // overwrites the private key with zeros

  std::string_view ClassName() const override { return "TECCCertificateSecret"; }

  // A new key pair and its self-signed certificate: IssueDate today; with ExpirationDays
  // above 0 a validity from StartDate (a date-time, 0 = the issue date) for that many days,
  // else no bounds; a random Serial; Issuer coded from IssuerText (random when empty).
  // With ParanoidVerify the signature is verified and a failing key pair made once more.
  // Signing by another key holder is not supported (Authority must be null). Raises
  // EECCException "%.CreateNew: ecc_make_key?", "...ecdsa_sign?", "...ParanoidVerify2?".
  static std::unique_ptr<TECCCertificateSecret> CreateNew(const TECCCertificateSecret* Authority,
                                                          std::string_view IssuerText, int32_t ExpirationDays = 0,
                                                          double StartDate = 0, bool ParanoidVerify = true);

  // The private key is not all zero.
  bool HasSecret() const;

  // Empty when StoreOnlyPublicKey; else the split of the private key into AFSplitStripes
  // stripes.
  RawByteString SavePrivatePart() const override;
  // True without touching the key when StoreOnlyPublicKey; else unsplits Block into the
  // private key (false for an empty block or a length that is not a multiple of 32).
  bool LoadPrivatePart(const RawByteString& Block) override;

  // The file image; empty when the certificate fails the content check. The key is saved
  // whatever StoreOnlyPublicKey says; StoreOnlyPublicKey and AFSplitStripes keep their
  // values. AES null means TAESCFB.
  RawByteString SaveToSecureBinary(const std::string& PassWord, int32_t AFStripes, int32_t PBKDF2Rounds,
                                   const TAESAbstractClass* AES = nullptr, bool NoHeader = false);
  // 32 upper-case hex digits of Serial + ".private"; FileNumber above 0 adds "-" and the
  // number in three digits before the extension.
  std::string SaveToSecureFileName(int32_t FileNumber = 0) const;
  // Writes the image to DestFolder / SaveToSecureFileName(0) atomically with mode 0600;
  // false when the folder does not exist or the file cannot be written.
  bool SaveToSecureFile(const std::string& PassWord, const std::filesystem::path& DestFolder, int32_t AFStripes,
                        int32_t PBKDF2Rounds, const TAESAbstractClass* AES = nullptr, bool NoHeader = false);
  // DestFileCount 1 only (false otherwise).
  bool SaveToSecureFiles(const std::string& PassWord, const std::filesystem::path& DestFolder,
                         int32_t DestFileCount, int32_t AFStripes, int32_t PBKDF2Rounds,
                         const TAESAbstractClass* AES = nullptr, bool NoHeader = false);

  // Opens a file image with the password. True only when it decrypts, the certificate
  // passes the content check, a private key was stored and it is the key of the
  // certificate's PublicKey. On false the object holds no key and a blank certificate.
  bool LoadFromSecureBinary(std::string_view Data, const std::string& PassWord, int32_t PBKDF2Rounds,
                            const TAESAbstractClass* AES = nullptr);
  // Reads FileName (+ ".private" when it has no extension) and answers
  // LoadFromSecureBinary of its bytes.
  bool LoadFromSecureFile(const std::filesystem::path& FileName, const std::string& PassWord, int32_t PBKDF2Rounds,
                          const TAESAbstractClass* AES = nullptr);

  // Decrypts an ECIES message addressed to this key holder (Encrypt's counterpart).
  // Signature, MetaData and FileDateTime are filled when given. Decrypted is empty for
  // every answer before ecdDecryptError. Raises only when the padding fails after the MAC
  // has passed (ECrypto).
  TECCDecrypt Decrypt(const RawByteString& Encrypted, RawByteString& Decrypted,
                      TECCSignatureCertifiedContent* Signature, std::string* MetaData, double* FileDateTime,
                      const std::string& KDFSalt, int32_t KDFRounds, const std::string& MACSalt,
                      int32_t MACRounds) const;

  int32_t AFSplitStripes() const { return fAFSplitStripes; }
  void SetAFSplitStripes(int32_t Value) { fAFSplitStripes = Value; }
  bool StoreOnlyPublicKey() const { return fStoreOnlyPublicKey; }
  void SetStoreOnlyPublicKey(bool Value) { fStoreOnlyPublicKey = Value; }
  const TECCPrivateKey& PrivateKey() const { return fPrivateKey; }

 protected:
  // Wipes the key and puts back a blank certificate.
  void Clear();

  TECCPrivateKey fPrivateKey{};
  int32_t fAFSplitStripes = 0;
};

}  // namespace engine
