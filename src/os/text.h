#pragma once
// Text of the system: UTF-16 code units, as the system counts and hashes them.
// Conversions to UTF-8 happen only at the machine's edge (paths, log, HTTP, console).
#include <string>
#include <string_view>

namespace os {

using Text = std::u16string;

// UTF-8 bytes to UTF-16. Invalid sequences become U+FFFD.
Text Utf8ToText(std::string_view utf8);
// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string TextToUtf8(std::u16string_view text);

// One byte per character: every byte becomes the character of the same value (0..255).
Text BytesToText(std::string_view bytes);
// The reverse of BytesToText; characters above U+00FF become '?'.
std::string TextToBytes(std::u16string_view text);

// Shorthand for literals in code and tests: u8 source text to Text.
inline Text T(std::string_view utf8) { return Utf8ToText(utf8); }

// ASCII-only case folding, as used for keys, names and header lookups.
char16_t AsciiLower(char16_t c);
char16_t AsciiUpper(char16_t c);
Text LowerCase(std::u16string_view s);
Text UpperCase(std::u16string_view s);
bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b);
// Upper case of the Latin letters of the first two Unicode blocks (a-z and U+00E0-U+00FE
// without U+00F7), as list boxes and Word's find compare them; other characters unchanged.
char16_t Latin1Upper(char16_t c);

// A text as a terminal may show it: control characters other than line breaks (CR, LF) and
// tabs become '?', so a text from outside cannot send the terminal an escape sequence.
Text PrintableText(std::u16string_view t);

}  // namespace os

// The old names of the two conversions, from before the layers had namespaces of their own,
// for programs outside this repository built against them (the real-file checker's PDF
// harness). Code in the repository writes os::.
namespace platform {
using os::TextToUtf8;
using os::Utf8ToText;
}  // namespace platform
