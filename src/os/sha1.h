#pragma once
// SHA-1 as the platform provides it (OpenSSL's EVP interface).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

std::array<uint8_t, 20> Sha1(std::string_view bytes);
// 40 upper-case hexadecimal digits of SHA-1 over the bytes.
std::string Sha1HexUpper(std::string_view bytes);

}  // namespace os
