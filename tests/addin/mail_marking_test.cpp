// Marking a mail's body and subject over the in-memory Outlook host, and the module's commands
// together with the mail marking.
#include <gtest/gtest.h>

#include <string>

#include "addin/mail_body_marking.h"
#include "addin/mail_road_fixture.h"

namespace {

using addintest::MailRoad;
using addintest::Record;
using addintest::Replace;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
using os::TextToUtf8;

// ---------------------------------------------------------------- body and subject

TEST_F(MailRoad, FirstMarkingAtTheTopUserTextIntact) {
  Start();
  auto insp = MarkedMail(Record("S", "\"a1\""));
  const Text marking = MarkingText(Record("S", "\"a1\""));
  ASSERT_FALSE(marking.empty());
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(marking + u"\rHello team\r"));
  EXPECT_EQ(Prop(insp, addin::kXCurrentMark), Record("S", "\"a1\""));
  EXPECT_EQ(Prop(insp, addin::kXNextMark), u"");
  EXPECT_EQ(insp->CurrentItem()->Subject(), u"[S] Budget");
  // The marking keeps its formatting: the class line is the configured font.
  auto paragraphs = insp->WordEditor()->Paragraphs().Paragraphs();
  ASSERT_FALSE(paragraphs.empty());
  ASSERT_FALSE(paragraphs[0].runs.empty());
  EXPECT_EQ(paragraphs[0].runs[0].format.fontName, u"Arial");
}

TEST_F(MailRoad, MarkingTwiceLeavesOneMarking) {
  Start();
  auto insp = MarkedMail(Record("R"));
  SetProp(insp, addin::kXNextMark, Record("S", "\"b1\""));
  module.Mail().AddMarker2Mail_Word();
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(Record("S", "\"b1\"")) + u"\rHello team\r"));
  EXPECT_EQ(insp->CurrentItem()->Subject(), u"[S] Budget");
}

TEST_F(MailRoad, MarkingsHoldingWildcardCharactersAreReplaced) {
  std::string json = marking::testing::FixtureConfigJson();
  json = Replace(json, "\"real\": \"SECRET\"", "\"real\": \"SE(C)RET [X]? *@<!>{1}\"");
  json = Replace(json, "\"real\": \"RESTRICTED\"", "\"real\": \"RES\\\\TRICTED ^p\"");
  Start(json);
  auto insp = MarkedMail(Record("S"));
  ASSERT_NE(TextToUtf8(Story(insp)).find("SE(C)RET [X]? *@<!>{1}"), std::string::npos);
  SetProp(insp, addin::kXNextMark, Record("R"));
  module.Mail().AddMarker2Mail_Word();
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(Record("R")) + u"\rHello team\r"));
  SetProp(insp, addin::kXNextMark, Record("S"));
  module.Mail().AddMarker2Mail_Word();
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(Record("S")) + u"\rHello team\r"));
}

TEST_F(MailRoad, NothingToApplyChangesNothing) {
  Start();
  auto insp = MarkedMail(Record("R"));
  const Text before = Story(insp);
  for (const Text& next : {Text(), Record("ZZ")}) {
    SetProp(insp, addin::kXNextMark, next);
    module.Mail().AddMarker2Mail_Word();
    EXPECT_EQ(Story(insp), before);
    EXPECT_EQ(Prop(insp, addin::kXCurrentMark), Record("R"));
    EXPECT_EQ(insp->CurrentItem()->Subject(), u"[R] Budget");
  }
}

TEST_F(MailRoad, EmptyMarkingTextIsNeverSearched) {
  // A current record whose marking composes to nothing: the body's first paragraph stays.
  Start();
  auto insp = outlook.NewMail();
  SetProp(insp, addin::kEmailHandled, u"yes");
  insp->WordEditor()->SetBodyText(u"\rkeep");
  const Text before = Story(insp);
  SetProp(insp, addin::kXCurrentMark, Record("R"));
  SetProp(insp, addin::kXNextMark, Record("S"));
  // R composes with an empty class piece: its marking text is empty.
  Form().rgClassifications.Button(1).Caption = u"";
  ASSERT_EQ(MarkingText(Record("R")), u"");
  module.Mail().AddMarker2Mail_Word();
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(Record("S")) + u"\r" + before));
}

TEST_F(MailRoad, ReadOnlyBodyNeverChanged) {
  Start();
  auto received = outlook.Receive(u"a@example.org", u"Hi", u"text");
  auto insp = outlook.Open(received);
  addin::SetEmailUserProp(received, addin::kXNextMark, Record("S"));
  module.Mail().AddMarker2Mail_Word();
  EXPECT_EQ(Story(insp), u"text\r");
  EXPECT_EQ(received->Subject(), u"Hi");
}

