/*
 * Drives the PowerPoint side of the marking module through an in-memory host, a scripted UI and a
 * fake clock. Before each test the fixture serves a signed configuration, connects the module and
 * runs its start-up load. Afterwards it checks that every scripted prompt was used. Tests mark
 * selected slides directly or through ribbon buttons and the dialog, and reach the save and print
 * checks through the host's Save and PrintOut. They follow the new-slide timer by advancing the
 * clock. Helpers find marking boxes by exact name and render a record's marking text on a scratch
 * slide for comparison.
 */
#include <gtest/gtest.h>

#include "addin/document_stores.h"
#include "addin/powerpoint_marking.h"
#include "addin_fixture.h"
#include "office/office_formats.h"
#include "office/powerpoint/powerpoint_host.h"

namespace {

using namespace addin;
using addintest::Record;
using ui::ModalResult;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
namespace ppt = office::powerpoint;

const Text kTag = u"xTestMarking";  // the fixture configuration's marking name

// Builds the whole text of the check's error box: the fixed prefix, then the given slide lines
// (each ending in \r), then the fixed closing instruction.
Text CheckError(const Text& lines) {
  return u"ERROR: " + lines + u"\r       (please correct, then the presentation can be saved or printed)";
}

// The module connected to the in-memory PowerPoint host, started with the fixture
// configuration (enforcement on, useDefaultMarking on, default R with ALPHA).
class PowerPointMarking : public addintest::ModuleFixture {
 protected:
  // Order matters: the configuration is served before connecting, and the clock is advanced by the
  // start-up delay so the load step has run before test code; the transcript is cleared so each
  // test sees only its own prompts.
  void SetUp() override {
    ModuleFixture::SetUp();
    ServeSignedConfig(marking::testing::FixtureConfigJson());
    framework->ConnectPowerPoint(module, app);
    clock.Advance(kTimerLoadConfigMs);
    ui.ClearTranscript();
  }
  void TearDown() override {
    // Fails the test if any scripted message, form or file prompt was set up but never shown.
    ui.VerifyAllAnswered();
    ModuleFixture::TearDown();
  }

  // A presentation with n slides and no marking. Adding a slide raises PresentationNewSlide,
  // whose timer is stopped here: these slides stay unmarked.
  ppt::Presentation& NewPresentation(int n) {
    ppt::Presentation& p = app.Presentations().Add();
    for (int i = 1; i <= n; ++i) p.Slides().Add(i);
    // Disabled after the loop because each added slide arms the timer; otherwise a test's next
    // clock advance would mark these slides.
    module.State().TimerPptDefaultMarking->SetEnabled(false);
    return p;
  }

  // The marking boxes of a slide, in shape order.
  static std::vector<ppt::Shape*> Boxes(ppt::Slide& s) {
    std::vector<ppt::Shape*> out;
    // The name match is exact and case-sensitive, so a shape whose name differs only in case is
    // not a box.
    for (auto& sh : s.AllShapes())
      if (sh->Name() == kPptMarkingBoxName) out.push_back(sh.get());
    return out;
  }
  static Text BoxText(ppt::Shape& box) { return box.TextFrame().Story().GetText(); }

  // The marking text the box of a record shows.
  Text MarkingOf(const Text& record) {
    // Composes for PowerPoint so the text matches slide markings; this setting stays in place
    // after the call.
    module.State().config.classificationFormat.app = kHostPowerPoint;
    module.State().BuildMarkingFromXJSON(record);
    // A separate presentation, closed below, keeps the scratch slide out of the presentation under
    // test.
    ppt::Presentation& scratch = app.Presentations().Add(0);
    ppt::Slide& s = scratch.AppendSlide(1);
    ppt::Shape& box = s.Shapes().AddTextbox(1, 0, 0, 10, 10);
    // The form renders the marking just built from the record into the textbox's range.
    Form().buildMarkingTextRange(*box.TextFrame().TextRange());
    Text t = BoxText(box);
    scratch.Close();
    return t;
  }

  // The dialog: picks a classification (or keeps the shown one) and inserts, or cancels.
  void ExpectDialog(int choose, bool insert, int* shown = nullptr) {
    // Registers one answer for the next RelForm: shown gets the index before any change, a
    // negative choose keeps it, and cancelling returns before the insert button runs, so nothing
    // from the dialog is applied.
    ui.ExpectForm(u"RelForm", [=](ui::IModalForm& f) {
      auto& form = dynamic_cast<marking::TRelForm&>(f);
      if (shown) *shown = form.rgClassifications.ItemIndex();
      if (choose >= 0) form.rgClassifications.SetItemIndex(choose);
      if (!insert) return ModalResult::Cancel;
      form.btnInsertClick();
      return ModalResult::OK;
    });
  }

