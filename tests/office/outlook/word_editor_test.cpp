/*
 * Tests a wildcard search helper and an editor document that behaves like Word, driven through its
 * first window's selection. Each editor test fills the body from plain text and checks the content
 * text, which always ends with one paragraph mark. Most tests use Window to select a leading run
 * of paragraphs and then Find, which searches or replaces only inside that selection. Other tests
 * cover inserting an RTF file written from a composed rich document, read-only protection, and
 * cursor moves with typing.
 */
#include <gtest/gtest.h>

#include "os/platform_error.h"
#include "ui/rtf.h"
#include "office/outlook/word_editor.h"
#include "support/test_support.h"

using namespace os;
using namespace ui;
using namespace office;

namespace {
// Returns whether Execute matched. The replace mode defaults to wdReplaceNone, so a call with only
// a search text never edits. wdFindStop keeps the search from wrapping outside the selection.
bool Find(WordEditorDocument& d, const Text& what, const Text& repl = Text(), int replace = wdReplaceNone) {
  return d.Windows(1).Selection().Find().Execute(what, true, true, true, false, false, true, wdFindStop, false, repl,
                                                 replace, false, false, false, false);
}
// The marking search window: the first `paragraphs` paragraphs of the body.
void Window(WordEditorDocument& d, int paragraphs) {
  WordSelection& s = d.Windows(1).Selection();
  // One story unit backwards collapses the selection to offset 0, so the extension below always
  // starts at the top of the body.
  s.Move(wdStory, -1);
  s.MoveDown(wdParagraph, paragraphs, wdExtend);
}
}  // namespace

// Expected offsets are start-inclusive and end-exclusive. For example, "b*X" on "abcXdefXghi"
// gives 1..4: the star stops at the first X, not the last.
TEST(WildcardFind, StarIsShortestEscapesAreLiteralOtherOperatorsInvalid) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    bool matchCase;
    int start, end;  // -1: no match
  } cases[] = {
      {u"abcXdefXghi", u"b*X", true, 1, 4},
      {u"abcXdefXghi", u"c*", true, 2, 3},          // star may match nothing
      {u"a*b", u"a\\*b", true, 0, 3},
      {u"a?b [x] (y)", u"\\?b \\[x\\] \\(y\\)", true, 1, 11},
      {u"back\\slash", u"k\\\\s", true, 3, 6},
      {u"SECRET\rREL", u"secret\r", false, 0, 7},
      {u"SECRET\rREL", u"secret\r", true, -1, -1},
      {u"one\rtwo\rthree", u"o*t", true, 0, 5},     // crosses a paragraph mark
      {u"xyz", u"q*", true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TextToUtf8(c.pattern));
    int s = -1, e = -1;
    Text text = c.text;
    // The range passed is the whole text, 0 to its length. Out parameters s and e are read only
    // when a match is reported.
    bool found = WildcardFind(text, 0, static_cast<int>(text.size()), c.pattern, c.matchCase, true, s, e);
    EXPECT_EQ(found, c.start >= 0);
    if (found) {
      EXPECT_EQ(s, c.start);
      EXPECT_EQ(e, c.end);
    }
  }
  // Every other wildcard operator, and a backslash with nothing to escape, must throw rather than
  // match literally.
  for (const char16_t* bad : {u"a?b", u"[A]", u"x@", u"<w>", u"{2}", u"(a)", u"!a", u"trailing\\"}) {
    SCOPED_TRACE(TextToUtf8(bad));
    int s, e;
    EXPECT_THROW(WildcardFind(u"anything", 0, 8, bad, true, true, s, e), PlatformError);
  }
}

