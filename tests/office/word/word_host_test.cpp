/*
 * Tests the document host in office/word by building an Application, adding a Document and driving
 * it through Ranges taken from its stories. Each test then checks the story text, where "\r" is
 * the paragraph mark, or checks that a PlatformError is thrown. Marking and MarkHeaderFooter build
 * centred bold paragraphs and write them into every header and footer through a tagged content
 * control that they lock. The first test runs those two helpers twice to show that a second
 * marking replaces the first in the same control. Later tests cover locking, paragraph counting,
 * variables, properties, save and print events, export, the selection, RTF insertion, controls
 * read from spans and per-character formats kept in runs.
 */
#include "office/word/word_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "office/fake_ui.h"
#include "os/folders.h"
#include "os/machine.h"
#include "os/platform_error.h"
#include "ui/rtf.h"
#include "support/test_support.h"

using namespace os;
using namespace ui;
using namespace office;
using namespace office::word;
using dochosts_test::FakeUi;

namespace {

// Builds one paragraph per input line, each centred and holding a single run in bold Arial with
// colour value 255; the first test reads these same settings back from the control.
std::vector<RichParagraph> Marking(std::initializer_list<const char16_t*> lines) {
  std::vector<RichParagraph> out;
  for (auto* l : lines) {
    RichParagraph p;
    p.alignment = kAlignCenter;
    CharFormat f;
    f.fontName = u"Arial";
    f.bold = true;
    f.color = 255;
    p.runs.push_back({l, f});
    out.push_back(p);
  }
  return out;
}

// The steps by which a marking is written into a header or footer: find the tagged control
// (the last one wins), or make one; insert the marking into it; remove the extra paragraph
// right after it; lock it.
void MarkHeaderFooter(Document& doc, int section, int index, bool header, const std::vector<RichParagraph>& marking) {
  // Fetches the header or footer range from the document again on each call, so the paragraph scan
  // below sees the story after the insert instead of the range r taken before it.
  auto take = [&] {
    Section& s = doc.Sections().Item(section);
    return header ? s.Headers().Item(index).Range() : s.Footers().Item(index).Range();
  };
  Range r = take();
  // Keeps the highest matching index, so when several controls carry the tag the last one is
  // reused; 0 means none was found.
  int found = 0;
  for (int i = 1; i <= r.ContentControls().Count(); ++i)
    if (r.ContentControls().Item(i).Tag() == u"Sentravale_Class") found = i;
  ContentControl* c;
  if (found == 0) {
    // A header gets a paragraph at its start with the control at the top, while a footer gets one
    // at its end with the control below. That is why the footer text checked later begins with
    // "\r".
    if (header) {
      r.Collapse(kCollapseStart);
      r.InsertParagraphAfter();
    } else {
      r.InsertParagraphAfter();
      r.Collapse(kCollapseEnd);
    }
    r.ParagraphFormat().SetAlignment(kAlignCenter);
    // The control is added through the document's collection even though r lies in a header, yet
    // the first test finds doc.ContentControls().Count() to be 0 afterwards.
    c = &doc.ContentControls().Add(kContentControlRichText, r);
  } else {
    c = &r.ContentControls().Item(found);
    // A control locked in either way makes writes throw PlatformError, as the locking test shows,
    // so both locks come off before the insert.
    c->SetLockContents(false);
    c->SetLockContentControl(false);
  }
  // The inserted rich text replaces the control's contents, so round two's "TOP SECRET" takes the
  // place of "SECRET" and "REL TO A". Each rich paragraph brings its own mark.
  c->Range().InsertRichText(marking);
  // Only the empty paragraph right after the control goes.
  Range whole = take();
  Range cr = c->Range();
  auto paras = whole.Paragraphs();
  // Deletes the first paragraph that starts at the control's end or one character past it and
  // holds only a mark. The loop stops there, so at most one paragraph is removed; without this
  // step the header would not read "TOP SECRET\r".
  for (int i = 1; i <= paras.Count(); ++i) {
    Range p = paras.Item(i).Range();
    if (p.Start() == cr.End() + 1 && p.Text() == u"\r") {
      p.Delete();
      break;
    }
    if (p.Start() == cr.End() && p.Text() == u"\r") {
      p.Delete();
      break;
    }
  }
  // The tag is set on every pass so that a newly made control is found on the next round, and both
  // locks come last, after all writes.
  c->SetTag(u"Sentravale_Class");
  c->SetTitle(u"Classification");
  c->SetLockContentControl(true);
  c->SetLockContents(true);
}

}  // namespace

