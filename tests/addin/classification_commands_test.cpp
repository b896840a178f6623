#include <gtest/gtest.h>

#include "addin/document_stores.h"
#include "addin_fixture.h"
#include "office/excel/excel_host.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"

namespace {

using namespace addin;
using addintest::Record;
using ui::ModalResult;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;

const Text kLower =
    u"ERROR: Selected classification is lower than previous email classification.\r"
    u"(classify the email with a higher classification.)";

// The dialog as the person sees it when it opens, and what they do.
struct DialogVisit {
  int shownClass = -2;
  std::vector<int> shownTicks;
  int choose = -1;  // classification to pick; -1 keeps it
  bool insert = true;
};

class ClassificationCommands : public addintest::ModuleFixture {
 protected:
  // Queues the dialog; the visit records what it showed.
  void ExpectDialog(DialogVisit& v) {
    ui.ExpectForm(u"RelForm", [&v](ui::IModalForm& f) {
      auto& form = dynamic_cast<marking::TRelForm&>(f);
      v.shownClass = form.rgClassifications.ItemIndex();
      v.shownTicks.clear();
      for (int j = 0; j < form.clbRelTo.Count(); ++j)
        if (form.clbRelTo.Checked(j)) v.shownTicks.push_back(j);
      if (v.choose >= 0) form.rgClassifications.SetItemIndex(v.choose);
      if (!v.insert) return ModalResult::Cancel;
      form.btnInsertClick();
      return ModalResult::OK;
    });
  }
  // A compose mail the inspector polling has dealt with (its first marking is not part of
  // these commands).
  std::shared_ptr<office::outlook::OutlookItem> NewMail() {
    auto item = outlook.NewMail()->CurrentItem();
    SetEmailUserProp(item, kEmailHandled, kEmailHandledYes);
    return item;
  }
  Text Prop(const std::shared_ptr<office::outlook::OutlookItem>& item, const char16_t* name) {
    return GetEmailUserProp(item, name);
  }
  // The mail marking step applied record: it is the item's current marking, none is next.
  void ExpectApplied(const std::shared_ptr<office::outlook::OutlookItem>& item, const Text& record) {
    EXPECT_EQ(Prop(item, kXCurrentMark), record);
    EXPECT_EQ(Prop(item, kXNextMark), u"");
  }
};

TEST_F(ClassificationCommands, LevelCheckOfAddMarker) {
  ConnectAndStart();
  struct Case {
    Text last, next;
    bool applied;
  } cases[] = {
      {u"", Record("S"), true},                    // no last marking: anything passes
      {u"", u"", true},
      {Record("R"), Record("R"), true},            // equal
      {Record("R"), Record("S"), true},            // higher
      {Record("R"), Record("U"), false},           // lower
      {Record("R"), Record("GONE"), false},        // next not configured
      {Record("S"), u"", false},
      {Record("GONE"), Record("U"), true},         // a last marking no longer configured is none
      {u"not json", Record("U"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::TextToUtf8(c.last) + " -> " + os::TextToUtf8(c.next));
    auto item = NewMail();
    SetEmailUserProp(item, kXLastMark, c.last);
    SetEmailUserProp(item, kXNextMark, c.next);
    if (!c.applied) ui.ExpectMessage(kLower, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
    module.AddMarker();
    ui.VerifyAllAnswered();
    if (c.applied) {
      ExpectApplied(item, c.next);
    } else {
      EXPECT_EQ(Prop(item, kXCurrentMark), u"");
      EXPECT_EQ(Prop(item, kXNextMark), c.next);  // a refused record stays the next marking
    }
  }
  // Levels are compared as integers.
  Form().classLevel = {u"9", u"10", u"11"};
  auto item = NewMail();
  SetEmailUserProp(item, kXLastMark, Record("U"));
  SetEmailUserProp(item, kXNextMark, Record("R"));
  module.AddMarker();
  ExpectApplied(item, Record("R"));
}

TEST_F(ClassificationCommands, AddMarkerWithoutAnItem) {
  ConnectAndStart();
  module.AddMarker();  // no inspector: nothing
  outlook.ShowExplorer();
  module.AddMarker();
  ui.VerifyAllAnswered();
}

TEST_F(ClassificationCommands, DialogOnANewMail) {
  ConnectAndStart();
  auto item = NewMail();
  // Nothing stored: the first classification, nothing ticked; Cancel applies nothing.
  DialogVisit v;
  v.insert = false;
  ExpectDialog(v);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.classify"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(v.shownClass, 0);
  EXPECT_TRUE(v.shownTicks.empty());
  EXPECT_EQ(Prop(item, kXNextMark), u"");
  EXPECT_EQ(Prop(item, kXCurrentMark), u"");
  EXPECT_EQ(module.State().currentXMarkingStr, u"");

  // Insert with SECRET: stored as the next marking and applied.
  DialogVisit w;
  w.choose = 2;
  ExpectDialog(w);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.classify"));
  ui.VerifyAllAnswered();
  ExpectApplied(item, Record("S"));
  EXPECT_EQ(module.State().currentXMarkingStr, Record("S"));
  EXPECT_EQ(module.State().currentMarkingStr, Form().markingStr);
}

TEST_F(ClassificationCommands, DialogOnAReply) {
  ConnectAndStart();
  auto item = NewMail();
  // The current marking wins; without one (or with one no longer configured) the last.
  SetEmailUserProp(item, kXLastMark, Record("R", "\"b1\""));
  for (const Text& current : {Text(), Record("GONE")}) {
    SetEmailUserProp(item, kXCurrentMark, current);
    DialogVisit v;
    v.insert = false;
    ExpectDialog(v);
    framework->ClickRibbon(u"rtSentravaleOutlook.classify");
    ui.VerifyAllAnswered();
    EXPECT_EQ(v.shownClass, 1);
    EXPECT_EQ(v.shownTicks, std::vector<int>{1});
  }
  SetEmailUserProp(item, kXCurrentMark, Record("S", "\"AUS\""));
  DialogVisit v;
  v.insert = false;
  ExpectDialog(v);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  EXPECT_EQ(v.shownClass, 2);
  EXPECT_EQ(v.shownTicks, std::vector<int>{4});

  // Inserting a lower classification than the last marking is refused; the refused record
  // stays the next marking.
  DialogVisit lower;
  lower.choose = 0;
  ExpectDialog(lower);
  ui.ExpectMessage(kLower, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(Prop(item, kXCurrentMark), Record("S", "\"AUS\""));
  EXPECT_EQ(Prop(item, kXNextMark), Record("U", "\"AUS\""));
  EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(ClassificationCommands, DialogWithoutAnInspector) {
  ConnectAndStart();
  outlook.ShowExplorer();
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.classify"));  // nothing shown
  ui.VerifyAllAnswered();
}

// Before a configuration is loaded (within the start-up delay, or with no place to load one
// from) the button says so and leaves a new mail for the first tick after a load to mark;
// a send in that time is refused the same way.
TEST_F(ClassificationCommands, BeforeAConfigurationIsLoaded) {
  const Text kNotClassified =
      u"ERROR: The email is not yet classified.\r(the classification dialogue opens now, afterwards please send "
      u"again)";
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  Connect();  // the start-up step runs 500 ms later
  auto insp = outlook.NewMail();
  auto item = insp->CurrentItem();
  ui.ExpectMessage(kNoConfigurationMessage, MsgKind::Warning, MsgButtons::OK, MsgButton::OK);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.classify"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Prop(item, kEmailHandled), u"");
  EXPECT_EQ(Prop(item, kXNextMark), u"");

  ui.ExpectMessage(kNotClassified, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  ui.ExpectMessage(kNoConfigurationMessage, MsgKind::Warning, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Prop(item, kEmailHandled), u"");

  // The load, then the first tick: the mail gets its default marking.
  clock.Advance(kTimerLoadConfigMs);
  clock.Advance(kTimerCheckInspectorsMs);
  ui.VerifyAllAnswered();
  EXPECT_EQ(Prop(item, kEmailHandled), kEmailHandledYes);
  ExpectApplied(item, Record("R", "\"a1\""));
}

TEST_F(ClassificationCommands, WithoutAConfigurationPlace) {
  Connect();
  ui.ExpectMessage(addintest::kNoConfigMessage, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  clock.Advance(kTimerLoadConfigMs);
  ui.VerifyAllAnswered();
  auto item = outlook.NewMail()->CurrentItem();
  clock.Advance(kTimerCheckInspectorsMs);
  ui.ExpectMessage(kNoConfigurationMessage, MsgKind::Warning, MsgButtons::OK, MsgButton::OK);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.classify"));
  clock.Advance(kTimerCheckInspectorsMs);
  ui.VerifyAllAnswered();
  EXPECT_EQ(Prop(item, kEmailHandled), u"");
  EXPECT_EQ(Prop(item, kXCurrentMark), u"");
}

TEST_F(ClassificationCommands, QuickSelect) {
  ConnectAndStart();
  auto item = NewMail();
  // "SECRET REL" of the configuration.
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.quickSelect2"));
  ExpectApplied(item, Record("S", "\"a1\""));
  // In Outlook the current marking is the one the mail marking step applied.
  EXPECT_EQ(module.State().currentXMarkingStr, Record("S", "\"a1\""));

  // Codes the configuration does not have are dropped from the stored record.
  ribbon->Get(u"rtSentravaleOutlook_Appointment.quickSelect2").Description =
      u"{\"x-class\": \"S\", \"x-rel\": [\"zz\", \"b1\"], \"app\": \"Word\"}";
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook_Appointment.quickSelect2"));
  ExpectApplied(item, Record("S", "\"b1\""));

  // Lower than the last marking: refused, the record stays the next marking.
  SetEmailUserProp(item, kXLastMark, Record("R"));
  ui.ExpectMessage(kLower, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.quickSelect1"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Prop(item, kXNextMark), Record("U"));
  EXPECT_EQ(Prop(item, kXCurrentMark), Record("S", "\"b1\""));

  // A button whose record names no configured classification reports an error.
  ribbon->Get(u"rtSentravaleOutlook.quickSelect3").Description = u"{\"x-class\": \"GONE\"}";
  ui::Expectation e;
  e.kind = ui::PromptKind::ErrorBox;
  ui.Expect(e);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.quickSelect3"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(Prop(item, kXNextMark), Record("U"));

  // Without an inspector nothing is stored or applied.
  outlook.Close(outlook.ActiveInspector());
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.quickSelect2"));
  EXPECT_EQ(Prop(item, kXNextMark), Record("U"));
  EXPECT_EQ(Prop(item, kXCurrentMark), Record("S", "\"b1\""));
}

TEST_F(ClassificationCommands, FailingMailMarkingStepIsReported) {
  ConnectAndStart();
  NewMail();
  // The formatted marking cannot be written: the mail marking step fails.
  module.State().tmpRTFFileName = os::TextFromPath(dir / "missing" / "marking.rtf");
  Form().markingStrRTFFileName = module.State().tmpRTFFileName;
  ui::Expectation e;
  e.kind = ui::PromptKind::ErrorBox;
  ui.Expect(e);
  framework->ClickRibbon(u"rtSentravaleOutlook.quickSelect2");
  ui.VerifyAllAnswered();
}

// The document hosts: the record the dialog opens on, and the current marking handed to the
// host's marking step.
class DocumentCommands : public ClassificationCommands {
 protected:
  void SetUp() override {
    ClassificationCommands::SetUp();
    ServeSignedConfig(marking::testing::FixtureConfigJson());
  }
};

TEST_F(DocumentCommands, Word) {
  office::word::Application word;
  framework->ConnectWord(module, word);
  clock.Advance(500);
  word.Documents().Add();
  // No variable: the configured default marking.
  DialogVisit v;
  ExpectDialog(v);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.classify"));
  ui.VerifyAllAnswered();
  EXPECT_EQ(v.shownClass, 1);
  EXPECT_EQ(v.shownTicks, std::vector<int>{0});
  EXPECT_EQ(module.State().config.classificationFormat.app, u"Word");
  // The host's marking step stored the current marking in the document.
  EXPECT_EQ(module.State().currentXMarkingStr, Record("R", "\"a1\"", "Word"));
  EXPECT_EQ(GetWordDocVariable(&word, u"xTestMarking"), Record("R", "\"a1\"", "Word"));

  // The document's own record.
  SetWordDocVariable(&word, u"xTestMarking", Record("S", "\"b1\""));
  DialogVisit w;
  w.insert = false;
  ExpectDialog(w);
  framework->ClickRibbon(u"rtSentravaleWord.classify");
  EXPECT_EQ(w.shownClass, 2);
  EXPECT_EQ(w.shownTicks, std::vector<int>{1});

  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.quickSelect1"));
  EXPECT_EQ(module.State().currentXMarkingStr, Record("U", "", "Word"));
  EXPECT_EQ(GetWordDocVariable(&word, u"xTestMarking"), Record("U", "", "Word"));
  EXPECT_EQ(module.State().currentMarkingStr, Form().markingStr);
  framework->Disconnect();
}

TEST_F(DocumentCommands, Excel) {
  office::excel::Application excel;
  framework->ConnectExcel(module, excel);
  clock.Advance(500);
  excel.Workbooks().Add();
  SetExcelDocProperty(&excel, u"xTestMarking", Record("S"));
  DialogVisit v;
  v.choose = 0;
  ExpectDialog(v);
  framework->ClickRibbon(u"rtSentravaleExcel.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(v.shownClass, 2);
  EXPECT_EQ(module.State().currentXMarkingStr, Record("U", "", "Excel"));
  EXPECT_EQ(GetExcelDocProperty(&excel, u"xTestMarking"), Record("U", "", "Excel"));
  framework->Disconnect();
}

TEST_F(DocumentCommands, PowerPoint) {
  office::powerpoint::Application ppt;
  framework->ConnectPowerPoint(module, ppt);
  clock.Advance(500);
  auto& pres = ppt.Presentations().Add();
  pres.Slides().Add(1);
  pres.Slides().Add(2);
  // A slide without a tag in a presentation without a default: the first classification.
  DialogVisit v;
  v.insert = false;
  ExpectDialog(v);
  framework->ClickRibbon(u"rtSentravalePowerPoint.classify");
  EXPECT_EQ(v.shownClass, 0);
  // The presentation's default marking.
  SetPowerPointDocProperty(&ppt, u"defaultMarking", Record("R"));
  DialogVisit w;
  w.insert = false;
  ExpectDialog(w);
  framework->ClickRibbon(u"rtSentravalePowerPoint.classify");
  EXPECT_EQ(w.shownClass, 1);
  // The tag of the slide shown in the window wins.
  pres.Slides().Item(1).Tags().Add(u"xTestMarking", Record("U"));
  pres.Slides().Item(2).Tags().Add(u"xTestMarking", Record("S"));
  ppt.ActiveWindow().View().GotoSlide(1);
  DialogVisit x;
  ExpectDialog(x);
  framework->ClickRibbon(u"rtSentravalePowerPoint.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(x.shownClass, 0);
  EXPECT_EQ(module.State().currentXMarkingStr, Record("U", "", "PowerPoint"));
  EXPECT_EQ(pres.Slides().Item(1).Tags().Item(u"xTestMarking"), Record("U", "", "PowerPoint"));
  framework->Disconnect();
}

}  // namespace