  // Built on the scripted UI, so host prompts such as the Save As file name go through the same
  // transcript as the module's messages.
  ppt::Application app{&ui};
};

TEST_F(PowerPointMarking, SelectedSlidesGetTagAndBoxAcrossTheBottom) {
  ppt::Presentation& pres = NewPresentation(4);
  pres.Window().Selection().SelectSlides({1, 2, 3});
  // The record is composed for PowerPoint; slides 1 to 3 are selected and slide 4 is the control
  // that must stay untouched.
  const Text record = Record("S", "\"a1\"", "PowerPoint");
  module.PowerPoint().addMarker2PowerPoint(record);
  EXPECT_EQ(module.State().currentXMarkingStr, record);
  EXPECT_FALSE(module.State().currentMarkingStr.empty());
  const Text shown = MarkingOf(record);
  ASSERT_FALSE(shown.empty());
  // The box height comes from the form's output control; the next assertion makes sure it is not
  // near zero, which would make the placement checks meaningless.
  const float h = static_cast<float>(Form().reOutput.Height);
  EXPECT_GT(h, 15);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    ppt::Slide& s = pres.Slides().Item(i);
    EXPECT_EQ(s.Tags().Item(kTag), record);
    ASSERT_EQ(s.AllShapes().size(), 1u);
    ppt::Shape& box = *s.AllShapes()[0];
    // No slide had a box, so one is added under the box name across the bottom: Top is 540 - h and
    // Width 960, the slide's height and width in this host.
    EXPECT_EQ(box.Name(), u"Sentravale");
    EXPECT_EQ(box.TextFrame().Orientation(), 1);
    EXPECT_FLOAT_EQ(box.Left(), 0);
    EXPECT_FLOAT_EQ(box.Top(), 540 - h);
    EXPECT_FLOAT_EQ(box.Width(), 960);
    EXPECT_FLOAT_EQ(box.Height(), h);
    EXPECT_EQ(BoxText(box), shown);
  }
  // The slide not selected is left alone.
  EXPECT_EQ(pres.Slides().Item(4).Tags().Item(kTag), u"");
  EXPECT_TRUE(pres.Slides().Item(4).AllShapes().empty());
  // Composed for PowerPoint (the start-up step leaves the Outlook word).
  EXPECT_EQ(module.State().config.classificationFormat.app, u"PowerPoint");
}

TEST_F(PowerPointMarking, ExistingBoxesAreRewrittenInPlace) {
  ppt::Presentation& pres = NewPresentation(2);
  // Slide 1: one box, placed by the user, with other shapes around it.
  ppt::Slide& s1 = pres.Slides().Item(1);
  // The title textbox comes first in shape order and must keep its text and remain the only other
  // shape.
  s1.Shapes().AddTextbox(1, 5, 5, 100, 50).TextFrame().TextRange()->SetText(u"title");
  ppt::Shape& box = s1.Shapes().AddTextbox(1, 12, 300, 400, 30);
  box.SetName(u"Sentravale");
  box.TextFrame().TextRange()->SetText(u"old marking");
  // Slide 2: two boxes (and a shape whose name only resembles the box's) in between.
  ppt::Slide& s2 = pres.Slides().Item(2);
  ppt::Shape& a = s2.Shapes().AddTextbox(1, 0, 0, 10, 10);
  ppt::Shape& other = s2.Shapes().AddTextbox(1, 0, 0, 10, 10);
  ppt::Shape& b = s2.Shapes().AddTextbox(1, 0, 0, 10, 10);
  a.SetName(u"Sentravale");
  other.SetName(u"sentravale");
  b.SetName(u"Sentravale");
  for (ppt::Shape* sh : {&a, &other, &b}) sh->TextFrame().TextRange()->SetText(u"old");

  pres.Window().Selection().SelectSlides({1, 2});
  const Text record = Record("R");
  // Both selected slides already have boxes, so the call rewrites them instead of adding new ones.
  module.PowerPoint().addMarker2PowerPoint(record);
  const Text shown = MarkingOf(record);

  ASSERT_EQ(s1.AllShapes().size(), 2u);
  // The user's box keeps its position and width; only its text changes.
  EXPECT_EQ(BoxText(box), shown);
  EXPECT_FLOAT_EQ(box.Left(), 12);
  EXPECT_FLOAT_EQ(box.Top(), 300);
  EXPECT_FLOAT_EQ(box.Width(), 400);
  EXPECT_EQ(BoxText(*s1.AllShapes()[0]), u"title");

  ASSERT_EQ(s2.AllShapes().size(), 3u);
  // With two boxes on one slide, the first in shape order gets the marking and the later one is
  // emptied; the lowercase-named shape is not treated as a box.
  EXPECT_EQ(BoxText(a), shown);
  EXPECT_EQ(BoxText(b), u"");
  EXPECT_EQ(BoxText(other), u"old");
  // Marking again still adds no box.
  module.PowerPoint().addMarker2PowerPoint(Record("S"));
  EXPECT_EQ(s1.AllShapes().size(), 2u);
  EXPECT_EQ(BoxText(box), MarkingOf(Record("S")));
}

