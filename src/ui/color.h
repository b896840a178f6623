#pragma once
// Colours as the forms and the configuration know them: TColor holds red in the lowest
// byte, then green, then blue (0x00BBGGRR). System colours carry 0xFF in the top byte and
// a system colour index in the lowest.
#include <cstdint>
#include <string_view>

#include "os/text.h"

namespace ui {

using os::Text;

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSysColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// A whole text read as a 32-bit integer: leading blanks, an optional sign, then decimal
// digits or hexadecimal digits after "$", "x" or "0x" (any case). Hexadecimal may use all
// 32 bits ("$FFFFFFFF" is -1); decimal must fit the signed range. False for anything else.
bool TryStrToInt(std::u16string_view s, int32_t& value);

// A colour name ("clRed", matched ignoring case) or an integer as TryStrToInt reads it.
// Anything else throws PlatformError ("'xyz' is not a valid integer value").
TColor StringToColor(std::u16string_view s);
bool TryStringToColor(std::u16string_view s, TColor& color);

// The colour's name when it has one ("clRed"), else "$00BBGGRR".
Text ColorToString(TColor color);

// The plain 0x00BBGGRR value shown on screen: system colours take their usual defaults,
// clNone and clDefault become white and black.
uint32_t ColorToRGB(TColor color);

inline uint8_t RedOf(uint32_t rgb) { return rgb & 0xFF; }
inline uint8_t GreenOf(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
inline uint8_t BlueOf(uint32_t rgb) { return (rgb >> 16) & 0xFF; }
inline TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

}  // namespace ui