// Runs two rounds over 2 sections with 3 headers and 3 footers each; the second round must reuse
// every control rather than add one.
TEST(WordHost, MarkingHeadersAndFootersTwiceKeepsOneControlEach) {
  Application app;
  Document& doc = app.Documents().Add();
  // Adds a second section, so the loops below cover sections 1 and 2.
  doc.Sections().Add();
  for (int round = 0; round < 2; ++round) {
    auto marking = round == 0 ? Marking({u"SECRET", u"REL TO A"}) : Marking({u"TOP SECRET"});
    for (int s = 1; s <= doc.Sections().Count(); ++s)
      for (int i = 1; i <= 3; ++i) {
        MarkHeaderFooter(doc, s, i, true, marking);
        MarkHeaderFooter(doc, s, i, false, marking);
      }
  }
  for (int s = 1; s <= 2; ++s)
    for (int i = 1; i <= 3; ++i) {
      Range h = doc.Sections().Item(s).Headers().Item(i).Range();
      Range f = doc.Sections().Item(s).Footers().Item(i).Range();
      ASSERT_EQ(h.ContentControls().Count(), 1);
      ASSERT_EQ(f.ContentControls().Count(), 1);
      EXPECT_EQ(h.Text(), u"TOP SECRET\r");
      EXPECT_EQ(f.Text(), u"\rTOP SECRET\r");
      ContentControl& hc = h.ContentControls().Item(1);
      EXPECT_EQ(hc.Range().Text(), u"TOP SECRET");
      EXPECT_EQ(hc.Tag(), u"Sentravale_Class");
      EXPECT_EQ(hc.Range().ParagraphFormat().Alignment(), kAlignCenter);
      EXPECT_TRUE(hc.Range().Font().bold);
      EXPECT_EQ(hc.Range().Font().fontName, u"Arial");
    }
  EXPECT_EQ(doc.ContentControls().Count(), 0);  // header controls are not in the main story
}

TEST(WordHost, LockedControlsRefuseWritesAndDeletion) {
  Application app;
  Document& doc = app.Documents().Add();
  Range body = doc.Content();
  body.SetText(u"before middle after");
  // Offsets 7 to 13 cover "middle" in "before middle after", since "before " takes 7 characters.
  Range mid(&doc.Sections().Item(1).Body(), 7, 13);
  ContentControl& c = doc.ContentControls().Add(kContentControlRichText, mid);
  EXPECT_EQ(c.Range().Text(), u"middle");
  c.SetLockContents(true);
  c.SetLockContentControl(true);

  Story& story = doc.Sections().Item(1).Body();
  const Text original = story.Text();
  // Each attempt must throw and leave both the story text and the control unchanged. The list
  // covers writes through the control, edits inside it or across its bounds made from the story,
  // and removal.
  struct Attempt {
    const char* what;
    std::function<void()> act;
  } attempts[] = {
      {"set text through the control", [&] { c.Range().SetText(u"x"); }},
      {"insert rich text", [&] { c.Range().InsertRichText(Marking({u"x"})); }},
      {"delete through the control", [&] { c.Range().Delete(); }},
      {"type inside", [&] { Range(&story, 9, 9).InsertAfter(u"x"); }},
      {"delete across its start", [&] { Range(&story, 5, 9).Delete(); }},
      {"delete it whole", [&] { Range(&story, 0, 19).Delete(); }},
      {"delete the story", [&] { story.Range().Delete(); }},
      {"remove the control", [&] { c.Delete(); }},
      {"add a control inside", [&] { doc.ContentControls().Add(0, Range(&story, 8, 9)); }},
  };
  for (auto& a : attempts) {
    EXPECT_THROW(a.act(), PlatformError) << a.what;
    EXPECT_EQ(story.Text(), original) << a.what;
    EXPECT_FALSE(c.Deleted()) << a.what;
  }
  // Text typed right before or after the control stays outside it.
  Range(&story, 7, 7).InsertAfter(u"[");
  // After "[" goes in at 7 the control spans 8 to 14, so inserting at 14, its end, also stays
  // outside it.
  Range(&story, 14, 14).InsertAfter(u"]");
  EXPECT_EQ(story.Text(), u"before [middle] after\r");
  EXPECT_EQ(c.Range().Text(), u"middle");

  // Unlocked contents can be written; a control not locked against deletion goes with its range.
  c.SetLockContents(false);
  c.Range().SetText(u"centre");
  EXPECT_EQ(story.Text(), u"before [centre] after\r");
  // Offsets 0 to 22 span all of "before [centre] after\r". This delete throws while the control is
  // still locked against deletion, even though its contents are now unlocked.
  EXPECT_THROW(Range(&story, 0, 22).Delete(), PlatformError);
  c.SetLockContentControl(false);
  Range(&story, 0, 22).Delete();
  EXPECT_TRUE(c.Deleted());
  EXPECT_EQ(story.Text(), u"\r");  // the final paragraph mark stays
  // A deleted control refuses further property changes.
  EXPECT_THROW(c.SetTag(u"x"), PlatformError);
  EXPECT_EQ(doc.ContentControls().Count(), 0);
}

