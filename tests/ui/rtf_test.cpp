/*
 * Tests the rich document model and its RTF writer and reader. Append splits paragraphs, the
 * writer keeps to one ASCII-only dialect, and writing then reading keeps every piece of Fixture
 * and is stable on a second round. Other cases cover empty fonts and sizes taking the defaults,
 * large font sizes, and common word-processor RTF, which the reader takes, alongside input it must
 * reject. A last test runs an external converter on the written file when that tool is installed.
 * F builds a TCharFormat with an empty style by default, and RunCapture collects a shell command's
 * standard output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "os/platform_error.h"
#include "ui/rtf.h"
#include "support/test_support.h"

using namespace os;
using namespace ui;

namespace {

TCharFormat F(const char* font, int size, TColor color, TFontStyles style = {}) {
  return TCharFormat{T(font), size, color, style};
}

// Every piece a marking can hold: fonts, sizes, colours, styles, alignments, empty
// paragraphs, characters RTF must escape and characters outside ASCII.
TRichDocument Fixture() {
  TRichDocument d;
  d.defaultFontName = u"Tahoma";
  d.defaultFontSize = 8;
  // A new document already holds one paragraph, so its alignment can be set before any text.
  d.Paragraphs()[0].alignment = TAlignment::taCenter;
  d.Append(u"{SECRET} \\ ", F("Arial", 14, clRed, {TFontStyle::fsBold}));
  d.Append(u"caf\u00e9 \u20ac \u4e2d", F("Times New Roman", 10, 0x00A5FF, {TFontStyle::fsItalic, TFontStyle::fsUnderline}));
  // The lone CR closes the centred paragraph; the new one inherits centre and is then set right.
  // "\r\r" below adds an empty paragraph that keeps right, then a last one set left.
  d.Append(u"\r", F("Arial", 14, clRed));
  d.Paragraphs().back().alignment = TAlignment::taRightJustify;
  d.Append(u"REL TO A, B", F("Arial", 9, clBlue, {TFontStyle::fsStrikeOut}));
  d.Append(u"\r\r", F("Arial", 9, clBlue));
  d.Paragraphs().back().alignment = TAlignment::taLeftJustify;
  d.Append(u"tab\there; semi", F("Courier New", 11, 0x808080, {TFontStyle::fsBold, TFontStyle::fsItalic}));
  return d;
}

// system answers 0 only when the shell finds the command.
bool HaveUnrtf() { return std::system("command -v unrtf >/dev/null 2>&1") == 0; }

std::string RunCapture(const std::string& cmd) {
  std::string out;
  // On a failed popen the result is empty; otherwise output is read until end of file.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST(RichDocument, AppendSplitsParagraphsAndKeepsAlignment) {
  TRichDocument d;
  d.Paragraphs()[0].alignment = TAlignment::taCenter;
  // "\r\n", "\n" and "\r" each count as one break, giving four paragraphs that all inherit centre.
  d.Append(u"a\r\nb\nc\rd", F("X", 1, 0));
  ASSERT_EQ(d.Paragraphs().size(), 4u);
  for (const TParagraph& p : d.Paragraphs()) EXPECT_EQ(p.alignment, TAlignment::taCenter);
  EXPECT_EQ(d.PlainText(u"\r"), u"a\rb\rc\rd");
  d.Append(u"\r", F("X", 1, 0));
  // A trailing break leaves an empty last paragraph, hence the final "|".
  EXPECT_EQ(d.PlainText(u"|"), u"a|b|c|d|");
}

TEST(Rtf, WriterUsesThePlainDialect) {
  std::string rtf = WriteRtf(Fixture());
  // rfind with position 0 is a starts-with test; the first font-table entry is the document's
  // default font.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}", 0), 0u) << rtf;
  EXPECT_NE(rtf.find("{\\colortbl;\\red255\\green0\\blue0;"), std::string::npos);
  EXPECT_NE(rtf.find("\\pard\\qc"), std::string::npos);
  EXPECT_NE(rtf.find("\\pard\\qr"), std::string::npos);
  // \fs counts half-points, so size 14 is written as 28.
  EXPECT_NE(rtf.find("\\fs28"), std::string::npos);
  EXPECT_NE(rtf.find("\\{SECRET\\} \\\\ "), std::string::npos);
  EXPECT_NE(rtf.find("caf\\u233? \\u8364? \\u20013?"), std::string::npos);
  EXPECT_NE(rtf.find("\\strike "), std::string::npos);
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80);
}

TEST(Rtf, RoundTripKeepsEverything) {
  TRichDocument d = Fixture();
  TRichDocument back = ReadRtf(WriteRtf(d));
  // The expected paragraphs come from ResolvedDocument(d) rather than d itself.
  TRichDocument want = ResolvedDocument(d);
  EXPECT_EQ(back.Paragraphs(), want.Paragraphs());
  EXPECT_EQ(back.PlainText(), d.PlainText());
  EXPECT_EQ(back.defaultFontName, u"Tahoma");
  // And a second round is byte-identical.
  EXPECT_EQ(WriteRtf(back), WriteRtf(ReadRtf(WriteRtf(back))));
}

TEST(Rtf, EmptyFontAndSizeUseTheDefaults) {
  TRichDocument d;
  d.defaultFontName = u"Verdana";
  d.defaultFontSize = 11;
  // An empty font name and size 0 come back as the default font and size.
  d.Append(u"x", TCharFormat{Text(), 0, clGreen, {}});
  TRichDocument back = ReadRtf(WriteRtf(d));
  ASSERT_EQ(back.Paragraphs()[0].runs.size(), 1u);
  EXPECT_EQ(back.Paragraphs()[0].runs[0].format, F("Verdana", 11, clGreen));
}

// Sizes up to the largest 32-bit one: the doubled size never overflows, and what is written
// is read back (sizes above half the largest parameter are capped).
TEST(Rtf, LargeFontSizes) {
  // The writer doubles the size into \fs and caps it at the largest 32-bit value. So 1073741824
  // and 2147483647 both write \fs2147483647, which reads back as 1073741824. A parameter above
  // that range is refused.
  const struct {
    int size;
    std::string fs;
    int back;
  } cases[] = {{12, "\\fs24", 12},
               {1073741823, "\\fs2147483646", 1073741823},
               {1073741824, "\\fs2147483647", 1073741824},
               {2147483647, "\\fs2147483647", 1073741824}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TRichDocument d;
    d.Append(u"x", TCharFormat{u"Arial", c.size, clBlack, {}});
    const std::string rtf = WriteRtf(d);
    // Requiring \cf right after the number makes sure the whole \fs value was matched, not a
    // prefix of it.
    EXPECT_NE(rtf.find(c.fs + "\\cf"), std::string::npos) << rtf;
    EXPECT_EQ(ReadRtf(rtf).Paragraphs()[0].runs[0].format.size, c.back);
  }
  EXPECT_THROW(ReadRtf("{\\rtf1 \\fs2147483648 x}"), PlatformError);
}

TEST(Rtf, EmptyDocumentRoundTrips) {
  TRichDocument d;
  TRichDocument back = ReadRtf(WriteRtf(d));
  // Even an empty document reads back with one paragraph.
  EXPECT_TRUE(back.IsEmpty());
  EXPECT_EQ(back.Paragraphs().size(), 1u);
}

TEST(Rtf, ReaderTakesCommonWordProcessorRtf) {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fswiss{\\*\\panose 0};Arial;}}\r\n"
      "{\\colortbl ;\\red0\\green128\\blue0;}{\\*\\generator Writer 1.0;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}\r\n"
      "\\viewkind4\\uc1\\pard\\qc\\f0\\fs21\\cf1\\b Caf\\'e9\\b0  \\'80\\~x\\tab y\\line\r\n"
      "{\\i it}\\uc2\\u8364\\'3f\\'3fz\\plain\\qr  plain\\par\r\n"
      "\\pard\\qj\\ul under\\ul0\\emdash\\ulnone\\strike s\\strike0\\par}";
  TRichDocument d = ReadRtf(rtf);
  // \line breaks the paragraph; the final \par leaves an empty last paragraph.
  ASSERT_EQ(d.Paragraphs().size(), 4u);
  EXPECT_EQ(d.PlainText(u"|"), u"Caf\u00e9 \u20ac\u00a0x\ty|it\u20acz plain|under\u2014s|");
  EXPECT_EQ(d.Paragraphs()[0].alignment, TAlignment::taCenter);
  EXPECT_EQ(d.Paragraphs()[1].alignment, TAlignment::taRightJustify);  // \qr before its \par
  EXPECT_EQ(d.Paragraphs()[2].alignment, TAlignment::taLeftJustify);
  EXPECT_EQ(d.Paragraphs()[3].alignment, TAlignment::taLeftJustify);
  const TRun& first = d.Paragraphs()[0].runs[0];
  EXPECT_EQ(first.text, u"Caf\u00e9");
  // \fs21 is 10.5 points and reads as 11; \cf1 is the green table entry.
  EXPECT_EQ(first.format, F("Times", 11, 0x008000, {TFontStyle::fsBold}));
  const TRun& it = d.Paragraphs()[1].runs[0];
  EXPECT_EQ(it.text, u"it");
  EXPECT_TRUE(it.format.style.Has(TFontStyle::fsItalic));
  const TRun& plain = d.Paragraphs()[1].runs.back();
  EXPECT_EQ(plain.text, u" plain");
  EXPECT_EQ(plain.format, F("Arial", 12, clBlack));  // \plain: default font \deff1
  EXPECT_EQ(d.Paragraphs()[2].runs[0].format.style, TFontStyles{TFontStyle::fsUnderline});
}

TEST(Rtf, ReaderRejectsWhatItCannotRead) {
  const char* bad[] = {
      "",
      "hello",
      "{\\rtf1 abc",                                            // no closing brace
      "{\\rtf1 {abc}",                                          // unbalanced
      "{\\rtf1 abc}}x",                                         // data after the document
      "{\\rtf1 {\\pict\\pngblip 89504e47}}",                    // a picture
      "{\\rtf1 {\\object\\objemb x}}",                          // an object
      "{\\rtf1 \\bin4 abcd}",                                   // binary data
      "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf2 x}",      // colour not in the table
      "{\\rtf1{\\fonttbl{\\f0 A;}}\\f3 x}",                     // font not in the table
      "{\\rtf1 \\'zz}",                                        // bad hex
      "{\\rtf1 \\",                                            // breaks off in a control word
      "{\\rtf1 \\fs12345678901 x}",                             // absurd number
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_THROW(ReadRtf(b), PlatformError);
  }
  // The braces balance, yet 2000 nested groups must still be refused.
  std::string deep = "{\\rtf1 " + std::string(2000, '{') + std::string(2000, '}') + "}";
  EXPECT_THROW(ReadRtf(deep), PlatformError);
}

TEST(Rtf, UnrtfReadsOurText) {
  // The test is skipped when the converter is not installed.
  if (!HaveUnrtf()) GTEST_SKIP() << "unrtf is not installed";
  testsupport::TempDir dir;
  TRichDocument d = Fixture();
  // unrtf's text mode turns a tab into blanks and a line break: leave tabs out here.
  for (TParagraph& p : d.Paragraphs())
    for (TRun& r : p.runs)
      for (char16_t& c : r.text)
        if (c == u'\t') c = u' ';
  auto path = dir / "m.rtf";
  testsupport::WriteFileBytes(path, WriteRtf(d));
  std::string out = RunCapture("unrtf --text '" + path.string() + "' 2>/dev/null");
  // unrtf's text mode writes a header of "###" lines and a rule, then the text; characters
  // outside ASCII come out as the "?" fallback.
  size_t rule = out.find("-----------------\n");
  ASSERT_NE(rule, std::string::npos) << out;
  // The text starts on the line after the rule.
  std::string text = out.substr(out.find('\n', rule) + 1);
  std::string want;
  // Characters outside ASCII are mapped to "?" to match the converter's fallback.
  for (char16_t c : d.PlainText(u"\n")) want += c < 0x80 ? static_cast<char>(c) : '?';
  while (!text.empty() && text.back() == '\n') text.pop_back();
  while (!want.empty() && want.back() == '\n') want.pop_back();
  // Trailing newlines are trimmed on both sides before comparing.
  EXPECT_EQ(text, want);
}
