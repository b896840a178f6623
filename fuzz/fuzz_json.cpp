// JSON reader: parse outside bytes, write the compact text, read it again and compare; the
// escaped file form must read back to the same tree too.
//
// Dictionary: fuzz/dict/json.dict
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_target.h"
#include "marking/json.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto mode : {marking::JsonParseMode::Strict, marking::JsonParseMode::NonStrict}) {
    marking::JsonParseError error;
    auto doc = marking::ParseBytes(bytes, mode, &error);
    if (!doc) {
      Check(!error.message.empty());
      continue;
    }
    // The compact text always reads back (strictly); after one more round the text is stable
    // (a real such as 0e0 is written "0." and then read as fixed-point 0).
    const auto compact1 = doc->AsJSon();
    auto again = marking::ParseString(compact1);
    Check(again.has_value());
    const auto compact2 = again->AsJSon();
    auto third = marking::ParseString(compact2);
    Check(third.has_value());
    Check(third->AsJSon() == compact2);
    // The structure survives: same kind of root (a number may change its form: fixed-point
    // 0 is written "0" and read back as an integer) and the same member and element counts.
    Check(again->type() == doc->type() || (doc->IsNumber() && again->IsNumber()));
    Check(again->Count() == doc->Count());
    // The escaped file form is pure ASCII and reads back to the compact text.
    const auto escaped = again->AsEscapedJSon();
    for (char16_t c : escaped) Check(c < 0x80);
    auto fromFile = marking::ParseString(escaped);
    Check(fromFile.has_value());
    Check(fromFile->AsJSon() == compact2);
  }
  return 0;
}
