/*
 * Builds the AES S-boxes and round tables at compile time from GF(2^8) power and log tables,
 * expands keys, and runs single blocks through either those tables or the AES-NI routines.
 * EncryptInit picks the path once, storing an AES-NI block routine in the context or leaving it
 * null, and every later call branches on that pointer. DecryptInit reuses EncryptInit, then
 * rewrites the middle round keys with the inverse step of the same path. The table path holds the
 * state as four little-endian column words, so each round costs sixteen lookups plus XORs.
 */
#include "engine/aes.h"

#include <bit>
#include <cstring>

#include "engine/aes_ni.h"
#include "engine/cpu_features.h"
#include "engine/secure_wipe.h"

namespace engine {

namespace {

// Generator 3 steps through all 255 non-zero field elements, so a product becomes a sum of logs
// modulo 255.
struct GfTables {
  std::array<uint8_t, 256> pow{};  // pow[i] = 3^i
  std::array<uint8_t, 256> log{};  // log[3^i] = i
};

// Multiplies by 2 in GF(2^8): a left shift, reduced by the AES polynomial when the top bit falls
// off.
constexpr uint8_t XTime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

constexpr GfTables ComputeGf() {
  GfTables t;
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    t.pow[i] = x;
    t.log[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ XTime(x));  // multiply by the generator 3
  }
  // 3^255 is 1, so pow[255] repeats pow[0]; log[0] stays 0 and is never read, because Mul returns
  // early on zero.
  t.pow[255] = t.pow[0];
  return t;
}

constexpr GfTables kGf = ComputeGf();

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  // Example: Mul(a, 1) adds log[1] = 0 and returns pow[log[a]] = a.
  return kGf.pow[(kGf.log[a] + kGf.log[b]) % 255];
}

constexpr uint8_t Rotl8(uint8_t v, int s) { return static_cast<uint8_t>((v << s) | (v >> (8 - s))); }

constexpr std::array<uint8_t, 256> ComputeSBox() {
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    // The inverse is 3^(255 - log x); the modulo turns x = 1 (log 0) into pow[0] = 1, and 0 counts
    // as its own inverse before the affine step.
    uint8_t inv = x == 0 ? 0 : kGf.pow[(255 - kGf.log[x]) % 255];
    s[x] = static_cast<uint8_t>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
  }
  return s;
}

