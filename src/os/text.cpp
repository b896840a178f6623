/*
 * Converts between UTF-8 bytes and the UTF-16 Text type, maps bytes one-to-one to units, and folds
 * ASCII case for comparisons. Decoding replaces each bad lead byte, truncated or overlong
 * sequence, surrogate or value above U+10FFFF with U+FFFD and resumes at the next byte. Encoding
 * turns a lone surrogate into U+FFFD, so malformed input never throws.
 */
#include "os/text.h"

namespace os {

Text Utf8ToText(std::string_view s) {
  Text out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // A sequence cut off by the end of input yields U+FFFD for its lead byte only. Each remaining
    // continuation byte then fails the lead test and becomes its own U+FFFD.
    if (i + len > n) { out.push_back(0xFFFD); ++i; continue; }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuse overlong forms, surrogates and values past U+10FFFF.
    static const char32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0 with len 2, which is below minFor[2] = 0x80, so it is overlong
    // and gives U+FFFD. ED A0 80 decodes to 0xD800 and is refused as a surrogate.
    if (!ok || cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD); ++i; continue;
    }
    // Example: U+1F600 becomes 0xF600 after subtracting 0x10000, giving 0xD83D (0xD800 + 0x3D) and
    // 0xDE00 (0xDC00 + 0x200).
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string TextToUtf8(std::u16string_view t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t cp = t[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

Text BytesToText(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

std::string TextToBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // The conversion loses data: for any text t, BytesToText(TextToBytes(t)) equals t only when
  // every unit is at most 0xFF.
  for (char16_t c : text) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return out;
}

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
char16_t Latin1Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 small letters sit 32 above their capitals. U+00F7 is the division sign, whose
  // counterpart U+00D7 is the multiplication sign and not a letter, and U+00FF has no Latin-1
  // capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

Text LowerCase(std::u16string_view s) {
  Text out(s);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

Text UpperCase(std::u16string_view s) {
  Text out(s);
  for (auto& c : out) c = AsciiUpper(c);
  return out;
}

bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

Text PrintableText(std::u16string_view t) {
  Text out(t);
  for (char16_t& c : out)
    if ((c < 0x20 && c != u'\r' && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F)) c = u'?';
  return out;
}

}  // namespace os
