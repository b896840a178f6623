#include "engine/lz.h"

#include <cstring>

namespace engine {

namespace {

constexpr int kHashBits = 12;
constexpr uint32_t kHashMask = (1u << kHashBits) - 1;
constexpr int kMaxMatch = 273;
// A group of 32 tokens reads at most 96 bytes (32 literals read 32 but are copied 32 at a
// time) and writes at most 32 * 273 bytes, plus up to 31 bytes of copy overshoot.
constexpr size_t kFastIn = 32 * 3 + 32;
constexpr size_t kFastOut = 32 * kMaxMatch + 32;
constexpr uint32_t kSpare = 1u << kHashBits;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

// Eight bytes as a little-endian number (byte 0 in bits 0..7).
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Index of the lowest set bit; x != 0.
inline int CountTrailingZeros64(uint64_t x) { return __builtin_ctzll(x); }

inline uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

inline void Store32(uint8_t* p, uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  std::memcpy(p, &v, 4);
}

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The hash before its mask. Shifts pass through it: the hash of the bytes k on in a word x
// is Mix(x) >> 8k, masked.
template <typename Word>
inline Word Mix(Word x) {
  return x ^ (x >> 12);
}

// Hash of the 24-bit little-endian value of three bytes; bits above the 24 are ignored, so
// a wider word starting at the same byte gives the same hash.
inline uint32_t Hash24(uint32_t v) { return Mix(v) & kHashMask; }

inline uint32_t Read24(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }

// Reads the length prefix; answers its size in bytes (2 or 4), or 0 when truncated.
inline int ReadPrefix(const uint8_t* src, size_t n, uint32_t& L) {
  if (n < 2) return 0;
  uint32_t w = uint32_t(src[0]) | (uint32_t(src[1]) << 8);
  if (!(w & 0x8000)) {
    L = w;
    return 2;
  }
  if (n < 4) return 0;
  L = (w & 0x7FFF) | ((uint32_t(src[2]) | (uint32_t(src[3]) << 8)) << 15);
  return 4;
}

// Decodes the match token at src[ip] inside a group's fast path and copies it to dst[out],
// advancing both. The copy may write up to 15 bytes past the match. h = the token's hash;
// first = the match's first two bytes (its source's, which are already out). Answers false
// for an unset entry.
__attribute__((always_inline)) inline bool FastMatch(const uint8_t* src, size_t& ip, uint8_t* dst, size_t& out,
                                                     const uint32_t* table, uint32_t& h, uint16_t& first) {
  const uint32_t w = Load32(src + ip);
  // Lengths 3..17 in the token's low four bits; 0 there takes the next byte + 18.
  // A branch rather than a select: where the next token starts must not wait for this
  // token's bytes, and nearly all matches are short.
  size_t len;
  if (__builtin_expect((w & 15) != 0, 1)) {
    len = (w & 15) + 2;
    ip += 2;
  } else {
    len = ((w >> 16) & 0xFF) + 18;
    ip += 3;
  }
  h = (w >> 4) & kHashMask;
  const size_t from = table[h];  // at least three positions back, or empty (beyond out)
  const size_t dist = out - from;
  // One compare finds both rare cases, a source under 16 bytes back and an empty entry:
  // either makes dist - 16 wrap past 2^32.
  if (__builtin_expect(dist - 16 > 0xFFFFFFFFu, 0) && from > out) return false;
  uint8_t* op = dst + out;
  const uint8_t* mp = dst + from;
  std::memcpy(&first, mp, 2);
  if (dist >= 16) {
    // Sixteen bytes at a time, which covers nearly every match in one step; each copy reads
    // only bytes that are already final.
    uint64_t a, b;
    std::memcpy(&a, mp, 8);
    std::memcpy(&b, mp + 8, 8);
    std::memcpy(op, &a, 8);
    std::memcpy(op + 8, &b, 8);
    if (len > 16)
      for (size_t i = 16; i < len; i += 16) std::memcpy(op + i, mp + i, 16);
  } else if (dist >= 8) {
    std::memcpy(op, mp, 8);
    for (size_t i = 8; i < len; i += 8) std::memcpy(op + i, mp + i, 8);
  } else {
    // A source 3..7 bytes back repeats a short pattern: the first eight bytes one by one,
    // then eight at a time from a whole number of periods (at least eight) back.
    static constexpr uint8_t kPeriods[8] = {8, 8, 8, 9, 8, 10, 12, 14};
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) op[i] = mp[i];
    const size_t back = kPeriods[dist];
    for (size_t i = 8; i < len; i += 8) std::memcpy(op + i, op + i - back, 8);
  }
  out += len;
  return true;
}

// The shared decoder. limit = how many bytes to produce (the announced length L, or less
// for a partial decode). Returns bytes produced or -1.
int32_t Decode(const uint8_t* src, size_t n, uint8_t* dst, size_t limit, bool full) {
  uint32_t L;
  int prefix = ReadPrefix(src, n, L);
  if (!prefix) return -1;
  size_t ip = size_t(prefix);
  if (L == 0) return (full && ip != n) ? -1 : 0;
  if (limit > L) limit = L;
  // table[h] = the latest position entered under h; all ones = empty.
  // The last entry is a spare that branch-free code writes to instead of skipping a write.
  uint32_t table[(1u << kHashBits) + 1];
  std::memset(table, 0xFF, sizeof(table));
  size_t out = 0;
  size_t nextEnter = 0;  // first position not yet entered
  int lastBit = -1;  // control bit of the last token decoded
  while (out < limit) {
    if (n - ip < 4) return -1;
    uint32_t ctrl = Load32(src + ip);
    ip += 4;
    lastBit = -1;
    if (n - ip >= kFastIn && limit - out >= kFastOut) {
      // The whole group fits in both buffers with room to spare: no per-token bounds checks,
      // and copies may run past their end. Table entries take their bytes from the input or
      // from registers where they can, rather than from output just written. The current
      // token's bit is bit 0; a stop bit above the group's 32 ends a literal run that
      // reaches the group's end, and leaves bits == 1 when the group is done.
      uint64_t bits = ctrl | (uint64_t(1) << 32);
      // A match's own position enters under h without reading it: a source is always at
      // least three positions back (a position enters the table only once the two bytes
      // after it are out, or as the start of a match of three or more), so the match's
      // first three bytes are its source's, which entered under h.
      // Positions still to enter that lie before the group (the last one ended with
      // literals) take the group's first output bytes. Until they are in, tokens go one at a
      // time, and so does a match while positions wait. After that, every position waiting
      // to be entered is one of the literals just taken from the input, so its bytes are at
      // src[ip - (out - q)], and a match meets none.
      const size_t groupStart = out;
      while (nextEnter < out && bits != 1 && (nextEnter < groupStart || (bits & 1))) {
        if (bits & 1) {
          uint32_t h;
          uint16_t first;
          const size_t start = out;
          if (!FastMatch(src, ip, dst, out, table, h, first)) return -1;
          for (size_t q = nextEnter; q < start; ++q) table[Hash24(Read24(dst + q))] = uint32_t(q);
          table[h] = uint32_t(start);
          nextEnter = out;
        } else {
          dst[out++] = src[ip++];
          if (out >= nextEnter + 3) {
            table[Hash24(Read24(dst + nextEnter))] = uint32_t(nextEnter);
            ++nextEnter;
          }
        }
        bits >>= 1;
      }
      while (bits != 1) {
        uint32_t h;
        uint16_t first;
        if (bits & 1) {
          // Matches after a match: nothing waits to be entered but their own starts. The
          // stop bit is not one of them.
          int count = __builtin_ctzll(~bits);
          const int left = 63 - __builtin_clzll(bits);
          if (count > left) count = left;
          bits >>= count;
          do {
            const size_t start = out;
            if (!FastMatch(src, ip, dst, out, table, h, first)) return -1;
            table[h] = uint32_t(start);
          } while (--count);
          nextEnter = out;
          continue;
        }
        const int run = __builtin_ctzll(bits);  // 1..32
        // Sixteen literals cover nearly every run.
        std::memcpy(dst + out, src + ip, 16);
        if (run > 16) std::memcpy(dst + out + 16, src + ip + 16, 16);
        const size_t end = out + size_t(run);
        // Positions up to end - 3 have their bytes in the run; the slots past the last go
        // to the spare entry, so short runs need no data-dependent loop exit.
        const size_t lit = ip - out;  // src[lit + q] holds position q's byte (modulo 2^64)
        if (nextEnter + 2 < end) {
          for (size_t q = nextEnter; q + 2 < end; q += 4) {
#pragma GCC unroll 4
            for (size_t k = 0; k < 4; ++k) {
              const size_t pos = q + k;
              const uint32_t keep = 0u - uint32_t(pos + 2 < end);
              table[(Hash24(Load32(src + (lit + pos))) & keep) | (kSpare & ~keep)] = uint32_t(pos);
            }
          }
          nextEnter = end - 2;
        }
        ip += size_t(run);
        out = end;
        bits >>= run;
        if (bits == 1) break;
        // A match follows. The run's last two positions (those not entered yet) hash the
        // last literals and the match's first bytes; they enter after the match's source is
        // looked up, as every position before a match does.
        const uint32_t last2 = Load16(src + ip - 2);
        if (!FastMatch(src, ip, dst, out, table, h, first)) return -1;
        const uint32_t keep2 = 0u - uint32_t(end >= nextEnter + 2);
        // The bytes from end - 2 on, mixed once for both positions.
        const uint32_t mixed = Mix(last2 | (uint32_t(first) << 16));
        table[(mixed & kHashMask & keep2) | (kSpare & ~keep2)] = uint32_t(end - 2);
        table[(mixed >> 8) & kHashMask] = uint32_t(end - 1);
        table[h] = uint32_t(end);
        nextEnter = out;
        bits >>= 1;
      }
      lastBit = 31;
      continue;
    }
    for (int bit = 0; bit < 32; ++bit) {
      if (out >= limit) goto done;
      lastBit = bit;
      if (!(ctrl & (1u << bit))) {
        if (ip >= n) return -1;
        dst[out++] = src[ip++];
        // Entries run two positions behind the output: a position's hash needs the two
        // bytes after it.
        if (out >= nextEnter + 3) {
          table[Hash24(Read24(dst + nextEnter))] = uint32_t(nextEnter);
          ++nextEnter;
        }
      } else {
        if (n - ip < 2) return -1;
        uint32_t w = uint32_t(src[ip]) | (uint32_t(src[ip + 1]) << 8);
        ip += 2;
        size_t len;
        if (w & 15) {
          len = (w & 15) + 2;
        } else {
          if (ip >= n) return -1;
          len = size_t(src[ip++]) + 18;
        }
        size_t from = table[w >> 4];
        if (from >= out) return -1;  // empty
        size_t start = out;
        if (len > limit - out) {
          if (full) return -1;  // would overrun the announced length
          len = limit - out;
        }
        for (size_t i = 0; i < len; ++i) dst[out + i] = dst[from + i];
        out += len;
        if (out >= limit) goto done;
        for (size_t q = nextEnter; q <= start; ++q) table[Hash24(Read24(dst + q))] = uint32_t(q);
        nextEnter = out;
      }
    }
  }
done:
  if (full) {
    // The encoder ends right after the last token, plus the next control word when that
    // token closed a group; anything else is not its stream.
    size_t rest = n - ip;
    if (rest != (lastBit == 31 ? 4u : 0u)) return -1;
  }
  return int32_t(out);
}

}  // namespace

