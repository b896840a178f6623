/*
 * Tests drive a PowerPoint-like application model. It covers presentations, slides with tags,
 * named text boxes, the active window's selection and slide ranges, and events raised on new
 * slide, before save and on print. It also covers Save As dialogs answered by a fake UI, read-only
 * open, masters with header-footers, and fixed-format export captured by a recording exporter.
 * MemoryPresentationFormat keeps saved presentations in a map keyed by path: Save records each
 * slide's tags and Load rebuilds slides from that record. A save followed by Open therefore brings
 * the tags back. Errors are checked as PlatformError throughout.
 */
#include "office/powerpoint/powerpoint_host.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "office/fake_ui.h"
#include "os/platform_error.h"
#include "support/test_support.h"

using namespace os;
using namespace ui;
using namespace office;
using namespace office::powerpoint;
using dochosts_test::FakeUi;

namespace {

// Presentations kept in memory: slide count and the first slide's tags.
class MemoryPresentationFormat : public IPresentationFormat {
 public:
  // Path to one tag list per slide, in slide order.
  std::map<Text, std::vector<std::vector<std::pair<Text, Text>>>> files;
  void Load(const Text& path, Presentation& pres) override {
    auto it = files.find(path);
    if (it == files.end()) throw PlatformError("not a presentation");
    // Each stored slide is appended, then its whole tag list is replaced with the recorded one.
    for (auto& tags : it->second) pres.AppendSlide(0).AllTags() = tags;
  }
  void Save(const Presentation& pres, const Text& path) override {
    auto& slides = files[path];
    // Clearing first means saving again to the same path replaces the earlier record instead of
    // adding to it.
    slides.clear();
    for (auto& s : pres.AllSlides()) slides.push_back(s->AllTags());
    // A file is written at the path as well as the record in memory.
    testsupport::WriteFileBytes(TextToUtf8(path), "pptx");
  }
};

}  // namespace

TEST(PowerPointHost, TagsReplaceAndAMissingTagReadsEmpty) {
  Application app;
  Presentation& pres = app.Presentations().Add();
  Slide& slide = pres.Slides().Add(1);
  auto tags = slide.Tags();
  // A missing tag reads as an empty string instead of throwing.
  EXPECT_EQ(tags.Item(u"xMarkingName"), u"");
  tags.Add(u"xMarkingName", u"one");
  // Tag names match without regard to case. The second Add replaces the first tag's value and its
  // stored spelling instead of adding a second tag.
  tags.Add(u"XMARKINGNAME", u"two");
  EXPECT_EQ(tags.Count(), 1);
  EXPECT_EQ(tags.Item(u"xmarkingname"), u"two");
  EXPECT_EQ(tags.Name(1), u"XMARKINGNAME");
  EXPECT_EQ(tags.Value(1), u"two");
  // Tag indexes are 1-based, so with one tag, index 2 is out of range.
  EXPECT_THROW(tags.Name(2), PlatformError);
  EXPECT_THROW(tags.Add(u"", u"x"), PlatformError);
  tags.Delete(u"XMarkingName");
  EXPECT_EQ(tags.Count(), 0);
}

TEST(PowerPointHost, ShapesAreAppendedLastWithADefaultName) {
  Application app;
  Presentation& pres = app.Presentations().Add();
  Slide& slide = pres.Slides().Add(1);
  Shape& a = slide.Shapes().AddTextbox(1, 0, 500, 960, 40);
  Shape& b = slide.Shapes().AddTextbox(1, 10, 20, 30, 40);
  ASSERT_EQ(slide.Shapes().Count(), 2);
  EXPECT_EQ(&slide.Shapes().Item(2), &b);
  EXPECT_NE(a.Name(), b.Name());
  // Default names start with "TextBox " and differ between shapes.
  EXPECT_EQ(a.Name().rfind(u"TextBox ", 0), 0u);
  a.SetName(u"Sentravale");
  EXPECT_EQ(&slide.Shapes().Item(u"Sentravale"), &a);
  // Unlike tag names, shape names must match exactly, case included.
  EXPECT_THROW(slide.Shapes().Item(u"sentravale"), PlatformError);  // shape names are exact
  EXPECT_EQ(b.Left(), 10);
  EXPECT_EQ(b.Top(), 20);
  EXPECT_EQ(b.Width(), 30);
  EXPECT_EQ(b.Height(), 40);
  auto range = a.TextFrame().TextRange();
  range->SetText(u"SECRET");
  range->SetFontBold(msoTrue);
  range->SetParagraphAlignment(ppAlignCenter);
  EXPECT_EQ(a.TextFrame().TextRange()->GetText(), u"SECRET");
  EXPECT_EQ(a.TextFrame().Story().Runs().at(0).format.bold, true);
  a.TextFrame().DeleteText();
  EXPECT_EQ(a.TextFrame().TextRange()->GetText(), u"");
  // A first argument of 7 and a negative width are both rejected.
  EXPECT_THROW(slide.Shapes().AddTextbox(7, 0, 0, 1, 1), PlatformError);
  EXPECT_THROW(slide.Shapes().AddTextbox(1, 0, 0, -1, 1), PlatformError);
  a.Delete();
  EXPECT_EQ(slide.Shapes().Count(), 1);
  // A deleted shape throws on further use.
  EXPECT_THROW(a.SetName(u"x"), PlatformError);
}

