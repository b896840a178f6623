/*
 * Provides the AES-NI versions of key expansion, key inversion, single-block encryption and
 * decryption, and whole-block loops for CBC, CFB, OFB, CTR and a little-endian 128-bit counter
 * stream. Each public entry goes through ByRounds to a template fixed at 10, 12 or 14 rounds. That
 * template loads the schedule once into a Keys<R>. Where block inputs are known in advance (CBC
 * and CFB decryption, CTR), eight blocks are processed side by side before a serial tail. The mode
 * loops write their final chaining value or counter back through cv, so the caller can finish a
 * partial block from it. Builds without x86 get stubs that do nothing.
 */
#include "engine/aes_ni.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set only for x86 targets; every other build takes the stub branch at the end of the file.
#define SENTRAVALE_AESNI 1
#endif

namespace engine::aesni {

#if SENTRAVALE_AESNI

// Allows these functions to use AES and SSE4.1 intrinsics without enabling them for the whole
// build.
#define AESNI_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// Unaligned load and store, so buffers and round keys need no 16-byte alignment.
AESNI_TARGET inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
AESNI_TARGET inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The three shift-and-XOR steps turn words w0..w3 into prefix XORs (w0, w0^w1, ...). Word 3 of
// assist, broadcast by 0xFF, is RotWord(SubWord(w3)) XOR rcon and is added to every word, which
// gives the next round key.
AESNI_TARGET inline __m128i Expand128Step(__m128i key, __m128i assist) {
  assist = _mm_shuffle_epi32(assist, 0xFF);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

// Second half of a 256-bit expansion step: SubWord without RotWord or round constant.
AESNI_TARGET inline __m128i Expand256Odd(__m128i key, __m128i assist) {
  // 0xAA broadcasts word 2 of the aeskeygenassist result, the plain SubWord of the last word.
  assist = _mm_shuffle_epi32(assist, 0xAA);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

// Two round keys of a 256-bit expansion (the aeskeygenassist round constant is an immediate).
template <int Rcon>
AESNI_TARGET inline void Expand256Pair(__m128i& a, __m128i& b, __m128i* rk) {
  // Order matters: the new a is built from b, and the new b is built from that new a.
  a = Expand128Step(a, _mm_aeskeygenassist_si128(b, Rcon));
  rk[0] = a;
  b = Expand256Odd(b, _mm_aeskeygenassist_si128(a, 0));
  rk[1] = b;
}

// The round keys of a schedule, loaded once into (ideally) registers.
template <int R>
struct Keys {
  // R rounds need R+1 round keys, index 0 being the initial whitening key.
  __m128i k[R + 1];
  AESNI_TARGET explicit Keys(const TAESContext& ctx) {
    _Pragma("GCC unroll 16")
    for (int i = 0; i <= R; ++i) k[i] = Load(ctx.RoundKeys[i]);
  }
  // XOR with k[0], then R-1 full rounds, then the last round without MixColumns.
  AESNI_TARGET inline __m128i Enc(__m128i b) const {
    b = _mm_xor_si128(b, k[0]);
    _Pragma("GCC unroll 16")
    for (int i = 1; i < R; ++i) b = _mm_aesenc_si128(b, k[i]);
    return _mm_aesenclast_si128(b, k[R]);
  }
  AESNI_TARGET inline __m128i Dec(__m128i b) const {
    // The equivalent inverse cipher runs from k[R] down to k[0]. It expects keys 1..R-1 already
    // passed through aesimc, as AESNIInvertKey leaves them.
    b = _mm_xor_si128(b, k[R]);
    _Pragma("GCC unroll 16")
    for (int i = R - 1; i > 0; --i) b = _mm_aesdec_si128(b, k[i]);
    return _mm_aesdeclast_si128(b, k[0]);
  }
  // Eight blocks side by side, so the pipelined AES units stay busy.
  AESNI_TARGET inline void Enc8(__m128i* b) const {
    // Every block runs round i before any block runs round i+1, so independent blocks overlap in
    // the pipeline.
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) b[j] = _mm_xor_si128(b[j], k[0]);
    _Pragma("GCC unroll 16")
    for (int i = 1; i < R; ++i)
      _Pragma("GCC unroll 16")
      for (int j = 0; j < 8; ++j) b[j] = _mm_aesenc_si128(b[j], k[i]);
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) b[j] = _mm_aesenclast_si128(b[j], k[R]);
  }
  AESNI_TARGET inline void Dec8(__m128i* b) const {
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) b[j] = _mm_xor_si128(b[j], k[R]);
    _Pragma("GCC unroll 16")
    for (int i = R - 1; i > 0; --i)
      _Pragma("GCC unroll 16")
      for (int j = 0; j < 8; ++j) b[j] = _mm_aesdec_si128(b[j], k[i]);
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) b[j] = _mm_aesdeclast_si128(b[j], k[0]);
  }
};

