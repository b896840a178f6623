/*
 * Turns configuration JSON nodes into texts, flags, integers and lists with fixed fallbacks, so a
 * missing or mistyped key yields an empty, false or zero value instead of an error. Only KeyList
 * reports a missing key. KeyInteger uses TextToInteger for strings, and the Read...Key forms only
 * look the key up before calling the matching reader.
 */
#include "marking/config_keys.h"

#include <cmath>
#include <limits>

namespace marking {

Text KeyText(const JsonNode* value) {
  if (value == nullptr) return Text();
  return value->AsString();
}

bool KeyFlag(const JsonNode* value) {
  if (value == nullptr) return false;
  switch (value->type()) {
    case JsonType::Null: return false;
    case JsonType::Boolean: return value->BoolValue();
    case JsonType::Integer: return value->IntegerValue() != 0;
    // Any non-zero scaled value counts as set, so even the smallest fraction is true.
    case JsonType::FixedPoint: return value->FixedPointValue() != 0;
    case JsonType::Real: return value->RealValue() != 0.0;
    case JsonType::String: return !value->StringValue().empty();
    case JsonType::Array:
    case JsonType::Object: return true;
  }
  return false;
}

std::optional<int64_t> TextToInteger(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  unsigned base = 10;
  if (i < s.size() && s[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return std::nullopt;
  // A negative value may reach one more than the positive limit, so "-9223372036854775808" parses.
  const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1u
                                  : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    unsigned d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return std::nullopt;
    // This tests v*base+d <= limit without overflowing. With base 10, v = 922337203685477580
    // passes with d = 7 and is rejected with d = 8.
    if (v > (limit - d) / base) return std::nullopt;
    v = v * base + d;
  }
  // Negating in unsigned arithmetic handles 2^63, which has no positive int64_t form.
  return negative ? static_cast<int64_t>(~v + 1u) : static_cast<int64_t>(v);
}

int64_t KeyInteger(const JsonNode* value) {
  if (value == nullptr) return 0;
  switch (value->type()) {
    case JsonType::Integer: return value->IntegerValue();
    case JsonType::FixedPoint: {
      const int64_t v = value->FixedPointValue();
      // Division truncates toward zero, so r has v's sign. 25000 gives q 2 and r 5000, which
      // rounds up to 3; -25000 rounds to -3.
      int64_t q = v / 10000;
      const int64_t r = v % 10000;
      if (r >= 5000) ++q;
      else if (r <= -5000) --q;
      return q;
    }
    case JsonType::Real: {
      const double d = value->RealValue();
      if (std::isnan(d)) return 0;
      // The double literal is 2^63, so every value that would overflow the cast saturates here
      // instead.
      if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
      if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      // std::round takes halves away from zero.
      return static_cast<int64_t>(std::round(d));
    }
    case JsonType::Boolean: return value->BoolValue() ? 1 : 0;
    case JsonType::String: return TextToInteger(value->StringValue()).value_or(0);
    default: return 0;
  }
}

std::optional<std::vector<Text>> KeyList(const JsonNode* value) {
  if (value == nullptr || !value->IsArray()) return std::nullopt;
  std::vector<Text> out;
  for (const JsonNode& e : value->Elements()) {
    Text t = KeyText(&e);
    // An empty text ends the list, so later elements are never read.
    if (t.empty()) break;
    out.push_back(std::move(t));
  }
  return out;
}

Text ReadTextKey(const JsonNode& object, std::u16string_view key) { return KeyText(object.Get(key)); }
bool ReadFlagKey(const JsonNode& object, std::u16string_view key) { return KeyFlag(object.Get(key)); }
int64_t ReadIntegerKey(const JsonNode& object, std::u16string_view key) { return KeyInteger(object.Get(key)); }
std::optional<std::vector<Text>> ReadListKey(const JsonNode& object, std::u16string_view key) {
  return KeyList(object.Get(key));
}

}  // namespace marking
