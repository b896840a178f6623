/*
 * Keeps a process-wide list of compression algorithms, each known by a one-byte AlgoID, and wraps
 * every payload in a 9-byte frame. The frame holds the little-endian CRC-32C of the plain bytes,
 * the AlgoID (0 for stored), the CRC-32C of the payload, then the payload. Compress chooses stored
 * or compressed and fills the frame. Decompression runs in two steps: DecompressHeader checks the
 * payload CRC and announces the plain length, then DecompressBody fills a buffer of that length
 * and checks the plain CRC. TAlgoLz forwards its hooks to the LZ routines, and
 * IsKnownCompressedFormat lets Compress store data that already looks compressed.
 */
#include "engine/algo_compress.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/crc32c.h"
#include "engine/engine_exception.h"
#include "engine/lz.h"

namespace engine {

namespace {

// Entries are only ever added, never removed here, so pointers returned by Algo and Create stay
// valid for the life of the process. The mutex guards both lookup and insertion.
struct Registry {
  std::mutex lock;
  std::vector<std::unique_ptr<TAlgoCompress>> list;  // creation order
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Lengths above INT32_MAX cannot pass as the int32_t length the frame code takes, so they raise
// EEngineException rather than being truncated.
int32_t CheckedLen(const RawByteString& s, const char* cls, const char* op) {
  if (s.size() > size_t(INT32_MAX))
    throw EEngineException("%.%: % bytes is more than a frame holds", {cls, op, std::to_string(s.size())});
  return int32_t(s.size());
}

}  // namespace

// The duplicate check and the insertion run under one lock, so two registrations of the same id
// cannot both succeed. On a throw, the rejected instance is destroyed along with its unique_ptr.
void TAlgoCompress::Register(std::unique_ptr<TAlgoCompress> algo) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const auto& a : r.list)
    if (a->AlgoID() == algo->AlgoID())
      throw EEngineException("%.Create: AlgoID=% already registered by %",
                             {algo->ClassName(), std::to_string(algo->AlgoID()), a->ClassName()});
  r.list.push_back(std::move(algo));
}

TAlgoCompress* TAlgoCompress::Algo(uint8_t AlgoID) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const auto& a : r.list)
    if (a->AlgoID() == AlgoID) return a.get();
  return nullptr;
}

// A zero or negative length leaves Previous unchanged. crc32c continues from Previous, so hashes
// can be chained over several pieces.
uint32_t TAlgoCompress::AlgoHash(uint32_t Previous, const void* Data, int32_t DataLen) const {
  if (DataLen <= 0) return Previous;
  return crc32c(Previous, Data, size_t(DataLen));
}

void TAlgoCompress::Compress(const void* Plain, int32_t PlainLen, RawByteString& Result,
                             int32_t CompressionSizeTrigger, bool CheckMagicForCompressed) const {
  Result.clear();
  if (!Plain || PlainLen <= 0) return;
  const uint32_t c = AlgoHash(0, Plain, PlainLen);
  // A stored frame carries the plain CRC twice, because payload and plain are the same bytes, and
  // DecompressHeader requires that equality for AlgoID 0. For example, 50 bytes under the default
  // trigger of 100 give a 59-byte stored frame.
  auto stored = [&] {
    Result.resize(size_t(PlainLen) + 9);
    uint8_t* r = reinterpret_cast<uint8_t*>(Result.data());
    Store32(r, c);
    r[4] = 0;
    Store32(r + 5, c);
    std::memcpy(r + 9, Plain, size_t(PlainLen));
  };
  if (PlainLen < CompressionSizeTrigger || (CheckMagicForCompressed && IsKnownCompressedFormat(Plain, PlainLen))) {
    stored();
    return;
  }
  const size_t bound = size_t(AlgoCompressDestLen(PlainLen)) + 9;
  // Small frames go through a scratch buffer so the result is allocated at its exact size.
  uint8_t scratch[16384];
  uint8_t* buf;
  if (bound <= sizeof(scratch)) {
    buf = scratch;
  } else {
    Result.resize(bound);
    buf = reinterpret_cast<uint8_t*>(Result.data());
  }
  // A negative result or a stream longer than the plain falls back to a stored frame; a stream of
  // exactly PlainLen bytes stays compressed. In the large path, stored() resizes Result, which
  // held the partial stream, and rewrites it in full.
  int32_t n = AlgoCompress(Plain, PlainLen, buf + 9);
  if (n < 0 || n > PlainLen) {
    stored();
    return;
  }
  Store32(buf, c);
  buf[4] = AlgoID();
  Store32(buf + 5, AlgoHash(0, buf + 9, n));
  // A frame built in scratch is copied out at its exact size; a larger one was written in place
  // and only needs shrinking to n+9.
  if (buf == scratch)
    Result.assign(reinterpret_cast<const char*>(scratch), size_t(n) + 9);
  else
    Result.resize(size_t(n) + 9);
}