// Adding slide 1 raises the event. The handler adds another slide at index 1 while the count is 1,
// which raises the event again inside the first call. Both calls see index 1, and the first slide
// ends at index 2.
TEST(PowerPointHost, NewSlideEventSeesTheNewSlideSelected) {
  Application app;
  Presentation& pres = app.Presentations().Add();
  std::vector<int> seen;
  app.PresentationNewSlide.Connect([&](Slide& s) {
    // Mark the selected slides of the active window from inside the event.
    auto range = app.ActiveWindow().Selection().SlideRange();
    ASSERT_EQ(range.Count(), 1);
    EXPECT_EQ(&range.Item(1), &s);
    seen.push_back(s.SlideIndex());
    range.Item(1).Tags().Add(u"m", u"default");
    range.Item(1).Shapes().AddTextbox(1, 0, 0, 10, 10).SetName(u"Sentravale");
    // Re-entrant: a handler may add another slide, which raises the event again inside.
    if (app.ActivePresentation().Slides().Count() == 1) app.ActivePresentation().Slides().Add(1);
  });
  // With no slide yet, neither the selection nor the view has a slide to report.
  EXPECT_THROW(app.ActiveWindow().Selection().SlideRange(), PlatformError);
  EXPECT_THROW(app.ActiveWindow().View().Slide(), PlatformError);
  Slide& first = pres.Slides().Add(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 1}));
  EXPECT_EQ(first.SlideIndex(), 2);
  // Both slides went through the handler, and the tag lookup ignores case.
  EXPECT_EQ(pres.Slides().Item(1).Tags().Item(u"M"), u"default");
  EXPECT_EQ(first.Tags().Item(u"M"), u"default");
  EXPECT_EQ(first.Shapes().Count(), 1);
  EXPECT_NE(pres.Slides().Item(1).SlideID(), first.SlideID());
  EXPECT_EQ(&pres.Slides().FindBySlideID(first.SlideID()), &first);

  app.ActiveWindow().Selection().SelectSlides({2, 1});
  auto range = app.ActiveWindow().Selection().SlideRange();
  ASSERT_EQ(range.Count(), 2);
  // The range lists slides by slide index, not in the order they were passed.
  EXPECT_EQ(range.Item(1).SlideIndex(), 1);
  EXPECT_EQ(app.ActiveWindow().View().Slide().SlideIndex(), 2);
  // With two slides, index 4 leaves a gap and is rejected.
  EXPECT_THROW(pres.Slides().Add(4), PlatformError);
}

TEST(PowerPointHost, SlideRangeFollowsTheSelectionAndTheSlideOrder) {
  Application app;
  Presentation& pres = app.Presentations().Add();
  for (int i = 1; i <= 4; ++i) pres.Slides().Add(i);
  // Padded with nullptr so s[i] is the slide that started at index i.
  Slide* s[5] = {nullptr, &pres.Slides().Item(1), &pres.Slides().Item(2), &pres.Slides().Item(3), &pres.Slides().Item(4)};
  Selection& selection = app.ActiveWindow().Selection();
  auto order = [&] {
    std::vector<Slide*> out;
    auto range = selection.SlideRange();
    for (int i = 1; i <= range.Count(); ++i) out.push_back(&range.Item(i));
    return out;
  };
  selection.SelectSlides({4, 1, 3});
  auto before = selection.SlideRange();
  EXPECT_EQ(order(), (std::vector<Slide*>{s[1], s[3], s[4]}));
  // Slides moved by the document's owner: the next range is in the new order.
  std::swap(pres.AllSlides()[0], pres.AllSlides()[3]);
  EXPECT_EQ(order(), (std::vector<Slide*>{s[4], s[3], s[1]}));
  // A deleted slide leaves the selection; a range taken before keeps what it held.
  s[3]->Delete();
  EXPECT_EQ(order(), (std::vector<Slide*>{s[4], s[1]}));
  // The range taken before the deletion still counts the deleted slide.
  EXPECT_EQ(before.Count(), 3);
  // A slide pushed straight onto Selected joins the next range, placed by its position.
  selection.Selected().push_back(s[2]);
  EXPECT_EQ(order(), (std::vector<Slide*>{s[4], s[2], s[1]}));
  selection.SelectSlides({2});
  EXPECT_EQ(order(), (std::vector<Slide*>{s[2]}));
  // The range holds one slide, so Item(2) is out of range.
  EXPECT_THROW(selection.SlideRange().Item(2), PlatformError);
}