TEST(WordEditor, SearchWindowCoversTheFirstParagraphsOnly) {
  WordEditorDocument d;
  d.SetBodyText(u"MARK\rLINE2\rbody\rMARK\rLINE2\rend");
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    Window(d, n);
    EXPECT_EQ(d.Windows(1).Selection().GetText(),
              n == 1 ? u"MARK\r" : n == 2 ? u"MARK\rLINE2\r" : u"MARK\rLINE2\rbody\r");
  }
  // Replace inside the window: only the first copy goes.
  Window(d, 4);
  // Four paragraphs end after the second "MARK\r", so the second copy is not wholly inside the
  // window.
  EXPECT_TRUE(Find(d, u"MARK\rLINE2\r", Text(), wdReplaceOne));
  EXPECT_EQ(d.ContentText(), u"body\rMARK\rLINE2\rend\r");
  // The remaining copy lies outside a two-paragraph window.
  Window(d, 2);
  // After the replacement, two paragraphs are "body\rMARK\r". The remaining copy starts at offset
  // 5 and runs past the window's end at 10.
  EXPECT_FALSE(Find(d, u"MARK\rLINE2\r"));
  // A window larger than the document covers all of it, final mark included.
  Window(d, 50);
  EXPECT_EQ(d.Windows(1).Selection().End(), d.Length());
  EXPECT_TRUE(Find(d, u"end\r"));
  d.Windows(1).Selection().Collapse(wdCollapseEnd);
  // The content is 20 characters long, so collapsing a match that includes the final mark lands at
  // 19.
  EXPECT_EQ(d.Windows(1).Selection().Start(), d.Length() - 1);  // before the final mark
}

TEST(WordEditor, LongSearchTextsAndBooleanReplace) {
  WordEditorDocument d;
  Text marking(248, u'A');
  marking += u"Z";  // 249 + CR = 250
  d.SetBodyText(marking + u"\rrest");
  Window(d, 3);
  EXPECT_TRUE(Find(d, marking + u"\r"));  // 250 characters: searched whole
  Text tooLong(256, u'B');
  // A 256-character search text is rejected with PlatformError rather than being searched.
  EXPECT_THROW(Find(d, tooLong), PlatformError);
  // A longer marking is searched as its first 125 characters, "*" and its last 126.
  Text longer = Text(130, u'L') + u"middle" + Text(123, u'R') + u"\r";  // 260 characters
  d.SetBodyText(longer + u"rest");
  Text shortened = longer.substr(0, 125) + u"*" + longer.substr(longer.size() - 126);
  // 125 kept characters + one star + 126 kept characters.
  ASSERT_EQ(shortened.size(), 252u);
  Window(d, 3);
  EXPECT_TRUE(Find(d, shortened, Text(), -1));  // Boolean true replaces once
  // The star absorbs the nine characters between the kept prefix and suffix. The whole first
  // paragraph goes and "rest" with its mark remains.
  EXPECT_EQ(d.ContentText(), u"rest\r");
}

TEST(WordEditor, InsertFileRoundTripsAComposedMarking) {
  testsupport::TempDir dir;
  TRichDocument m;
  m.Paragraphs()[0].alignment = TAlignment::taCenter;
  m.Append(u"TOP SECRET", TCharFormat{u"Arial", 14, clRed, {TFontStyle::fsBold}});
  m.Append(u"\r", TCharFormat{u"Arial", 14, clRed, {}});
  m.Paragraphs().back().alignment = TAlignment::taRightJustify;
  m.Append(u"REL TO {A}, \u00c9", TCharFormat{u"Verdana", 9, clBlue, {TFontStyle::fsItalic}});
  auto path = dir / "SentravaleTmp.rtf";
  testsupport::WriteFileBytes(path, WriteRtf(m));

  WordEditorDocument d;
  d.SetBodyText(u"Hello\rWorld");
  WordSelection& s = d.Windows(1).Selection();
  s.Move(wdStory, -1);
  // The selection is collapsed at offset 0, so the file's paragraphs go ahead of "Hello".
  s.InsertFile(Utf8ToText(path.string()), Text(), false, false, false);
  // The marking text plus one paragraph mark, ahead of the old body.
  EXPECT_EQ(d.ContentText(), u"TOP SECRET\rREL TO {A}, \u00c9\rHello\rWorld\r");
  EXPECT_EQ(s.GetText(), u"TOP SECRET\rREL TO {A}, \u00c9\r");
  s.Collapse(wdCollapseEnd);
  // 11 characters for "TOP SECRET\r" plus 14 for "REL TO {A}, É\r".
  EXPECT_EQ(s.Start(), 25);
  TRichDocument p = d.Paragraphs();
  ASSERT_EQ(p.Paragraphs().size(), 4u);
  EXPECT_EQ(p.Paragraphs()[0].alignment, TAlignment::taCenter);
  EXPECT_EQ(p.Paragraphs()[0].runs[0].format, (TCharFormat{u"Arial", 14, clRed, {TFontStyle::fsBold}}));
  EXPECT_EQ(p.Paragraphs()[1].alignment, TAlignment::taRightJustify);
  EXPECT_EQ(p.Paragraphs()[1].runs[0].format, (TCharFormat{u"Verdana", 9, clBlue, {TFontStyle::fsItalic}}));
  // The first paragraph of the old body keeps left alignment; the inserted formatting does not
  // spill onto it.
  EXPECT_EQ(p.Paragraphs()[2].alignment, TAlignment::taLeftJustify);
  // BodyText uses CRLF between paragraphs and omits the final mark that ContentText shows.
  EXPECT_EQ(d.BodyText(), u"TOP SECRET\r\nREL TO {A}, \u00c9\r\nHello\r\nWorld");
  // A missing file and a file that is no RTF fail and change nothing.
  Text before = d.ContentText();
  EXPECT_THROW(s.InsertFile(Utf8ToText((dir / "missing.rtf").string())), PlatformError);
  testsupport::WriteFileBytes(dir / "bad.rtf", "plain text");
  EXPECT_THROW(s.InsertFile(Utf8ToText((dir / "bad.rtf").string())), PlatformError);
  EXPECT_EQ(d.ContentText(), before);
}

