/*
 * Computes and checks the configuration signature. The signature member is deleted from a copy of
 * the parsed document, and the copy's compact text is wrapped in the prefix and suffix. The SHA-1
 * hex of that is compared with the stored value. ValidSignatureSecrets checks the shape of a
 * prefix and suffix taken from settings.
 */
#include "marking/config_signature.h"

#include "marking/config_keys.h"
#include "os/sha1.h"

namespace marking {

namespace {
constexpr std::u16string_view kVersionControl = u"version_control";
constexpr std::u16string_view kSignature = u"signature";
}  // namespace

SignatureSecrets DefaultSignatureSecrets() {
  return SignatureSecrets{u"KpQwTzRmVbNcXsLdHgFjYeUoIa", u"7#vG2!qL9$mR4&xT0%k"};
}

bool ValidSignatureSecrets(const SignatureSecrets& secrets) {
  // Lengths count UTF-16 units. Letters-only prefixes and suffixes below 128 pass through
  // SHA1Hex's byte narrowing unchanged.
  if (secrets.prefix.size() != 26 || secrets.suffix.size() != 19) return false;
  for (char16_t c : secrets.prefix) {
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  }
  for (char16_t c : secrets.suffix) {
    if (c >= 0x80) return false;
  }
  return true;
}

Text SHA1Hex(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // Each unit becomes exactly one byte, so the byte count equals the unit count.
  for (char16_t u : text) bytes.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  return os::BytesToText(os::Sha1HexUpper(bytes));
}

std::optional<Text> ConfigSignatureBody(const JsonNode& document) {
  const JsonNode* vc = document.Get(kVersionControl);
  if (vc == nullptr || !vc->IsObject()) return std::nullopt;
  // Deleting from a copy leaves the caller's document as it was parsed. The stored signature must
  // be excluded, since it cannot cover itself.
  JsonNode copy = document;
  copy.Get(kVersionControl)->Delete(kSignature);
  return copy.AsJSon();
}

std::optional<Text> ComputeConfigSignature(const JsonNode& document, const SignatureSecrets& secrets) {
  auto body = ConfigSignatureBody(document);
  if (!body) return std::nullopt;
  Text input;
  input.reserve(secrets.prefix.size() + body->size() + secrets.suffix.size());
  input += secrets.prefix;
  input += *body;
  input += secrets.suffix;
  return SHA1Hex(input);
}

bool VerifyConfigSignature(const JsonNode& document, const SignatureSecrets& secrets) {
  const JsonNode* vc = document.Get(kVersionControl);
  if (vc == nullptr || !vc->IsObject()) return false;
  const Text signature = ReadTextKey(*vc, kSignature);
  auto expected = ComputeConfigSignature(document, secrets);
  return expected.has_value() && signature == *expected;
}

}  // namespace marking
