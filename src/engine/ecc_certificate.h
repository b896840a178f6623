#pragma once
// The engine's certificate: a 173-byte record binding a secp256r1 public key to a random
// serial and an issuer, signed with ECDSA over SHA-256; its binary and Base64 forms, its
// readable properties, and the public-certificate file (".public"). The record is written
// and read field by field, never by copying a struct. Byte layouts: doc/formats.md,
// "Certificate record and binary form" and "Public-certificate file".
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ecc_date.h"
#include "engine/ecc_p256.h"
#include "engine/ecies_types.h"
#include "engine/hash_types.h"
#include "engine/issuer_code.h"

namespace engine {


// Longest private part a loader accepts.
inline constexpr int32_t kECCMaxPrivatePart = 524288;

struct TECCCertificateSigned {
  static constexpr size_t kSize = 103;

  TECCDate IssueDate = 0;      // 0 and 65535 are invalid
  TECCDate ValidityStart = 0;  // 0 = no lower bound
  TECCDate ValidityEnd = 0;    // 0 = no upper bound
  TECCCertificateID Serial{};
  TECCCertificateIssuer Issuer{};
  TECCCertificateID AuthoritySerial{};
  TECCCertificateIssuer AuthorityIssuer{};
  TECCPublicKey PublicKey{};

  void WriteTo(uint8_t* out) const;  // kSize bytes
  void ReadFrom(const uint8_t* in);
  std::array<uint8_t, kSize> Bytes() const;
  // SHA-256 of the 103 bytes: what the signature signs.
  THash256 Digest() const;
};

struct TECCCertificateContent {
  static constexpr size_t kSize = 173;
  static constexpr size_t kCRCOffset = 169;

  uint16_t Version = 0;
  TECCCertificateSigned Signed;
  TECCSignature Signature{};
  uint32_t CRC = 0;

  void WriteTo(uint8_t* out) const;  // kSize bytes
  void ReadFrom(const uint8_t* in);
  std::string ToBytes() const;
  // The CRC rule over bytes 0..168 of the serialised record.
  uint32_t ComputeCRC() const;
  // The content check: IssueDate neither 0 nor 65535; Serial, Issuer, AuthoritySerial,
  // AuthorityIssuer, PublicKey and Signature each not all zero; Version 1; CRC right.
  // The signature is not verified here.
  bool Check() const;
  // AuthoritySerial = Serial (not all zero) and AuthorityIssuer = Issuer.
  bool IsSelfSigned() const;
};

// h := 0; for each byte h := (h XOR b) * 16777619 mod 2^32.
uint32_t ECCCertificateCRC(const uint8_t* data, size_t len);

// 32 upper-case hexadecimal digits; empty when all 16 bytes are zero.
std::string ECCSerialToText(const TECCCertificateID& id);

class TECCCertificate {
 public:
  // Version 1, every other byte zero.
  TECCCertificate();
  virtual ~TECCCertificate();
  TECCCertificate(const TECCCertificate&) = delete;
  TECCCertificate& operator=(const TECCCertificate&) = delete;

  virtual std::string_view ClassName() const { return "TECCCertificate"; }

  // The private part after the content: a certificate accepts any block and stores none.
  virtual bool LoadPrivatePart(const RawByteString& Block);
  virtual RawByteString SavePrivatePart() const;

  // Constructors that raise EECCException "Invalid %.CreateFrom" (...FromBase64,
  // ...FromAuth) when the record fails the content check or the load fails.
  static std::unique_ptr<TECCCertificate> CreateFrom(const TECCCertificateContent& binary);
  static std::unique_ptr<TECCCertificate> CreateFromBase64(std::string_view base64);
  static std::unique_ptr<TECCCertificate> CreateFromAuth(const std::filesystem::path& AuthPubKey,
                                                         std::string_view AuthBase64, std::string_view AuthSerial);

  // The content check of the record held.
  bool CheckCRC() const { return fContent.Check(); }

  // Appends the binary form (173 content bytes, then the private part as a 32-bit
  // little-endian length and its bytes); false, nothing appended, when CheckCRC fails.
  bool SaveToStream(RawByteString& Stream) const;
  // Reads the content (false when fewer than 173 bytes), then a private part of 1..524288
  // bytes when its length field and bytes are all there (else an empty block), and answers
  // LoadPrivatePart. Does not check the content.
  bool LoadFromStream(std::string_view Stream);