// Serial by nature, because each block's input includes the previous cipher block.
template <int R>
AESNI_TARGET void CBCEncryptT(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t n) {
  const Keys<R> keys(ctx);
  __m128i c = Load(cv);
  for (size_t i = 0; i < n; ++i) {
    c = keys.Enc(_mm_xor_si128(Load(in + 16 * i), c));
    Store(out + 16 * i, c);
  }
  Store(cv, c);
}

// The block decryptions are independent of each other. Only the final XOR needs the previous
// cipher block, so eight run at once.
template <int R>
AESNI_TARGET void CBCDecryptT(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t n) {
  const Keys<R> keys(ctx);
  __m128i prev = Load(cv);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i c[8], b[8];
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) c[j] = b[j] = Load(in + 16 * (i + j));
    keys.Dec8(b);
    Store(out + 16 * i, _mm_xor_si128(b[0], prev));
    _Pragma("GCC unroll 16")
    for (int j = 1; j < 8; ++j) Store(out + 16 * (i + j), _mm_xor_si128(b[j], c[j - 1]));
    prev = c[7];
  }
  for (; i < n; ++i) {
    __m128i c = Load(in + 16 * i);
    Store(out + 16 * i, _mm_xor_si128(keys.Dec(c), prev));
    prev = c;
  }
  Store(cv, prev);
}

template <int R>
AESNI_TARGET void CFBEncryptT(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t n) {
  const Keys<R> keys(ctx);
  __m128i c = Load(cv);
  for (size_t i = 0; i < n; ++i) {
    c = _mm_xor_si128(Load(in + 16 * i), keys.Enc(c));
    Store(out + 16 * i, c);
  }
  Store(cv, c);
}

// Each cipher input is the previous ciphertext, all known up front, so eight encryptions run in
// parallel.
template <int R>
AESNI_TARGET void CFBDecryptT(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t n) {
  const Keys<R> keys(ctx);
  __m128i prev = Load(cv);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i c[8], b[8];
    // The first block of a group chains from the block before the group (or from the IV), and the
    // others chain from c[0..6].
    b[0] = prev;
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) c[j] = Load(in + 16 * (i + j));
    _Pragma("GCC unroll 16")
    for (int j = 1; j < 8; ++j) b[j] = c[j - 1];
    keys.Enc8(b);
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) Store(out + 16 * (i + j), _mm_xor_si128(b[j], c[j]));
    prev = c[7];
  }
  for (; i < n; ++i) {
    __m128i c = Load(in + 16 * i);
    Store(out + 16 * i, _mm_xor_si128(c, keys.Enc(prev)));
    prev = c;
  }
  Store(cv, prev);
}

// The keystream is a chain of encryptions of the CV, so it stays serial. The last keystream block
// is returned as the new CV.
template <int R>
AESNI_TARGET void OFBT(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t n) {
  const Keys<R> keys(ctx);
  __m128i k = Load(cv);
  for (size_t i = 0; i < n; ++i) {
    k = keys.Enc(k);
    Store(out + 16 * i, _mm_xor_si128(Load(in + 16 * i), k));
  }
  Store(cv, k);
}

// The byte swap gives the big-endian value on the little-endian x86 hosts this branch is built
// for.
inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