TEST_F(PowerPointMarking, UnconfiguredRecordMarksNothing) {
  ppt::Presentation& pres = NewPresentation(1);
  pres.Window().Selection().SelectSlides({1});
  // A first marking gives the slide a tag and a box, so there is a state to compare against after
  // the failing call.
  module.PowerPoint().addMarker2PowerPoint(Record("R"));
  const Text before = BoxText(*pres.Slides().Item(1).AllShapes()[0]);
  // A record whose classification is not configured throws, and tag, box text and current record
  // keep their earlier values.
  EXPECT_THROW(module.PowerPoint().addMarker2PowerPoint(Record("GONE")), os::PlatformError);
  EXPECT_EQ(pres.Slides().Item(1).Tags().Item(kTag), Record("R"));
  EXPECT_EQ(BoxText(*pres.Slides().Item(1).AllShapes()[0]), before);
  EXPECT_EQ(module.State().currentXMarkingStr, Record("R"));
}

TEST_F(PowerPointMarking, EnforcedSaveRefusesASlideAboveTheFirst) {
  ppt::Presentation& pres = NewPresentation(3);
  // Slide 1 is R with extra data, slide 2 is S and slide 3 plain R, so only slide 2 ranks above
  // the first.
  pres.Slides().Item(1).Tags().Add(kTag, Record("R", "\"a1\""));
  pres.Slides().Item(2).Tags().Add(kTag, Record("S"));
  pres.Slides().Item(3).Tags().Add(kTag, Record("R"));
  // Answering Abort refuses the save; no file name is scripted, so a Save As prompt would fail the
  // verify below.
  ui.ExpectMessage(CheckError(u"Slide 2 has higher classification than first slide\r"), MsgKind::Error,
                   MsgButtons::Abort, MsgButton::Abort);
  pres.Save();  // a save without a file would ask for a name: it must not get that far
  ui.VerifyAllAnswered();
  EXPECT_EQ(pres.Path(), u"");
  // Slide 1's record is the presentation's.
  EXPECT_EQ(GetPowerPointDocProperty(&app, kTag), Record("R", "\"a1\""));
  // Every slide got its box, centred at the bottom, with its own marking.
  const float h = static_cast<float>(Form().reOutput.Height);
  // The width is the output control's width, or the form's client width when that is zero or less;
  // Left = 480 - w/2 centres the box on the 960-wide slide.
  const float w = static_cast<float>(Form().reOutput.Width > 0 ? Form().reOutput.Width : Form().ClientWidth);
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    ppt::Slide& s = pres.Slides().Item(i);
    ASSERT_EQ(Boxes(s).size(), 1u);
    ppt::Shape& box = *Boxes(s)[0];
    EXPECT_EQ(BoxText(box), MarkingOf(s.Tags().Item(kTag)));
    EXPECT_FLOAT_EQ(box.Left(), 480 - w / 2);
    EXPECT_FLOAT_EQ(box.Height(), h);
    EXPECT_FLOAT_EQ(box.Top(), 540 - h);
    EXPECT_FLOAT_EQ(box.Width(), w);
  }
  // The notes and handout pages carry slide 1's marking text (not the last slide's).
  module.State().config.classificationFormat.app = kHostPowerPoint;
  // Slide 1's marking is rebuilt, and the inequality confirms it differs from slide 3's, so the
  // master checks can tell which slide supplied the text.
  const Text first = module.State().BuildMarkingFromXJSON(Record("R", "\"a1\""));
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, module.State().BuildMarkingFromXJSON(Record("R")));
  const ppt::HeadersFooters& notes = pres.NotesMaster().HeadersFooters();
  const ppt::HeadersFooters& handout = pres.HandoutMaster().HeadersFooters();
  // -1 is the Office true value, so header and footer are both switched on.
  EXPECT_EQ(notes.Header().Visible(), -1);
  EXPECT_EQ(notes.Footer().Visible(), -1);
  EXPECT_EQ(notes.Header().Text(), first);
  EXPECT_EQ(notes.Footer().Text(), first);
  EXPECT_EQ(handout.Header().Text(), first);
  EXPECT_EQ(handout.Footer().Text(), first);
  // The progress window was shown and hidden again.
  EXPECT_FALSE(ui.progress.visible);
  EXPECT_FALSE(module.State().ProgressForm->Visible);
}