TEST(WordHost, RangesCollapseInsertAndCountParagraphs) {
  Application app;
  Document& doc = app.Documents().Add();
  Range r = doc.Content();
  EXPECT_EQ(r.Text(), u"\r");
  r.InsertParagraphAfter();
  EXPECT_EQ(r.Text(), u"\r\r");
  r.Collapse(kCollapseEnd);
  // Collapsing to the end stops before the story's final mark, so text inserted here lands ahead
  // of that mark.
  EXPECT_EQ(r.Start(), 1);  // before the final mark
  // "\n" in the inserted text becomes a paragraph mark.
  r.InsertAfter(u"one\ntwo");
  EXPECT_EQ(doc.Content().Text(), u"\rone\rtwo\r");
  auto paras = doc.Content().Paragraphs();
  ASSERT_EQ(paras.Count(), 3);
  EXPECT_EQ(paras.Item(2).Range().Text(), u"one\r");
  // In "\rone\rtwo\r", 1 to 4 covers "one" and 1 to 5 adds its mark at 4, still one paragraph; 1
  // to 6 reaches the "t" of the next paragraph, making two.
  EXPECT_EQ(Range(&doc.Sections().Item(1).Body(), 1, 4).Paragraphs().Count(), 1);
  EXPECT_EQ(Range(&doc.Sections().Item(1).Body(), 1, 5).Paragraphs().Count(), 1);
  EXPECT_EQ(Range(&doc.Sections().Item(1).Body(), 1, 6).Paragraphs().Count(), 2);
  // Paragraph items are numbered from 1, so index 4 of 3 throws.
  EXPECT_THROW(paras.Item(4), PlatformError);
  paras.Item(2).Range().ParagraphFormat().SetAlignment(kAlignRight);
  EXPECT_EQ(doc.Content().Paragraphs().Item(2).Alignment(), kAlignRight);
  EXPECT_EQ(doc.Content().Paragraphs().Item(3).Alignment(), kAlignLeft);
  // Deleting the empty last paragraph removes the mark before it.
  doc.Content().Paragraphs().Item(3).Range().SetText(u"");
  EXPECT_EQ(doc.Content().Text(), u"\rone\r\r");
  doc.Content().Paragraphs().Last().Range().Delete();
  EXPECT_EQ(doc.Content().Text(), u"\rone\r");
  // The remaining last paragraph is paragraph 2, which keeps the right alignment set above.
  EXPECT_EQ(doc.Content().Paragraphs().Last().Alignment(), kAlignRight);
  // Only the defined collapse directions are accepted.
  EXPECT_THROW(r.Collapse(5), PlatformError);
}

// Variable names match without regard to case. Reading an unset variable throws, setting one
// creates it, and the name keeps the spelling first given. Add with a name that exists in another
// case throws, and so does an empty name.
TEST(WordHost, VariablesAreCreatedBySettingAndMatchedIgnoringCase) {
  Application app;
  Document& doc = app.Documents().Add();
  auto vars = doc.Variables();
  EXPECT_THROW(vars.Item(u"xMarkingName").Value(), PlatformError);
  vars.Item(u"xMarkingName").SetValue(u"{\"x-class\":\"S\"}");
  EXPECT_EQ(vars.Count(), 1);
  EXPECT_EQ(vars.Item(u"XMARKINGNAME").Value(), u"{\"x-class\":\"S\"}");
  vars.Item(u"xmarkingname").SetValue(u"v2");
  EXPECT_EQ(vars.Count(), 1);
  EXPECT_EQ(vars.Item(1).Name(), u"xMarkingName");
  EXPECT_EQ(vars.Item(1).Value(), u"v2");
  EXPECT_THROW(vars.Add(u"XMarkingName", u"x"), PlatformError);
  EXPECT_THROW(vars.Item(u"").SetValue(u"x"), PlatformError);
  vars.Item(u"XMARKINGNAME").Delete();
  EXPECT_EQ(vars.Count(), 0);
}