uint32_t LZcompressDestLen(int32_t PlainLen) {
  uint32_t l = uint32_t(PlainLen);
  return l + l / 8 + 16;
}

int32_t LZcompress(const void* source, int32_t size, void* dest) {
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint8_t* dst = static_cast<uint8_t*>(dest);
  const uint32_t L = uint32_t(size);
  uint8_t* op = dst;
  if (L < 0x8000) {
    Store16(op, L);
    op += 2;
  } else {
    Store16(op, (L & 0x7FFF) | 0x8000);
    Store16(op + 2, L >> 15);
    op += 4;
  }
  if (L == 0) return int32_t(op - dst);

  // One entry per hash: the position in the low half, the three bytes at that position in
  // the high half, so one load answers "do the bytes agree". An empty entry is all ones,
  // whose high half no three bytes can equal.
  uint64_t table[1u << kHashBits];
  std::memset(table, 0xFF, sizeof(table));

  uint8_t* ctrlAt = op;
  op += 4;
  uint32_t ctrl = 0, bit = 1;

  size_t p = 0;  // 64-bit indices: no widening on every load
  if (L >= 11) {
    const size_t last = size_t(L) - 11;  // a match never starts in the last 10 bytes
    // The next position's three bytes (v) and hash (h) come from words already loaded
    // wherever they can, so that finding its entry does not wait for a load from the
    // position just reached; its hash is a shift of one mixed word.
    const uint64_t w0 = Load64(src);
    uint32_t v = uint32_t(w0) & 0xFFFFFF;
    uint32_t h = uint32_t(Mix(w0)) & kHashMask;
    while (p <= last) {
      // p + 11 <= L: both words are inside the input. w is the first eight bytes of any
      // match that starts here; w3 holds the bytes three on, where the position after a
      // short match finds its own.
      const uint64_t w = Load64(src + p);
      const uint64_t w3 = Load64(src + p + 3);
      const uint64_t e = table[h];
      table[h] = (uint64_t(v) << 32) | p;
      const size_t o = uint32_t(e);
      if (uint32_t(e >> 32) != v || __builtin_expect(p - o <= 2, 0)) {
        *op++ = uint8_t(w);
        ++p;
        v = uint32_t(w >> 8) & 0xFFFFFF;
        h = uint32_t(Mix(w) >> 8) & kHashMask;
      } else {
        uint32_t len;
        // At least 10 bytes remain after p, so the first 8-byte compare needs no cap.
        uint64_t x = Load64(src + o) ^ w;
        const uint32_t tok = h << 4;
        if (__builtin_expect(x != 0, 1)) {
          // 3..7 bytes: the next position's bytes lie within w3.
          const uint32_t bits = uint32_t(CountTrailingZeros64(x)) & 56;
          len = bits / 8;
          h = uint32_t(Mix(w3) >> (bits - 24)) & kHashMask;
          v = uint32_t(w3 >> (bits - 24)) & 0xFFFFFF;
        } else {
          uint32_t maxLen = uint32_t(L - p - 1);
          if (maxLen > kMaxMatch) maxLen = kMaxMatch;
          len = 8;
          for (;;) {
            if (len + 8 > maxLen) {
              while (len < maxLen && src[o + len] == src[p + len]) ++len;
              break;
            }
            x = Load64(src + o + len) ^ Load64(src + p + len);
            if (x) {
              len += uint32_t(CountTrailingZeros64(x)) / 8;
              break;
            }
            len += 8;
          }
          if (p + len <= last) {
            const uint64_t next = Load64(src + p + len);
            v = uint32_t(next) & 0xFFFFFF;
            h = uint32_t(Mix(next)) & kHashMask;
          }
        }
        ctrl |= bit;
        // Lengths 3..17 in the token's low four bits; longer ones as 0 there and a third byte.
        // Written without a branch: four bytes go out, and the next token or control word
        // overwrites what lies past this one.
        const uint32_t isLong = len > 17;
        Store32(op, isLong ? (tok | ((len - 18) << 16)) : (tok | (len - 2)));
        op += 2 + isLong;
        p += len;
      }
      bit <<= 1;
      if (!bit) {
        Store32(ctrlAt, ctrl);
        ctrlAt = op;
        op += 4;
        ctrl = 0;
        bit = 1;
      }
    }
  }
  while (p < L) {
    *op++ = src[p++];
    bit <<= 1;
    if (!bit) {
      Store32(ctrlAt, ctrl);
      ctrlAt = op;
      op += 4;
      ctrl = 0;
      bit = 1;
    }
  }
  Store32(ctrlAt, ctrl);
  return int32_t(op - dst);
}

