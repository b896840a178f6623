#include <gtest/gtest.h>

#include "ui/ppt_text_range.h"

using namespace platform;

namespace {
// What the marking code does for one formatted piece.
void AppendPiece(PptTextRange& tr, const Text& piece, int rgb, const Text& font, float size, bool bold, int align) {
  int n = static_cast<int>(tr.GetText().size());
  tr.InsertAfter(piece);
  auto r = tr.Characters(n + 1, static_cast<int>(piece.size()));
  r->SetFontColorRGB(rgb);
  r->SetFontName(font);
  r->SetFontSize(size);
  r->SetFontBold(bold ? 1 : 0);
  r->SetFontItalic(0);
  r->SetFontUnderline(0);
  r->SetParagraphAlignment(align);
}
}  // namespace

TEST(PptTextRange, PiecesKeepTheirOwnFormatAndParagraphAlignment) {
  auto story = MemoryTextStory::Create();
  auto tr = story->TextRange();
  tr->SetText(u"old text");
  tr->SetText(u"");
  AppendPiece(*tr, u"OPEN ", 0x0000FF, u"Arial", 14, true, ppAlignCenter);
  AppendPiece(*tr, u"SECRET\r", 0x00FF00, u"Arial", 12, false, ppAlignCenter);
  AppendPiece(*tr, u"REL TO A", 0xFF0000, u"Verdana", 9, false, ppAlignRight);
  tr->InsertAfter(u"!");  // no format of its own: takes the one before it
  EXPECT_EQ(tr->GetText(), u"OPEN SECRET\rREL TO A!");
  std::vector<PptRun> runs = story->Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, u"OPEN ");
  EXPECT_EQ(runs[0].format, (PptCharFormat{0x0000FF, u"Arial", 14, true, false, false}));
  EXPECT_EQ(runs[0].alignment, ppAlignCenter);
  EXPECT_EQ(runs[1].text, u"SECRET");
  EXPECT_EQ(runs[1].format.colorRGB, 0x00FF00);
  EXPECT_EQ(runs[1].alignment, ppAlignCenter);
  EXPECT_EQ(runs[2].text, u"REL TO A!");
  EXPECT_EQ(runs[2].format, (PptCharFormat{0xFF0000, u"Verdana", 9, false, false, false}));
  EXPECT_EQ(runs[2].alignment, ppAlignRight);
  // Reading a mixed range.
  EXPECT_EQ(tr->FontBold(), msoTriStateMixed);
  EXPECT_EQ(tr->FontColorRGB(), msoTriStateMixed);
  EXPECT_EQ(tr->FontName(), u"");
  EXPECT_EQ(tr->ParagraphAlignment(), ppAlignmentMixed);
  EXPECT_EQ(tr->Characters(1, 4)->FontBold(), msoTrue);
  EXPECT_EQ(tr->Characters(1, 4)->FontSize(), 14.0f);
  // Emptying the whole range leaves an empty story.
  tr->SetText(u"");
  EXPECT_EQ(story->Length(), 0);
  EXPECT_TRUE(story->Runs().empty());
}

TEST(PptTextRange, CharactersClipAndSubRangesStayPut) {
  auto story = MemoryTextStory::Create();
  auto tr = story->TextRange();
  tr->SetText(u"abcdef");
  struct Case {
    int start, length;
    const char16_t* text;
  } cases[] = {{1, 3, u"abc"}, {4, 10, u"def"}, {7, 2, u""}, {0, 2, u"ab"}, {3, -1, u""}, {6, 1, u"f"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(tr->Characters(c.start, c.length)->GetText(), c.text);
  }
  auto mid = tr->Characters(2, 2);  // "bc"
  auto added = mid->InsertAfter(u"XY");
  EXPECT_EQ(tr->GetText(), u"abcXYdef");
  EXPECT_EQ(added->GetText(), u"XY");
  EXPECT_EQ(mid->GetText(), u"bc");
  mid->SetText(u"1234");
  EXPECT_EQ(tr->GetText(), u"a1234XYdef");
  EXPECT_EQ(mid->GetText(), u"1234");
  EXPECT_EQ(mid->Characters(2, 2)->GetText(), u"23");
}

TEST(PptTextRange, AlignmentFollowsParagraphs) {
  auto story = MemoryTextStory::Create();
  auto tr = story->TextRange();
  tr->SetText(u"one\rtwo\rthree");
  tr->Characters(5, 1)->SetParagraphAlignment(ppAlignRight);  // "t" of "two"
  EXPECT_EQ(story->AlignmentOfParagraphAt(0), ppAlignLeft);
  EXPECT_EQ(story->AlignmentOfParagraphAt(4), ppAlignRight);
  EXPECT_EQ(story->AlignmentOfParagraphAt(7), ppAlignRight);  // its CR
  EXPECT_EQ(story->AlignmentOfParagraphAt(8), ppAlignLeft);
  EXPECT_EQ(tr->Characters(5, 3)->ParagraphAlignment(), ppAlignRight);
  // A break typed inside "two" splits it; both halves keep the alignment.
  tr->Characters(6, 0)->InsertAfter(u"\r");
  EXPECT_EQ(tr->GetText(), u"one\rt\rwo\rthree");
  EXPECT_EQ(story->AlignmentOfParagraphAt(6), ppAlignRight);
  // Removing a break joins two paragraphs under the first one's alignment.
  tr->Characters(4, 1)->SetText(u"");
  EXPECT_EQ(tr->GetText(), u"onet\rwo\rthree");
  EXPECT_EQ(story->AlignmentOfParagraphAt(3), ppAlignLeft);
  EXPECT_EQ(story->AlignmentOfParagraphAt(5), ppAlignRight);
  // The empty last paragraph after a final CR.
  tr->SetText(u"x\r");
  tr->SetParagraphAlignment(ppAlignCenter);
  EXPECT_EQ(story->AlignmentOfParagraphAt(2), ppAlignCenter);
  std::vector<PptRun> runs = story->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, u"");
  EXPECT_EQ(runs[1].alignment, ppAlignCenter);
}
