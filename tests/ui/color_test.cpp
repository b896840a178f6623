/*
 * Tests the color conversions: case-insensitive names, signed decimal with leading spaces, hex
 * with $, 0x or x prefixes limited to 32 bits, rejection that leaves the output untouched and
 * throws PlatformError, and round trips between names, hex text and RGB values.
 */
#include <gtest/gtest.h>

#include "ui/color.h"
#include "os/platform_error.h"

using namespace os;
using namespace ui;

TEST(StringToColor, NamesAndIntegers) {
  struct Case {
    const char* text;
    TColor value;
  } cases[] = {
      {"clRed", 0x0000FF},      {"CLRED", 0x0000FF},          {"clred", 0x0000FF},
      {"clBlue", 0xFF0000},     {"clWhite", 0xFFFFFF},        {"clBlack", 0},
      {"clMoneyGreen", 0xC0DCC0}, {"clBtnFace", static_cast<TColor>(0xFF00000F)},
      {"clNone", 0x1FFFFFFF},   {"0", 0},                     {"255", 255},
      {"-1", -1},               {"  42", 42},                 {"+7", 7},
      {"$FF", 255},             {"$00ff00", 0x00FF00},        {"0x0000FF", 0xFF},
      {"0X10", 16},             {"x10", 16},                  {"$FFFFFFFF", -1},
      {"2147483647", 2147483647}, {"-2147483648", static_cast<TColor>(0x80000000u)},
      {"0x000000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringToColor(T(c.text)), c.value);
  }
}

TEST(StringToColor, RejectsEverythingElse) {
  // Leading spaces are accepted but a trailing one is not; "2147483648" and nine-digit hex fall
  // outside 32 bits, and unknown names are rejected.
  const char* bad[] = {"", " ", "red", "clRedd", "12a", "$", "0x", "$1G", "2147483648", "$100000000",
                       "1 ", "#FF0000", "- 1", "1.5", "clLtGray"};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    // A failed TryStringToColor must leave the output at its prior 123.
    TColor c = 123;
    EXPECT_FALSE(TryStringToColor(T(b), c));
    EXPECT_EQ(c, 123);
    EXPECT_THROW(StringToColor(T(b)), PlatformError);
  }
  try {
    StringToColor(u"xyz");
  } catch (const PlatformError& e) {
    EXPECT_STREQ(e.what(), "'xyz' is not a valid integer value");
  }
}

TEST(StringToColor, NamesRoundTripAndScreenValues) {
  EXPECT_EQ(ColorToString(0x0000FF), u"clRed");
  // A value without a name prints as $ and eight hex digits, which parses back to the same value.
  EXPECT_EQ(ColorToString(0x123456), u"$00123456");
  EXPECT_EQ(StringToColor(ColorToString(0x123456)), 0x123456);
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
  EXPECT_EQ(ColorToRGB(StringToColor(u"clWindowText")), 0u);
  EXPECT_EQ(ColorToRGB(StringToColor(u"clWindow")), 0xFFFFFFu);
  // Red lands in the low byte, so red 1, green 2 and blue 3 give 0x030201.
  EXPECT_EQ(RGBToColor(1, 2, 3), 0x030201);
}
