/*
 * Converts between bytes and padded standard Base64, using kAlphabet to encode and a compile-time
 * inverse table to decode.
 */
#include "engine/base64.h"

#include <cstdint>

namespace engine {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to -1 except the 64 alphabet characters, which map to their index, so '=' and
// any other character look up as invalid.
struct DecodeTable {
  int8_t v[256];
  constexpr DecodeTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
};
constexpr DecodeTable kDecode;

}  // namespace

std::string BinToBase64(std::string_view bin) {
  std::string out;
  out.reserve((bin.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(bin.data());
  // Each group of three bytes forms a 24-bit word, which is split into four 6-bit indexes.
  for (; i + 3 <= bin.size(); i += 3) {
    const uint32_t w = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out.push_back(kAlphabet[w >> 18]);
    out.push_back(kAlphabet[(w >> 12) & 63]);
    out.push_back(kAlphabet[(w >> 6) & 63]);
    out.push_back(kAlphabet[w & 63]);
  }
  const size_t rest = bin.size() - i;
  // A lone trailing byte 0x4D ("M") gives w = 0x4D0000 and indexes 19 and 16, so the output is
  // "TQ==".
  if (rest > 0) {
    uint32_t w = uint32_t{p[i]} << 16;
    if (rest == 2) w |= uint32_t{p[i + 1]} << 8;
    out.push_back(kAlphabet[w >> 18]);
    out.push_back(kAlphabet[(w >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(w >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> Base64ToBin(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  // The length check guarantees at least four characters here, so text[size-2] exists.
  if (!text.empty() && text.back() == '=') {
    pad = 1;
    if (text[text.size() - 2] == '=') pad = 2;
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  const size_t quads = text.size() / 4;
  for (size_t q = 0; q < quads; ++q) {
    const bool last = q + 1 == quads;
    // Only the final quad may hold padding; a '=' anywhere else fails the table lookup. "TWE=" has
    // used 3 and w = 0x4D6100, giving the two bytes 0x4D 0x61.
    const size_t used = last ? 4 - pad : 4;
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k) {
      const uint8_t c = static_cast<uint8_t>(text[q * 4 + k]);
      int v = 0;
      if (k < used) {
        v = kDecode.v[c];
        if (v < 0) return std::nullopt;
      }
      w = (w << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<char>(w >> 16));
    if (used >= 3) out.push_back(static_cast<char>(w >> 8));
    if (used == 4) out.push_back(static_cast<char>(w));
  }
  return out;
}

}  // namespace engine
