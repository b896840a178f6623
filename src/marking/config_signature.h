#pragma once
// The configuration signature: the "signature" member of the "version_control" object holds
// 40 upper-case hexadecimal digits of SHA-1 over prefix + compact text of the document
// without that member + suffix. The prefix (26 ASCII letters) and suffix (19 ASCII
// characters) are installation settings shared with the signing tool; they are never logged
// or shown.
//
// Everything here works on a document parsed once: the document that is verified is the
// document the caller then loads.
#include <optional>
#include <string_view>

#include "marking/json.h"

namespace marking {

struct SignatureSecrets {
  Text prefix;  // 26 ASCII letters
  Text suffix;  // 19 ASCII characters
};

// The built-in prefix and suffix, used unless the machine's settings give others.
SignatureSecrets DefaultSignatureSecrets();

// True when the prefix is 26 ASCII letters and the suffix 19 ASCII characters.
bool ValidSignatureSecrets(const SignatureSecrets& secrets);

// 40 upper-case hexadecimal digits of SHA-1 over the text, one byte per UTF-16 unit: units
// below 128 as themselves, every other unit as '?'.
Text SHA1Hex(std::u16string_view text);

// The compact text the signature covers: the whole document without
// version_control.signature. Nothing when the document is no object or its
// "version_control" member is missing or no object.
std::optional<Text> ConfigSignatureBody(const JsonNode& document);

// The signature the document should carry (nothing as for ConfigSignatureBody).
std::optional<Text> ComputeConfigSignature(const JsonNode& document, const SignatureSecrets& secrets);

// True when version_control.signature equals the computed signature exactly (case included).
bool VerifyConfigSignature(const JsonNode& document, const SignatureSecrets& secrets);

}  // namespace marking
