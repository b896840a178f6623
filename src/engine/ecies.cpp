// The ECIES message: TECCCertificate::Encrypt and TECCCertificateSecret::Decrypt.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/aes_modes.h"
#include "engine/algo_compress.h"
#include "engine/constant_time.h"
#include "engine/crc32c.h"
#include "engine/ecc_secret.h"
#include "engine/engine_exception.h"
#include "engine/hmac.h"
#include "engine/pbkdf2.h"
#include "engine/secure_wipe.h"

namespace engine {

// Decrypt compares all 16 bytes; only the second magic makes it split a leading metadata text off
// the plain text, and Encrypt here always writes the first.
const std::array<uint8_t, 16> kECIESMagic = {'K', 'o', 'v', 'E', 'c', 'c', 'E', 'n',
                                             'c', 'r', 'y', 'p', 't', 'e', 'd', 26};
const std::array<uint8_t, 16> kECIESMagicWithMetaData = {'K', 'o', 'v', 'E', 'c', 'c', 'E', 'n',
                                                         'c', 'r', 'y', 'p', 't', '0', '1', 26};

namespace {

// Stand-ins for an empty salt.
const RawByteString kDefaultKDFSalt = "salt";
const RawByteString kDefaultMACSalt = "hmac";

// Indexed directly by the algorithm byte, so the order must follow TECIESAlgo from 0 to 16.
const char* const kAlgoNames[17] = {
    "ecaUnknown",
    "ecaPBKDF2_HMAC_SHA256_AES256_CFB",
    "ecaPBKDF2_HMAC_SHA256_AES256_CBC",
    "ecaPBKDF2_HMAC_SHA256_AES256_OFB",
    "ecaPBKDF2_HMAC_SHA256_AES256_CTR",
    "ecaPBKDF2_HMAC_SHA256_AES256_CFB_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES256_CBC_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES256_OFB_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES256_CTR_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES128_CFB_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES128_CBC_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES128_OFB_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES128_CTR_LZ",
    "ecaPBKDF2_HMAC_SHA256_AES128_CFB",
    "ecaPBKDF2_HMAC_SHA256_AES128_CBC",
    "ecaPBKDF2_HMAC_SHA256_AES128_OFB",
    "ecaPBKDF2_HMAC_SHA256_AES128_CTR",
};

// 0 (ecaUnknown) is not a wire value; Encrypt takes it only as a request to choose one.
bool ValidAlgo(uint8_t a) { return a >= 1 && a <= 16; }

// Mode class by value: CFB, CBC, OFB, CTR in turn.
TAESAbstractClass ModeOf(uint8_t a) {
  // Each group of four cycles CFB, CBC, OFB, CTR; e.g. 14 gives (14 - 1) % 4 = 1, CBC, and 5 gives
  // 0, CFB.
  switch ((a - 1) % 4) {
    case 0: return TAESCFB::Class();
    case 1: return TAESCBC::Class();
    case 2: return TAESOFB::Class();
    default: return TAESCTR::Class();
  }
}
// The derived key buffer is 32 bytes either way; this only picks the bit count passed to the
// cipher.
int32_t KeyBitsOf(uint8_t a) { return a <= 8 ? 256 : 128; }
// LZ values are 5..12; TwinOf keeps key size and mode, mapping 5..8 down to 1..4 and 9..12 up to
// 13..16, e.g. 10 becomes 14 (AES128 CBC).
bool IsLZ(uint8_t a) { return a >= 5 && a <= 12; }
// The value without compression of an LZ value.
uint8_t TwinOf(uint8_t a) { return a <= 8 ? static_cast<uint8_t>(a - 4) : static_cast<uint8_t>(a + 4); }

// Every multi-byte header field is little-endian.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

template <size_t N>
bool IsZero(const std::array<uint8_t, N>& a) {
  return std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0; });
}

