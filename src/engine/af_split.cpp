// The anti-forensic splitter of TAESPRNG and its SHA-256 diffusion step.
#include <cstring>

#include "engine/prng.h"
#include "engine/secure_wipe.h"
#include "engine/sha256.h"

namespace engine {

namespace {

// Writes the chunk index most significant byte first, so chunk 1 is hashed with the prefix 00 00
// 00 01.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void XorInto(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

}  // namespace

// XORs rnd into buf, then replaces each 32-byte chunk with SHA-256(index || chunk) in place. A
// tail shorter than 32 bytes keeps only the leading bytes of its digest. For size 40, chunk 0
// covers bytes 0..31, and the tail 32..39 is hashed with index 1 and keeps 8 digest bytes.
void AFDiffusion(uint8_t* buf, const uint8_t* rnd, uint32_t size) {
  XorInto(buf, rnd, size);
  TSHA256Context sha;
  THash256 digest;
  uint8_t counter[4];
  const uint32_t chunks = size / 32, rest = size % 32;
  for (uint32_t k = 0; k < chunks; ++k) {
    sha.Init();
    PutBE32(counter, k);
    sha.Update(counter, 4);
    sha.Update(buf + 32 * k, 32);
    sha.Final(digest);
    std::memcpy(buf + 32 * k, digest.data(), 32);
  }
  if (rest) {
    sha.Init();
    PutBE32(counter, chunks);
    sha.Update(counter, 4);
    sha.Update(buf + 32 * chunks, rest);
    sha.Final(digest);
    std::memcpy(buf + 32 * chunks, digest.data(), rest);
  }
  SecureWipe(digest);
}

// Returns StripesCount+1 stripes of BufferBytes each. The first StripesCount are random and each
// is folded into the running value d through AFDiffusion; the last is the input XOR d. With
// StripesCount 0 the single stripe equals the input. A total above INT32_MAX gives an empty
// result.
RawByteString TAESPRNG::AFSplit(const void* Buffer, int32_t BufferBytes, int32_t StripesCount) {
  if (BufferBytes <= 0 || StripesCount < 0) return RawByteString();
  const int64_t total = (int64_t(StripesCount) + 1) * BufferBytes;
  if (total > INT32_MAX) return RawByteString();
  const auto n = static_cast<size_t>(BufferBytes);
  RawByteString result(static_cast<size_t>(total), '\0');
  auto* out = reinterpret_cast<uint8_t*>(result.data());
  std::string d(n, '\0');
  auto* dp = reinterpret_cast<uint8_t*>(d.data());
  for (int32_t i = 0; i < StripesCount; ++i) {
    uint8_t* stripe = out + n * static_cast<size_t>(i);
    FillRandom(stripe, BufferBytes);
    AFDiffusion(dp, stripe, static_cast<uint32_t>(n));
  }
  uint8_t* last = out + n * static_cast<size_t>(StripesCount);
  const auto* in = static_cast<const uint8_t*>(Buffer);
  for (size_t j = 0; j < n; ++j) last[j] = static_cast<uint8_t>(in[j] ^ dp[j]);
  SecureWipe(d);
  return result;
}

RawByteString TAESPRNG::AFSplit(const RawByteString& Buffer, int32_t StripesCount) {
  if (Buffer.size() > INT32_MAX) return RawByteString();
  return AFSplit(Buffer.data(), static_cast<int32_t>(Buffer.size()), StripesCount);
}

// Replays the same diffusion over every stripe but the last, then XORs the result into the last,
// so every stripe is needed to get the input back. The stripe count comes from the length: 48
// bytes with BufferBytes 16 means two diffusion steps and a last stripe at offset 32.
bool TAESPRNG::AFUnsplit(const RawByteString& Split, void* Buffer, int32_t BufferBytes) {
  if (Split.empty() || BufferBytes <= 0 || Split.size() % static_cast<size_t>(BufferBytes) != 0) return false;
  const auto n = static_cast<size_t>(BufferBytes);
  const size_t stripes = Split.size() / n - 1;
  const auto* in = reinterpret_cast<const uint8_t*>(Split.data());
  std::string d(n, '\0');
  auto* dp = reinterpret_cast<uint8_t*>(d.data());
  for (size_t i = 0; i < stripes; ++i) AFDiffusion(dp, in + n * i, static_cast<uint32_t>(n));
  auto* out = static_cast<uint8_t*>(Buffer);
  const uint8_t* last = in + n * stripes;
  for (size_t j = 0; j < n; ++j) out[j] = static_cast<uint8_t>(last[j] ^ dp[j]);
  SecureWipe(d);
  return true;
}

// Derives the stripe length from the count: 48 bytes with StripesCount 2 gives three parts of 16
// bytes each.
RawByteString TAESPRNG::AFUnsplit(const RawByteString& Split, int32_t StripesCount) {
  if (Split.empty() || StripesCount < 0) return RawByteString();
  const auto parts = static_cast<size_t>(StripesCount) + 1;
  if (Split.size() % parts != 0) return RawByteString();
  RawByteString result(Split.size() / parts, '\0');
  AFUnsplit(Split, result.data(), static_cast<int32_t>(result.size()));
  return result;
}

}  // namespace engine
