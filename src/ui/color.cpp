/*
 * Reads, names and resolves colours in the forms' TColor format. A text is first matched against
 * the kColors names and only then parsed as an integer by TryStrToInt. ColorToString does the
 * reverse, falling back to hexadecimal. ColorToRGB turns system colours, clNone and clDefault into
 * plain on-screen values through the kSysDefaults table.
 */
#include "ui/color.h"

#include <cstdio>

#include "os/platform_error.h"

namespace ui {

using os::Text;

namespace {

struct NamedColor {
  const char* name;
  TColor value;
};

// A system colour is clSysColor's top byte with the index in the lowest byte, e.g. Sys(15) is
// 0xFF00000F.
constexpr TColor Sys(int index) { return clSysColor | index; }

// The colour names the forms' colour reader knows.
constexpr NamedColor kColors[] = {
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},
    {"clGreen", 0x008000},       {"clOlive", 0x008080},
    {"clNavy", 0x800000},        {"clPurple", 0x800080},
    {"clTeal", 0x808000},        {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},      {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},        {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},        {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},  {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},       {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", Sys(10)}, {"clActiveCaption", Sys(2)},
    {"clAppWorkSpace", Sys(12)}, {"clBackground", Sys(1)},
    {"clBtnFace", Sys(15)},      {"clBtnHighlight", Sys(20)},
    {"clBtnShadow", Sys(16)},    {"clBtnText", Sys(18)},
    {"clCaptionText", Sys(9)},   {"clDefault", clDefault},
    {"clGradientActiveCaption", Sys(27)},
    {"clGradientInactiveCaption", Sys(28)},
    {"clGrayText", Sys(17)},     {"clHighlight", Sys(13)},
    {"clHighlightText", Sys(14)}, {"clHotLight", Sys(26)},
    {"clInactiveBorder", Sys(11)}, {"clInactiveCaption", Sys(3)},
    {"clInactiveCaptionText", Sys(19)}, {"clInfoBk", Sys(24)},
    {"clInfoText", Sys(23)},     {"clMenu", Sys(4)},
    {"clMenuBar", Sys(30)},      {"clMenuHighlight", Sys(29)},
    {"clMenuText", Sys(7)},      {"clNone", clNone},
    {"clScrollBar", Sys(0)},     {"cl3DDkShadow", Sys(21)},
    {"cl3DLight", Sys(22)},      {"clWindow", Sys(5)},
    {"clWindowFrame", Sys(6)},   {"clWindowText", Sys(8)},
};

// Usual on-screen values of the system colours, by index.
constexpr uint32_t kSysDefaults[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};

// Whole-text comparison ignoring ASCII case. It fails as soon as a runs out before b, and at the
// end when a has characters left over.
bool SameAscii(std::u16string_view a, const char* b) {
  size_t i = 0;
  for (; b[i] != '\0'; ++i) {
    if (i >= a.size() || os::AsciiLower(a[i]) != os::AsciiLower(static_cast<char16_t>(b[i]))) return false;
  }
  return i == a.size();
}

// Value 0 to 15 of one hexadecimal digit, or -1 for any other character.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool TryStrToInt(std::u16string_view s, int32_t& value) {
  // Only spaces count as leading blanks; trailing blanks make the text invalid.
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == u'$') {
    hex = true;
    ++i;
  } else if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // An empty text, or one that ends after blanks, a sign or a prefix (such as "$" or "-0x"), is
  // rejected.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (hex) {
      int d = HexDigit(s[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      // Checked after each digit, so v never grows past 36 bits and cannot overflow the uint64_t.
      if (v > 0xFFFFFFFFull) return false;
    } else {
      if (s[i] < u'0' || s[i] > u'9') return false;
      v = v * 10 + static_cast<uint64_t>(s[i] - u'0');
      if (v > 0x80000000ull) return false;
    }
  }
  if (!hex && !negative && v > 0x7FFFFFFFull) return false;
  uint32_t u = static_cast<uint32_t>(v);
  // The negation is done in unsigned arithmetic so it wraps: "-5" gives 0xFFFFFFFB, which reads
  // back as -5, and "-$1" gives -1.
  if (negative) u = 0u - u;
  value = static_cast<int32_t>(u);
  return true;
}

// Names win over numbers. A number is stored unchanged, so "$FF00000F" yields the same system
// colour as "clBtnFace".
bool TryStringToColor(std::u16string_view s, TColor& color) {
  for (const NamedColor& c : kColors) {
    if (SameAscii(s, c.name)) {
      color = c.value;
      return true;
    }
  }
  int32_t v = 0;
  if (!TryStrToInt(s, v)) return false;
  color = v;
  return true;
}

TColor StringToColor(std::u16string_view s) {
  TColor c = 0;
  if (!TryStringToColor(s, c)) {
    throw os::PlatformError("'" + os::TextToUtf8(s) + "' is not a valid integer value");
  }
  return c;
}

Text ColorToString(TColor color) {
  // The first entry in table order whose value matches gives the name, so 0 comes back as
  // "clBlack".
  for (const NamedColor& c : kColors) {
    if (c.value == color) return os::T(c.name);
  }
  char buf[16];
  // Printed as the unsigned 32-bit pattern with eight digits, e.g. 0x123456 becomes "$00123456".
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<uint32_t>(color));
  return os::T(buf);
}

uint32_t ColorToRGB(TColor color) {
  uint32_t u = static_cast<uint32_t>(color);
  // Any value whose top byte is 0xFF counts as a system colour. An index of 31 or more maps to 0
  // rather than reading past the table.
  if ((u & 0xFF000000u) == 0xFF000000u) {
    uint32_t index = u & 0xFF;
    return index < 31 ? kSysDefaults[index] : 0;
  }
  // clNone (0x1FFFFFFF) and clDefault have top bytes other than 0xFF, so they are tested here,
  // before the mask would turn them into ordinary colours.
  if (color == clNone) return 0xFFFFFF;
  if (color == clDefault) return 0x000000;
  return u & 0x00FFFFFFu;
}

}  // namespace ui