// (FileDateTime - 25569) * 86400 rounded half to even, low 32 bits.
uint32_t FileTimeField(double FileDateTime) {
  // Day 25569 counts as Unix second 0, e.g. 25570.5 gives 1.5 * 86400 = 129600 seconds.
  const double seconds = std::nearbyint((FileDateTime - 25569.0) * 86400.0);
  // NaN or infinite input stores 0, which Decrypt reads back as no file time.
  if (!std::isfinite(seconds)) return 0;
  // fmod keeps the sign, so negative seconds are moved into 0..2^32-1 before the cast.
  double low = std::fmod(seconds, 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<uint32_t>(low);
}

// The shared secret as a byte string for the PBKDF2 password argument; ECIESSecrets wipes this
// copy as well.
RawByteString SecretBytes(const THash256& s) { return RawByteString(reinterpret_cast<const char*>(s.data()), s.size()); }

// Everything secret of one Encrypt or Decrypt call, wiped however the call ends.
struct ECIESSecrets {
  THash256 secret{}, aesKey{}, macKey{};
  TECCPrivateKey ephemeral{};
  RawByteString secretBytes;
  // Declared last, so it is built after the fields it names and destroyed before them, wiping them
  // on return or exception.
  ScopedWipe wipe{secret, aesKey, macKey, ephemeral, secretBytes};
};

}  // namespace

std::string ECIESAlgoName(uint8_t algo) {
  // 0 answers "ecaUnknown"; 17 or more answers e.g. "TECIESAlgo(17)".
  if (algo <= 16) return kAlgoNames[algo];
  return "TECIESAlgo(" + std::to_string(algo) + ")";
}

// ---- the header and the signature block

void TECCSignatureCertifiedContent::WriteTo(uint8_t* out) const {
  // Offsets 0, 2, 4, 20 and 36 plus the 64-byte signature fill exactly kSize = 100 bytes.
  PutU16(out, Version);
  PutU16(out + 2, Date);
  std::memcpy(out + 4, AuthoritySerial.data(), 16);
  std::memcpy(out + 20, AuthorityIssuer.data(), 16);
  std::memcpy(out + 36, Signature.data(), 64);
}

void TECCSignatureCertifiedContent::ReadFrom(const uint8_t* in) {
  Version = GetU16(in);
  Date = GetU16(in + 2);
  std::memcpy(AuthoritySerial.data(), in + 4, 16);
  std::memcpy(AuthorityIssuer.data(), in + 20, 16);
  std::memcpy(Signature.data(), in + 36, 64);
}

bool TECCSignatureCertifiedContent::Check() const {
  // The all-255 block Encrypt writes when there is no valid signature fails here at once, its
  // Version reading 0xFFFF.
  return Version == 1 && Date != 0 && !IsZero(AuthoritySerial) && !IsZero(AuthorityIssuer) && !IsZero(Signature);
}

void TECIESHeader::WriteTo(uint8_t* out) const {
  std::memcpy(out, magic.data(), 16);
  std::memcpy(out + 16, rec.data(), 16);
  std::memcpy(out + 32, recid.data(), 16);
  // Fields follow at 0, 16, 32, 48, 52, 54, 58, 59, 92 and 192; the CRC is the last 4 bytes,
  // 224..227.
  PutU32(out + 48, static_cast<uint32_t>(size));
  PutU16(out + 52, date);
  PutU32(out + 54, unixts);
  out[58] = Algo;
  std::memcpy(out + 59, RandomPublicKey.data(), 33);
  std::memcpy(out + 92, sign.data(), 100);
  std::memcpy(out + 192, hmac.data(), 32);
  PutU32(out + kCRCOffset, crc);
}

void TECIESHeader::ReadFrom(const uint8_t* in) {
  std::memcpy(magic.data(), in, 16);
  std::memcpy(rec.data(), in + 16, 16);
  std::memcpy(recid.data(), in + 32, 16);
  size = static_cast<int32_t>(GetU32(in + 48));
  date = GetU16(in + 52);
  unixts = GetU32(in + 54);
  Algo = in[58];
  std::memcpy(RandomPublicKey.data(), in + 59, 33);
  std::memcpy(sign.data(), in + 92, 100);
  std::memcpy(hmac.data(), in + 192, 32);
  crc = GetU32(in + kCRCOffset);
}

uint32_t TECIESHeader::ComputeCRC() const {
  uint8_t b[kSize];
  // The serialised bytes include the HMAC at 192..223, so the CRC depends on it and must be
  // computed after the HMAC is set.
  WriteTo(b);
  return crc32c(GetU32(hmac.data()), b, kCRCOffset);
}