TEST(PowerPointHost, SaveEventsDialogAndReadOnlyOpen) {
  testsupport::TempDir dir;
  FakeUi ui;
  MemoryPresentationFormat format;
  Application app(&ui, nullptr, &format);
  Presentation& pres = app.Presentations().Add();
  pres.Slides().Add(1).Tags().Add(u"xMarkingName", u"r1");
  bool cancel = true;
  int saves = 0;
  // The handler counts calls and sets the cancel flag. It copies the first slide's tag into a
  // custom property, adding the property on the first save and updating it afterwards.
  app.PresentationBeforeSave.Connect([&](Presentation& p, bool& c) {
    ++saves;
    c = cancel;
    p.CustomDocumentProperties().Find(u"xMarkingName")
        ? p.CustomDocumentProperties().Item(u"xMarkingName").SetValue(p.Slides().Item(1).Tags().Item(u"xMarkingName"))
        : (void)p.CustomDocumentProperties().Add(u"xMarkingName", false, 4, p.Slides().Item(1).Tags().Item(u"xMarkingName"));
  });
  pres.Save();
  EXPECT_EQ(saves, 1);
  // The cancelled save wrote nothing, yet the property set by the handler stays.
  EXPECT_TRUE(format.files.empty());
  // Custom property names are looked up without regard to case.
  EXPECT_EQ(pres.CustomDocumentProperties().Item(u"xmarkingname").Value(), u"r1");

  // The Save As dialog of a never-saved presentation: cancelled, then chosen.
  cancel = false;
  pres.SetSaved(false);
  auto dialog = app.FileDialog(kFileDialogSaveAs);
  dialog->SetInitialFileName(Utf8ToText(dir.path().string()) + u"/");
  // FakeUi answers each Show with the next queued name. An empty name acts as a cancel: Show
  // returns 0 and Execute leaves the presentation unsaved.
  ui.fileNames.push_back(u"");
  EXPECT_EQ(dialog->Show(), 0);
  dialog->Execute();
  EXPECT_TRUE(pres.Path().empty());
  Text target = Utf8ToText((dir / "Deck.pptx").string());
  ui.fileNames.push_back(target);
  // A chosen name makes Show return -1, and Execute saves there.
  EXPECT_EQ(dialog->Show(), -1);
  dialog->Execute();
  EXPECT_EQ(pres.FullName(), target);
  // Path is the folder alone, with no trailing separator.
  EXPECT_EQ(pres.Path(), Utf8ToText(dir.path().string()));
  EXPECT_TRUE(pres.Saved());
  // FakeUi records the dialog title and the initial file name, joined by "|".
  EXPECT_EQ(ui.prompts.at(0), u"Save As|" + Utf8ToText(dir.path().string()) + u"/");
  // Dialog type 1 is rejected.
  EXPECT_THROW(app.FileDialog(1), PlatformError);

  // Opened read-only without a window: not the active presentation, and it cannot be saved.
  Presentation& copy = app.Presentations().Open(target, -1, 0, 0);
  EXPECT_FALSE(copy.HasWindow());
  EXPECT_EQ(&app.ActivePresentation(), &pres);
  // The tags come back from the record that the dialog's save left under target.
  EXPECT_EQ(copy.Slides().Item(1).Tags().Item(u"xMarkingName"), u"r1");
  EXPECT_THROW(copy.Save(), PlatformError);
  copy.Close();
  pres.Close();
  // With every presentation closed, there is no active one.
  EXPECT_THROW(app.ActivePresentation(), PlatformError);
  EXPECT_THROW(app.Presentations().Open(u"/nonexistent/x.pptx"), PlatformError);
  Presentation& untitled = app.Presentations().Open(target, 0, -1, -1);
  // Opened as untitled, the copy has no path and becomes the active presentation.
  EXPECT_TRUE(untitled.Path().empty());
  EXPECT_EQ(&app.ActivePresentation(), &untitled);
}