constexpr std::array<uint8_t, 256> InvertPermutation(const std::array<uint8_t, 256>& s) {
  std::array<uint8_t, 256> r{};
  for (int x = 0; x < 256; ++x) r[s[x]] = static_cast<uint8_t>(x);
  return r;
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

// The zero case avoids a shift by 32, which C++ leaves undefined.
constexpr uint32_t Rotl32(uint32_t v, int s) { return s == 0 ? v : (v << s) | (v >> (32 - s)); }

constexpr std::array<uint32_t, 256> ComputeTe(const std::array<uint8_t, 256>& s, int rot) {
  std::array<uint32_t, 256> t{};
  for (int x = 0; x < 256; ++x) t[x] = Rotl32(Word(Mul(2, s[x]), s[x], s[x], Mul(3, s[x])), rot);
  return t;
}

constexpr std::array<uint32_t, 256> ComputeTd(const std::array<uint8_t, 256>& i, int rot) {
  std::array<uint32_t, 256> t{};
  for (int x = 0; x < 256; ++x)
    t[x] = Rotl32(Word(Mul(0x0E, i[x]), Mul(0x09, i[x]), Mul(0x0D, i[x]), Mul(0x0B, i[x])), rot);
  return t;
}

// memcpy reads unaligned input without aliasing trouble; big-endian hosts swap so the words match
// the little-endian tables.
inline uint32_t LoadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline uint32_t B0(uint32_t w) { return w & 0xFF; }
inline uint32_t B1(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t B2(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t B3(uint32_t w) { return w >> 24; }

}  // namespace

constexpr std::array<uint8_t, 256> SBox = ComputeSBox();
constexpr std::array<uint8_t, 256> InvSBox = InvertPermutation(SBox);
constexpr std::array<uint32_t, 256> Te0 = ComputeTe(SBox, 0);
constexpr std::array<uint32_t, 256> Te1 = ComputeTe(SBox, 8);
constexpr std::array<uint32_t, 256> Te2 = ComputeTe(SBox, 16);
constexpr std::array<uint32_t, 256> Te3 = ComputeTe(SBox, 24);
constexpr std::array<uint32_t, 256> Td0 = ComputeTd(InvSBox, 0);
constexpr std::array<uint32_t, 256> Td1 = ComputeTd(InvSBox, 8);
constexpr std::array<uint32_t, 256> Td2 = ComputeTd(InvSBox, 16);
constexpr std::array<uint32_t, 256> Td3 = ComputeTd(InvSBox, 24);

// Checks a few entries at compile time, so a slip in the field arithmetic fails the build.
static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xED && InvSBox[0x63] == 0x00);

namespace {

// Plain-code key expansion over the S-box (all key sizes).
void SoftExpandKey(TAESContext& ctx, const uint8_t* key, uint32_t keyBits) {
  static constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
  const int nk = static_cast<int>(keyBits / 32);
  // Rounds must already be set, as EncryptInit does before calling here: 44, 52 or 60 words for
  // 128-, 192- and 256-bit keys.
  const int total = 4 * (ctx.Rounds + 1);
  uint8_t* w = &ctx.RoundKeys[0][0];
  std::memcpy(w, key, keyBits / 8);
  for (int i = nk; i < total; ++i) {
    uint8_t t[4];
    std::memcpy(t, w + 4 * (i - 1), 4);
    // At every nk-th word the previous word is rotated one byte, substituted, and its first byte
    // XORed with a round constant; the kRcon index stays at most 9 (128 bits: 43 / 4 - 1).
    if (i % nk == 0) {
      uint8_t r0 = t[0];
      t[0] = static_cast<uint8_t>(SBox[t[1]] ^ kRcon[i / nk - 1]);
      t[1] = SBox[t[2]];
      t[2] = SBox[t[3]];
      t[3] = SBox[r0];
    } else if (nk > 6 && i % nk == 4) {
      for (auto& b : t) b = SBox[b];
    }
    for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<uint8_t>(w[4 * (i - nk) + j] ^ t[j]);
  }
}

// InvMixColumns of round keys 1 .. Rounds-1 through the tables.
void SoftInvertKey(TAESContext& ctx) {
  for (int r = 1; r < ctx.Rounds; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint32_t w = LoadLE32(ctx.RoundKeys[r] + 4 * c);
      // The Td tables are built over InvSBox, so looking up SBox[b] first cancels the substitution
      // and leaves only InvMixColumns of the key word. Round keys 0 and Rounds stay as they are
      // because the first and last rounds have no MixColumns.
      w = Td0[SBox[B0(w)]] ^ Td1[SBox[B1(w)]] ^ Td2[SBox[B2(w)]] ^ Td3[SBox[B3(w)]];
      StoreLE32(ctx.RoundKeys[r] + 4 * c, w);
    }
  }
}

void SoftEncrypt(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) {
  const uint8_t* rk = ctx.RoundKeys[0];
  uint32_t s0 = LoadLE32(bi) ^ LoadLE32(rk);
  uint32_t s1 = LoadLE32(bi + 4) ^ LoadLE32(rk + 4);
  uint32_t s2 = LoadLE32(bi + 8) ^ LoadLE32(rk + 8);
  uint32_t s3 = LoadLE32(bi + 12) ^ LoadLE32(rk + 12);
  // Rounds - 1 full rounds: output column c takes byte k from column c + k (ShiftRows), and the
  // tables supply SubBytes and MixColumns in one step.
  for (int r = 1; r < ctx.Rounds; ++r) {
    rk += 16;
    uint32_t t0 = Te0[B0(s0)] ^ Te1[B1(s1)] ^ Te2[B2(s2)] ^ Te3[B3(s3)] ^ LoadLE32(rk);
    uint32_t t1 = Te0[B0(s1)] ^ Te1[B1(s2)] ^ Te2[B2(s3)] ^ Te3[B3(s0)] ^ LoadLE32(rk + 4);
    uint32_t t2 = Te0[B0(s2)] ^ Te1[B1(s3)] ^ Te2[B2(s0)] ^ Te3[B3(s1)] ^ LoadLE32(rk + 8);
    uint32_t t3 = Te0[B0(s3)] ^ Te1[B1(s0)] ^ Te2[B2(s1)] ^ Te3[B3(s2)] ^ LoadLE32(rk + 12);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The last round has no MixColumns, so it uses the plain S-box.
  rk += 16;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int off) {
    return Word(SBox[B0(a)], SBox[B1(b)], SBox[B2(c)], SBox[B3(d)]) ^ LoadLE32(rk + off);
  };
  uint32_t o0 = last(s0, s1, s2, s3, 0);
  uint32_t o1 = last(s1, s2, s3, s0, 4);
  uint32_t o2 = last(s2, s3, s0, s1, 8);
  uint32_t o3 = last(s3, s0, s1, s2, 12);
  StoreLE32(bo, o0);
  StoreLE32(bo + 4, o1);
  StoreLE32(bo + 8, o2);
  StoreLE32(bo + 12, o3);
}

void SoftDecrypt(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) {
  // Needs a DecryptInit schedule: it starts at the last round key, walks back, and expects the
  // middle keys in InvMixColumns form.
  const uint8_t* rk = ctx.RoundKeys[ctx.Rounds];
  uint32_t s0 = LoadLE32(bi) ^ LoadLE32(rk);
  uint32_t s1 = LoadLE32(bi + 4) ^ LoadLE32(rk + 4);
  uint32_t s2 = LoadLE32(bi + 8) ^ LoadLE32(rk + 8);
  uint32_t s3 = LoadLE32(bi + 12) ^ LoadLE32(rk + 12);
  for (int r = ctx.Rounds - 1; r > 0; --r) {
    rk -= 16;
    // Inverse ShiftRows takes byte k from column c - k, hence s3 for byte 1 of column 0.
    uint32_t t0 = Td0[B0(s0)] ^ Td1[B1(s3)] ^ Td2[B2(s2)] ^ Td3[B3(s1)] ^ LoadLE32(rk);
    uint32_t t1 = Td0[B0(s1)] ^ Td1[B1(s0)] ^ Td2[B2(s3)] ^ Td3[B3(s2)] ^ LoadLE32(rk + 4);
    uint32_t t2 = Td0[B0(s2)] ^ Td1[B1(s1)] ^ Td2[B2(s0)] ^ Td3[B3(s3)] ^ LoadLE32(rk + 8);
    uint32_t t3 = Td0[B0(s3)] ^ Td1[B1(s2)] ^ Td2[B2(s1)] ^ Td3[B3(s0)] ^ LoadLE32(rk + 12);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk -= 16;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int off) {
    return Word(InvSBox[B0(a)], InvSBox[B1(b)], InvSBox[B2(c)], InvSBox[B3(d)]) ^ LoadLE32(rk + off);
  };
  uint32_t o0 = last(s0, s3, s2, s1, 0);
  uint32_t o1 = last(s1, s0, s3, s2, 4);
  uint32_t o2 = last(s2, s1, s0, s3, 8);
  uint32_t o3 = last(s3, s2, s1, s0, 12);
  StoreLE32(bo, o0);
  StoreLE32(bo + 4, o1);
  StoreLE32(bo + 8, o2);
  StoreLE32(bo + 12, o3);
}

}  // namespace