  // Base64 of the binary form; empty when CheckCRC fails.
  std::string ToBase64() const;
  // The same with an empty private part, whatever StoreOnlyPublicKey says.
  std::string PublicToBase64() const;
  // False for an empty or invalid text; else LoadFromStream over the bytes and the
  // content check.
  bool FromBase64(std::string_view base64);
  // Reads FileName (+ ".public" when it has no extension), takes the string member
  // "Base64" of its top-level JSON object and answers FromBase64 of it.
  bool FromFile(const std::filesystem::path& FileName);
  // FromFile(AuthPubKey), else FromBase64(AuthBase64). AuthSerial is not used.
  bool FromAuth(const std::filesystem::path& AuthPubKey, std::string_view AuthBase64, std::string_view AuthSerial);

  // Verifies Signature with the certificate's own PublicKey over SHA-256 of Signed: true
  // only for a self-signed certificate that passes the content check and whose signature
  // holds. For callers that import certificates from outside; the loaders do not call it.
  bool VerifySelfSignature() const;

  // The ECIES message of Plain for the holder of this certificate (the recipient): an
  // ephemeral key pair and ECDH give the secret; PBKDF2-HMAC-SHA256 over it with KDFSalt
  // and MACSalt (empty: built-in defaults) gives the AES and MAC keys. ecaUnknown picks
  // the CFB algorithm with LZ, or without when Plain already looks compressed; an LZ
  // algorithm falls back to its twin without LZ when compression does not pay. Signature
  // is used when its block is valid. An empty Plain gives an empty result. Raises
  // EECCException "%.Encrypt: no public key" (content check fails), "%.Encrypt:
  // unsupported %", "%.Encrypt: ecc_make_key?" or "%.Encrypt: ecdh_shared_secret?".
  RawByteString Encrypt(const RawByteString& Plain, const TECCSignatureCertifiedContent* Signature,
                        double FileDateTime, const std::string& KDFSalt, int32_t KDFRounds,
                        const std::string& MACSalt, int32_t MACRounds, TECIESAlgo Algo = ecaUnknown) const;

  // Published properties (the members of the public-certificate file, in this order).
  uint16_t Version() const { return fContent.Version; }
  std::string Serial() const { return ECCSerialToText(fContent.Signed.Serial); }
  std::string Issuer() const { return IssuerToText(fContent.Signed.Issuer); }
  std::string IssueDate() const { return ECCDateToText(fContent.Signed.IssueDate); }
  std::string ValidityStart() const { return ECCDateToText(fContent.Signed.ValidityStart); }
  std::string ValidityEnd() const { return ECCDateToText(fContent.Signed.ValidityEnd); }
  std::string AuthoritySerial() const { return ECCSerialToText(fContent.Signed.AuthoritySerial); }
  std::string AuthorityIssuer() const { return IssuerToText(fContent.Signed.AuthorityIssuer); }
  bool IsSelfSigned() const { return fContent.IsSelfSigned(); }
  std::string Base64() const { return PublicToBase64(); }
  void SetBase64(std::string_view Value) { (void)FromBase64(Value); }

  TECCCertificateContent& Content() { return fContent; }
  const TECCCertificateContent& Content() const { return fContent; }
  TECCCertificateSigned& Signed() { return fContent.Signed; }
  const TECCCertificateSigned& Signed() const { return fContent.Signed; }
  TECCSignature& Signature() { return fContent.Signature; }
  const TECCSignature& Signature() const { return fContent.Signature; }

  // The public-certificate file: a JSON object of the published properties, one member per
  // line indented by a tab, CR LF line breaks, no line break after the closing brace.
  std::string ToPublicFileText() const;
  // Writes ToPublicFileText atomically (mode 0600); false when it cannot be written.
  bool SaveToPublicFile(const std::filesystem::path& FileName) const;

 protected:
  bool SaveToStreamImpl(RawByteString& Stream, bool PublicOnly) const;

  TECCCertificateContent fContent;
  bool fStoreOnlyPublicKey = false;
};

// The string value of member `name` of the top-level JSON object in text; nothing when the
// text is not a JSON object, has no such member, or the member is not a string. Nesting
// deeper than 64 levels is refused.
std::optional<std::string> ECCJsonTopLevelString(std::string_view text, std::string_view name);

// A JSON string literal (with its quotes) for UTF-8 text.
std::string ECCJsonQuote(std::string_view text);

}  // namespace engine