int32_t LZdecompressDestLen(const void* src, int32_t size) {
  uint32_t L;
  if (!src || size < 0 || !ReadPrefix(static_cast<const uint8_t*>(src), size_t(size), L)) return -1;
  return int32_t(L);
}

int64_t LZdecompressMaxLen(int32_t size) {
  if (size <= 0) return 0;
  return int64_t(size) * (kMaxMatch / 3);  // no token yields more than 91 bytes per stream byte
}

int32_t LZdecompress(const void* src, int32_t size, void* dst) {
  if (!src || size < 0) return -1;
  uint32_t L;
  if (!ReadPrefix(static_cast<const uint8_t*>(src), size_t(size), L)) return -1;
  return Decode(static_cast<const uint8_t*>(src), size_t(size), static_cast<uint8_t*>(dst), L, true);
}

int32_t LZdecompressPartial(const void* src, int32_t size, void* dst, int32_t maxDst) {
  if (maxDst <= 0) return 0;
  if (!src || size < 0) return -1;
  uint32_t L;
  if (!ReadPrefix(static_cast<const uint8_t*>(src), size_t(size), L)) return -1;
  bool full = uint32_t(maxDst) >= L;
  return Decode(static_cast<const uint8_t*>(src), size_t(size), static_cast<uint8_t*>(dst),
                full ? L : uint32_t(maxDst), full);
}

}  // namespace engine