RawByteString TAlgoCompress::Compress(const RawByteString& Plain, int32_t CompressionSizeTrigger,
                                      bool CheckMagicForCompressed) const {
  RawByteString r;
  Compress(Plain.data(), CheckedLen(Plain, ClassName(), "Compress"), r, CompressionSizeTrigger,
           CheckMagicForCompressed);
  return r;
}

int32_t TAlgoCompress::DecompressHeader(const void* Comp, int32_t CompLen) const {
  if (!Comp || CompLen <= 9) return 0;
  const uint8_t* f = static_cast<const uint8_t*>(Comp);
  // The payload CRC is checked before the AlgoID is read, so a damaged frame gives 0 whatever its
  // id. Frames of 9 bytes or less carry no payload and also give 0.
  if (AlgoHash(0, f + 9, CompLen - 9) != Load32(f + 5)) return 0;
  if (f[4] == 0) return Load32(f) == Load32(f + 5) ? CompLen - 9 : 0;
  if (f[4] != AlgoID()) return 0;
  // The algorithm vouches for the announced length. TAlgoLz gives 0 when that length exceeds what
  // CompLen bytes could expand to.
  int32_t L = AlgoDecompressDestLen(f + 9, CompLen - 9);
  return L > 0 ? L : 0;
}

bool TAlgoCompress::DecompressBody(const void* Comp, void* Plain, int32_t CompLen, int32_t PlainLen,
                                   bool SafeDecompression) const {
  // The payload CRC is not checked again here, so callers run DecompressHeader first, as
  // Decompress does.
  if (PlainLen <= 0 || !Comp || !Plain || CompLen <= 9) return false;
  const uint8_t* f = static_cast<const uint8_t*>(Comp);
  if (f[4] == 0) {
    if (PlainLen != CompLen - 9) return false;
    std::memcpy(Plain, f + 9, size_t(PlainLen));
  } else {
    if (f[4] != AlgoID()) return false;
    int32_t got;
    if (SafeDecompression) {
      // The partial decoder is bounded by PlainLen, so it writes no more than the buffer holds
      // even if the stream announces more.
      got = AlgoDecompressPartial(f + 9, CompLen - 9, Plain, PlainLen);
    } else {
      // The full decoder writes the announced length: it must be the buffer's.
      if (AlgoDecompressDestLen(f + 9, CompLen - 9) != PlainLen) return false;
      got = AlgoDecompress(f + 9, CompLen - 9, Plain);
    }
    if (got != PlainLen) return false;
  }
  // The plain CRC is the final test for both kinds of frame. A stored copy or a decoded stream of
  // the right length but wrong content still returns false.
  return AlgoHash(0, Plain, PlainLen) == Load32(f);
}

void TAlgoCompress::Decompress(const void* Comp, int32_t CompLen, RawByteString& Result,
                               bool SafeDecompression) const {
  Result.clear();
  // L is positive and is the announced length, so Result is sized before the body writes into it.
  // Any failure in the body empties Result again.
  int32_t L = DecompressHeader(Comp, CompLen);
  if (L <= 0) return;
  Result.resize(size_t(L));
  if (!DecompressBody(Comp, Result.data(), CompLen, L, SafeDecompression)) Result.clear();
}

RawByteString TAlgoCompress::Decompress(const RawByteString& Comp, bool SafeDecompression) const {
  RawByteString r;
  // Oversized input here yields an empty result rather than the exception the Compress overload
  // raises.
  if (Comp.size() > size_t(INT32_MAX)) return r;
  Decompress(Comp.data(), int32_t(Comp.size()), r, SafeDecompression);
  return r;
}

uint32_t TAlgoLz::AlgoCompressDestLen(int32_t PlainLen) const { return LZcompressDestLen(PlainLen); }

int32_t TAlgoLz::AlgoCompress(const void* Plain, int32_t PlainLen, void* Comp) const {
  return LZcompress(Plain, PlainLen, Comp);
}

