// Base64 decoding of outside text (certificates, key files, configuration values), checked
// against a plain reference decoder written here from RFC 4648: the same texts are refused,
// the same bytes come out; and whatever is encoded decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base64.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

using fuzzsupport::Check;

namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Padded Base64: groups of four; only the last group may end in "=" or "=="; bits left
// over before the padding are dropped.
std::optional<std::string> Reference(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t g = 0; g < t.size(); g += 4) {
    const bool last = g + 4 == t.size();
    size_t pad = 0;
    if (last && t[g + 3] == '=') pad = t[g + 2] == '=' ? 2 : 1;
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = 0;
      if (k < 4 - pad) {
        v = Sextet(t[g + k]);
        if (v < 0) return std::nullopt;
      }
      bits = bits << 6 | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<char>(bits >> 16));
    if (pad < 2) out.push_back(static_cast<char>(bits >> 8 & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> got = engine::Base64ToBin(text);
  const std::optional<std::string> want = Reference(text);
  Check(got.has_value() == want.has_value());
  if (got) {
    Check(*got == *want);
    // Encoding what was decoded gives the text again, but for the dropped bits.
    const std::string again = engine::BinToBase64(*got);
    Check(again.size() == text.size());
    Check(engine::Base64ToBin(again) == got);
  }
  // Any bytes encode to padded Base64 that decodes back to them.
  const std::string encoded = engine::BinToBase64(text);
  Check(encoded.size() == (size + 2) / 3 * 4);
  Check(engine::Base64ToBin(encoded) == std::optional<std::string>(text));
  return 0;
}
