/*
 * Implements the Keccak sponge behind TSHA3Context. Init picks a rate and capacity from a six-row
 * table. Absorb XORs full rate blocks of input into the 25 lanes, permutes, and queues any
 * remainder by bits. Final appends the row's suffix bits and pad10*1, then squeezes output a rate
 * block at a time into Queue. After a Final with NoInit the context stays in the squeezing phase,
 * so later Final or XorOutput calls continue one output stream, and Absorb raises ECrypto. The
 * permutation is chosen per call between a BMI build with plain chi and a portable build that
 * holds six lanes complemented.
 */
#include "engine/sha3.h"

#include <cstring>

#include "engine/cpu_features.h"
#include "engine/engine_exception.h"
#include "engine/secure_wipe.h"

namespace engine {

namespace sha3_detail {

namespace {
// In every call n is 1..62, so neither shift is by 64, which would be undefined.
inline uint64_t Rol(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

// One round from the lanes named A.. into those named E.., chi in the form Complemented picks.
#define KECCAK_ROUND(A, E, rc)                                 \
  do {                                                         \
    const uint64_t c0 = A##00 ^ A##01 ^ A##02 ^ A##03 ^ A##04; \
    const uint64_t c1 = A##10 ^ A##11 ^ A##12 ^ A##13 ^ A##14; \
    const uint64_t c2 = A##20 ^ A##21 ^ A##22 ^ A##23 ^ A##24; \
    const uint64_t c3 = A##30 ^ A##31 ^ A##32 ^ A##33 ^ A##34; \
    const uint64_t c4 = A##40 ^ A##41 ^ A##42 ^ A##43 ^ A##44; \
    const uint64_t d0 = c4 ^ Rol(c1, 1);                       \
    const uint64_t d1 = c0 ^ Rol(c2, 1);                       \
    const uint64_t d2 = c1 ^ Rol(c3, 1);                       \
    const uint64_t d3 = c2 ^ Rol(c4, 1);                       \
    const uint64_t d4 = c3 ^ Rol(c0, 1);                       \
    uint64_t b0, b1, b2, b3, b4;                               \
    b0 = A##00 ^ d0;                                           \
    b1 = Rol(A##11 ^ d1, 44);                                  \
    b2 = Rol(A##22 ^ d2, 43);                                  \
    b3 = Rol(A##33 ^ d3, 21);                                  \
    b4 = Rol(A##44 ^ d4, 14);                                  \
    if constexpr (Complemented) {                              \
      E##00 = b0 ^ (b1 | b2);                                  \
      E##10 = b1 ^ (~b2 | b3);                                 \
      E##20 = b2 ^ (b3 & b4);                                  \
      E##30 = b3 ^ (b4 | b0);                                  \
      E##40 = b4 ^ (b0 & b1);                                  \
    } else {                                                   \
      E##00 = b0 ^ (~b1 & b2);                                 \
      E##10 = b1 ^ (~b2 & b3);                                 \
      E##20 = b2 ^ (~b3 & b4);                                 \
      E##30 = b3 ^ (~b4 & b0);                                 \
      E##40 = b4 ^ (~b0 & b1);                                 \
    }                                                          \
    b0 = Rol(A##30 ^ d3, 28);                                  \
    b1 = Rol(A##41 ^ d4, 20);                                  \
    b2 = Rol(A##02 ^ d0, 3);                                   \
    b3 = Rol(A##13 ^ d1, 45);                                  \
    b4 = Rol(A##24 ^ d2, 61);                                  \
    if constexpr (Complemented) {                              \
      E##01 = b0 ^ (b1 | b2);                                  \
      E##11 = b1 ^ (b2 & b3);                                  \
      E##21 = b2 ^ (b3 | ~b4);                                 \
      E##31 = b3 ^ (b4 | b0);                                  \
      E##41 = b4 ^ (b0 & b1);                                  \
    } else {                                                   \
      E##01 = b0 ^ (~b1 & b2);                                 \
      E##11 = b1 ^ (~b2 & b3);                                 \
      E##21 = b2 ^ (~b3 & b4);                                 \
      E##31 = b3 ^ (~b4 & b0);                                 \
      E##41 = b4 ^ (~b0 & b1);                                 \
    }                                                          \
    b0 = Rol(A##10 ^ d1, 1);                                   \
    b1 = Rol(A##21 ^ d2, 6);                                   \
    b2 = Rol(A##32 ^ d3, 25);                                  \
    b3 = Rol(A##43 ^ d4, 8);                                   \
    b4 = Rol(A##04 ^ d0, 18);                                  \
    if constexpr (Complemented) {                              \
      E##02 = b0 ^ (b1 | b2);                                  \
      E##12 = b1 ^ (b2 & b3);                                  \
      E##22 = b2 ^ (~b3 & b4);                                 \
      E##32 = b3 ^ ~(b4 | b0);                                 \
      E##42 = b4 ^ (b0 & b1);                                  \
    } else {                                                   \
      E##02 = b0 ^ (~b1 & b2);                                 \
      E##12 = b1 ^ (~b2 & b3);                                 \
      E##22 = b2 ^ (~b3 & b4);                                 \
      E##32 = b3 ^ (~b4 & b0);                                 \
      E##42 = b4 ^ (~b0 & b1);                                 \
    }                                                          \
    b0 = Rol(A##40 ^ d4, 27);                                  \
    b1 = Rol(A##01 ^ d0, 36);                                  \
    b2 = Rol(A##12 ^ d1, 10);                                  \
    b3 = Rol(A##23 ^ d2, 15);                                  \
    b4 = Rol(A##34 ^ d3, 56);                                  \
    if constexpr (Complemented) {                              \
      E##03 = b0 ^ (b1 & b2);                                  \
      E##13 = b1 ^ (b2 | b3);                                  \
      E##23 = b2 ^ (~b3 | b4);                                 \
      E##33 = b3 ^ ~(b4 & b0);                                 \
      E##43 = b4 ^ (b0 | b1);                                  \
    } else {                                                   \
      E##03 = b0 ^ (~b1 & b2);                                 \
      E##13 = b1 ^ (~b2 & b3);                                 \
      E##23 = b2 ^ (~b3 & b4);                                 \
      E##33 = b3 ^ (~b4 & b0);                                 \
      E##43 = b4 ^ (~b0 & b1);                                 \
    }                                                          \
    b0 = Rol(A##20 ^ d2, 62);                                  \
    b1 = Rol(A##31 ^ d3, 55);                                  \
    b2 = Rol(A##42 ^ d4, 39);                                  \
    b3 = Rol(A##03 ^ d0, 41);                                  \
    b4 = Rol(A##14 ^ d1, 2);                                   \
    if constexpr (Complemented) {                              \
      E##04 = b0 ^ (~b1 & b2);                                 \
      E##14 = b1 ^ ~(b2 | b3);                                 \
      E##24 = b2 ^ (b3 & b4);                                  \
      E##34 = b3 ^ (b4 | b0);                                  \
      E##44 = b4 ^ (b0 & b1);                                  \
    } else {                                                   \
      E##04 = b0 ^ (~b1 & b2);                                 \
      E##14 = b1 ^ (~b2 & b3);                                 \
      E##24 = b2 ^ (~b3 & b4);                                 \
      E##34 = b3 ^ (~b4 & b0);                                 \
      E##44 = b4 ^ (~b0 & b1);                                 \
    }                                                          \
    E##00 ^= (rc);                                             \
  } while (0)

// Keccak-f[1600], 24 rounds; lane (x, y) is lanes[x + 5y] and local aXY. Compiled once for
// any x86-64, and once with BMI1/BMI2, where each "~b & c" is one instruction (andn) and
// rotates need no flags (rorx). A round reads one set of 25 locals and writes the other, row
// by row, so that only one row's five rotated lanes are live at a time; two rounds a step
// bring the state back to the first set.
//
// With Complemented, lanes (1,0), (2,0), (3,1), (2,2), (2,3) and (0,4) are held complemented
// through the rounds, so that chi needs 8 NOTs a round instead of 25 (the lane-complementing
// transform); that pays where "~b & c" takes two instructions.
template <bool Complemented>
__attribute__((always_inline)) inline void KeccakRounds(uint64_t lanes[25]) {
  // One constant per round, XORed into lane (0,0) as the last step of that round; each loop step
  // below uses RC[round] and RC[round + 1].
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
  // Loads the state into 25 locals: lanes[x + 5y] becomes aXY, which is what the macro's token
  // pasting names.
  uint64_t a00 = lanes[0], a10 = lanes[1], a20 = lanes[2], a30 = lanes[3], a40 = lanes[4], a01 = lanes[5], a11 = lanes[6], a21 = lanes[7], a31 = lanes[8], a41 = lanes[9], a02 = lanes[10], a12 = lanes[11], a22 = lanes[12], a32 = lanes[13], a42 = lanes[14], a03 = lanes[15], a13 = lanes[16], a23 = lanes[17], a33 = lanes[18], a43 = lanes[19], a04 = lanes[20], a14 = lanes[21], a24 = lanes[22], a34 = lanes[23], a44 = lanes[24];
  uint64_t e00, e10, e20, e30, e40, e01, e11, e21, e31, e41, e02, e12, e22, e32, e42;
  uint64_t e03, e13, e23, e33, e43, e04, e14, e24, e34, e44;
  // Enters the complemented form that the macro's chi formulas assume for these six lanes; the
  // same six are complemented back after the last round.
  if constexpr (Complemented)
    a10 = ~a10, a20 = ~a20, a31 = ~a31, a22 = ~a22, a23 = ~a23, a04 = ~a04;
  // Two rounds per step, a into e and then e into a, so after the 24 rounds (an even count) the
  // result is back in the a locals written out below.
  for (int round = 0; round < 24; round += 2) {
    KECCAK_ROUND(a, e, RC[round]);
    KECCAK_ROUND(e, a, RC[round + 1]);
  }
  if constexpr (Complemented)
    a10 = ~a10, a20 = ~a20, a31 = ~a31, a22 = ~a22, a23 = ~a23, a04 = ~a04;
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
}
#undef KECCAK_ROUND


}  // namespace

// The build for any processor; KeccakF1600 picks it whenever BmiAvailable() is false.
void KeccakF1600Portable(uint64_t lanes[25]) { KeccakRounds<true>(lanes); }

#if defined(__x86_64__)
// Plain chi, so each "~b & c" can become andn; it runs only after BmiAvailable() has reported both
// BMI1 and BMI2.
__attribute__((target("bmi,bmi2"))) void KeccakF1600Bmi(uint64_t lanes[25]) { KeccakRounds<false>(lanes); }
bool BmiAvailable() { return Cpu().bmi1 && Cpu().bmi2; }
#else
// Off x86-64 BmiAvailable() is false, so KeccakF1600 always takes the portable build and this one
// is only reachable directly.
void KeccakF1600Bmi(uint64_t lanes[25]) { KeccakRounds<false>(lanes); }
bool BmiAvailable() { return false; }
#endif

// The processor check is repeated on every permutation.
void KeccakF1600(uint64_t lanes[25]) {
  if (BmiAvailable())
    KeccakF1600Bmi(lanes);
  else
    KeccakF1600Portable(lanes);
}

}  // namespace sha3_detail

namespace {

// rate and capacity are in bits; Final appends suffixBits bits of suffix after the message, taking
// bit 0 first.
struct VariantParams {
  int32_t rate, capacity;
  uint8_t suffix, suffixBits;  // suffix bits, first bit in bit 0
};

// SHA3: the two bits "01"; SHAKE: the four bits "1111".
const VariantParams kParams[6] = {
    {1152, 448, 0x02, 2}, {1088, 512, 0x02, 2}, {832, 768, 0x02, 2},
    {576, 1024, 0x02, 2}, {1344, 256, 0x0F, 4}, {1088, 512, 0x0F, 4},
};

// Keccak maps each 8 bytes to a lane little-endian, so on a big-endian host the loaded word is
// byte-swapped.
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

// XORs rateBits / 64 words from p into the first lanes. Init makes the rate a multiple of 64, so
// no partial word is left: rate 1088 gives 17 lanes, or 136 bytes.
void XorBlock(uint64_t lanes[25], const uint8_t* p, int32_t rateBits) {
  for (int i = 0; i < rateBits / 64; ++i) lanes[i] ^= LoadLE64(p + 8 * i);
}

}  // namespace

// Done wipes the whole object first, clearing Lanes, Queue, QueuedBits and Squeezing, so a used
// context starts fresh.
void TSHA3Context::Init(int VariantCode) {
  if (VariantCode < 0 || VariantCode > 5)
    throw ECrypto("Unexpected TSHA3Context.Init(%)", {std::to_string(VariantCode)});
  const VariantParams& v = kParams[VariantCode];
  // Each row must split the 1600-bit state and have a rate of whole lanes, which XorBlock and the
  // squeeze loop rely on.
  if (v.rate + v.capacity != 1600 || v.rate <= 0 || v.rate >= 1600 || v.rate % 64 != 0)
    throw ECrypto("Unexpected TSHA3Context.Init(%,%)", {std::to_string(v.rate), std::to_string(v.capacity)});
  Done();
  Rate = v.rate;
  Capacity = v.capacity;
  Variant = uint8_t(VariantCode);
}

// DataBitLen counts bits. Only the last input may end mid-byte: once QueuedBits is not
// byte-aligned, any further Absorb throws.
void TSHA3Context::Absorb(const void* Data, size_t DataBitLen) {
  if (Squeezing) throw ECrypto("TSHA3Context.Absorb: too late for additional input");
  if (!Data || !DataBitLen) return;
  if (QueuedBits & 7) throw ECrypto("TSHA3Context.Absorb: only last may contain partial");
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  const size_t rateBytes = size_t(Rate) / 8;
  size_t bits = DataBitLen;
  while (bits) {
    // With the queue empty, whole rate blocks are XORed straight from the input with no copy.
    if (QueuedBits == 0 && bits >= size_t(Rate)) {
      XorBlock(Lanes, p, Rate);
      sha3_detail::KeccakF1600(Lanes);
      p += rateBytes;
      bits -= size_t(Rate);
      continue;
    }
    // Otherwise the queue is filled. Example: rate 1088, QueuedBits 0 and 100 bits in give take =
    // 100; 12 whole bytes are copied and the low 4 bits of byte 12 are kept. QueuedBits becomes
    // 100, which is not byte-aligned, so any later Absorb throws.
    size_t take = size_t(Rate - QueuedBits);
    if (take > bits) take = bits;
    size_t whole = take / 8;
    std::memcpy(Queue + QueuedBits / 8, p, whole);
    // Only the low take & 7 bits of the last byte are kept, the same bit order appendBit uses.
    if (take & 7) Queue[QueuedBits / 8 + whole] = uint8_t(p[whole] & ((1u << (take & 7)) - 1));
    QueuedBits += int32_t(take);
    p += whole;
    bits -= take;
    if (QueuedBits == Rate) {
      XorBlock(Lanes, Queue, Rate);
      sha3_detail::KeccakF1600(Lanes);
      // Queue is cleared after each absorbed block, because partial bytes and appendBit OR bits
      // into it.
      std::memset(Queue, 0, sizeof(Queue));
      QueuedBits = 0;
    }
  }
}

// DataBitLen counts bits and must be whole bytes. The first call pads and switches to squeezing;
// later calls after NoInit go straight to output.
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
    // The suffix bits and then the first 1 of pad10*1 go through appendBit, so a block they
    // complete is absorbed on the spot and the closing bit lands at the end of a fresh zero block.
    // The last two rows append five bits in all: 1, 1, 1, 1, 1.
    for (int i = 0; i < v.suffixBits; ++i) appendBit((v.suffix >> i) & 1);
    appendBit(1);
    Queue[(Rate - 1) / 8] |= 0x80;  // the closing 1 bit of pad10*1
    XorBlock(Lanes, Queue, Rate);
    sha3_detail::KeccakF1600(Lanes);
    std::memset(Queue, 0, sizeof(Queue));
    QueuedBits = 0;
    // The first output block is read from the lanes into Queue, which now serves as the squeeze
    // buffer, with SqueezableBits counting the bits still unread.
    for (int i = 0; i < Rate / 64; ++i) StoreLE64(Queue + 8 * i, Lanes[i]);
    SqueezableBits = Rate;
    Squeezing = true;
  }
  uint8_t* out = static_cast<uint8_t*>(Data);
  size_t bytes = DataBitLen / 8;
  while (bytes) {
    // Once a block is used up, the state is permuted again for the next rate bytes of output.
    if (SqueezableBits == 0) {
      sha3_detail::KeccakF1600(Lanes);
      for (int i = 0; i < Rate / 64; ++i) StoreLE64(Queue + 8 * i, Lanes[i]);
      SqueezableBits = Rate;
    }
    size_t take = size_t(SqueezableBits) / 8;
    if (take > bytes) take = bytes;
    // Unread bytes start at (Rate - SqueezableBits) / 8. Example: with rate 1088 (136 bytes),
    // asking for 200 bytes takes 136, permutes, then takes 64, leaving 72 for the next NoInit
    // call.
    std::memcpy(out, Queue + (Rate - SqueezableBits) / 8, take);
    out += take;
    bytes -= take;
    SqueezableBits -= int32_t(take * 8);
  }
  // Without NoInit the whole context is wiped, Rate included, so it needs Init again before any
  // use.
  if (!NoInit) Done();
}

// Draws the same stream as Final, up to 256 bytes at a time with NoInit, so the context stays
// squeezing; the first call also does the padding.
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

// out is sized to In. Empty In squeezes nothing and calls no Final, so padding has not happened
// yet.
RawByteString TSHA3Context::XorOutput(const RawByteString& In) {
  RawByteString out(In.size(), '\0');
  XorOutput(In.data(), out.data(), In.size());
  return out;
}

// Zeroes every field, including Rate and Variant, so only Init makes the context usable again.
void TSHA3Context::Done() { SecureWipe(this, sizeof(*this)); }

}  // namespace engine
