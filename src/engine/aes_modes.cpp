/*
 * Implements the AES chaining modes declared in the header on top of one TAES engine per cipher
 * object. Each mode's Encrypt and Decrypt first calls TAESAbstractImpl::Encrypt, which records the
 * buffers and count and copies fIV into fCV. Whole blocks then run through an aesni routine when
 * the context has a BlockRoutine, or through a portable loop otherwise. fIn and fOut are advanced
 * past them, and the tail goes through EncryptPartialBlock or CTR's own keystream. The PKCS#7
 * helpers in TAESAbstract pad the data, place the IV and call the virtual Encrypt or Decrypt in
 * place on the output buffer.
 */
#include "engine/aes_modes.h"

#include <cstring>
#include <string>

#include "engine/aes_ni.h"
#include "engine/constant_time.h"
#include "engine/engine_exception.h"
#include "engine/prng.h"
#include "engine/secure_wipe.h"

namespace engine {

namespace {

// out may be the same buffer as a or b, because each byte is read before the byte at that same
// index is written.
inline void Xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

// The address of each instantiation is the factory stored in a TAESAbstractClass, so operator==
// tells two classes apart by which T they create.
template <class T>
std::unique_ptr<TAESAbstract> Make(const void* aKey, uint32_t aKeySize) {
  return std::make_unique<T>(aKey, aKeySize);
}

}  // namespace

// ---- class references

TAESAbstractClass TAESCBC::Class() { return {kName, &Make<TAESCBC>}; }
// Every Class() pairs the constant kName, which outlives the returned view, with its own Make<T>.
TAESAbstractClass TAESCFB::Class() { return {kName, &Make<TAESCFB>}; }
TAESAbstractClass TAESOFB::Class() { return {kName, &Make<TAESOFB>}; }
TAESAbstractClass TAESCTR::Class() { return {kName, &Make<TAESCTR>}; }

// A fresh cipher is built for every call. Without IVAtBeginning its fIV keeps its initial value,
// because SetIV is never called here.
RawByteString TAESAbstractClass::SimpleEncrypt(const RawByteString& Input, const void* Key, int32_t KeySize,
                                               bool Encrypt, bool IVAtBeginning, bool RaiseECryptoOnError) const {
  // A negative size can never be valid; pass it on so that Create reports it.
  std::unique_ptr<TAESAbstract> aes = Create(Key, static_cast<uint32_t>(KeySize));
  if (Encrypt) return aes->EncryptPKCS7(Input, IVAtBeginning);
  return aes->DecryptPKCS7(Input, IVAtBeginning, RaiseECryptoOnError);
}

// ---- TAESAbstract

TAESAbstract::TAESAbstract(std::string_view className, const void* aKey, uint32_t aKeySize) {
  // Sizes are in bits. The check runs before any copy, so a bad size never reads aKey.
  if (aKeySize != 128 && aKeySize != 192 && aKeySize != 256)
    throw ECrypto("%.Create key size = %; should be either 128, 192 or 256",
                  {className, std::to_string(aKeySize)});
  fKeySize = aKeySize;
  fKeySizeBytes = aKeySize / 8;
  // Copies 16, 24 or 32 bytes into the 32-byte fKey. The bytes after them are left untouched.
  std::memcpy(fKey.data(), aKey, fKeySizeBytes);
}

TAESAbstract::~TAESAbstract() { SecureWipe(fKey); }

bool TAESAbstract::MACSetNonce(const THash256&, const void*, int32_t) { return false; }
bool TAESAbstract::MACGetLast(THash256&) { return false; }
// Can only be true when a subclass's MACGetLast succeeds; the comparison then takes the same time
// whichever bytes differ.
bool TAESAbstract::MACEquals(const THash256& aCRC) {
  THash256 last{};
  return MACGetLast(last) && ConstantTimeEqual(last.data(), aCRC.data(), last.size());
}
bool TAESAbstract::MACCheckError(const void*, uint32_t) { return false; }

// Always adds 1..16 padding bytes. For example, InputLen 20 gives 20-4+16 = 32, and 48 with the
// IV; InputLen 32 gives 48 because a full padding block is added.
uint32_t TAESAbstract::EncryptPKCS7Length(uint32_t InputLen, bool IVAtBeginning) {
  return InputLen - (InputLen % 16) + 16 + (IVAtBeginning ? 16 : 0);
}

bool TAESAbstract::EncryptPKCS7Buffer(const void* Input, void* Output, uint32_t InputLen, uint32_t OutputLen,
                                      bool IVAtBeginning) {
  const uint32_t ivlen = IVAtBeginning ? 16 : 0;
  const uint32_t pad = 16 - (InputLen % 16);
  // The sum is done in 64 bits so that a huge InputLen cannot wrap around and match a small
  // OutputLen.
  if (uint64_t(OutputLen) != uint64_t(InputLen) + ivlen + pad) return false;
  auto* out = static_cast<uint8_t*>(Output);
  if (IVAtBeginning) {
    // The new IV is stored in fIV before Encrypt runs, because Encrypt starts its chaining from
    // fIV.
    TAESPRNG::Main().FillRandom(fIV);
    std::memcpy(out, fIV.data(), 16);
  }
  // memmove is used because Input may overlap Output. The data is then padded and encrypted in
  // place after the IV.
  if (InputLen) std::memmove(out + ivlen, Input, InputLen);
  // Every padding byte holds the pad count, e.g. 12 bytes of value 12 for a 20-byte input.
  std::memset(out + ivlen + InputLen, static_cast<int>(pad), pad);
  Encrypt(out + ivlen, out + ivlen, InputLen + pad);
  return true;
}

RawByteString TAESAbstract::EncryptPKCS7(const RawByteString& Input, bool IVAtBeginning) {
  // The limit keeps the input plus up to 32 added bytes inside uint32_t. Because the length is
  // computed by EncryptPKCS7Length, the Buffer call cannot return false here.
  if (Input.size() > UINT32_MAX - 32) throw ECrypto("%.EncryptPKCS7: Input too long", {ClassName()});
  const auto len = static_cast<uint32_t>(Input.size());
  RawByteString result(EncryptPKCS7Length(len, IVAtBeginning), '\0');
  EncryptPKCS7Buffer(Input.data(), result.data(), len, static_cast<uint32_t>(result.size()), IVAtBeginning);
  return result;
}

std::vector<uint8_t> TAESAbstract::EncryptPKCS7(const std::vector<uint8_t>& Input, bool IVAtBeginning) {
  if (Input.size() > UINT32_MAX - 32) throw ECrypto("%.EncryptPKCS7: Input too long", {ClassName()});
  const auto len = static_cast<uint32_t>(Input.size());
  std::vector<uint8_t> result(EncryptPKCS7Length(len, IVAtBeginning));
  EncryptPKCS7Buffer(Input.data(), result.data(), len, static_cast<uint32_t>(result.size()), IVAtBeginning);
  return result;
}

RawByteString TAESAbstract::DecryptPKCS7Buffer(const void* Input, int32_t InputLen, bool IVAtBeginning,
                                               bool RaiseECryptoOnError) {
  RawByteString result;
  // With the IV in front, 16 bytes leave no cipher block at all: refused as a bad length.
  const int32_t minLen = IVAtBeginning ? 32 : 16;
  if (InputLen < minLen || InputLen % 16 != 0) {
    if (RaiseECryptoOnError)
      throw ECrypto("%.DecryptPKCS7: Invalid InputLen=%", {ClassName(), std::to_string(InputLen)});
    return result;
  }
  const auto* in = static_cast<const uint8_t*>(Input);
  auto len = static_cast<uint32_t>(InputLen);
  // The leading 16 bytes become fIV, so Decrypt below chains from them and IV() reports them
  // afterwards.
  if (IVAtBeginning) {
    std::memcpy(fIV.data(), in, 16);
    in += 16;
    len -= 16;
  }
  result.resize(len);
  Decrypt(in, result.data(), len);
  // For example, 48 input bytes with the IV leave 32 plaintext bytes; a last byte of 4 trims them
  // to 28. A last byte of 0 trims nothing.
  const uint8_t pad = static_cast<uint8_t>(result[len - 1]);
  if (pad > 16) {
    WipeAndClear(result);
    if (RaiseECryptoOnError) throw ECrypto("%.DecryptPKCS7: Invalid Input", {ClassName()});
    return result;
  }
  // The padding bytes are wiped before resize drops them from the string.
  SecureWipe(result.data() + (len - pad), pad);
  result.resize(len - pad);
  return result;
}

RawByteString TAESAbstract::DecryptPKCS7(const RawByteString& Input, bool IVAtBeginning, bool RaiseECryptoOnError) {
  // Longer than any valid length: reported through the length rule.
  const int32_t len = Input.size() > INT32_MAX ? -1 : static_cast<int32_t>(Input.size());
  return DecryptPKCS7Buffer(Input.data(), len, IVAtBeginning, RaiseECryptoOnError);
}

std::vector<uint8_t> TAESAbstract::DecryptPKCS7(const std::vector<uint8_t>& Input, bool IVAtBeginning,
                                                bool RaiseECryptoOnError) {
  // The intermediate string holds plaintext, so it is wiped once the vector copy is made.
  const int32_t len = Input.size() > INT32_MAX ? -1 : static_cast<int32_t>(Input.size());
  RawByteString r = DecryptPKCS7Buffer(Input.data(), len, IVAtBeginning, RaiseECryptoOnError);
  std::vector<uint8_t> out(r.begin(), r.end());
  WipeAndClear(r);
  return out;
}

// ---- TAESAbstractImpl

TAESAbstractImpl::~TAESAbstractImpl() { AES.Done(); }

// Restarting from fIV on every call is what keeps two calls from chaining into each other.
void TAESAbstractImpl::Encrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  fIn = static_cast<const uint8_t*>(BufIn);
  fOut = static_cast<uint8_t*>(BufOut);
  fCount = Count;
  fCV = fIV;
}

