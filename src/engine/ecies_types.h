#pragma once
// The types of the ECIES message: the algorithm byte, the decryption result, the
// certified-signature block and the 228-byte header. Byte layout of the header and the
// body, and how the keys are derived: doc/formats.md, "ECIES message".
#include <array>
#include <cstdint>
#include <string>

#include "engine/ecc_date.h"
#include "engine/ecc_p256.h"
#include "engine/issuer_code.h"

namespace engine {

using TECCCertificateID = std::array<uint8_t, 16>;

enum TECIESAlgo : uint8_t {
  ecaUnknown = 0,
  ecaPBKDF2_HMAC_SHA256_AES256_CFB = 1,
  ecaPBKDF2_HMAC_SHA256_AES256_CBC = 2,
  ecaPBKDF2_HMAC_SHA256_AES256_OFB = 3,
  ecaPBKDF2_HMAC_SHA256_AES256_CTR = 4,
  ecaPBKDF2_HMAC_SHA256_AES256_CFB_LZ = 5,
  ecaPBKDF2_HMAC_SHA256_AES256_CBC_LZ = 6,
  ecaPBKDF2_HMAC_SHA256_AES256_OFB_LZ = 7,
  ecaPBKDF2_HMAC_SHA256_AES256_CTR_LZ = 8,
  ecaPBKDF2_HMAC_SHA256_AES128_CFB_LZ = 9,
  ecaPBKDF2_HMAC_SHA256_AES128_CBC_LZ = 10,
  ecaPBKDF2_HMAC_SHA256_AES128_OFB_LZ = 11,
  ecaPBKDF2_HMAC_SHA256_AES128_CTR_LZ = 12,
  ecaPBKDF2_HMAC_SHA256_AES128_CFB = 13,
  ecaPBKDF2_HMAC_SHA256_AES128_CBC = 14,
  ecaPBKDF2_HMAC_SHA256_AES128_OFB = 15,
  ecaPBKDF2_HMAC_SHA256_AES128_CTR = 16,
};

// The value's name ("ecaPBKDF2_HMAC_SHA256_AES256_CFB", ...), or "TECIESAlgo(n)" for a
// value outside the type.
std::string ECIESAlgoName(uint8_t algo);

enum TECCDecrypt : uint8_t {
  ecdDecrypted = 0,
  ecdDecryptedWithSignature = 1,
  ecdNoContent = 2,
  ecdCorrupted = 3,
  ecdInvalidSerial = 4,
  ecdNoPrivateKey = 5,
  ecdInvalidMAC = 6,
  ecdDecryptError = 7,
  ecdWriteFileError = 8,
};

// A signature by an authority, carried in the header (100 bytes: Version 2, Date 2,
// AuthoritySerial 16, AuthorityIssuer 16, Signature 64).
struct TECCSignatureCertifiedContent {
  static constexpr size_t kSize = 100;
  uint16_t Version = 0;
  TECCDate Date = 0;
  TECCCertificateID AuthoritySerial{};
  TECCCertificateIssuer AuthorityIssuer{};
  TECCSignature Signature{};

  void WriteTo(uint8_t* out) const;
  void ReadFrom(const uint8_t* in);
  // Version 1, Date not 0, AuthoritySerial, AuthorityIssuer and Signature not all zero.
  bool Check() const;
};

struct TECIESHeader {
  static constexpr size_t kSize = 228;
  static constexpr size_t kCRCOffset = 224;

  std::array<uint8_t, 16> magic{};
  TECCCertificateIssuer rec{};       // recipient issuer
  TECCCertificateID recid{};         // recipient serial
  int32_t size = 0;
  TECCDate date = 0;
  uint32_t unixts = 0;
  uint8_t Algo = 0;
  TECCPublicKey RandomPublicKey{};
  std::array<uint8_t, 100> sign{};
  THash256 hmac{};
  uint32_t crc = 0;

  void WriteTo(uint8_t* out) const;  // kSize bytes
  void ReadFrom(const uint8_t* in);
  // crc32c of bytes 0..223 started from the first four HMAC bytes.
  uint32_t ComputeCRC() const;
};

// "KovEccEncrypted" + 26 and "KovEccEncrypt01" + 26.
extern const std::array<uint8_t, 16> kECIESMagic;
extern const std::array<uint8_t, 16> kECIESMagicWithMetaData;

}  // namespace engine