template <int R>
AESNI_TARGET void CTRT(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t n) {
  const Keys<R> keys(ctx);
  uint64_t ctr = LoadBE64(cv);
  // Bytes 8..15 are copied unchanged into every counter block.
  const long long fixed = static_cast<long long>(LoadLE64(cv + 8));
  auto block = [&](uint64_t c) {
    // _mm_set_epi64x puts its second argument in bytes 0..7, and swapping it back restores the
    // big-endian byte order. For example, ctr 0x0102 gives bytes 0..7 = 00 00 00 00 00 00 01 02.
    return _mm_set_epi64x(fixed, static_cast<long long>(__builtin_bswap64(c)));
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i b[8];
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) b[j] = block(ctr + j);
    // uint64_t arithmetic wraps at 2^64, which matches the carry that the portable
    // IncrementCounter drops.
    ctr += 8;
    keys.Enc8(b);
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) Store(out + 16 * (i + j), _mm_xor_si128(Load(in + 16 * (i + j)), b[j]));
  }
  for (; i < n; ++i) {
    __m128i k = keys.Enc(block(ctr++));
    Store(out + 16 * i, _mm_xor_si128(Load(in + 16 * i), k));
  }
  // Stores the next unused counter, so the caller's tail block encrypts the value that follows the
  // last whole block.
  uint64_t be = __builtin_bswap64(ctr);
  std::memcpy(cv, &be, 8);
}

template <int R>
AESNI_TARGET void CTRLE128T(const TAESContext& ctx, uint8_t* ctrBytes, uint8_t* out, size_t n) {
  const Keys<R> keys(ctx);
  uint64_t lo = LoadLE64(ctrBytes), hi = LoadLE64(ctrBytes + 8);
  auto next = [&]() {
    __m128i b = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    if (++lo == 0) ++hi;
    return b;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i b[8];
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) b[j] = next();
    keys.Enc8(b);
    _Pragma("GCC unroll 16")
    for (int j = 0; j < 8; ++j) Store(out + 16 * (i + j), b[j]);
  }
  for (; i < n; ++i) Store(out + 16 * i, keys.Enc(next()));
  std::memcpy(ctrBytes, &lo, 8);
  std::memcpy(ctrBytes + 8, &hi, 8);
}

template <template <int> class F, typename... A>
void ByRounds(const TAESContext& ctx, A... a) {
  // 10 and 12 rounds get their own instantiations; every other Rounds value runs the 14-round
  // code.
  switch (ctx.Rounds) {
    case 10: F<10>::Run(ctx, a...); break;
    case 12: F<12>::Run(ctx, a...); break;
    default: F<14>::Run(ctx, a...); break;
  }
}

// A function template cannot be a template template argument, so each one is wrapped in a class
// template with a static Run.
#define AESNI_DISPATCHER(name, fn)                                                               \
  template <int R>                                                                               \
  struct name {                                                                                  \
    template <typename... A>                                                                     \
    static void Run(const TAESContext& ctx, A... a) { fn<R>(ctx, a...); }                       \
  };

AESNI_DISPATCHER(CBCEncryptD, CBCEncryptT)
AESNI_DISPATCHER(CBCDecryptD, CBCDecryptT)
AESNI_DISPATCHER(CFBEncryptD, CFBEncryptT)
AESNI_DISPATCHER(CFBDecryptD, CFBDecryptT)
AESNI_DISPATCHER(OFBD, OFBT)
AESNI_DISPATCHER(CTRD, CTRT)
AESNI_DISPATCHER(CTRLE128D, CTRLE128T)

template <int R>
AESNI_TARGET void EncryptBlock(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) {
  // A new Keys<R> is loaded for each call, so single-block use reloads the whole schedule every
  // time.
  Store(bo, Keys<R>(ctx).Enc(Load(bi)));
}

template <int R>
AESNI_TARGET void DecryptBlock(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) {
  Store(bo, Keys<R>(ctx).Dec(Load(bi)));
}

}  // namespace

bool Compiled() { return true; }

