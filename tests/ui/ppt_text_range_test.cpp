/*
 * Tests an in-memory text story reached through text ranges. Characters takes 1-based, clipped
 * sub-ranges, formats are kept per character and stored as runs, and paragraphs split at CR carry
 * their alignment. AppendPiece appends a piece at the end and then formats exactly the new
 * characters. The last test replays sequences of edits against a model with one format per
 * character. It checks the format and the run end at every position, so runs must be maximal and
 * neighbours with equal formats must have been joined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "ui/ppt_text_range.h"

using namespace os;
using namespace ui;

namespace {
// What the marking code does for one formatted piece.
void AppendPiece(PptTextRange& tr, const Text& piece, int rgb, const Text& font, float size, bool bold, int align) {
  // n is the length before the insert; Characters is 1-based, so the piece starts at n+1. After
  // "OPEN " (5 characters), "SECRET\r" is selected as Characters(6, 7).
  int n = static_cast<int>(tr.GetText().size());
  tr.InsertAfter(piece);
  auto r = tr.Characters(n + 1, static_cast<int>(piece.size()));
  r->SetFontColorRGB(rgb);
  r->SetFontName(font);
  r->SetFontSize(size);
  // Bold, italic and underline take ints; 1 and 0 stand for on and off.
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
  // Emptying after real text shows that no leftover format from "old text" leaks into the first
  // piece.
  tr->SetText(u"");
  AppendPiece(*tr, u"OPEN ", 0x0000FF, u"Arial", 14, true, ppAlignCenter);
  AppendPiece(*tr, u"SECRET\r", 0x00FF00, u"Arial", 12, false, ppAlignCenter);
  AppendPiece(*tr, u"REL TO A", 0xFF0000, u"Verdana", 9, false, ppAlignRight);
  tr->InsertAfter(u"!");  // no format of its own: takes the one before it
  EXPECT_EQ(tr->GetText(), u"OPEN SECRET\rREL TO A!");
  std::vector<PptRun> runs = story->Runs();
  // Three runs, not four: runs split at the paragraph break and leave the CR out of their text,
  // and "!" took the format of "A", so it joined the third run.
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
  // On a mixed range, numeric properties answer the mixed value and the font name answers an empty
  // string.
  EXPECT_EQ(tr->FontName(), u"");
  EXPECT_EQ(tr->ParagraphAlignment(), ppAlignmentMixed);
  EXPECT_EQ(tr->Characters(1, 4)->FontBold(), msoTrue);
  EXPECT_EQ(tr->Characters(1, 4)->FontSize(), 14.0f);
  // Emptying the whole range leaves an empty story.
  tr->SetText(u"");
  // Unlike the final-CR case below, an emptied story keeps no empty run.
  EXPECT_EQ(story->Length(), 0);
  EXPECT_TRUE(story->Runs().empty());
}

TEST(PptTextRange, CharactersClipAndSubRangesStayPut) {
  auto story = MemoryTextStory::Create();
  auto tr = story->TextRange();
  tr->SetText(u"abcdef");
  // Out-of-range ranges clip: start 4 with length 10 gives "def", a start past the end or a
  // negative length gives "", and start 0 behaves like start 1.
  struct Case {
    int start, length;
    const char16_t* text;
  } cases[] = {{1, 3, u"abc"}, {4, 10, u"def"}, {7, 2, u""}, {0, 2, u"ab"}, {3, -1, u""}, {6, 1, u"f"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(tr->Characters(c.start, c.length)->GetText(), c.text);
  }
  auto mid = tr->Characters(2, 2);  // "bc"
  // InsertAfter answers a new range over the inserted text, and mid keeps covering "bc". SetText
  // on mid grows it to the new text, and Characters on mid counts from mid's own start, so (2, 2)
  // gives "23".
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
  // AlignmentOfParagraphAt takes 0-based positions: "one\r" is 0–3, "two\r" 4–7 and "three" 8–12.
  // Characters(5, 1) is 1-based, so it covers position 4.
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
  // Position 2 is the end of "x\r", which is the empty last paragraph; the whole-range alignment
  // reached it too.
  EXPECT_EQ(story->AlignmentOfParagraphAt(2), ppAlignCenter);
  std::vector<PptRun> runs = story->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, u"");
  EXPECT_EQ(runs[1].alignment, ppAlignCenter);
}

// Edits in sequence on "abcdefghij", checked character by character against a model that
// keeps one format per character, and for runs that are as long as they can be (a run ends
// only where the format changes).
TEST(PptTextRange, FormatsFollowEachEditAndRunsJoin) {
  enum Op { kBold, kColor, kFont, kReplace, kInsertAfter };
  struct Edit {
    Op op;
    int start, length;  // 1-based, as Characters takes them
    int value;          // bold / colour
    Text text;          // font name / new text
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
  };
  const std::vector<Case> cases = {
      {"bold inside one run", {{kBold, 3, 4, 1, u""}}},
      {"bold at the start and at the end", {{kBold, 1, 2, 1, u""}, {kBold, 9, 2, 1, u""}}},
      {"setting back joins the three runs", {{kBold, 3, 4, 1, u""}, {kBold, 3, 4, 0, u""}}},
      {"two overlapping formats", {{kBold, 2, 5, 1, u""}, {kColor, 4, 6, 0xFF, u""}}},
      {"neighbours given one format join", {{kColor, 1, 3, 5, u""}, {kColor, 7, 4, 5, u""}, {kColor, 4, 3, 5, u""}}},
      {"a font name per range", {{kFont, 1, 5, 0, u"Arial"}, {kFont, 6, 5, 0, u"Arial"}, {kFont, 3, 2, 0, u"Verdana"}}},
      {"replacing across a run boundary", {{kBold, 1, 4, 1, u""}, {kReplace, 3, 4, 0, u"XYZ"}}},
      {"removing a whole run joins its neighbours",
       {{kBold, 4, 3, 1, u""}, {kReplace, 4, 3, 0, u""}}},
      {"inserting takes the format before",
       {{kColor, 1, 5, 7, u""}, {kInsertAfter, 5, 0, 0, u"++"}, {kInsertAfter, 1, 0, 0, u"--"}}},
      {"inserting at a run start takes the run before", {{kBold, 6, 5, 1, u""}, {kInsertAfter, 3, 3, 0, u"\r"}}},
      {"replacing all and formatting again",
       {{kBold, 2, 3, 1, u""}, {kReplace, 1, 10, 0, u"new\rtext"}, {kColor, 5, 2, 9, u""}}},
      {"emptying and refilling", {{kColor, 1, 10, 3, u""}, {kReplace, 1, 10, 0, u""}, {kInsertAfter, 1, 0, 0, u"again"}}},
      {"clipped ranges", {{kBold, 8, 50, 1, u""}, {kColor, 0, 3, 4, u""}, {kReplace, 10, 9, 0, u"!"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto story = MemoryTextStory::Create();
    auto tr = story->TextRange();
    tr->SetText(u"abcdefghij");
    Text text = u"abcdefghij";
    std::vector<PptCharFormat> model(text.size());
    for (const Edit& e : c.edits) {
      auto range = tr->Characters(e.start, e.length);
      // from is the 0-based start clamped into [0, size], so start 0 acts like 1, as Characters
      // clips it. len is the rest of the text at most, and a negative length becomes 0. For
      // {kBold, 8, 50} that gives from 7 and len 3.
      const size_t from = static_cast<size_t>(std::clamp(e.start - 1, 0, static_cast<int>(text.size())));
      const size_t len = std::min(static_cast<size_t>(std::max(e.length, 0)), text.size() - from);
      auto formatAll = [&](auto set) {
        for (size_t i = from; i < from + len; ++i) set(model[i]);
      };
      switch (e.op) {
        case kBold:
          range->SetFontBold(e.value ? msoTrue : msoFalse);
          formatAll([&](PptCharFormat& f) { f.bold = e.value != 0; });
          break;
        case kColor:
          range->SetFontColorRGB(e.value);
          formatAll([&](PptCharFormat& f) { f.colorRGB = e.value; });
          break;
        case kFont:
          range->SetFontName(e.text);
          formatAll([&](PptCharFormat& f) { f.fontName = e.text; });
          break;
        case kReplace:
        case kInsertAfter: {
          // A replace works on [from, from+len); InsertAfter inserts at the range's end and
          // removes nothing.
          const size_t at = e.op == kReplace ? from : from + len;
          const size_t removed = e.op == kReplace ? len : 0;
          // New text takes the format of the first replaced character. With nothing replaced, it
          // takes the character before, or the first character at the start, or the default when
          // the text is empty. In "inserting at a run start", the CR goes in at 5, after the plain
          // "e", so it is not bold like "f".
          PptCharFormat f = removed > 0 ? model[at] : at > 0 ? model[at - 1] : !model.empty() ? model[0] : PptCharFormat{};
          if (e.op == kReplace) range->SetText(e.text);
          else range->InsertAfter(e.text);
          text.replace(at, removed, e.text);
          // Erasing and then inserting keeps the model aligned with text.replace above.
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(at),
                      model.begin() + static_cast<std::ptrdiff_t>(at + removed));
          model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), e.text.size(), f);
          break;
        }
      }
    }
    // ASSERT, since once the text differs the model indexes below would no longer line up.
    ASSERT_EQ(story->GetText(), text);
    const int n = story->Length();
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(story->FormatAt(i), model[static_cast<size_t>(i)]);
      // end becomes the first index after i whose model format differs, which FormatRunEnd must
      // report for a run to be maximal.
      int end = i + 1;
      while (end < n && model[static_cast<size_t>(end)] == model[static_cast<size_t>(i)]) ++end;
      EXPECT_EQ(story->FormatRunEnd(i), end);
    }
    // One past the last character is out of range.
    EXPECT_THROW(story->FormatAt(n), std::out_of_range);
    // The whole range reads one value only where every character has it.
    bool oneBold = std::all_of(model.begin(), model.end(), [&](const PptCharFormat& f) { return f.bold == model[0].bold; });
    // The empty-story check is skipped, since model[0] would not exist.
    if (!model.empty()) {
      EXPECT_EQ(tr->FontBold(), oneBold ? (model[0].bold ? msoTrue : msoFalse) : msoTriStateMixed);
    }
  }
}