TEST_F(MailRoad, UnwritableMarkingFileKeepsTheOldMarking) {
  Start();
  auto insp = MarkedMail(Record("R"));
  const Text before = Story(insp);
  Form().writeFile = [](const Text&, const std::string&) { throw os::PlatformError("locked"); };
  SetProp(insp, addin::kXNextMark, Record("S"));
  EXPECT_THROW(module.Mail().AddMarker2Mail_Word(), os::PlatformError);
  EXPECT_EQ(Story(insp), before);
  EXPECT_EQ(Prop(insp, addin::kXCurrentMark), Record("R"));
}

TEST_F(MailRoad, SubjectWithRealName) {
  Start(Replace(marking::testing::FixtureConfigJson(), "\"markSubjectWithRealName\": null",
                "\"markSubjectWithRealName\": true"));
  auto insp = MarkedMail(Record("S"), u"RE: [U] Budget");
  EXPECT_EQ(insp->CurrentItem()->Subject(), u"[SECRET] RE:  Budget");
}

// SECRET and SECRET NOFORN share a class level: each mail keeps its own classification's
// caption, and the send check accepts the subject the writer put there.
TEST_F(MailRoad, SubjectWithRealNameOfEqualLevels) {
  std::string json = Replace(marking::testing::FixtureConfigJson(), "\"markSubjectWithRealName\": null",
                             "\"markSubjectWithRealName\": true");
  json = Replace(json, R"("x-class": "S", "class-level": "3", "sensitivity": "3"})",
                 R"("x-class": "S", "class-level": "3", "sensitivity": "3"},
    {"real": "SECRET NOFORN", "descr": "", "color": "clRed", "enabled": true, "additional": "",
     "trans": "SN", "trans2": "SN2", "x-class": "SN", "class-level": "3", "sensitivity": "3"})");
  Start(json);
  for (const auto& [record, subject] : {std::pair{Record("SN"), u"[SECRET NOFORN] Budget"},
                                        std::pair{Record("S"), u"[SECRET] Budget"}}) {
    SCOPED_TRACE(TextToUtf8(subject));
    auto insp = MarkedMail(record);
    auto item = insp->CurrentItem();
    EXPECT_EQ(item->Subject(), subject);
    EXPECT_TRUE(outlook.Send(*insp)) << ui.TranscriptText();
    EXPECT_EQ(item->Subject(), subject);
  }
}

// The module wires the mail road itself: no steps installed by the test.
class MailRoadAsShipped : public addintest::ModuleFixture {};

TEST_F(MailRoadAsShipped, NewMailMarkedThenSentWithItsHeader) {
  ConnectAndStart();
  auto insp = outlook.NewMail();
  auto item = insp->CurrentItem();
  clock.Advance(addin::kTimerCheckInspectorsMs);
  EXPECT_EQ(addin::GetEmailUserProp(item, addin::kXCurrentMark), module.State().mailDefaultXMarking);
  EXPECT_EQ(item->Subject(), u"[R] ");
  ASSERT_TRUE(outlook.Send(*insp));
  ASSERT_NE(item->Headers().Find(u"xTestMarking"), nullptr);
  EXPECT_EQ(*item->Headers().Find(u"xTestMarking"), module.State().mailDefaultXMarking);
  EXPECT_EQ(item->UserProperties().Count(), 0);
  // The reply inherits it from the delivered mail's header.
  auto received = outlook.Deliver(item);
  outlook.Open(received);
  clock.Advance(addin::kTimerCheckInspectorsMs);
  auto reply = outlook.Reply(received);
  // The reply's activation empties the cache; selecting the original fills it again.
  clock.Advance(addin::kTimerInspectorActivateMs);
  outlook.Select({received});
  clock.Advance(addin::kTimerCheckInspectorsMs);
  EXPECT_EQ(addin::GetEmailUserProp(reply->CurrentItem(), addin::kXLastMark), module.State().mailDefaultXMarking);
}


}  // namespace