int32_t TAlgoLz::AlgoDecompressDestLen(const void* Comp, int32_t CompLen) const {
  int32_t L = LZdecompressDestLen(Comp, CompLen);
  // Caps the announced length at LZdecompressMaxLen(CompLen). The length DecompressHeader passes
  // to Decompress for its allocation therefore never exceeds what CompLen bytes can expand to.
  if (L <= 0 || int64_t(L) > LZdecompressMaxLen(CompLen)) return 0;
  return L;
}

int32_t TAlgoLz::AlgoDecompress(const void* Comp, int32_t CompLen, void* Plain) const {
  return LZdecompress(Comp, CompLen, Plain);
}

int32_t TAlgoLz::AlgoDecompressPartial(const void* Comp, int32_t CompLen, void* Partial,
                                       int32_t PartialLenMax) const {
  return LZdecompressPartial(Comp, CompLen, Partial, PartialLenMax);
}

// The function-local static is created once, on the first call, with thread-safe initialisation.
// Any later Create<TAlgoLz> would throw for the duplicate AlgoID 1.
TAlgoLz* AlgoLZ() {
  static TAlgoLz* const instance = TAlgoCompress::Create<TAlgoLz>();
  return instance;
}

RawByteString LZCompressStr(const RawByteString& Plain, int32_t CompressionSizeTrigger,
                            bool CheckMagicForCompressed) {
  return AlgoLZ()->Compress(Plain, CompressionSizeTrigger, CheckMagicForCompressed);
}

// Decodes with the full decoder (SafeDecompression false), which DecompressBody runs only after
// the announced length matches the buffer.
void LZDecompressStr(const void* Comp, int32_t CompLen, RawByteString& Result) {
  AlgoLZ()->Decompress(Comp, CompLen, Result, false);
}

RawByteString LZDecompressStr(const RawByteString& Comp) { return AlgoLZ()->Decompress(Comp, false); }

// Requiring Len above 8 lets both Load32 calls and the three-byte checks read bytes 0..7; bytes
// 8..11 are read only when Len reaches 12.
bool IsKnownCompressedFormat(const void* Content, int32_t Len) {
  if (!Content || Len <= 8) return false;
  const uint8_t* b = static_cast<const uint8_t*>(Content);
  static const uint32_t kFour[] = {
      // stored as the first four bytes read little-endian
      0x002A4949, 0x2A004D4D, 0x2B004D4D,  // TIFF, BigTIFF
      0x04034B50,                          // ZIP
      0x184D2204,                          // LZ4 frame
      0x21726152,                          // RAR
      0x28635349,                          // InstallShield cabinet
      0x38464947,                          // GIF
      0x43614C66,                          // FLAC
      0x4643534D,                          // Microsoft cabinet
      0x46464952,                          // RIFF
      0x46464F77,                          // WOFF
      0x474E5089,                          // PNG
      0x4D5A4CFF,
      0x75B22630,  // ASF
      0x766F6F6D,  // "moov"
      0x89A8275F,
      0x9AC6CDD7,  // placeable metafile
      0xA5A5A5A5, 0xA5ABA5A5, 0xABA51051, 0xABA5A5AB,
      0xAFBC7A37,  // 7-Zip
      0xB7010000, 0xBA010000,  // MPEG
      0xCECECECE,
      0xE011CFD0,  // OLE compound file
  };
  // Load32 reads little-endian, which is the order the kFour entries are written in.
  const uint32_t first = Load32(b);
  for (uint32_t m : kFour)
    if (first == m) return true;
  static const uint8_t kThree[][3] = {
      {0x1F, 0x8B, 0x08}, {0x49, 0x44, 0x33}, {0x49, 0x20, 0x49}, {0x46, 0x57, 0x53}, {0x43, 0x57, 0x53},
      {0x5A, 0x57, 0x53}, {0x46, 0x4C, 0x56}, {0x42, 0x5A, 0x68}, {0xFF, 0xD8, 0xFF},
  };
  for (const auto& m : kThree)
    if (b[0] == m[0] && b[1] == m[1] && b[2] == m[2]) return true;
  const uint32_t second = Load32(b + 4);
  if (second == 0x70797466 || second == 0x766F6F6D) return true;  // "ftyp", "moov"
  // Bytes 4..7 = 01 00 00 00 with bytes 8..11 differing from 0..3; those bytes must exist.
  if (second == 1 && Len >= 12) return first != Load32(b + 8);
  return false;
}

}  // namespace engine
