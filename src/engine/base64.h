#pragma once
// Base64 (RFC 4648, standard alphabet, with padding).
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string BinToBase64(std::string_view bin);

// The bytes of a padded Base64 text; nothing when the text is not valid padded Base64
// (a length that is not a multiple of 4, a character outside the alphabet or padding other
// than one or two '=' at the end). Bits left over before the padding are ignored.
std::optional<std::string> Base64ToBin(std::string_view text);

}  // namespace engine