// The module's commands together with the mail marking: a new mail receives the default marking,
// the person classifies it higher in the dialog, and a lower classification than the mail it
// answers is refused with the body left as it was.
namespace {

using namespace addin;
using addintest::Record;
using ui::ModalResult;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;

class ModuleMailRoad : public addintest::ModuleFixture {
 protected:
  void ChooseInDialog(int cls) {
    ui.ExpectForm(u"RelForm", [cls](ui::IModalForm& f) {
      auto& form = dynamic_cast<marking::TRelForm&>(f);
      form.rgClassifications.SetItemIndex(cls);
      form.btnInsertClick();
      return ModalResult::OK;
    });
  }
  // The person picks a classification in the dialog and only then presses Insert; meanwhile
  // several inspector ticks come (the timers run while the dialog is open).
  void PickThenWaitThenInsert(int cls) {
    ui.ExpectForm(u"RelForm", [this, cls](ui::IModalForm& f) {
      auto& form = dynamic_cast<marking::TRelForm&>(f);
      form.rgClassifications.SetItemIndex(cls);
      clock.Advance(3500);
      form.btnInsertClick();
      return ModalResult::OK;
    });
  }
};

TEST_F(ModuleMailRoad, NewMailClassifiedHigherThenLowerRefused) {
  ConnectAndStart();
  auto insp = outlook.NewMail();
  auto item = insp->CurrentItem();
  clock.Advance(1000);
  // The default marking (RESTRICTED, ALPHA) is at the top of the body.
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), Record("R", "\"a1\""));
  EXPECT_EQ(GetEmailUserProp(item, kEmailHandled), u"yes");
  EXPECT_NE(item->Body().find(u"RESTRICTED"), Text::npos);

  // Classified SECRET in the dialog: the body holds the new marking only.
  ChooseInDialog(2);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), Record("S", "\"a1\""));
  EXPECT_EQ(GetEmailUserProp(item, kXNextMark), u"");
  const Text body = item->Body();
  EXPECT_NE(body.find(u"SECRET"), Text::npos);
  EXPECT_EQ(body.find(u"RESTRICTED"), Text::npos);

  // As a reply to a SECRET mail, UNCLASSIFIED is refused and the body keeps its marking.
  SetEmailUserProp(item, kXLastMark, Record("S"));
  ChooseInDialog(0);
  ui.ExpectMessage(
      u"ERROR: Selected classification is lower than previous email classification.\r"
      u"(classify the email with a higher classification.)",
      MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(item->Body(), body);
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), Record("S", "\"a1\""));
  EXPECT_EQ(GetEmailUserProp(item, kXNextMark), Record("U", "\"a1\""));
  framework->Disconnect();
}

// A configured classification whose header code is empty is that classification wherever
// its record is read: the body and subject it is applied with, the send check, the reply that
// inherits it and a quick select naming it.
TEST_F(ModuleMailRoad, ClassificationWithAnEmptyCode) {
  std::string json = marking::testing::FixtureConfigJson();
  const std::string secret = R"("x-class": "S", "class-level": "3", "sensitivity": "3"})";
  json.replace(json.find(secret), secret.size(), secret + R"(,
    {"real": "TOP", "descr": "", "color": "clRed", "enabled": true, "additional": "",
     "trans": "TP", "trans2": "TP2", "x-class": "", "class-level": "4", "sensitivity": "3"})");
  const std::string quick = R"({"display": "RESTRICTED", "marking": "{\"x-class\": \"R\"}"})";
  json.replace(json.find(quick), quick.size(), quick + R"(,
    {"display": "TOP", "marking": "{\"x-class\": \"\"}"})");
  ConnectAndStart(json);
  const Text top = Record("", "\"a1\"");

  auto insp = outlook.NewMail();
  auto item = insp->CurrentItem();
  clock.Advance(1000);
  ChooseInDialog(3);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), top);
  EXPECT_EQ(item->Body().find(u"MAIL TOP"), 0u) << os::TextToUtf8(item->Body());
  EXPECT_EQ(item->Body().find(u"UNCLASSIFIED"), Text::npos);
  EXPECT_EQ(item->Subject(), u"[TOP] ");
  ASSERT_TRUE(outlook.Send(*insp)) << ui.TranscriptText();
  ASSERT_NE(item->Headers().Find(u"xTestMarking"), nullptr);
  EXPECT_EQ(*item->Headers().Find(u"xTestMarking"), top);

  // The reply inherits TOP from the header; UNCLASSIFIED is lower and refused.
  auto received = outlook.Deliver(item);
  auto reply = outlook.Reply(received);
  clock.Advance(addin::kTimerInspectorActivateMs);
  outlook.Select({received});
  clock.Advance(addin::kTimerCheckInspectorsMs);
  auto replyItem = reply->CurrentItem();
  EXPECT_EQ(GetEmailUserProp(replyItem, kXLastMark), top);
  EXPECT_EQ(replyItem->Body().find(u"MAIL TOP"), 0u) << os::TextToUtf8(replyItem->Body());
  ChooseInDialog(0);
  ui.ExpectMessage(
      u"ERROR: Selected classification is lower than previous email classification.\r"
      u"(classify the email with a higher classification.)",
      MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetEmailUserProp(replyItem, kXCurrentMark), top);
  // The dialog opens on the reply's TOP.
  int shown = -1;
  ui.ExpectForm(u"RelForm", [&shown](ui::IModalForm& f) {
    shown = dynamic_cast<marking::TRelForm&>(f).rgClassifications.ItemIndex();
    return ModalResult::Cancel;
  });
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(shown, 3);
  outlook.Close(reply);

  // The quick select naming TOP.
  auto quickMail = outlook.NewMail();
  clock.Advance(addin::kTimerCheckInspectorsMs);
  framework->ClickRibbon(u"rtSentravaleOutlook.quickSelect4");
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetEmailUserProp(quickMail->CurrentItem(), kXCurrentMark), Record(""));
  EXPECT_EQ(quickMail->CurrentItem()->Body().find(u"MAIL TOP"), 0u);
  EXPECT_TRUE(outlook.Send(*quickMail)) << ui.TranscriptText();
  framework->Disconnect();
}

