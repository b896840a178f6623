/*
 * Derives a key exactly one digest long with PBKDF2. The first HMAC over the salt plus block index
 * 1 gives U1, and each later round XORs a new U into the result. The round loops do not call the
 * general HMAC code. They key the inner and outer SHA states once from pad blocks built by
 * PadBlocks, then run two single-block compressions per round. The padding can stay fixed because
 * every message after the key block is exactly one digest long.
 */
#include "engine/pbkdf2.h"

#include <cstring>

#include "engine/hmac.h"
#include "engine/secure_wipe.h"

namespace engine {

namespace {

// The keyed inner and outer states are computed once; each further round is then exactly
// two block compressions (inner over U, outer over the inner digest), which gives the same
// U as copying a keyed HMAC context per round.
void Sha256Rounds(const uint8_t ipadBlock[64], const uint8_t opadBlock[64], int32_t count, THash256& key) {
  // When the processor has SHA extensions, all rounds run in Pbkdf2RoundsShaNi instead of the loop
  // below.
  if (sha256_detail::ShaNiAvailable()) {
    sha256_detail::Pbkdf2RoundsShaNi(ipadBlock, opadBlock, count, key.data());
    return;
  }
  uint32_t inner[8], outer[8], st[8];
  std::memcpy(inner, sha256_detail::kInit, sizeof(inner));
  std::memcpy(outer, sha256_detail::kInit, sizeof(outer));
  sha256_detail::Compress(inner, ipadBlock, 1);
  sha256_detail::Compress(outer, opadBlock, 1);
  // Bytes 0..31 hold the previous U, followed by fixed SHA-256 padding: the 0x80 end marker, then
  // the length. 64 key-block bytes plus 32 digest bytes make 768 bits, which is 0x0300 big-endian,
  // so byte 62 is 0x03.
  uint8_t block[64] = {};
  block[32] = 0x80;
  block[62] = 0x03;  // (64 + 32) * 8 = 768 bits
  // result already holds U1 from the first HMAC, so it seeds both the block and the running XOR,
  // and rounds start at 2.
  std::memcpy(block, key.data(), 32);
  for (int32_t round = 2; round <= count; ++round) {
    std::memcpy(st, inner, sizeof(st));
    sha256_detail::CompressPortable(st, block, 1);
    // The inner digest overwrites only the block's first 32 bytes and leaves the padding in place,
    // so the same block then feeds the outer compression.
    for (int i = 0; i < 8; ++i) {
      block[4 * i] = uint8_t(st[i] >> 24);
      block[4 * i + 1] = uint8_t(st[i] >> 16);
      block[4 * i + 2] = uint8_t(st[i] >> 8);
      block[4 * i + 3] = uint8_t(st[i]);
    }
    std::memcpy(st, outer, sizeof(st));
    sha256_detail::CompressPortable(st, block, 1);
    for (int i = 0; i < 8; ++i) {
      uint8_t* b = block + 4 * i;
      b[0] = uint8_t(st[i] >> 24);
      b[1] = uint8_t(st[i] >> 16);
      b[2] = uint8_t(st[i] >> 8);
      b[3] = uint8_t(st[i]);
      // The outer digest is this round's U: it stays in the block as the next round's input and is
      // XORed into the key.
      key[4 * i] ^= b[0];
      key[4 * i + 1] ^= b[1];
      key[4 * i + 2] ^= b[2];
      key[4 * i + 3] ^= b[3];
    }
  }
  SecureWipe(inner, sizeof(inner));
  SecureWipe(outer, sizeof(outer));
  SecureWipe(st, sizeof(st));
  SecureWipe(block, sizeof(block));
}

void Sha512Rounds(const uint8_t ipadBlock[128], const uint8_t opadBlock[128], int32_t count, THash512& key) {
  uint64_t inner[8], outer[8], st[8];
  std::memcpy(inner, sha512_detail::kInit, sizeof(inner));
  std::memcpy(outer, sha512_detail::kInit, sizeof(outer));
  sha512_detail::Compress(inner, ipadBlock, 1);
  sha512_detail::Compress(outer, opadBlock, 1);
  uint8_t block[128] = {};
  // Same layout for SHA-512: 128 + 64 bytes are 1536 bits, 0x0600 in the big-endian length field,
  // so byte 126 is 0x06.
  block[64] = 0x80;
  block[126] = 0x06;  // (128 + 64) * 8 = 1536 bits
  std::memcpy(block, key.data(), 64);
  for (int32_t round = 2; round <= count; ++round) {
    std::memcpy(st, inner, sizeof(st));
    sha512_detail::Compress(st, block, 1);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) block[8 * i + j] = uint8_t(st[i] >> (56 - 8 * j));
    std::memcpy(st, outer, sizeof(st));
    sha512_detail::Compress(st, block, 1);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        uint8_t b = uint8_t(st[i] >> (56 - 8 * j));
        block[8 * i + j] = b;
        key[8 * i + j] ^= b;
      }
  }
  SecureWipe(inner, sizeof(inner));
  SecureWipe(outer, sizeof(outer));
  SecureWipe(st, sizeof(st));
  SecureWipe(block, sizeof(block));
}

