#include "engine/sha3.h"

#include <cstring>

#include "engine/cpu_features.h"
#include "engine/engine_exception.h"
#include "engine/secure_wipe.h"

namespace engine {

namespace sha3_detail {

namespace {
inline uint64_t Rol(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

// The lanes held complemented between rounds when Complemented is set: with them, chi needs
// 8 NOTs a round instead of 25 (the lane-complementing transform), which pays where "~b & c"
// takes two instructions.
constexpr int kComplementedLanes[6] = {1, 2, 8, 12, 17, 20};

// Keccak-f[1600], 24 rounds; lane (x, y) is lanes[x + 5y] and local aXY. Compiled once
// for any x86-64 with complemented lanes, and once with BMI1/BMI2, where each "~b & c" is
// one instruction (andn) and rotates need no flags (rorx).
template <bool Complemented>
__attribute__((always_inline)) inline void KeccakRounds(uint64_t lanes[25]) {
  if constexpr (Complemented)
    for (int i : kComplementedLanes) lanes[i] = ~lanes[i];
  static const uint64_t RC[24] = {
      0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL,
      0x8000000080008000ULL, 0x000000000000808bULL, 0x0000000080000001ULL,
      0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL,
      0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
      0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
      0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL,
      0x000000000000800aULL, 0x800000008000000aULL, 0x8000000080008081ULL,
      0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
  };
  uint64_t a00 = lanes[0], a10 = lanes[1], a20 = lanes[2], a30 = lanes[3], a40 = lanes[4], a01 = lanes[5], a11 = lanes[6], a21 = lanes[7], a31 = lanes[8], a41 = lanes[9], a02 = lanes[10], a12 = lanes[11], a22 = lanes[12], a32 = lanes[13], a42 = lanes[14], a03 = lanes[15], a13 = lanes[16], a23 = lanes[17], a33 = lanes[18], a43 = lanes[19], a04 = lanes[20], a14 = lanes[21], a24 = lanes[22], a34 = lanes[23], a44 = lanes[24];
  for (int round = 0; round < 24; ++round) {
    const uint64_t c0 = a00 ^ a01 ^ a02 ^ a03 ^ a04;
    const uint64_t c1 = a10 ^ a11 ^ a12 ^ a13 ^ a14;
    const uint64_t c2 = a20 ^ a21 ^ a22 ^ a23 ^ a24;
    const uint64_t c3 = a30 ^ a31 ^ a32 ^ a33 ^ a34;
    const uint64_t c4 = a40 ^ a41 ^ a42 ^ a43 ^ a44;
    const uint64_t d0 = c4 ^ Rol(c1, 1);
    const uint64_t d1 = c0 ^ Rol(c2, 1);
    const uint64_t d2 = c1 ^ Rol(c3, 1);
    const uint64_t d3 = c2 ^ Rol(c4, 1);
    const uint64_t d4 = c3 ^ Rol(c0, 1);
    const uint64_t b00 = a00 ^ d0;
    const uint64_t b10 = Rol(a11 ^ d1, 44);
    const uint64_t b20 = Rol(a22 ^ d2, 43);
    const uint64_t b30 = Rol(a33 ^ d3, 21);
    const uint64_t b40 = Rol(a44 ^ d4, 14);
    const uint64_t b01 = Rol(a30 ^ d3, 28);
    const uint64_t b11 = Rol(a41 ^ d4, 20);
    const uint64_t b21 = Rol(a02 ^ d0, 3);
    const uint64_t b31 = Rol(a13 ^ d1, 45);
    const uint64_t b41 = Rol(a24 ^ d2, 61);
    const uint64_t b02 = Rol(a10 ^ d1, 1);
    const uint64_t b12 = Rol(a21 ^ d2, 6);
    const uint64_t b22 = Rol(a32 ^ d3, 25);
    const uint64_t b32 = Rol(a43 ^ d4, 8);
    const uint64_t b42 = Rol(a04 ^ d0, 18);
    const uint64_t b03 = Rol(a40 ^ d4, 27);
    const uint64_t b13 = Rol(a01 ^ d0, 36);
    const uint64_t b23 = Rol(a12 ^ d1, 10);
    const uint64_t b33 = Rol(a23 ^ d2, 15);
    const uint64_t b43 = Rol(a34 ^ d3, 56);
    const uint64_t b04 = Rol(a20 ^ d2, 62);
    const uint64_t b14 = Rol(a31 ^ d3, 55);
    const uint64_t b24 = Rol(a42 ^ d4, 39);
    const uint64_t b34 = Rol(a03 ^ d0, 41);
    const uint64_t b44 = Rol(a14 ^ d1, 2);
    if constexpr (Complemented) {
      a00 = b00 ^ (b10 | b20);
      a10 = b10 ^ (~b20 | b30);
      a20 = b20 ^ (b30 & b40);
      a30 = b30 ^ (b40 | b00);
      a40 = b40 ^ (b00 & b10);
      a01 = b01 ^ (b11 | b21);
      a11 = b11 ^ (b21 & b31);
      a21 = b21 ^ (b31 | ~b41);
      a31 = b31 ^ (b41 | b01);
      a41 = b41 ^ (b01 & b11);
      a02 = b02 ^ (b12 | b22);
      a12 = b12 ^ (b22 & b32);
      a22 = b22 ^ (~b32 & b42);
      a32 = b32 ^ ~(b42 | b02);
      a42 = b42 ^ (b02 & b12);
      a03 = b03 ^ (b13 & b23);
      a13 = b13 ^ (b23 | b33);
      a23 = b23 ^ (~b33 | b43);
      a33 = b33 ^ ~(b43 & b03);
      a43 = b43 ^ (b03 | b13);
      a04 = b04 ^ (~b14 & b24);
      a14 = b14 ^ ~(b24 | b34);
      a24 = b24 ^ (b34 & b44);
      a34 = b34 ^ (b44 | b04);
      a44 = b44 ^ (b04 & b14);
    } else {
      a00 = b00 ^ (~b10 & b20);
      a10 = b10 ^ (~b20 & b30);
      a20 = b20 ^ (~b30 & b40);
      a30 = b30 ^ (~b40 & b00);
      a40 = b40 ^ (~b00 & b10);
      a01 = b01 ^ (~b11 & b21);
      a11 = b11 ^ (~b21 & b31);
      a21 = b21 ^ (~b31 & b41);
      a31 = b31 ^ (~b41 & b01);
      a41 = b41 ^ (~b01 & b11);
      a02 = b02 ^ (~b12 & b22);
      a12 = b12 ^ (~b22 & b32);
      a22 = b22 ^ (~b32 & b42);
      a32 = b32 ^ (~b42 & b02);
      a42 = b42 ^ (~b02 & b12);
      a03 = b03 ^ (~b13 & b23);
      a13 = b13 ^ (~b23 & b33);
      a23 = b23 ^ (~b33 & b43);
      a33 = b33 ^ (~b43 & b03);
      a43 = b43 ^ (~b03 & b13);
      a04 = b04 ^ (~b14 & b24);
      a14 = b14 ^ (~b24 & b34);
      a24 = b24 ^ (~b34 & b44);
      a34 = b34 ^ (~b44 & b04);
      a44 = b44 ^ (~b04 & b14);
    }
    a00 ^= RC[round];
  }
  lanes[0] = a00;
  lanes[1] = a10;
  lanes[2] = a20;
  lanes[3] = a30;
  lanes[4] = a40;
  lanes[5] = a01;
  lanes[6] = a11;
  lanes[7] = a21;
  lanes[8] = a31;
  lanes[9] = a41;
  lanes[10] = a02;
  lanes[11] = a12;
  lanes[12] = a22;
  lanes[13] = a32;
  lanes[14] = a42;
  lanes[15] = a03;
  lanes[16] = a13;
  lanes[17] = a23;
  lanes[18] = a33;
  lanes[19] = a43;
  lanes[20] = a04;
  lanes[21] = a14;
  lanes[22] = a24;
  lanes[23] = a34;
  lanes[24] = a44;
  if constexpr (Complemented)
    for (int i : kComplementedLanes) lanes[i] = ~lanes[i];
}

}  // namespace

void KeccakF1600Portable(uint64_t lanes[25]) { KeccakRounds<true>(lanes); }

#if defined(__x86_64__)
__attribute__((target("bmi,bmi2"))) void KeccakF1600Bmi(uint64_t lanes[25]) { KeccakRounds<false>(lanes); }
bool BmiAvailable() { return Cpu().bmi1 && Cpu().bmi2; }
#else
void KeccakF1600Bmi(uint64_t lanes[25]) { KeccakRounds<false>(lanes); }
bool BmiAvailable() { return false; }
#endif

void KeccakF1600(uint64_t lanes[25]) {
  if (BmiAvailable())
    KeccakF1600Bmi(lanes);
  else
    KeccakF1600Portable(lanes);
}

}  // namespace sha3_detail

namespace {

struct VariantParams {
  int32_t rate, capacity;
  uint8_t suffix, suffixBits;  // suffix bits, first bit in bit 0
};

// SHA3: the two bits "01"; SHAKE: the four bits "1111".
const VariantParams kParams[6] = {
    {1152, 448, 0x02, 2}, {1088, 512, 0x02, 2}, {832, 768, 0x02, 2},
    {576, 1024, 0x02, 2}, {1344, 256, 0x0F, 4}, {1088, 512, 0x0F, 4},
};

inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  std::memcpy(p, &v, 8);
}

void XorBlock(uint64_t lanes[25], const uint8_t* p, int32_t rateBits) {
  for (int i = 0; i < rateBits / 64; ++i) lanes[i] ^= LoadLE64(p + 8 * i);
}

}  // namespace

void TSHA3Context::Init(int VariantCode) {
  if (VariantCode < 0 || VariantCode > 5)
    throw ECrypto("Unexpected TSHA3Context.Init(%)", {std::to_string(VariantCode)});
  const VariantParams& v = kParams[VariantCode];
  if (v.rate + v.capacity != 1600 || v.rate <= 0 || v.rate >= 1600 || v.rate % 64 != 0)
    throw ECrypto("Unexpected TSHA3Context.Init(%,%)", {std::to_string(v.rate), std::to_string(v.capacity)});
  Done();
  Rate = v.rate;
  Capacity = v.capacity;
  Variant = uint8_t(VariantCode);
}

void TSHA3Context::Absorb(const void* Data, size_t DataBitLen) {
  if (Squeezing) throw ECrypto("TSHA3Context.Absorb: too late for additional input");
  if (!Data || !DataBitLen) return;
  if (QueuedBits & 7) throw ECrypto("TSHA3Context.Absorb: only last may contain partial");
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  const size_t rateBytes = size_t(Rate) / 8;
  size_t bits = DataBitLen;
  while (bits) {
    if (QueuedBits == 0 && bits >= size_t(Rate)) {
      XorBlock(Lanes, p, Rate);
      sha3_detail::KeccakF1600(Lanes);
      p += rateBytes;
      bits -= size_t(Rate);
      continue;
    }
    size_t take = size_t(Rate - QueuedBits);
    if (take > bits) take = bits;
    size_t whole = take / 8;
    std::memcpy(Queue + QueuedBits / 8, p, whole);
    if (take & 7) Queue[QueuedBits / 8 + whole] = uint8_t(p[whole] & ((1u << (take & 7)) - 1));
    QueuedBits += int32_t(take);
    p += whole;
    bits -= take;
    if (QueuedBits == Rate) {
      XorBlock(Lanes, Queue, Rate);
      sha3_detail::KeccakF1600(Lanes);
      std::memset(Queue, 0, sizeof(Queue));
      QueuedBits = 0;
    }
  }
}

void TSHA3Context::Final(void* Data, size_t DataBitLen, bool NoInit) {
  if (DataBitLen & 7) throw ECrypto("TSHA3Context.Squeeze(%?)", {std::to_string(DataBitLen)});
  if (!Squeezing) {
    const VariantParams& v = kParams[Variant];
    auto appendBit = [this](unsigned bit) {
      if (bit) Queue[QueuedBits / 8] |= uint8_t(1u << (QueuedBits & 7));
      if (++QueuedBits == Rate) {
        XorBlock(Lanes, Queue, Rate);
        sha3_detail::KeccakF1600(Lanes);
        std::memset(Queue, 0, sizeof(Queue));
        QueuedBits = 0;
      }
    };
    for (int i = 0; i < v.suffixBits; ++i) appendBit((v.suffix >> i) & 1);
    appendBit(1);
    Queue[(Rate - 1) / 8] |= 0x80;  // the closing 1 bit of pad10*1
    XorBlock(Lanes, Queue, Rate);
    sha3_detail::KeccakF1600(Lanes);
    std::memset(Queue, 0, sizeof(Queue));
    QueuedBits = 0;
    for (int i = 0; i < Rate / 64; ++i) StoreLE64(Queue + 8 * i, Lanes[i]);
    SqueezableBits = Rate;
    Squeezing = true;
  }
  uint8_t* out = static_cast<uint8_t*>(Data);
  size_t bytes = DataBitLen / 8;
  while (bytes) {
    if (SqueezableBits == 0) {
      sha3_detail::KeccakF1600(Lanes);
      for (int i = 0; i < Rate / 64; ++i) StoreLE64(Queue + 8 * i, Lanes[i]);
      SqueezableBits = Rate;
    }
    size_t take = size_t(SqueezableBits) / 8;
    if (take > bytes) take = bytes;
    std::memcpy(out, Queue + (Rate - SqueezableBits) / 8, take);
    out += take;
    bytes -= take;
    SqueezableBits -= int32_t(take * 8);
  }
  if (!NoInit) Done();
}

void TSHA3Context::XorOutput(const void* In, void* Out, size_t DataLen) {
  // Through a small buffer, so that In and Out may be the same memory.
  const uint8_t* in = static_cast<const uint8_t*>(In);
  uint8_t* out = static_cast<uint8_t*>(Out);
  uint8_t stream[256];
  while (DataLen) {
    size_t n = DataLen < sizeof(stream) ? DataLen : sizeof(stream);
    Final(stream, n * 8, true);
    for (size_t i = 0; i < n; ++i) out[i] = in[i] ^ stream[i];
    in += n;
    out += n;
    DataLen -= n;
  }
  SecureWipe(stream, sizeof(stream));
}

RawByteString TSHA3Context::XorOutput(const RawByteString& In) {
  RawByteString out(In.size(), '\0');
  XorOutput(In.data(), out.data(), In.size());
  return out;
}

void TSHA3Context::Done() { SecureWipe(this, sizeof(*this)); }

}  // namespace engine