void TAESAbstractImpl::Decrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  // The call is qualified so that it reaches the base bookkeeping and not the mode's own virtual
  // Encrypt.
  TAESAbstractImpl::Encrypt(BufIn, BufOut, Count);
}

void TAESAbstractImpl::PrepareEncryption() {
  if (!AES.EncryptInit(fKey.data(), fKeySize)) throw ECrypto("AES engine initialization failure");
  // fAESInit records which schedule AES holds, so CBC rebuilds a schedule only when the direction
  // changes.
  fAESInit = TAESInit::initEncrypt;
}

void TAESAbstractImpl::PrepareDecryption() {
  if (!AES.DecryptInit(fKey.data(), fKeySize)) throw ECrypto("AES engine initialization failure");
  fAESInit = TAESInit::initDecrypt;
}

void TAESAbstractImpl::EncryptPartialBlock() {
  // After a CBC Decrypt, AES holds the decryption schedule. The keystream needs the forward
  // cipher, so the schedule is switched here, and the next CBC Decrypt rebuilds its own.
  if (fAESInit != TAESInit::initEncrypt) PrepareEncryption();
  AES.Encrypt(fCV);
  // fCV now holds E(previous fCV) and serves as the keystream, so applying this twice restores the
  // input.
  for (uint32_t j = 0; j < fCount; ++j) fOut[j] = static_cast<uint8_t>(fIn[j] ^ fCV[j]);
}