// A new mail classified before the first tick has seen it, a reply likewise, and a send in
// the first second that opens the dialog: what the person chose is what is applied, also
// after later ticks, and a reply keeps the marking of the mail it answers as its lower bound.
TEST_F(ModuleMailRoad, TicksWhileTheDialogIsOpenLeaveTheChoiceAlone) {
  ConnectAndStart();
  const Text lowerMessage =
      u"ERROR: Selected classification is lower than previous email classification.\r"
      u"(classify the email with a higher classification.)";

  // A new mail, SECRET chosen at once.
  auto insp = outlook.NewMail();
  auto item = insp->CurrentItem();
  PickThenWaitThenInsert(2);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  clock.Advance(3000);
  EXPECT_EQ(GetEmailUserProp(item, kXCurrentMark), Record("S", "\"a1\""));
  EXPECT_EQ(GetEmailUserProp(item, kEmailHandled), u"yes");
  EXPECT_EQ(item->Body().find(u"RESTRICTED"), Text::npos);
  EXPECT_EQ(item->Body().find(u"MAIL SECRET"), 0u);
  EXPECT_EQ(item->Subject(), u"[S] ");
  outlook.Close(insp);

  // A reply to a RESTRICTED mail (its text marking quoted), SECRET chosen at once.
  auto received = outlook.Receive(u"a@example.org", u"Plan", u"ZENTH: //ORG DR//\r\nold text");
  auto reply = outlook.Reply(received);
  PickThenWaitThenInsert(2);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  clock.Advance(3000);
  EXPECT_EQ(GetEmailUserProp(reply->CurrentItem(), kXCurrentMark), Record("S"));
  EXPECT_EQ(GetEmailUserProp(reply->CurrentItem(), kXLastMark), Record("R"));
  EXPECT_EQ(reply->CurrentItem()->Body().find(u"MAIL SECRET"), 0u);
  EXPECT_EQ(reply->CurrentItem()->Body().find(u"MAIL RESTRICTED"), Text::npos);
  outlook.Close(reply);

  // Another reply, UNCLASSIFIED chosen at once: below the answered mail, refused.
  auto reply2 = outlook.Reply(received);
  PickThenWaitThenInsert(0);
  ui.ExpectMessage(lowerMessage, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  framework->ClickRibbon(u"rtSentravaleOutlook.classify");
  ui.VerifyAllAnswered();
  EXPECT_EQ(GetEmailUserProp(reply2->CurrentItem(), kXCurrentMark), Record("R"));
  outlook.Close(reply2);

  // A new mail sent in its first second: the send opens the dialog, SECRET is chosen.
  auto sent = outlook.NewMail();
  ui.ExpectMessage(u"ERROR: The email is not yet classified.\r(the classification dialogue opens now, afterwards "
                   u"please send again)",
                   MsgKind::Error, MsgButtons::OK, MsgButton::OK)
      .WhileOpen([this](const ui::Prompt&) { clock.Advance(2500); });
  PickThenWaitThenInsert(2);
  EXPECT_FALSE(outlook.Send(*sent));
  ui.VerifyAllAnswered();
  clock.Advance(3000);
  EXPECT_EQ(GetEmailUserProp(sent->CurrentItem(), kXCurrentMark), Record("S", "\"a1\""));
  EXPECT_EQ(sent->CurrentItem()->Body().find(u"MAIL SECRET"), 0u);
  framework->Disconnect();
}

}  // namespace