TEST(PowerPointHost, MastersHaveSizesAndHeaderFooters) {
  Application app;
  Presentation& pres = app.Presentations().Add();
  // A new presentation's master is 960 by 540.
  EXPECT_EQ(pres.SlideMaster().Width(), 960);
  EXPECT_EQ(pres.SlideMaster().Height(), 540);
  pres.SlideMaster().SetWidth(720);
  EXPECT_EQ(pres.SlideMaster().Width(), 720);
  EXPECT_THROW(pres.SlideMaster().SetHeight(0), PlatformError);
  auto& notes = pres.NotesMaster().HeadersFooters();
  notes.Header().SetVisible(1);
  notes.Header().SetText(u"SECRET");
  EXPECT_EQ(notes.Header().Visible(), msoTrue);
  // The footer was never made visible and reads msoFalse.
  EXPECT_EQ(notes.Footer().Visible(), msoFalse);
  EXPECT_EQ(notes.Header().Text(), u"SECRET");
}

TEST(PowerPointHost, ExportOutputTypes) {
  pdf::RecordingExporter exporter;
  Application app(nullptr, &exporter);
  Presentation& pres = app.Presentations().Add();
  // Export needs at least one slide.
  EXPECT_THROW(pres.ExportAsFixedFormat(u"/tmp/p.pdf"), PlatformError);  // no slide
  for (int i = 1; i <= 5; ++i) {
    Slide& s = pres.Slides().Add(i);
    s.Shapes().AddTextbox(1, 0, 500, 960, 40).TextFrame().TextRange()->SetText(u"S" + Utf8ToText(std::to_string(i)));
  }
  pres.HandoutMaster().HeadersFooters().Header().SetText(u"HANDOUT HEADER");
  pres.NotesMaster().HeadersFooters().Footer().SetText(u"NOTES FOOTER");
  pres.NotesMaster().HeadersFooters().Footer().SetVisible(-1);
  struct Case {
    int outputType;
    size_t pages;
  } cases[] = {{kOutputSlides, 5}, {kOutputTwoSlideHandouts, 3}, {kOutputFourSlideHandouts, 2},
               {kOutputSixSlideHandouts, 1}, {kOutputNineSlideHandouts, 1}, {kOutputNotesPages, 5},
               {kOutputOutline, 1}};
  for (auto& c : cases) {
    ExportOptions o;
    o.outputType = c.outputType;
    pres.ExportAsFixedFormat(u"/tmp/p.pdf", o);
    const auto& doc = exporter.exports.back().doc;
    EXPECT_EQ(doc.pages.size(), c.pages) << c.outputType;
    std::vector<Text> texts;
    for (auto& b : doc.pages.at(0).blocks)
      for (auto& l : b.lines) texts.push_back(l);
    auto has = [&](const Text& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    // The handout header is expected on every output type except slides and notes pages. The notes
    // footer appears on notes pages only.
    bool handout = c.outputType != kOutputSlides && c.outputType != kOutputNotesPages;
    EXPECT_EQ(has(u"HANDOUT HEADER"), handout) << c.outputType;
    EXPECT_EQ(has(u"NOTES FOOTER"), c.outputType == kOutputNotesPages) << c.outputType;
    EXPECT_TRUE(has(u"S1") || has(u"1  S1")) << c.outputType;
  }
  // The first case exported slides, whose page width equals the master's default 960.
  EXPECT_EQ(exporter.exports[0].doc.pages[0].width, 960);
  ExportOptions bad;
  bad.outputType = 7;
  EXPECT_THROW(pres.ExportAsFixedFormat(u"/tmp/p.pdf", bad), PlatformError);
  bad.outputType = 1;
  bad.fixedFormatType = 1;
  // Fixed-format type 1 is rejected here.
  EXPECT_THROW(pres.ExportAsFixedFormat(u"/tmp/p.xps", bad), PlatformError);
  bad.fixedFormatType = 2;
  bad.rangeType = 2;  // the selected slides only: not what the layout gives
  EXPECT_THROW(pres.ExportAsFixedFormat(u"/tmp/p.pdf", bad), PlatformError);
}

TEST(PowerPointHost, PrintRaisesTheEventAndDeletedSlidesLeaveTheSelection) {
  Application app;
  Presentation& pres = app.Presentations().Add();
  int printed = 0;
  app.PresentationPrint.Connect([&](Presentation&) { ++printed; });
  pres.PrintOut();
  EXPECT_EQ(printed, 1);
  // Printing is counted even with no slides.
  EXPECT_EQ(pres.PrintCount(), 1);
  pres.Slides().Add(1);
  Slide& second = pres.Slides().Add(2);
  second.Delete();
  EXPECT_EQ(pres.Slides().Count(), 1);
  // After the deletion, the selection still yields slide 1.
  EXPECT_EQ(app.ActiveWindow().Selection().SlideRange().Item(1).SlideIndex(), 1);
  EXPECT_THROW(second.Tags().Add(u"a", u"b"), PlatformError);
  app.Quit();
  // After Quit, no presentation can be added.
  EXPECT_THROW(app.Presentations().Add(), PlatformError);
}