TAESAbstractEncryptOnly::TAESAbstractEncryptOnly(std::string_view className, const void* aKey, uint32_t aKeySize)
    : TAESAbstractImpl(className, aKey, aKeySize) {
  // CFB, OFB and CTR never prepare decryption, so this schedule stays in place for the object's
  // whole life.
  PrepareEncryption();
}

// ---- modes

void TAESCBC::Encrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  TAESAbstractImpl::Encrypt(BufIn, BufOut, Count);
  // CBC is the only mode that may still hold a decryption schedule from an earlier Decrypt.
  if (fAESInit != TAESInit::initEncrypt) PrepareEncryption();
  const uint32_t n = Count / 16;
  if (AES.Context.BlockRoutine) {
    aesni::CBCEncrypt(AES.Context, fCV.data(), fIn, fOut, n);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t b[16];
      // b is built before output is written, so in-place calls still read the plaintext block.
      Xor16(b, fIn + 16 * i, fCV.data());
      // fCV becomes this cipher block, which is both the output and the next chaining value.
      AES.Encrypt(b, fCV.data());
      std::memcpy(fOut + 16 * i, fCV.data(), 16);
    }
  }
  fIn += 16 * n;
  fOut += 16 * n;
  // For example, Count 37 gives n = 2 whole blocks and fCount 5 tail bytes.
  fCount = Count % 16;
  if (fCount) EncryptPartialBlock();
}