TEST(WordHost, BuiltInPropertiesByIndex) {
  Application app;
  Document& doc = app.Documents().Add();
  auto& props = doc.BuiltInDocumentProperties();
  // Properties are addressed by index. IndexOf maps "last author" to 7, while 0 and 31 fall
  // outside the accepted range.
  for (int index : {1, 2, 3, 4, 5, 7, 18, 19, 20, 21}) props.SetValue(index, u"v" + Utf8ToText(std::to_string(index)));
  for (int index : {1, 2, 3, 4, 5, 7, 18, 19, 20, 21})
    EXPECT_EQ(props.Value(index), u"v" + Utf8ToText(std::to_string(index)));
  EXPECT_EQ(BuiltInDocumentProperties::IndexOf(u"last author"), 7);
  EXPECT_THROW(props.Value(0), PlatformError);
  EXPECT_THROW(props.SetValue(31, u"x"), PlatformError);
}

TEST(WordHost, EventsAndSave) {
  testsupport::TempDir dir;
  FixedFolders folders(dir / "app", dir / "docs");  // the Save As dialog starts in docs
  MachineServices services;
  services.folders = &folders;
  const ScopedMachine machine(services);
  FakeUi ui;
  Application app(&ui);
  // No document exists yet, so there is no active document.
  EXPECT_THROW(app.ActiveDocument(), PlatformError);
  std::vector<std::string> log;
  // The handler runs during Add, when the new document is already active. The lookup of "M" below
  // finds the variable it sets, because names ignore case.
  app.NewDocument.Connect([&](Document& d) {
    log.push_back("new " + TextToUtf8(d.Name()));
    // Marking a new document from inside the event works on the active document.
    app.ActiveDocument().Variables().Item(u"m").SetValue(u"default");
  });
  bool refuse = true;
  app.DocumentBeforeSave.Connect([&](Document& d, bool& saveAsUI, bool& cancel) {
    log.push_back(std::string("save ui=") + (saveAsUI ? "1" : "0"));
    if (refuse) cancel = true;
    // A handler may change the document before it is written.
    d.Variables().Item(u"saved").SetValue(u"yes");
  });
  app.DocumentBeforePrint.Connect([&](Document&, bool& cancel) {
    log.push_back("print");
    cancel = refuse;
  });
  Document& doc = app.Documents().Add();
  EXPECT_EQ(doc.Variables().Item(u"M").Value(), u"default");
  // The document has no path yet, so the handler sees saveAsUI as true. The cancel then leaves
  // Saved false, and ui.prompts later holds a single entry, so a cancelled save never reaches the
  // dialog.
  doc.Save();
  EXPECT_FALSE(doc.Saved());
  // PrintOut returns false when a handler cancels it.
  EXPECT_FALSE(doc.PrintOut());
  refuse = false;
  EXPECT_TRUE(doc.PrintOut());
  // FakeUi answers the next Save As prompt with this file name, and the document's Name and Path
  // are taken from it.
  ui.fileNames.push_back(Utf8ToText((dir / "Plan.final.docx").string()));
  doc.Save();
  EXPECT_TRUE(doc.Saved());
  EXPECT_EQ(doc.Name(), u"Plan.final.docx");
  EXPECT_EQ(doc.Path(), Utf8ToText(dir.path().string()));
  // The document now has a path, so this save logs "save ui=0" and shows no dialog.
  doc.Save();
  EXPECT_EQ(log, (std::vector<std::string>{"new Document1", "save ui=1", "print", "print", "save ui=1", "save ui=0"}));
  // The dialog opens in the docs folder with the default name Document1.docx.
  EXPECT_EQ(ui.prompts, std::vector<Text>{u"Save As|" + Utf8ToText((dir / "docs" / "Document1.docx").string())});
  // Looking up a document by name ignores case.
  EXPECT_EQ(&app.Documents().Item(u"PLAN.FINAL.DOCX"), &doc);
  doc.Close();
  EXPECT_THROW(app.ActiveDocument(), PlatformError);
  // After Close, the document's collections throw.
  EXPECT_THROW(doc.Sections().Item(1), PlatformError);
  EXPECT_THROW(doc.Variables().Item(u"m").Value(), PlatformError);
  EXPECT_THROW(app.Documents().Open(u"/nonexistent/a.docx"), PlatformError);
}