// ---- Encrypt

RawByteString TECCCertificate::Encrypt(const RawByteString& Plain, const TECCSignatureCertifiedContent* Signature,
                                       double FileDateTime, const std::string& KDFSalt, int32_t KDFRounds,
                                       const std::string& MACSalt, int32_t MACRounds, TECIESAlgo Algo) const {
  RawByteString result;
  // An empty plain text answers an empty string without raising.
  if (Plain.empty()) return result;
  const std::string_view name = ClassName();
  // A certificate failing its CRC check is treated as having no usable public key.
  if (!CheckCRC()) throw EECCException("%.Encrypt: no public key", {name});
  // The 1024-byte margin keeps the size within the signed 32-bit header field.
  if (Plain.size() > static_cast<size_t>(INT32_MAX) - 1024)
    throw EECCException("%.Encrypt: plain text too long", {name});
  uint8_t algo = Algo;
  // For ecaUnknown, data already in a known compressed format skips LZ; anything else tries
  // AES-256 CFB with LZ.
  if (algo == ecaUnknown)
    algo = IsKnownCompressedFormat(Plain.data(), static_cast<int32_t>(Plain.size()))
               ? ecaPBKDF2_HMAC_SHA256_AES256_CFB
               : ecaPBKDF2_HMAC_SHA256_AES256_CFB_LZ;
  if (!ValidAlgo(algo)) throw EECCException("%.Encrypt: unsupported %", {name, ECIESAlgoName(algo)});

  TECIESHeader head;
  head.magic = kECIESMagic;
  head.rec = fContent.Signed.Issuer;
  head.recid = fContent.Signed.Serial;
  head.size = static_cast<int32_t>(Plain.size());
  head.date = NowECCDate();
  head.unixts = FileTimeField(FileDateTime);
  // A signature that fails Check is not copied; the field is filled with 255 instead.
  if (Signature && Signature->Check())
    Signature->WriteTo(head.sign.data());
  else
    head.sign.fill(255);

  ECIESSecrets k;
  RawByteString compressed;
  ScopedWipe wipeCompressed(compressed);

  // A fresh ephemeral pair for each message; its public half goes into the header so the recipient
  // can repeat the ECDH step with its private key.
  if (!ecc_make_key(head.RandomPublicKey, k.ephemeral)) throw EECCException("%.Encrypt: ecc_make_key?", {name});
  if (!ecdh_shared_secret(fContent.Signed.PublicKey, k.ephemeral, k.secret))
    throw EECCException("%.Encrypt: ecdh_shared_secret?", {name});
  k.secretBytes = SecretBytes(k.secret);
  // The AES key and, below, the MAC key both come from the same shared secret, separated by their
  // salts and round counts.
  PBKDF2_HMAC_SHA256(k.secretBytes, KDFSalt, KDFRounds, k.aesKey, kDefaultKDFSalt);

  const RawByteString* data = &Plain;
  if (IsLZ(algo)) {
    compressed = AlgoLZ()->Compress(Plain, 100, false);
    // Compression that grows the data is dropped, e.g. 100 bytes compressing to 110 switch value 5
    // to its twin 1 and encrypt the plain text.
    if (compressed.size() > Plain.size()) {
      WipeAndClear(compressed);
      algo = TwinOf(algo);
    } else {
      data = &compressed;
    }
  }
  // Set after the fallback, so the header names the cipher and compression actually used.
  head.Algo = algo;
  const RawByteString body = ModeOf(algo).SimpleEncrypt(*data, k.aesKey.data(), KeyBitsOf(algo), true, true, true);
  PBKDF2_HMAC_SHA256(k.secretBytes, MACSalt, MACRounds, k.macKey, kDefaultMACSalt);
  // The MAC is taken over the cipher text body only (encrypt, then MAC).
  HMAC_SHA256(k.macKey, body, head.hmac);
  // Computed last because the CRC covers every earlier field, the HMAC included.
  head.crc = head.ComputeCRC();

  result.resize(TECIESHeader::kSize);
  head.WriteTo(reinterpret_cast<uint8_t*>(result.data()));
  result += body;
  return result;
}

// ---- Decrypt

