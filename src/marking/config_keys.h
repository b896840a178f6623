#pragma once
// How a configuration key is read: the same rules in every section of the configuration
// and of the per-user file. Each reader takes the member's node, or nullptr when the key is
// missing; the Read...Key forms look the key up in an object first (a node that is no object
// has no keys).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "marking/json.h"

namespace marking {

// Text key: a string gives its characters; a number, true, false or null its compact text
// ("12", "true", "null"); an object or array its compact text; a missing key the empty text.
Text KeyText(const JsonNode* value);

// Flag key: true for true, a number other than zero, a non-empty string (the string "false"
// included), an object or an array; false for false, zero, null, the empty string and a
// missing key.
bool KeyFlag(const JsonNode* value);

// Integer key: an integer gives itself; a number with a fraction is rounded to the nearest
// integer, a fraction of exactly one half away from zero (2.5 -> 3, -2.5 -> -3), values
// beyond the 64-bit range saturate; true/false give 1/0; a string gives its value when the
// whole string is an integer (see TextToInteger), else 0; a missing key or any other value 0.
int64_t KeyInteger(const JsonNode* value);

// List key: the elements of an array, read in order as texts (KeyText) until the end or the
// first element whose text is empty (it and all after it are ignored). Nothing when the key
// is missing or is no array (callers treat that as the section's error).
std::optional<std::vector<Text>> KeyList(const JsonNode* value);

Text ReadTextKey(const JsonNode& object, std::u16string_view key);
bool ReadFlagKey(const JsonNode& object, std::u16string_view key);
int64_t ReadIntegerKey(const JsonNode& object, std::u16string_view key);
std::optional<std::vector<Text>> ReadListKey(const JsonNode& object, std::u16string_view key);

// The value of a text that is, as a whole, an integer: leading blanks (space, tab), an
// optional sign, then decimal digits, or hexadecimal digits (either case) after "$" or
// "0x"/"0X". Nothing when the text is anything else or the value does not fit in 64 bits.
std::optional<int64_t> TextToInteger(std::u16string_view text);

}  // namespace marking