TEST(WordEditor, ReadOnlyBodyIsNeverChanged) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "m.rtf", WriteRtf(TRichDocument{}));
  WordEditorDocument d;
  d.SetBodyText(u"MARK\rtext");
  d.SetProtectionType(wdAllowOnlyReading);
  Window(d, 3);
  EXPECT_TRUE(Find(d, u"MARK\r"));  // searching is allowed
  // Reselect the same range before the replace attempt.
  Window(d, 3);
  EXPECT_THROW(Find(d, u"MARK\r", Text(), wdReplaceOne), PlatformError);
  EXPECT_THROW(d.Windows(1).Selection().InsertFile(Utf8ToText((dir / "m.rtf").string())), PlatformError);
  EXPECT_THROW(d.Windows(1).Selection().TypeText(u"x"), PlatformError);
  EXPECT_EQ(d.ContentText(), u"MARK\rtext\r");
}

TEST(WordEditor, MovesAndTyping) {
  WordEditorDocument d;
  // CRLF and a lone LF both become one paragraph mark, and a final mark is appended, giving 9
  // characters.
  d.SetBodyText(u"ab\r\ncd\nef");
  EXPECT_EQ(d.ContentText(), u"ab\rcd\ref\r");
  WordSelection& s = d.Windows(1).Selection();
  // Moving one story forward stops at 8, before the final mark, and reports one unit moved.
  EXPECT_EQ(s.Move(wdStory, 1), 1);
  EXPECT_EQ(s.Start(), 8);
  EXPECT_EQ(s.Move(wdParagraph, -1), -1);
  EXPECT_EQ(s.Start(), 6);
  // Only two paragraph starts, 3 and 0, lie behind, so the count actually moved, -2, is returned.
  EXPECT_EQ(s.Move(wdParagraph, -5), -2);
  EXPECT_EQ(s.Start(), 0);
  EXPECT_EQ(s.Move(wdCharacter, 4), 4);
  // Typed CRLF also becomes a single mark. The cursor ends at 7, after "X\rY".
  s.TypeText(u"X\r\nY");
  EXPECT_EQ(d.ContentText(), u"ab\rcX\rYd\ref\r");
  EXPECT_EQ(s.MoveDown(wdParagraph, 1, wdMove), 1);
  // From 7 the next paragraph, "ef", starts at 9.
  EXPECT_EQ(s.Start(), 9);
  EXPECT_THROW(s.Move(3, 1), PlatformError);
  // Only window 1 exists.
  EXPECT_THROW(d.Windows(2), PlatformError);
}
