#pragma once
// The 5-bit letters/figures code that stores a certificate's issuer text in 16 bytes.
// Codes 27 and 31 shift to figures and to letters; every other code maps to one character
// (or none) in each mode. Encoding starts in letters mode, packs the codes most
// significant bit first and keeps the first 16 bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

using TECCCertificateIssuer = std::array<uint8_t, 16>;

// Encodes text into Issuer (zeroed first). Bytes without a code (characters outside the
// table, control characters other than LF and CR, bytes from 128 up) are dropped.
// Answers true when the whole code fitted, false when it was cut to 16 bytes.
bool IssuerFromText(std::string_view text, TECCCertificateIssuer& Issuer);

// The decoded text (lower-case letters, figures, LF, CR and the table's punctuation);
// empty when all 16 bytes are zero or nothing decodes.
std::string IssuerDecode(const TECCCertificateIssuer& Issuer);

// The issuer as people see it: the decoded text; when that is empty, the 32 upper-case
// hexadecimal digits of the bytes; empty when all bytes are zero.
std::string IssuerToText(const TECCCertificateIssuer& Issuer);

}  // namespace engine