TEST(WordHost, ExportLaysOutHeaderBodyAndFooterPerSection) {
  pdf::RecordingExporter exporter;
  Application app(nullptr, &exporter);
  Document& doc = app.Documents().Add();
  doc.Sections().Item(1).Headers().Item(1).Range().SetText(u"HEADER");
  doc.Sections().Item(1).Footers().Item(1).Range().SetText(u"FOOTER");
  doc.Content().SetText(u"Body one\rBody two");
  doc.Sections().Add().Range().SetText(u"Second section");
  doc.BuiltInDocumentProperties().SetValue(kPropertyAuthor, u"Ann");
  // An export with this options value and an .xps path throws.
  EXPECT_THROW(doc.ExportAsFixedFormat(u"/tmp/a.xps", ExportOptions{18}), PlatformError);
  ExportOptions selectionOnly;
  selectionOnly.range = 1;  // wdExportSelection: not what the layout gives
  EXPECT_THROW(doc.ExportAsFixedFormat(u"/tmp/a.pdf", selectionOnly), PlatformError);
  doc.ExportAsFixedFormat(u"/tmp/a.pdf");
  ASSERT_EQ(exporter.exports.size(), 1u);
  const auto& d = exporter.exports[0].doc;
  EXPECT_EQ(d.info.author, u"Ann");
  // Each section becomes one page. The first page lists its header, each body paragraph and its
  // footer as blocks in that order, while the second section's page holds only its body block.
  ASSERT_EQ(d.pages.size(), 2u);
  std::vector<Text> first;
  for (auto& b : d.pages[0].blocks) first.push_back(b.lines.at(0));
  EXPECT_EQ(first, (std::vector<Text>{u"HEADER", u"Body one", u"Body two", u"FOOTER"}));
  ASSERT_EQ(d.pages[1].blocks.size(), 1u);
  EXPECT_EQ(d.pages[1].blocks[0].lines.at(0), u"Second section");
}

TEST(WordHost, SelectionWritesIntoTheViewedStory) {
  Application app;
  Document& doc = app.Documents().Add();
  doc.Content().SetText(u"Mail body");
  doc.Sections().Item(1).Headers().Item(1).Range().SetText(u"Header text");
  Selection& sel = doc.ActiveWindow().Selection();
  // Moving by a story to -1 puts the selection at the start of the body.
  sel.Move(kUnitStory, -1);
  sel.InsertBefore(u"\r");
  // Inserting "SECRET" before the selection that now holds "\r" puts it ahead of that mark, giving
  // "SECRET\r" at the front.
  sel.InsertBefore(u"SECRET");
  sel.Collapse(kCollapseEnd);
  // The seek view switches the selection to the footer story, so the edits below go there and the
  // body and header stay unchanged.
  doc.ActiveWindow().SetSeekView(kSeekCurrentPageFooter);
  sel.Move(kUnitStory, -1);
  sel.InsertAfter(u"\r");
  sel.InsertAfter(u"SECRET");
  sel.Collapse(kCollapseEnd);
  EXPECT_EQ(doc.Content().Text(), u"SECRET\rMail body\r");
  EXPECT_EQ(doc.Sections().Item(1).Footers().Item(1).Range().Text(), u"\rSECRET\r");
  EXPECT_EQ(doc.Sections().Item(1).Headers().Item(1).Range().Text(), u"Header text\r");
  // A seek view outside the defined constants throws.
  EXPECT_THROW(doc.ActiveWindow().SetSeekView(3), PlatformError);
}

