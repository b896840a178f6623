/*
 * Computes CRC-32C three ways with identical results. One uses byte tables eight bytes at a time,
 * one the SSE4.2 CRC32 instruction, and on x86-64 one runs three independent streams joined by
 * carry-less multiplication. crc32c picks the path Cpu() allows on every call, so test overrides
 * take effect at once. The entry points complement the register on the way in and out: a null or
 * empty buffer returns crc unchanged, and passing an earlier result continues the CRC over the
 * next piece. Crc32cLaneStep instead advances four separate registers without complements.
 */
#include "engine/crc32c.h"

#include <array>
#include <cstring>

#include "engine/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace engine {

namespace crc32c_detail {

namespace {

constexpr uint32_t kPoly = 0x82F63B78u;

struct Tables {
  uint32_t t[8][256];
};

// t[0][i] is the register after byte i alone, and t[s][i] is the same after s more zero bytes.
// This lets eight bytes be folded with one lookup each.
constexpr Tables MakeTables() {
  Tables tb{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? kPoly : 0);
    tb.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) tb.t[s][i] = (tb.t[s - 1][i] >> 8) ^ tb.t[0][tb.t[s - 1][i] & 0xFF];
  return tb;
}

constexpr Tables kTables = MakeTables();

// Register step without complements.
uint32_t TableRegister(uint32_t c, const uint8_t* p, size_t len) {
  const auto& t = kTables.t;
  while (len >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    lo = __builtin_bswap32(lo);
    hi = __builtin_bswap32(hi);
#endif
    // The register is XORed into the first four bytes, and each byte then uses the table for the
    // number of bytes that follow it: byte 0 uses t[7], byte 7 uses t[0].
    lo ^= c;
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    len -= 8;
  }
  while (len--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return c;
}

}  // namespace

uint32_t Crc32cTable(uint32_t crc, const uint8_t* buf, size_t len) {
  if (!buf || !len) return crc;
  return ~TableRegister(~crc, buf, len);
}

#if defined(__x86_64__)

namespace {

// x^n mod P in reflected form (bit 31 is x^0).
uint32_t XPowMod(unsigned n) {
  // Starts at x^0 and multiplies by x once per step, reducing by the polynomial.
  uint32_t v = 0x80000000u;
  while (n--) v = (v >> 1) ^ ((v & 1) ? kPoly : 0);
  return v;
}

// Multipliers that move a register over 8w and 16w bytes of zeros, for w = 0..128 words.
struct ShiftConstants {
  // one[w] moves a register over 8w bytes (64w bits) and two[w] over 16w bytes. Each exponent
  // stops 33 short of that shift, and ShiftRegister's carry-less product and 64-bit CRC32 step
  // make up the rest.
  uint32_t one[129];  // x^(64w - 33)
  uint32_t two[129];  // x^(128w - 33)
  ShiftConstants() {
    one[0] = two[0] = 0;
    for (unsigned w = 1; w <= 128; ++w) {
      one[w] = XPowMod(64 * w - 33);
      two[w] = XPowMod(128 * w - 33);
    }
  }
};

const ShiftConstants& Shifts() {
  static const ShiftConstants k;
  return k;
}

// Feeds 8-byte words to the CRC32 instruction, then at most one 4-, 2- and 1-byte step for the
// tail.
__attribute__((target("sse4.2"))) inline uint32_t ShortRegister(uint32_t c, const uint8_t* p, size_t len) {
  while (len >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    c = uint32_t(_mm_crc32_u64(c, v));
    p += 8;
    len -= 8;
  }
  if (len & 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    c = _mm_crc32_u32(c, v);
    p += 4;
  }
  if (len & 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    c = _mm_crc32_u16(c, v);
    p += 2;
  }
  if (len & 1) c = _mm_crc32_u8(c, *p);
  return c;
}

// Register c times x^(bits that the constant k stands for), reduced: one carry-less
// multiplication and one CRC32 step over the 64-bit product.
__attribute__((target("sse4.2,pclmul"))) inline uint32_t ShiftRegister(uint32_t c, uint32_t k) {
  __m128i prod = _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(c)), _mm_cvtsi32_si128(int(k)), 0);
  return uint32_t(_mm_crc32_u64(0, uint64_t(_mm_cvtsi128_si64(prod))));
}