AESNI_TARGET void AESNIExpandKey(TAESContext& ctx, const uint8_t* key, uint32_t keyBits) {
  // Fills ctx.RoundKeys with the encryption schedule: 11 keys for 128 bits, and 15 keys otherwise.
  __m128i* rk = reinterpret_cast<__m128i*>(ctx.RoundKeys);
  if (keyBits == 128) {
    __m128i k = Load(key);
    rk[0] = k;
#define EXPAND128(i, rcon) k = Expand128Step(k, _mm_aeskeygenassist_si128(k, rcon)); rk[i] = k;
    // Each step feeds the previous round key and the next AES round constant to aeskeygenassist.
    EXPAND128(1, 0x01) EXPAND128(2, 0x02) EXPAND128(3, 0x04) EXPAND128(4, 0x08) EXPAND128(5, 0x10)
    EXPAND128(6, 0x20) EXPAND128(7, 0x40) EXPAND128(8, 0x80) EXPAND128(9, 0x1B) EXPAND128(10, 0x36)
#undef EXPAND128
  } else {
    // Any keyBits other than 128 reads 32 key bytes. The two halves are round keys 0 and 1, the
    // six pairs below fill 2..13, and 821 adds the single key 14.
    __m128i a = Load(key), b = Load(key + 16);
    rk[0] = a;
    rk[1] = b;
    Expand256Pair<0x01>(a, b, rk + 2);
    Expand256Pair<0x02>(a, b, rk + 4);
    Expand256Pair<0x04>(a, b, rk + 6);
    Expand256Pair<0x08>(a, b, rk + 8);
    Expand256Pair<0x10>(a, b, rk + 10);
    Expand256Pair<0x20>(a, b, rk + 12);
    a = Expand128Step(a, _mm_aeskeygenassist_si128(b, 0x40));
    rk[14] = a;
  }
}

AESNI_TARGET void AESNIInvertKey(TAESContext& ctx) {
  // Requires an encryption schedule. Only the inner keys 1..Rounds-1 get InvMixColumns, giving the
  // form that Dec expects; keys 0 and Rounds stay as they are.
  _Pragma("GCC unroll 16")
  for (int r = 1; r < ctx.Rounds; ++r) Store(ctx.RoundKeys[r], _mm_aesimc_si128(Load(ctx.RoundKeys[r])));
}

// The round count is fixed per entry point here, whereas AESNIDecrypt below chooses it from
// ctx.Rounds.
void AESNIEncrypt128(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) { EncryptBlock<10>(ctx, bi, bo); }
void AESNIEncrypt192(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) { EncryptBlock<12>(ctx, bi, bo); }
void AESNIEncrypt256(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) { EncryptBlock<14>(ctx, bi, bo); }

void AESNIDecrypt(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo) {
  switch (ctx.Rounds) {
    case 10: DecryptBlock<10>(ctx, bi, bo); break;
    case 12: DecryptBlock<12>(ctx, bi, bo); break;
    default: DecryptBlock<14>(ctx, bi, bo); break;
  }
}

// blocks counts whole 16-byte blocks. cv is read as the starting chaining value and overwritten
// with the last one.
void CBCEncrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks) {
  ByRounds<CBCEncryptD>(ctx, cv, in, out, blocks);
}
void CBCDecrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks) {
  ByRounds<CBCDecryptD>(ctx, cv, in, out, blocks);
}
void CFBEncrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks) {
  ByRounds<CFBEncryptD>(ctx, cv, in, out, blocks);
}
void CFBDecrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks) {
  ByRounds<CFBDecryptD>(ctx, cv, in, out, blocks);
}
void OFB(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks) {
  ByRounds<OFBD>(ctx, cv, in, out, blocks);
}
void CTR(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks) {
  ByRounds<CTRD>(ctx, cv, in, out, blocks);
}
void CTRLittleEndian128(const TAESContext& ctx, uint8_t* ctr, uint8_t* out, size_t blocks) {
  ByRounds<CTRLE128D>(ctx, ctr, out, blocks);
}

#else  // no AES-NI in this build: nothing here is ever called

// Every entry is empty, and Compiled reports false for this build.
bool Compiled() { return false; }
void AESNIExpandKey(TAESContext&, const uint8_t*, uint32_t) {}
void AESNIInvertKey(TAESContext&) {}
void AESNIEncrypt128(const TAESContext&, const uint8_t*, uint8_t*) {}
void AESNIEncrypt192(const TAESContext&, const uint8_t*, uint8_t*) {}
void AESNIEncrypt256(const TAESContext&, const uint8_t*, uint8_t*) {}
void AESNIDecrypt(const TAESContext&, const uint8_t*, uint8_t*) {}
void CBCEncrypt(const TAESContext&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void CBCDecrypt(const TAESContext&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void CFBEncrypt(const TAESContext&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void CFBDecrypt(const TAESContext&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void OFB(const TAESContext&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void CTR(const TAESContext&, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void CTRLittleEndian128(const TAESContext&, uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace engine::aesni
