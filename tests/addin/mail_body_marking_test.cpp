// Finding, replacing and placing the marking in a mail body's Word editor; the subject rule.
#include "addin/mail_body_marking.h"

#include <gtest/gtest.h>

#include "os/text.h"

namespace {

using os::Text;
using os::TextToUtf8;
using office::WordEditorDocument;

// MarkingFindPattern turns CR LF and LF into CR, ends the pattern with one CR, puts a backslash
// before each Word wildcard operator and cuts long results around a "*".
TEST(MarkingFindPattern, EscapesOperatorsAndCutsLongTexts) {
  EXPECT_EQ(addin::MarkingFindPattern(u"SECRET"), u"SECRET\r");
  // The CR LF becomes one CR, and the trailing LF becomes the closing CR, so no second CR is
  // added.
  EXPECT_EQ(addin::MarkingFindPattern(u"A\r\nB\n"), u"A\rB\r");
  EXPECT_EQ(addin::MarkingFindPattern(u"(S) [x]? a*b @<>{}!^\\"),
            u"\\(S\\) \\[x\\]\\? a\\*b \\@\\<\\>\\{\\}\\!\\^\\\\\r");
  EXPECT_EQ(addin::MarkingFindPattern(u""), u"");
  // Input holding only line feeds gives the same empty pattern as empty input, and an empty
  // pattern is what callers treat as nothing to search.
  EXPECT_EQ(addin::MarkingFindPattern(u"\n\n"), u"") << "nothing but line feeds is empty";

  // 249 characters + CR = 250: searched whole; 250 + CR = 251: cut to 125 + "*" + 126.
  const Text t249(249, u'a');
  EXPECT_EQ(addin::MarkingFindPattern(t249), t249 + u"\r");
  Text t250;
  for (int i = 0; i < 250; ++i) t250 += static_cast<char16_t>(u'A' + i % 26);
  const Text full = t250 + u"\r";
  // With 251 characters the pattern keeps the first 125 and the last 126 (the closing CR included)
  // around one "*", 252 in all; the cycling letters show where the cut falls.
  EXPECT_EQ(addin::MarkingFindPattern(t250), full.substr(0, 125) + u"*" + full.substr(full.size() - 126));

  // Escaping never makes the pattern longer than the search accepts.
  for (const Text& t : {Text(200, u'('), Text(300, u'['), Text(120, u'a') + Text(130, u'?')}) {
    const Text p = addin::MarkingFindPattern(t);
    EXPECT_LE(p.size(), 255u);
    EXPECT_EQ(p.back(), u'\r');
  }
}

// A body with the given paragraphs (CR-separated) in a fresh document.
struct Body {
  WordEditorDocument doc;
  // Paragraphs are CR-separated; Content() returns the story with its final CR, as the
  // expectations show.
  explicit Body(const Text& text) { doc.SetBodyText(text); }
  Text Content() const { return doc.ContentText(); }
};

TEST(FindReplaceInRange, FindsMarkingsHoldingWildcardCharacters) {
  // The last marking spans two paragraphs through its inner CR.
  for (const Text& marking : {Text(u"SECRET (NOFORN)"), Text(u"[S] REL TO A, B"), Text(u"WHO? *ALL*"),
                              Text(u"C:\\path {1} <x> @ !"), Text(u"line one\rline (two)")}) {
    SCOPED_TRACE(TextToUtf8(marking));
    Body b(marking + u"\rHello\rWorld");
    auto& sel = addin::SelectMarkingSearchWindow(b.doc, marking);
    // Replacing with empty text removes the marking together with its paragraph mark.
    EXPECT_TRUE(addin::FindReplaceInRange(sel, marking, Text(), true));
    EXPECT_EQ(b.Content(), u"Hello\rWorld\r");
  }
}

TEST(FindReplaceInRange, EmptyTextIsNeverSearched) {
  Body b(u"\rHello");
  auto& sel = addin::SelectMarkingSearchWindow(b.doc, Text());
  EXPECT_FALSE(addin::FindReplaceInRange(sel, Text(), Text(), true));
  // "\n" normalises to an empty pattern, so it is refused like empty text.
  EXPECT_FALSE(addin::FindReplaceInRange(sel, u"\n", Text(), true));
  EXPECT_EQ(b.Content(), u"\rHello\r") << "the empty first paragraph stays";
}

TEST(FindReplaceInRange, MatchesCaseAndLongMarkingsByTheirEnds) {
  Body b(u"Secret\rbody");
  auto& sel = addin::SelectMarkingSearchWindow(b.doc, u"SECRET");
  EXPECT_FALSE(addin::FindReplaceInRange(sel, u"SECRET", Text(), true));

  Text longMarking;
  for (int i = 0; i < 300; ++i) longMarking += static_cast<char16_t>(u'a' + i % 26);
  Text edited = longMarking;
  // Index 150 of the 301-character pattern lies inside the "*" gap, since only the first 125 and
  // the last 126 characters are matched.
  edited[150] = u'#';  // a change in the middle is not seen
  Body c(edited + u"\rbody");
  auto& sel2 = addin::SelectMarkingSearchWindow(c.doc, longMarking);
  EXPECT_TRUE(addin::FindReplaceInRange(sel2, longMarking, Text(), true));
  EXPECT_EQ(c.Content(), u"body\r");
}

TEST(SelectMarkingSearchWindow, CoversCrCountPlusTwoParagraphs) {
  const Text marking = u"A\rB\rC";  // two CR: four paragraphs
  Body b(u"x\ry\rz\rw\r" + marking + u"\rend");
  auto& sel = addin::SelectMarkingSearchWindow(b.doc, marking);
  // The window is the first four paragraphs (two CRs plus two), so a marking starting in the fifth
  // lies outside it.
  EXPECT_EQ(sel.GetText(), u"x\ry\rz\rw\r");
  EXPECT_FALSE(addin::FindReplaceInRange(sel, marking, Text(), true)) << "a copy further down is not found";
  Body c(u"x\r" + marking + u"\rend");
  // Here the four-paragraph window is x, A, B and C, which holds the whole marking.
  auto& sel2 = addin::SelectMarkingSearchWindow(c.doc, marking);
  EXPECT_TRUE(addin::FindReplaceInRange(sel2, marking, Text(), true));
  EXPECT_EQ(c.Content(), u"x\rend\r");
}

TEST(SubjectWithPrefix, Table) {
  struct Case {
    Text subject, name, expected;
  } cases[] = {
      {u"RE: [S] Budget", u"C", u"[C] RE:  Budget"},
      {u"[S] Budget", u"C", u"[C] Budget"},
      {u"", u"C", u"[C] "},
      {u"Budget", u"SECRET", u"[SECRET] Budget"},
      {u"Note] and [x", u"C", u"[C] Note] and [x"},
      {u"[x]y", u"C", u"[C] [x]y"},
      {u" lead", u"C", u"[C] lead"},
      {u"[C] [C] twice", u"C", u"[C] [C] twice"},
  };
  // The table shows that one leading "[...]" group is dropped even after "RE: ", leaving its space
  // behind, that leading spaces are trimmed and that "[x]y" stays as it is.
  for (const Case& c : cases) EXPECT_EQ(TextToUtf8(addin::SubjectWithPrefix(c.subject, c.name)), TextToUtf8(c.expected));
}

}  // namespace