// Three runs of w words each, starting at p, joined into one register.
__attribute__((target("sse4.2,pclmul"))) inline uint32_t ThreeStreams(uint32_t c, const uint8_t* p, size_t w,
                                                                     uint32_t kOne, uint32_t kTwo) {
  // Stream a starts from the incoming register and the other two from zero. a is then shifted past
  // the 16w bytes after it and b past 8w, and the three XOR into the register for all 24w bytes.
  uint64_t a = c, b = 0, d = 0;
  const uint8_t* pb = p + 8 * w;
  const uint8_t* pd = p + 16 * w;
  for (size_t i = 0; i < w; ++i) {
    uint64_t va, vb, vd;
    std::memcpy(&va, p + 8 * i, 8);
    std::memcpy(&vb, pb + 8 * i, 8);
    std::memcpy(&vd, pd + 8 * i, 8);
    a = _mm_crc32_u64(a, va);
    b = _mm_crc32_u64(b, vb);
    d = _mm_crc32_u64(d, vd);
  }
  return ShiftRegister(uint32_t(a), kTwo) ^ ShiftRegister(uint32_t(b), kOne) ^ uint32_t(d);
}

}  // namespace

__attribute__((target("sse4.2"))) uint32_t Crc32cSse42(uint32_t crc, const uint8_t* buf, size_t len) {
  if (!buf || !len) return crc;
  return ~ShortRegister(~crc, buf, len);
}

__attribute__((target("sse4.2,pclmul"))) uint32_t Crc32cSse42Clmul(uint32_t crc, const uint8_t* buf,
                                                                    size_t len) {
  if (!buf || !len) return crc;
  uint32_t c = ~crc;
  const uint8_t* p = buf;
  // Buffers of 64 bytes or less skip both the alignment and the three-stream loop.
  if (len <= 64) return ~ShortRegister(c, p, len);
  // Align to 8 bytes.
  while ((reinterpret_cast<uintptr_t>(p) & 7) && len >= 8) {
    c = _mm_crc32_u8(c, *p++);
    --len;
  }
  const ShiftConstants& k = Shifts();
  for (;;) {
    // Blocks of 3072 bytes are three streams of 128 words. Below that, one call takes w = len/24
    // words per stream when at least 200 bytes remain: for len 1000, w = 41 uses 984 bytes and the
    // last 16 go to ShortRegister. w stays between 8 and 127, inside the constant tables.
    if (len >= 3072) {
      c = ThreeStreams(c, p, 128, k.one[128], k.two[128]);
      p += 3072;
      len -= 3072;
    } else if (len >= 200) {
      size_t w = len / 24;
      c = ThreeStreams(c, p, w, k.one[w], k.two[w]);
      p += 24 * w;
      len -= 24 * w;
    } else {
      break;
    }
  }
  return ~ShortRegister(c, p, len);
}

bool Sse42Available() { return Cpu().sse42; }
bool ClmulAvailable() { return Cpu().sse42 && Cpu().pclmul; }

#else

uint32_t Crc32cSse42(uint32_t crc, const uint8_t* buf, size_t len) { return Crc32cTable(crc, buf, len); }
uint32_t Crc32cSse42Clmul(uint32_t crc, const uint8_t* buf, size_t len) { return Crc32cTable(crc, buf, len); }
bool Sse42Available() { return false; }
bool ClmulAvailable() { return false; }

#endif

}  // namespace crc32c_detail

uint32_t crc32c(uint32_t crc, const void* buf, size_t len) {
  using namespace crc32c_detail;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  // On targets other than x86-64 both availability checks return false, so only the table path
  // runs.
  if (ClmulAvailable()) return Crc32cSse42Clmul(crc, p, len);
  if (Sse42Available()) return Crc32cSse42(crc, p, len);
  return Crc32cTable(crc, p, len);
}

// Each 4-byte lane of acc is a little-endian register advanced over its own 4 bytes of data with
// t[0] and no complement; data must hold 16 bytes.
THash128 Crc32cLaneStep(const THash128& acc, const uint8_t* data) {
  THash128 out;
  for (int lane = 0; lane < 4; ++lane) {
    uint32_t c;
    std::memcpy(&c, acc.data() + 4 * lane, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    c = __builtin_bswap32(c);
#endif
    const auto& t = crc32c_detail::kTables.t[0];
    for (int i = 0; i < 4; ++i) c = (c >> 8) ^ t[(c ^ data[4 * lane + i]) & 0xFF];
    for (int i = 0; i < 4; ++i) out[4 * lane + i] = uint8_t(c >> (8 * i));
  }
  return out;
}

}  // namespace engine