TEST(WordHost, InsertFileReadsTheSystemsRtfIntoAControl) {
  testsupport::TempDir dir;
  TRichDocument rich;
  rich.Paragraphs().clear();
  TParagraph p1;
  p1.alignment = TAlignment::taCenter;
  TCharFormat f;
  f.fontName = u"Arial";
  f.size = 14;
  f.color = clRed;
  f.style = TFontStyles{TFontStyle::fsBold};
  p1.runs.push_back({u"SECRET \u00e9", f});
  TParagraph p2;
  p2.alignment = TAlignment::taRightJustify;
  p2.runs.push_back({u"REL TO X", TCharFormat{}});
  rich.Paragraphs() = {p1, p2};
  auto rtf = dir / "mark.rtf";
  // mark.rtf holds the RTF written from the rich document; plain.rtf holds bytes that are not RTF.
  testsupport::WriteFileBytes(rtf, WriteRtf(rich));
  testsupport::WriteFileBytes(dir / "plain.rtf", "just text");

  Application app;
  Document& doc = app.Documents().Add();
  Range header = doc.Sections().Item(1).Headers().Item(1).Range();
  header.Collapse(kCollapseStart);
  ContentControl& c = doc.ContentControls().Add(kContentControlRichText, header);
  c.Range().InsertFile(Utf8ToText(rtf.string()));
  // Each read paragraph ends with its own mark, and the accented character survives the round
  // trip.
  EXPECT_EQ(c.Range().Text(), u"SECRET \u00e9\rREL TO X\r");
  EXPECT_EQ(c.Range().Paragraphs().Item(1).Alignment(), kAlignCenter);
  // taRightJustify from the RTF side comes in as kAlignRight.
  EXPECT_EQ(c.Range().Paragraphs().Item(2).Alignment(), kAlignRight);
  CharFormat first = c.Range().Font();
  EXPECT_EQ(first.fontName, u"Arial");
  EXPECT_EQ(first.size, 14);
  EXPECT_EQ(first.color, clRed);
  EXPECT_TRUE(first.bold);

  // A file of another kind, or none, fails and leaves the control as it was.
  const Text before = doc.Sections().Item(1).Headers().Item(1).Range().Text();
  EXPECT_THROW(c.Range().InsertFile(Utf8ToText((dir / "plain.rtf").string())), PlatformError);
  EXPECT_THROW(c.Range().InsertFile(Utf8ToText((dir / "missing.rtf").string())), PlatformError);
  EXPECT_EQ(doc.Sections().Item(1).Headers().Item(1).Range().Text(), before);
  c.SetLockContents(true);
  // Locked contents make InsertFile throw even with a valid file.
  EXPECT_THROW(c.Range().InsertFile(Utf8ToText(rtf.string())), PlatformError);
}

TEST(WordHost, ControlsReadFromAFileKeepOnlyWhatNests) {
  Application app;
  Document& doc = app.Documents().Add();
  Story& story = doc.Sections().Item(1).Body();
  story.Range().SetText(u"abcdefghij");  // 11 characters with the final mark
  // Inner controls come before the outer ones, as a reader meets their ends.
  const std::vector<Story::ControlSpan> spans = {
      {1, 3, kContentControlText},      // inside the next
      {0, 5, kContentControlRichText},  // outer
      {4, 7, kContentControlRichText},  // cuts through the outer: left out
      {5, 5, kContentControlRichText},  // empty, right after the outer
      {6, 9, kContentControlRichText},  // after it
      {8, 12, kContentControlRichText}, // beyond the story: left out
      {0, 5, kContentControlRichText},  // the same span as the outer: nests
  };
  // The result has one entry per span, with nullptr where a span was rejected.
  std::vector<ContentControl*> added = story.AddReadControls(spans);
  ASSERT_EQ(added.size(), spans.size());
  const bool kept[] = {true, true, false, true, true, false, true};
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(added[i] != nullptr, kept[i]) << i;
    if (!added[i]) continue;
    EXPECT_EQ(added[i]->Start(), spans[i].start) << i;
    EXPECT_EQ(added[i]->End(), spans[i].end) << i;
  }
  EXPECT_EQ(added[0]->Type(), kContentControlText);
  // Five spans are kept: the kept array has five true entries.
  EXPECT_EQ(story.Controls().size(), 5u);
  // A story that already holds controls takes them one by one, with every check.
  std::vector<ContentControl*> more = story.AddReadControls({{7, 8, kContentControlRichText}, {3, 6, 0}});
  EXPECT_NE(more[0], nullptr);
  EXPECT_EQ(more[1], nullptr);
}