void TAESCBC::Decrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  TAESAbstractImpl::Decrypt(BufIn, BufOut, Count);
  const uint32_t n = Count / 16;
  // A call under 16 bytes skips the schedule rebuild, since only EncryptPartialBlock runs.
  if (n) {
    if (fAESInit != TAESInit::initDecrypt) PrepareDecryption();
    if (AES.Context.BlockRoutine) {
      aesni::CBCDecrypt(AES.Context, fCV.data(), fIn, fOut, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t c[16], p[16];
        // The cipher block is saved before output is written, because in place it would be
        // overwritten and is needed as the next CV.
        std::memcpy(c, fIn + 16 * i, 16);
        AES.Decrypt(c, p);
        Xor16(fOut + 16 * i, p, fCV.data());
        std::memcpy(fCV.data(), c, 16);
      }
    }
  }
  fIn += 16 * n;
  fOut += 16 * n;
  fCount = Count % 16;
  if (fCount) EncryptPartialBlock();
}

void TAESCFB::Encrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  TAESAbstractImpl::Encrypt(BufIn, BufOut, Count);
  const uint32_t n = Count / 16;
  if (AES.Context.BlockRoutine) {
    aesni::CFBEncrypt(AES.Context, fCV.data(), fIn, fOut, n);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      AES.Encrypt(fCV);
      // fCV becomes the cipher block, which feeds the next block's encryption.
      Xor16(fCV.data(), fIn + 16 * i, fCV.data());
      std::memcpy(fOut + 16 * i, fCV.data(), 16);
    }
  }
  fIn += 16 * n;
  fOut += 16 * n;
  fCount = Count % 16;
  if (fCount) EncryptPartialBlock();
}

void TAESCFB::Decrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  TAESAbstractImpl::Decrypt(BufIn, BufOut, Count);
  const uint32_t n = Count / 16;
  if (AES.Context.BlockRoutine) {
    aesni::CFBDecrypt(AES.Context, fCV.data(), fIn, fOut, n);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t c[16];
      // The cipher block is copied first so that in-place decryption still has it for the next CV.
      std::memcpy(c, fIn + 16 * i, 16);
      AES.Encrypt(fCV);
      Xor16(fOut + 16 * i, c, fCV.data());
      std::memcpy(fCV.data(), c, 16);
    }
  }
  fIn += 16 * n;
  fOut += 16 * n;
  fCount = Count % 16;
  if (fCount) EncryptPartialBlock();
}

void TAESOFB::Encrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  TAESAbstractImpl::Encrypt(BufIn, BufOut, Count);
  const uint32_t n = Count / 16;
  if (AES.Context.BlockRoutine) {
    aesni::OFB(AES.Context, fCV.data(), fIn, fOut, n);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      // The keystream depends only on the IV, which is why Decrypt is the same operation.
      AES.Encrypt(fCV);
      Xor16(fOut + 16 * i, fIn + 16 * i, fCV.data());
    }
  }
  fIn += 16 * n;
  fOut += 16 * n;
  fCount = Count % 16;
  if (fCount) EncryptPartialBlock();
}

namespace {

// Adds one to the big-endian 64-bit counter in bytes 0..7; a carry out of byte 0 is dropped.
inline void IncrementCounter(uint8_t* cv) {
  // For example, bytes 6..7 = 00 FF become 01 00; the loop stops at the first byte that does not
  // wrap to zero.
  for (int i = 7; i >= 0; --i)
    if (++cv[i] != 0) break;
}

}  // namespace

void TAESCTR::Encrypt(const void* BufIn, void* BufOut, uint32_t Count) {
  TAESAbstractImpl::Encrypt(BufIn, BufOut, Count);
  const uint32_t n = Count / 16;
  if (AES.Context.BlockRoutine) {
    aesni::CTR(AES.Context, fCV.data(), fIn, fOut, n);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t k[16];
      // The counter is encrypted into a separate buffer so that fCV keeps counting; the first
      // block therefore uses the IV itself.
      AES.Encrypt(fCV.data(), k);
      IncrementCounter(fCV.data());
      Xor16(fOut + 16 * i, fIn + 16 * i, k);
    }
  }
  fIn += 16 * n;
  fOut += 16 * n;
  fCount = Count % 16;
  if (fCount) {
    uint8_t k[16];
    // The tail uses the next counter value as a whole block would, and k is wiped because it is
    // keystream.
    AES.Encrypt(fCV.data(), k);
    for (uint32_t j = 0; j < fCount; ++j) fOut[j] = static_cast<uint8_t>(fIn[j] ^ k[j]);
    SecureWipe(k, sizeof(k));
  }
}

}  // namespace engine