TEST_F(PowerPointMarking, CheckListsEveryUnclassifiedSlideAndLeavesItsBox) {
  ppt::Presentation& pres = NewPresentation(4);
  pres.Slides().Item(1).Tags().Add(kTag, Record("S"));
  // Slide 2: no tag, a box of its own; slide 3: a record whose classification is gone;
  // slide 4: lower than slide 1 (fine).
  ppt::Shape& kept = pres.Slides().Item(2).Shapes().AddTextbox(1, 1, 2, 3, 4);
  kept.SetName(u"Sentravale");
  kept.TextFrame().TextRange()->SetText(u"hand-made");
  pres.Slides().Item(3).Tags().Add(kTag, Record("GONE"));
  pres.Slides().Item(4).Tags().Add(kTag, Record("U"));
  ui.ExpectMessage(CheckError(u"Slide 2 has no classification\rSlide 3 has no classification\r"), MsgKind::Error,
                   MsgButtons::Abort, MsgButton::Abort);
  // Slide 2 (no tag) and slide 3 (classification not configured) are reported together in one box,
  // and the call returns false.
  EXPECT_FALSE(module.PowerPoint().powerPointEnsureMarkings());
  // A box the user made on an untagged slide keeps its text; the slide with an unusable record
  // gets no box, and the lower slide 4 still gets one.
  EXPECT_EQ(BoxText(kept), u"hand-made");
  EXPECT_TRUE(Boxes(pres.Slides().Item(3)).empty());
  EXPECT_EQ(Boxes(pres.Slides().Item(4)).size(), 1u);

  // An unclassified slide 1: every classified slide is above it; the masters are left alone.
  ppt::Presentation& other = NewPresentation(2);
  other.Slides().Item(2).Tags().Add(kTag, Record("U"));
  // Both findings come in slide order in a single message.
  ui.ExpectMessage(CheckError(u"Slide 1 has no classification\rSlide 2 has higher classification than first slide\r"),
                   MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(module.PowerPoint().powerPointEnsureMarkings());
  EXPECT_EQ(other.NotesMaster().HeadersFooters().Header().Text(), u"");
  EXPECT_EQ(other.NotesMaster().HeadersFooters().Header().Visible(), 0);
}

TEST_F(PowerPointMarking, PassingCheckSavesAndPlacesTheProgressWindow) {
  ppt::Presentation& pres = NewPresentation(2);
  pres.Slides().Item(1).Tags().Add(kTag, Record("R"));
  pres.Slides().Item(2).Tags().Add(kTag, Record("U"));
  // Left 650 is the window's left 10 plus half the 1280 application width; Top is worked the same
  // way from the 801 height.
  app.SetPosition(0, 0, 1280, 801);
  pres.Window().SetPosition(10, 20, 800, 600);
  // Slide 1 is R and slide 2 the lower U, so the check passes and the save goes on to the host's
  // Save As prompt, answered with a name.
  ui.ExpectFileName(u"Save As", Text(u"deck.pptx"));
  pres.Save();
  ui.VerifyAllAnswered();
  EXPECT_NE(pres.Path(), u"");
  EXPECT_EQ(module.State().ProgressForm->Left, 650);
  EXPECT_EQ(module.State().ProgressForm->Top, 420);  // 20 + 400.5, the half to the even integer
  // The bar is left at its maximum.
  EXPECT_EQ(ui.progress.position, 100);
  EXPECT_EQ(GetPowerPointDocProperty(&app, kTag), Record("R"));
}

TEST_F(PowerPointMarking, WithoutEnforcementSaveAndPrintCheckNothing) {
  module.State().config.powerPointEnforceMarking = false;
  ppt::Presentation& pres = NewPresentation(2);
  // Slide 2 has no tag, which an enforced check would report; no message is scripted, so save and
  // print go ahead unchecked.
  pres.Slides().Item(1).Tags().Add(kTag, Record("U"));
  ui.ExpectFileName(u"Save As", Text(u"deck.pptx"));
  pres.Save();
  pres.PrintOut();
  EXPECT_EQ(pres.PrintCount(), 1);
  // The record of slide 1 still goes with the file.
  EXPECT_EQ(GetPowerPointDocProperty(&app, kTag), Record("U"));
  // Without enforcement no box is placed either.
  EXPECT_TRUE(Boxes(pres.Slides().Item(1)).empty());
}

TEST_F(PowerPointMarking, EmptyPresentationIsNeitherSavedNorCheckedButPrints) {
  ppt::Presentation& pres = NewPresentation(0);
  // No message is scripted: the empty presentation is refused with a tip instead, and its path
  // stays empty.
  pres.Save();
  EXPECT_EQ(pres.Path(), u"");
  EXPECT_EQ(ui.tip.topic, u"Sentravale Info");
  EXPECT_NE(ui.tip.memo.find(u"no slide in presentation, will not save or print an empty presentation"),
            Text::npos);
  EXPECT_EQ(ui.tip.shown, 1);
  // Printing shows the tip a second time, but the print still happens once.
  pres.PrintOut();
  EXPECT_EQ(ui.tip.shown, 2);
  EXPECT_EQ(pres.PrintCount(), 1);
}

TEST_F(PowerPointMarking, PrintWithAFailedCheckStillPrints) {
  ppt::Presentation& pres = NewPresentation(1);
  ui.ExpectMessage(CheckError(u"Slide 1 has no classification\r"), MsgKind::Error, MsgButtons::Abort,
                   MsgButton::Abort);
  // The error box is answered, yet unlike a save the print is not stopped.
  pres.PrintOut();
  EXPECT_EQ(pres.PrintCount(), 1);
}

TEST_F(PowerPointMarking, ACheckThatFailsWithAnErrorKeepsTheSaveCancelled) {
  ppt::Presentation& pres = NewPresentation(2);
  pres.Slides().Item(1).Tags().Add(kTag, Record("R"));
  // Slide 2's tag is not a parseable record, so the check fails with an error rather than a listed
  // slide line.
  pres.Slides().Item(2).Tags().Add(kTag, u"{not a record");
  // Only the prompt kind is set, so any error box text is accepted.
  ui::Expectation errorBox;
  errorBox.kind = ui::PromptKind::ErrorBox;
  ui.Expect(errorBox);
  pres.Save();
  ui.VerifyAllAnswered();
  EXPECT_EQ(pres.Path(), u"");
  EXPECT_FALSE(ui.progress.visible);
}

TEST_F(PowerPointMarking, StandardClassStoresThePresentationDefault) {
  ppt::Presentation& pres = NewPresentation(1);
  // Cancel: nothing stored.
  ExpectDialog(2, false);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.standardClass"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetPowerPointDocProperty(&app, u"defaultMarking"), u"");
  // Insert: the dialog's record; no slide is marked.
  ExpectDialog(2, true);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.standardClass"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(module.State().config.classificationFormat.app, u"PowerPoint");
  // The default is stored as a document property and also becomes the module's current record and
  // marking text, both taken from the form.
  EXPECT_EQ(GetPowerPointDocProperty(&app, u"defaultMarking"), Form().xMarkingStr);
  EXPECT_EQ(module.State().currentXMarkingStr, Form().xMarkingStr);
  EXPECT_EQ(module.State().currentMarkingStr, Form().markingStr);
  // Index 2 of the dialog's classifications yields an S record.
  EXPECT_NE(Form().xMarkingStr.find(u"\"S\""), Text::npos);
  // Setting the default marks no existing slide.
  EXPECT_EQ(pres.Slides().Item(1).Tags().Item(kTag), u"");
  EXPECT_TRUE(pres.Slides().Item(1).AllShapes().empty());
}

TEST_F(PowerPointMarking, NewSlideTakesThePresentationDefaultAtOnce) {
  ppt::Presentation& pres = NewPresentation(1);
  // With a stored default, adding the slide marks it during the add itself, before any clock
  // advance.
  SetPowerPointDocProperty(&app, u"defaultMarking", Record("S", "", "PowerPoint"));
  ppt::Slide& s = pres.Slides().Add(2);
  EXPECT_EQ(s.Tags().Item(kTag), Record("S", "", "PowerPoint"));
  EXPECT_EQ(Boxes(s).size(), 1u);
  // The timer is not left armed, so no second marking follows.
  EXPECT_FALSE(module.State().TimerPptDefaultMarking->Enabled());
  EXPECT_EQ(pres.Slides().Item(1).Tags().Item(kTag), u"");
}

TEST_F(PowerPointMarking, NewSlideTakesTheConfiguredDefaultAfter100Ms) {
  ppt::Presentation& pres = NewPresentation(0);
  ppt::Slide& s = pres.Slides().Add(1);
  EXPECT_EQ(s.Tags().Item(kTag), u"");
  // At 99 ms nothing has happened; the 100th ms fires the timer.
  clock.Advance(99);
  EXPECT_EQ(s.Tags().Item(kTag), u"");
  clock.Advance(1);
  const Text tag = s.Tags().Item(kTag);
  // Level 2 is the fixture's default R; the record is composed for PowerPoint and equals the
  // module's PowerPoint default.
  EXPECT_EQ(module.State().GetClassLevelFromXJSON(tag), 2) << os::TextToUtf8(tag);
  EXPECT_NE(tag.find(u"PowerPoint"), Text::npos) << os::TextToUtf8(tag);
  EXPECT_EQ(module.State().pptDefaultXMarking, tag);
  EXPECT_EQ(Boxes(s).size(), 1u);
  // One shot; not stored as the presentation's default: the next slide goes the same way.
  EXPECT_FALSE(module.State().TimerPptDefaultMarking->Enabled());
  EXPECT_EQ(GetPowerPointDocProperty(&app, u"defaultMarking"), u"");
  ppt::Slide& t = pres.Slides().Add(2);
  clock.Advance(100);
  EXPECT_EQ(t.Tags().Item(kTag), tag);
  // A stored default whose classification is gone counts as none.
  SetPowerPointDocProperty(&app, u"defaultMarking", Record("GONE"));
  ppt::Slide& u = pres.Slides().Add(3);
  // The unusable default is not applied at once, so the timer is armed, and when it fires the
  // slide gets the configured default as before.
  EXPECT_TRUE(module.State().TimerPptDefaultMarking->Enabled());
  clock.Advance(100);
  EXPECT_EQ(u.Tags().Item(kTag), tag);
}

TEST_F(PowerPointMarking, NewSlidesBeforeTheConfigurationIsLoadedStayUnmarked) {
  // A new connection: the start-up step that loads the configuration runs 500 ms later.
  framework->Disconnect();
  framework->ConnectPowerPoint(module, app);
  ppt::Presentation& pres = app.Presentations().Add();
  // The slide timer gets its full 100 ms and still marks nothing, because the configuration is not
  // yet loaded.
  ppt::Slide& s = pres.Slides().Add(1);
  clock.Advance(100);  // no question, no dialog, no error box
  EXPECT_EQ(s.Tags().Item(kTag), u"");
  EXPECT_TRUE(s.AllShapes().empty());
  // A presentation default cannot be applied yet either.
  SetPowerPointDocProperty(&app, u"defaultMarking", Record("S", "", "PowerPoint"));
  ppt::Slide& t = pres.Slides().Add(2);
  EXPECT_TRUE(t.AllShapes().empty());
  // 400 ms more completes the 500 ms start-up delay, so the configuration is loaded after this.
  clock.Advance(400);
  ui.VerifyAllAnswered();
  // Loaded: the next new slide takes the presentation's default.
  ppt::Slide& u = pres.Slides().Add(3);
  EXPECT_EQ(u.Tags().Item(kTag), Record("S", "", "PowerPoint"));
}

TEST_F(PowerPointMarking, NewSlideWithoutAnyDefaultAsksFirst) {
  // With useDefaultMarking off there is no configured default, so the first new slide asks.
  module.State().config.useDefaultMarking = false;
  ppt::Presentation& pres = NewPresentation(0);
  const Text ask =
      u"Set the default Classification and Release for new slides.\r"
      u"(note, the default can be changed through the menu item Standard Marking)";
  ui.ExpectMessage(ask, MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  // The message and then the dialog are scripted in that order; index 2 gives an S record.
  ExpectDialog(2, true);
  ppt::Slide& s = pres.Slides().Add(1);
  clock.Advance(100);
  ui.VerifyAllAnswered();
  const Text stored = GetPowerPointDocProperty(&app, u"defaultMarking");
  EXPECT_NE(stored.find(u"\"S\""), Text::npos);
  EXPECT_EQ(s.Tags().Item(kTag), stored);
  // From now on new slides are marked at once.
  ppt::Slide& t = pres.Slides().Add(2);
  EXPECT_EQ(t.Tags().Item(kTag), stored);

  // Another presentation, the question cancelled: the current marking as it stood.
  ppt::Presentation& other = NewPresentation(0);
  ui.ExpectMessage(ask, MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  // Cancelling stores no default for this presentation, but the slide still gets the module's
  // current record, which is the one chosen above.
  ExpectDialog(0, false);
  ppt::Slide& o = other.Slides().Add(1);
  clock.Advance(100);
  ui.VerifyAllAnswered();
  EXPECT_EQ(o.Tags().Item(kTag), stored);
  EXPECT_EQ(GetPowerPointDocProperty(&app, u"defaultMarking"), u"");
}

TEST_F(PowerPointMarking, UseDefaultMarkingWithoutAUsableDefaultAsks) {
  // The configured default names no configured classification: the start-up step kept none.
  module.State().pptDefaultXMarking.clear();
  ASSERT_TRUE(module.State().config.useDefaultMarking);
  ppt::Presentation& pres = NewPresentation(0);
  ui.ExpectMessage(u"Set the default Classification and Release for new slides.\r"
                   u"(note, the default can be changed through the menu item Standard Marking)",
                   MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  // Index 0 is inserted; the level check below shows it is the level-1 classification.
  ExpectDialog(0, true);
  ppt::Slide& s = pres.Slides().Add(1);
  clock.Advance(100);
  ui.VerifyAllAnswered();
  EXPECT_EQ(module.State().GetClassLevelFromXJSON(s.Tags().Item(kTag)), 1);
}

TEST_F(PowerPointMarking, MarkingsTravelWithTheSavedFile) {
  // With a file format set on the host, SaveAs writes a real file under the test directory and
  // Open reads it back.
  office::ooxml::PresentationFormat format;
  app.SetFormat(&format);
  ppt::Presentation& pres = NewPresentation(2);
  pres.Window().Selection().SelectSlides({1, 2});
  module.PowerPoint().addMarker2PowerPoint(Record("S", "\"a1\""));
  const Text shown = MarkingOf(Record("S", "\"a1\""));
  const Text path = os::TextFromPath(dir / "deck.pptx");
  pres.SaveAs(path);
  ui.VerifyAllAnswered();
  // Closing before reopening makes the checks read what was loaded from the file: document
  // property, slide tags, box texts and notes header.
  pres.Close();

  ppt::Presentation& back = app.Presentations().Open(path);
  EXPECT_EQ(GetPowerPointDocProperty(&app, kTag), Record("S", "\"a1\""));
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    ppt::Slide& s = back.Slides().Item(i);
    EXPECT_EQ(s.Tags().Item(kTag), Record("S", "\"a1\""));
    ASSERT_EQ(Boxes(s).size(), 1u);
    EXPECT_EQ(BoxText(*Boxes(s)[0]), shown);
  }
  EXPECT_NE(back.NotesMaster().HeadersFooters().Header().Text(), u"");
}

TEST_F(PowerPointMarking, ClassificationButtonMarksTheSelectedSlides) {
  ppt::Presentation& pres = NewPresentation(2);
  pres.Window().Selection().SelectSlides({2});
  // Index 1 gives an R record, which goes only to the selected slide 2.
  ExpectDialog(1, true);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravalePowerPoint.classify"));
  ui.VerifyAllAnswered();
  EXPECT_NE(pres.Slides().Item(2).Tags().Item(kTag).find(u"\"R\""), Text::npos);
  EXPECT_EQ(Boxes(pres.Slides().Item(2)).size(), 1u);
  EXPECT_EQ(pres.Slides().Item(1).Tags().Item(kTag), u"");
}

}  // namespace
