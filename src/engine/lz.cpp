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

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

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

// Hash of the 24-bit little-endian value of three bytes.
inline uint32_t Hash24(uint32_t v) { return (v ^ (v >> 12)) & kHashMask; }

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

// The shared decoder. limit = how many bytes to produce (the announced length L, or less
// for a partial decode). Returns bytes produced or -1.
int32_t Decode(const uint8_t* src, size_t n, uint8_t* dst, size_t limit, bool full) {
  uint32_t L;
  int prefix = ReadPrefix(src, n, L);
  if (!prefix) return -1;
  size_t ip = size_t(prefix);
  if (L == 0) return (full && ip != n) ? -1 : 0;
  if (limit > L) limit = L;
  // table[h] = position + 1 of the latest entry under h; 0 = empty.
  uint32_t table[1u << kHashBits];
  std::memset(table, 0, sizeof(table));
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
      // and copies may run a few bytes past their end.
      int bit = 0;
      while (bit < 32) {
        uint32_t rest = ctrl >> bit;
        if (!(rest & 1)) {
          int run = rest ? __builtin_ctz(rest) : 32 - bit;
          std::memcpy(dst + out, src + ip, 32);
          ip += size_t(run);
          out += size_t(run);
          bit += run;
          for (; nextEnter + 3 <= out; ++nextEnter)
            table[Hash24(Load32(dst + nextEnter) & 0xFFFFFF)] = uint32_t(nextEnter + 1);
          continue;
        }
        uint32_t w = uint32_t(src[ip]) | (uint32_t(src[ip + 1]) << 8);
        ip += 2;
        size_t len = (w & 15) ? (w & 15) + 2 : size_t(src[ip++]) + 18;
        uint32_t entry = table[w >> 4];
        if (!entry) return -1;
        size_t from = entry - 1;
        size_t start = out;
        if (out - from >= 8) {
          for (size_t i = 0; i < len; i += 8) std::memcpy(dst + out + i, dst + from + i, 8);
        } else {
          for (size_t i = 0; i < len; ++i) dst[out + i] = dst[from + i];
        }
        out += len;
        for (size_t q = nextEnter; q <= start; ++q)
          table[Hash24(Load32(dst + q) & 0xFFFFFF)] = uint32_t(q + 1);
        nextEnter = out;
        ++bit;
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
          table[Hash24(Read24(dst + nextEnter))] = uint32_t(nextEnter + 1);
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
        uint32_t entry = table[w >> 4];
        if (!entry) return -1;
        size_t from = entry - 1;  // always before out
        size_t start = out;
        if (len > limit - out) {
          if (full) return -1;  // would overrun the announced length
          len = limit - out;
        }
        for (size_t i = 0; i < len; ++i) dst[out + i] = dst[from + i];
        out += len;
        if (out >= limit) goto done;
        for (size_t q = nextEnter; q <= start; ++q) table[Hash24(Read24(dst + q))] = uint32_t(q + 1);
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

  uint32_t pos[1u << kHashBits];   // position + 1; 0 = empty
  uint32_t cache[1u << kHashBits];  // the three bytes at that position
  std::memset(pos, 0, sizeof(pos));

  uint8_t* ctrlAt = op;
  op += 4;
  uint32_t ctrl = 0, bit = 1;
  auto nextToken = [&] {
    bit <<= 1;
    if (!bit) {
      Store32(ctrlAt, ctrl);
      ctrlAt = op;
      op += 4;
      ctrl = 0;
      bit = 1;
    }
  };

  uint32_t p = 0;
  if (L >= 11) {
    const uint32_t last = L - 11;  // a match never starts in the last 10 bytes
    while (p <= last) {
      uint32_t v = Load32(src + p) & 0xFFFFFF;
      uint32_t h = Hash24(v);
      uint32_t o = pos[h];
      uint32_t c = cache[h];
      pos[h] = p + 1;
      cache[h] = v;
      if (!o || c != v || p - (o - 1) <= 2) {
        *op++ = src[p++];
      } else {
        --o;
        uint32_t maxLen = L - p - 1;
        if (maxLen > kMaxMatch) maxLen = kMaxMatch;
        uint32_t len = 3;
        while (len + 4 <= maxLen) {
          uint32_t x = Load32(src + o + len) ^ Load32(src + p + len);
          if (x) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            len += uint32_t(__builtin_clz(x)) / 8;
#else
            len += uint32_t(__builtin_ctz(x)) / 8;
#endif
            goto matched;
          }
          len += 4;
        }
        while (len < maxLen && src[o + len] == src[p + len]) ++len;
      matched:
        ctrl |= bit;
        if (len <= 17) {
          Store16(op, (h << 4) | (len - 2));
          op += 2;
        } else {
          Store16(op, h << 4);
          op[2] = uint8_t(len - 18);
          op += 3;
        }
        p += len;
      }
      nextToken();
    }
  }
  while (p < L) {
    *op++ = src[p++];
    nextToken();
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