// Formats are kept by runs: every edit must leave each character the format it had or was
// given, and join neighbours of one format. Formats are named by letters (D the default).
TEST(WordHost, EditsKeepEachCharactersFormat) {
  // Maps a letter to a format. 'D' matches none of the branches and gives the default CharFormat.
  auto format = [](char c) {
    CharFormat f;
    if (c == 'A') f.fontName = u"Arial";
    if (c == 'B') f.bold = true;
    if (c == 'C') f.fontName = u"Courier New", f.color = 255, f.size = 9;
    return f;
  };
  // A paragraph of runs given as "text:letter" pairs.
  auto para = [&](std::initializer_list<std::pair<const char16_t*, char>> runs) {
    RichParagraph p;
    for (auto& [text, c] : runs) p.runs.push_back({text, format(c)});
    return std::vector<RichParagraph>{p};
  };
  // Maps each character to the letter whose format it has, or '?' when none matches.
  auto letters = [&](const Story& s) {
    std::string out;
    for (int i = 0; i < s.Length(); ++i) {
      char c = '?';
      for (char l : {'A', 'B', 'C', 'D'})
        if (s.FormatAt(i) == format(l)) c = l;
      out += c;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::function<void(Story&)> edit;
    const char16_t* text;
    const char* formats;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Story&) {}, u"aaabbbaaa\r\r", "AAABBBAAAAD"},
      {"delete the middle run", [](Story& s) { Range(&s, 3, 6).Delete(); }, u"aaaaaa\r\r", "AAAAAAAD"},
      {"rich text inside a run",
       [&](Story& s) { Range(&s, 4, 4).InsertRichText(para({{u"xx", 'C'}})); }, u"aaabxx\rbbaaa\r\r",
       "AAABCCCBBAAAAD"},
      {"rich text over three runs",
       [&](Story& s) { Range(&s, 2, 7).InsertRichText(para({{u"y", 'B'}, {u"z", 'D'}})); }, u"aayz\raa\r\r",
       "AABDDAAAD"},
      {"plain text takes the format before it", [](Story& s) { Range(&s, 5, 5).SetText(u"zz"); },
       u"aaabbzzbaaa\r\r", "AAABBBBBAAAAD"},
      {"plain text after a run's end", [](Story& s) { Range(&s, 6, 6).InsertAfter(u"q"); }, u"aaabbbqaaa\r\r",
       "AAABBBBAAAAD"},
      {"delete the first character", [](Story& s) { Range(&s, 0, 0).Delete(); }, u"aabbbaaa\r\r", "AABBBAAAAD"},
      {"delete all but the final mark", [](Story& s) { s.Range().Delete(); }, u"\r", "D"},
      {"plain text with CR LF and LF breaks", [](Story& s) { Range(&s, 4, 4).InsertBefore(u"x\r\ny\nz"); },
       u"aaabx\ry\rzbbaaa\r\r", "AAABBBBBBBBAAAAD"},
      {"rich text with CR LF and LF breaks",
       [&](Story& s) { Range(&s, 1, 1).InsertRichText(para({{u"p\r\nq", 'C'}, {u"\nr", 'B'}})); },
       u"ap\rq\rr\raabbbaaa\r\r", "ACCCBBBAABBBAAAAD"},
      {"rich text before the final mark",
       [&](Story& s) { Range(&s, 10, 10).InsertRichText(para({{u"e", 'C'}})); }, u"aaabbbaaa\re\r\r",
       "AAABBBAAAACCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application app;
    Document& doc = app.Documents().Add();
    Story& s = doc.Sections().Item(1).Body();
    // Every case starts from one rich paragraph with runs A, B and A, inserted at the story's
    // start.
    Range(&s, 0, 0).InsertRichText(para({{u"aaa", 'A'}, {u"bbb", 'B'}, {u"aaa", 'A'}}));
    c.edit(s);
    EXPECT_EQ(s.Text(), c.text);
    EXPECT_EQ(letters(s), c.formats);
    // A run ends where the format changes, never before.
    for (int i = 0; i < s.Length(); i = s.FormatRunEnd(i)) {
      ASSERT_GT(s.FormatRunEnd(i), i);
      if (s.FormatRunEnd(i) < s.Length()) {
        EXPECT_FALSE(s.FormatAt(s.FormatRunEnd(i)) == s.FormatAt(i)) << i;
      }
    }
  }
}