TECCDecrypt TECCCertificateSecret::Decrypt(const RawByteString& Encrypted, RawByteString& Decrypted,
                                           TECCSignatureCertifiedContent* Signature, std::string* MetaData,
                                           double* FileDateTime, const std::string& KDFSalt, int32_t KDFRounds,
                                           const std::string& MACSalt, int32_t MACRounds) const {
  // Cleared first, so every early return below leaves Decrypted empty.
  WipeAndClear(Decrypted);
  // The body must hold at least one byte after the 228-byte header.
  if (Encrypted.size() <= TECIESHeader::kSize || Encrypted.size() > static_cast<size_t>(INT32_MAX))
    return ecdCorrupted;
  TECIESHeader head;
  head.ReadFrom(reinterpret_cast<const uint8_t*>(Encrypted.data()));
  const bool withMetaData = head.magic == kECIESMagicWithMetaData;
  // Format checks come before any key work, so a damaged message answers ecdCorrupted even for a
  // holder with no key.
  if ((head.magic != kECIESMagic && !withMetaData) || !ValidAlgo(head.Algo) || head.crc != head.ComputeCRC())
    return ecdCorrupted;
  if (!CheckCRC() || !HasSecret()) return ecdNoPrivateKey;
  // Only the recipient serial is compared; the recipient issuer field is not checked.
  if (head.recid != fContent.Signed.Serial) return ecdInvalidSerial;

  ECIESSecrets k;
  // An ECDH failure on the header's public key counts as corruption.
  if (!ecdh_shared_secret(head.RandomPublicKey, fPrivateKey, k.secret)) return ecdCorrupted;
  k.secretBytes = SecretBytes(k.secret);
  const RawByteString body = Encrypted.substr(TECIESHeader::kSize);
  PBKDF2_HMAC_SHA256(k.secretBytes, MACSalt, MACRounds, k.macKey, kDefaultMACSalt);
  THash256 mac;
  HMAC_SHA256(k.macKey, body, mac);
  // The MAC is compared in constant time before the AES key is derived or anything is decrypted,
  // so a wrong key or altered body stops here.
  if (!ConstantTimeEqual(mac.data(), head.hmac.data(), mac.size())) return ecdInvalidMAC;

  PBKDF2_HMAC_SHA256(k.secretBytes, KDFSalt, KDFRounds, k.aesKey, kDefaultKDFSalt);
  RawByteString plain;
  ScopedWipe wipePlain(plain);
  // Raises ECrypto for bad padding; the secrets and the buffer are wiped on the way out.
  plain = ModeOf(head.Algo).SimpleEncrypt(body, k.aesKey.data(), KeyBitsOf(head.Algo), false, true, true);
  // The header's algorithm byte alone decides whether the decrypted text is decompressed.
  if (IsLZ(head.Algo))
    Decrypted = AlgoLZ()->Decompress(plain);
  else
    Decrypted.swap(plain);

  if (withMetaData) {
    const size_t zero = Decrypted.find('\0');
    // Plain text then has the form "{...}" NUL data; a missing opening brace or NUL answers
    // ecdDecryptError.
    if (Decrypted.empty() || Decrypted[0] != '{' || zero == RawByteString::npos) return ecdDecryptError;
    if (MetaData) MetaData->assign(Decrypted, 0, zero);
    RawByteString rest = Decrypted.substr(zero + 1);
    WipeAndClear(Decrypted);
    Decrypted.swap(rest);
  }
  // The header size counts only the data after the metadata; a negative size never matches.
  if (Decrypted.size() != static_cast<size_t>(static_cast<uint32_t>(head.size)) || head.size < 0)
    return ecdDecryptError;
  // Inverse of FileTimeField, e.g. 129600 gives 1.5 + 25569 = 25570.5; seconds lost to the 32-bit
  // wrap are not restored.
  if (FileDateTime) *FileDateTime = head.unixts == 0 ? 0.0 : static_cast<double>(head.unixts) / 86400.0 + 25569.0;
  if (Signature) {
    TECCSignatureCertifiedContent sig;
    sig.ReadFrom(head.sign.data());
    // A block failing Check leaves *Signature untouched and answers plain ecdDecrypted.
    if (sig.Check()) {
      *Signature = sig;
      return ecdDecryptedWithSignature;
    }
  }
  return ecdDecrypted;
}

}  // namespace engine
