/*
 * Computes SHA-1 through OpenSSL's EVP digest calls and formats it as upper-case hex. Any failing
 * EVP step, or a digest length other than 20, throws PlatformError instead of answering a partial
 * digest.
 */
#include "os/sha1.h"

#include <openssl/evp.h>

#include <memory>

#include "os/platform_error.h"

namespace os {

std::array<uint8_t, 20> Sha1(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::array<uint8_t, 20> out{};
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size())
    throw PlatformError("SHA-1 failed");
  return out;
}

std::string Sha1HexUpper(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  auto d = Sha1(bytes);
  std::string hex;
  hex.reserve(40);
  // Each byte gives two digits, high nibble first: 0x3A becomes "3A", so the result is 40
  // characters.
  for (uint8_t b : d) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

}  // namespace os