// The HMAC key block XOR 0x36 and XOR 0x5C, with the same long-key rule as the HMAC contexts.
template <size_t BlockSize>
void PadBlocks(const RawByteString& password, uint8_t ipad[BlockSize], uint8_t opad[BlockSize]) {
  uint8_t block[BlockSize] = {};
  // A password longer than the block is hashed and its digest used instead. A shorter one is
  // zero-padded, and an empty one leaves the block all zeros.
  if (password.size() > BlockSize) {
    if constexpr (BlockSize == 64) {
      THash256 k;
      TSHA256Context::Full(password.data(), password.size(), k);
      std::memcpy(block, k.data(), k.size());
      SecureWipe(k);
    } else {
      THash512 k;
      TSHA512Context::Full(password.data(), password.size(), k);
      std::memcpy(block, k.data(), k.size());
      SecureWipe(k);
    }
  } else if (!password.empty()) {
    std::memcpy(block, password.data(), password.size());
  }
  for (size_t i = 0; i < BlockSize; ++i) {
    ipad[i] = block[i] ^ 0x36;
    opad[i] = block[i] ^ 0x5C;
  }
  SecureWipe(block, sizeof(block));
}

}  // namespace

void PBKDF2_HMAC_SHA256(const RawByteString& password, const RawByteString& salt, int32_t count,
                        THash256& result, const RawByteString& defaultSalt) {
  RawByteString s = salt.empty() ? defaultSalt : salt;
  // Block index 1 as a big-endian 32-bit number after the salt; only one output block is ever
  // produced.
  s.append("\x00\x00\x00\x01", 4);
  HMAC_SHA256(password, s, result);
  WipeAndClear(s);
  // With count 0 or 1 the result is U1 alone.
  if (count < 2) return;
  uint8_t ipad[64], opad[64];
  PadBlocks<64>(password, ipad, opad);
  Sha256Rounds(ipad, opad, count, result);
  SecureWipe(ipad, sizeof(ipad));
  SecureWipe(opad, sizeof(opad));
}

void PBKDF2_HMAC_SHA512(const RawByteString& password, const RawByteString& salt, int32_t count,
                        THash512& result) {
  RawByteString s = salt;
  s.append("\x00\x00\x00\x01", 4);
  HMAC_SHA512(password, s, result);
  WipeAndClear(s);
  if (count < 2) return;
  uint8_t ipad[128], opad[128];
  PadBlocks<128>(password, ipad, opad);
  Sha512Rounds(ipad, opad, count, result);
  SecureWipe(ipad, sizeof(ipad));
  SecureWipe(opad, sizeof(opad));
}

}  // namespace engine
