// Pieces, line breaks and the formatted insertions of a marking.
#include "marking/marking_compose.h"

#include <gtest/gtest.h>

namespace marking {
namespace {

using os::TextToUtf8;

// Gives UTF-8 so the expectations can be written as byte strings.
std::string U8(const Text& t) { return TextToUtf8(t); }

// Only the release and translated-group texts are set; every other format text keeps its default.
TClassificationFormat RelFormat() {
  TClassificationFormat f;
  f.beforeRelStr = u"REL TO ";
  f.betweenRelStr = u", ";
  f.beforeTransRelStr = u"TR ";
  f.betweenTransRelStr = u"/";
  f.afterTransRelStr = u".";
  f.beforeTransClass = u"<";
  f.afterTransClass = u">";
  f.beforeTransClass2 = u"[";
  f.afterTransClass2 = u"]";
  return f;
}

TEST(MarkingPieces, ReleasePieceWithAndWithoutEntries) {
  TClassificationFormat f = RelFormat();
  // The fields in order are the caption, the additional text, the first and second translations,
  // and the colour.
  TClassChoice cls{u"SECRET", u"", u"GEHEIM", u"SECRET2", 0xFF};
  TMarkingPieces none = ComposePieces(f, cls, {});
  EXPECT_EQ(none.rs, u"");
  EXPECT_EQ(U8(none.ts), "<GEHEIM>");  // no afterTransRelStr without entries
  EXPECT_EQ(U8(none.ts2), "[SECRET2]");
  // The colour is carried over unchanged.
  EXPECT_EQ(none.co, 0xFF);

  // Each release entry is its code, its translation, its second translation and its as text.
  TMarkingPieces two = ComposePieces(f, cls, {{u"A", u"a", u"a2", u""}, {u"B", u"b", u"b2", u""}});
  EXPECT_EQ(U8(two.rs), "REL TO A, B");
  // With entries, the first group adds beforeTransRelStr, the translations joined by
  // betweenTransRelStr, and then afterTransRelStr.
  EXPECT_EQ(U8(two.ts), "<GEHEIM>TR a/b.");
  // The second group has no release texts set here, so its translations are appended bare.
  EXPECT_EQ(U8(two.ts2), "[SECRET2]a2b2");
}

TEST(MarkingPieces, ReleasePieceWithAsTexts) {
  TClassificationFormat f;
  f.requRelAs = true;
  f.beforeRelStr = u"[";
  f.betweenRelStr = u"=";
  f.afterRelStr = u"]";
  // With requRelAs, each entry becomes beforeRelStr, code, betweenRelStr, as text and afterRelStr,
  // and the entries follow one another with no separator.
  TMarkingPieces p = ComposePieces(f, {u"C", u"", u"", u"", 0}, {{u"A", u"", u"", u"a"}, {u"B", u"", u"", u"b"}});
  EXPECT_EQ(U8(p.rs), "[A=a][B=b]");
}

TEST(MarkingPieces, OpeningTextFollowsTheHostWord) {
  TClassificationFormat f;
  f.beforeClass = u"|";
  f.beforeClassEmail = u"E";
  f.beforeClassWord = u"W";
  f.beforeClassExcel = u"X";
  f.beforeClassPPT = u"P";
  struct {
    const char16_t* app;
    const char* bcs;
  } cases[] = {{u"Outlook", "E|"}, {u"Word", "W|"}, {u"Excel", "X|"}, {u"PowerPoint", "P|"},
               {u"excel", "|"},    {u"", "|"}};
  // The host-specific text comes before beforeClass. The host name must match exactly, so a
  // lower-case or empty name gives beforeClass alone.
  for (auto& c : cases) {
    f.app = c.app;
    EXPECT_EQ(U8(ComposePieces(f, {}, {}).bcs), c.bcs) << U8(f.app);
  }
}

TEST(MarkingPieces, AdditionalPartOnlyWhenConfigured) {
  TClassificationFormat f;
  f.afterClass = u" ";
  f.beforeAddClass = u"(";
  f.afterAddClass = u")";
  // The part is built as the caption, afterClass, beforeAddClass, the additional text and
  // afterAddClass.
  EXPECT_EQ(U8(ComposePieces(f, {u"S", u"NOFORN", u"", u"", 0}, {}).cs), "S (NOFORN)");
  TMarkingPieces p = ComposePieces(f, {u"S", u"", u"", u"", 0}, {});
  // Without additional text, the additional part and its delimiters are left out.
  EXPECT_EQ(U8(p.cs), "S ");
  EXPECT_EQ(p.acs, u"");
}

TEST(MarkingLineBreaks, BRInAnyCaseAndNoLineFeeds) {
  // Only the exact tag, in any letter case, becomes CR; a spaced tag or an unclosed tag stays as
  // it is.
  EXPECT_EQ(ReplaceBR(u"a<BR>b<br>c<Br>d<bR>e<B R>"), u"a\rb\rc\rd\re<B R>");
  EXPECT_EQ(ReplaceBR(u"<BR"), u"<BR");
  // CR LF becomes one CR and a lone LF becomes CR, so LF followed by CR gives two breaks.
  EXPECT_EQ(NormaliseLineBreaks(u"a\r\nb\nc\rd\n\re"), u"a\rb\rc\rd\r\re");
}

// Every piece is set, with a lower-case break tag in beforeClass, an upper-case one after the
// first translated group, and CR LF before END, so the render shows each break and each format.
TClassificationFormat FullFormat() {
  TClassificationFormat f;
  f.app = u"Word";
  f.beforeClassWord = u"DOC ";
  f.beforeClass = u"<br>";
  f.afterClass = u" ";
  f.beforeAddClass = u"(";
  f.afterAddClass = u")";
  f.beforeRelStr = u"REL TO ";
  f.betweenRelStr = u", ";
  f.beforeTransClass = u"T: ";
  f.beforeTransRelStr = u" / ";
  f.betweenTransRelStr = u",";
  f.afterTransComplClass = u"<BR>";
  f.beforeTransClass2 = u"T2: ";
  f.afterTransComplClass2 = u"!";
  f.afterComplClass = u"\r\nEND";
  f.beforeClassFont = u"Arial";
  f.beforeClassFontSize = 8;
  f.beforeClassAlignment = TAlignment::taCenter;
  f.classFont = u"Tahoma";
  f.classFontSize = 14;
  f.classFontColor = 0;  // the classification's colour
  f.classFontStyle = {TFontStyle::fsBold};
  f.classAlignment = TAlignment::taCenter;
  f.relFont = u"Tahoma";
  f.relFontSize = 10;
  f.relFontColor = 0x00FF00;
  f.relAlignment = TAlignment::taRightJustify;
  f.transFont = u"Verdana";
  f.transFontSize = 9;
  f.transFontColor = 0x123456;
  f.transFontStyle = {TFontStyle::fsItalic, TFontStyle::fsUnderline};
  f.transAlignment = TAlignment::taRightJustify;
  return f;
}

TEST(MarkingRender, EveryPieceInOrderWithFormatsAndAlignments) {
  TClassificationFormat f = FullFormat();
  TMarkingPieces p = ComposePieces(f, {u"SECRET", u"X", u"GEHEIM", u"SEGRETO", 0x0000FF},
                                   {{u"A", u"a", u"a2", u""}, {u"B", u"b", u"b2", u""}});
  ui::TRichEdit re;
  TRichEditCanvas c(re);
  // The two flags switch on the first and the second translated groups.
  Text plain = RenderMarking(f, true, true, p, c);
  ui::TRichDocument doc = re.Document();
  doc.Normalize();
  const auto& paras = doc.Paragraphs();
  // The breaks come from beforeClass, afterTransComplClass and afterComplClass, all rendered as
  // CR.
  EXPECT_EQ(U8(plain), "DOC \rSECRET (X)REL TO A, BT: GEHEIM / a,b\rT2: SEGRETOa2b2!\rEND");
  EXPECT_EQ(plain.find(u'\n'), Text::npos);
  EXPECT_EQ(U8(doc.defaultFontName), "Arial");
  EXPECT_EQ(doc.defaultFontSize, 8);
  ASSERT_EQ(paras.size(), 4u);
  EXPECT_EQ(U8(paras[0].PlainText()), "DOC ");
  EXPECT_EQ(paras[0].alignment, TAlignment::taCenter);
  // Class, release and first translated line share a paragraph whose alignment the last
  // alignment set (the translated group's, after its line) decides.
  EXPECT_EQ(U8(paras[1].PlainText()), "SECRET (X)REL TO A, BT: GEHEIM / a,b");
  EXPECT_EQ(paras[1].alignment, TAlignment::taRightJustify);
  ASSERT_EQ(paras[1].runs.size(), 3u);
  // The class run's colour 0 is replaced by the classification's colour.
  EXPECT_EQ(paras[1].runs[0].format, (TCharFormat{u"Tahoma", 14, 0x0000FF, {TFontStyle::fsBold}}));
  EXPECT_EQ(paras[1].runs[1].format, (TCharFormat{u"Tahoma", 10, 0x00FF00, {}}));
  EXPECT_EQ(paras[1].runs[2].format,
            (TCharFormat{u"Verdana", 9, 0x123456, {TFontStyle::fsItalic, TFontStyle::fsUnderline}}));
  // The unset second group is shown in the base font, in the classification's colour.
  EXPECT_EQ(U8(paras[2].PlainText()), "T2: SEGRETOa2b2!");
  EXPECT_EQ(paras[2].runs[0].format, (TCharFormat{u"Arial", 8, 0x0000FF, {}}));
  EXPECT_EQ(paras[2].alignment, TAlignment::taLeftJustify);
  EXPECT_EQ(U8(paras[3].PlainText()), "END");
}

TEST(MarkingRender, TranslatedLinesFollowTheirFlags) {
  TClassificationFormat f = FullFormat();
  TMarkingPieces p = ComposePieces(f, {u"SECRET", u"", u"GEHEIM", u"SEGRETO", 0x0000FF}, {});
  ui::TRichEdit re;
  TRichEditCanvas c(re);
  // With neither flag set, the class line ends with afterClass, followed by the closing break and
  // END.
  EXPECT_EQ(U8(RenderMarking(f, false, false, p, c)), "DOC \rSECRET \rEND");
  // afterTransComplClass follows the first group, which gives two breaks before END.
  EXPECT_EQ(U8(RenderMarking(f, true, false, p, c)), "DOC \rSECRET T: GEHEIM\r\rEND");
  // The second group joins the class line directly, because no break comes before it.
  EXPECT_EQ(U8(RenderMarking(f, false, true, p, c)), "DOC \rSECRET T2: SEGRETO!\rEND");
}

TEST(MarkingRender, EmptyClassPieceGivesAnEmptyMarking) {
  TClassificationFormat f = FullFormat();
  f.afterClass.clear();
  // A caption that is empty or only a break tag counts as an empty class piece. With afterClass
  // cleared, nothing is rendered, even with translations and entries present.
  for (const char16_t* caption : {u"", u"<BR>", u"<bR>"}) {
    TMarkingPieces p = ComposePieces(f, {caption, u"", u"x", u"y", 0}, {{u"A", u"a", u"", u""}});
    ui::TRichEdit re;
    TRichEditCanvas c(re);
    EXPECT_EQ(RenderMarking(f, true, true, p, c), u"");
    EXPECT_TRUE(re.Document().IsEmpty());
  }
}

TEST(MarkingSave, RetriesNineteenTimesFiftyMillisecondsApart) {
  int attempts = 0;
  uint32_t waited = 0;
  // The save never succeeds, so every attempt is used; there is a wait between attempts but none
  // after the last one.
  EXPECT_FALSE(SaveWithRetry([&] { return ++attempts < 0; }, [&](uint32_t ms) { waited += ms; }));
  EXPECT_EQ(attempts, 19);
  EXPECT_EQ(waited, 18u * 50u);
  attempts = 0;
  waited = 0;
  // Success on the 7th attempt ends the retries after 6 waits, 300 ms in all.
  EXPECT_TRUE(SaveWithRetry([&] { return ++attempts == 7; }, [&](uint32_t ms) { waited += ms; }));
  EXPECT_EQ(attempts, 7);
  EXPECT_EQ(waited, 300u);
}

}  // namespace
}  // namespace marking