bool TAES::EncryptInit(const void* Key, uint32_t KeySize) {
  Context.Initialized = true;
  // An unsupported size turns Initialized back to false and touches nothing else.
  if (KeySize != 128 && KeySize != 192 && KeySize != 256) {
    Context.Initialized = false;
    return false;
  }
  const auto* key = static_cast<const uint8_t*>(Key);
  std::memcpy(Context.RoundKeys[0], key, KeySize / 8);
  Context.BlockRoutine = nullptr;
  // AES-NI is used only when it is compiled in and the CPU reports it.
  if (aesni::Compiled() && Cpu().aesni) {
    Context.BlockRoutine = KeySize == 128   ? aesni::AESNIEncrypt128
                           : KeySize == 192 ? aesni::AESNIEncrypt192
                                            : aesni::AESNIEncrypt256;
  }
  // 128, 192 and 256 bits give 10, 12 and 14 rounds; set before the expansion, which depends on
  // it.
  Context.Rounds = static_cast<uint8_t>(KeySize / 32 + 6);
  Context.KeyBits = static_cast<uint8_t>(KeySize);
  // A 192-bit key is expanded in plain code even on the AES-NI path; both expansions fill the same
  // layout.
  if (Context.BlockRoutine && KeySize != 192)
    aesni::AESNIExpandKey(Context, key, KeySize);
  else
    SoftExpandKey(Context, key, KeySize);
  return true;
}

bool TAES::DecryptInit(const void* Key, uint32_t KeySize) {
  if (!EncryptInit(Key, KeySize)) return false;
  // The inverse step must match the path EncryptInit chose, since each block routine reads its own
  // key form.
  if (Context.BlockRoutine)
    aesni::AESNIInvertKey(Context);
  else
    SoftInvertKey(Context);
  return true;
}

void TAES::Encrypt(const uint8_t* bi, uint8_t* bo) const {
  if (Context.BlockRoutine)
    Context.BlockRoutine(Context, bi, bo);
  else
    SoftEncrypt(Context, bi, bo);
}

void TAES::Decrypt(const uint8_t* bi, uint8_t* bo) const {
  // One AES-NI routine serves decryption for every key size here.
  if (Context.BlockRoutine)
    aesni::AESNIDecrypt(Context, bi, bo);
  else
    SoftDecrypt(Context, bi, bo);
}

// Also zeros BlockRoutine and Initialized, so the object needs a new Init before further use.
void TAES::Done() { SecureWipe(&Context, sizeof(Context)); }

std::string Hash128ToHex(const THash128& Value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(32);
  for (uint8_t b : Value) {
    // High nibble first: byte 0x3C gives "3C".
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

}  // namespace engine
