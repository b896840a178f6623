// The module's commands together with the mail steps: a new mail receives the default marking,
// the person classifies it higher in the dialog, and a lower classification than the mail it
// answers is refused with the body left as it was.
#include <gtest/gtest.h>

#include "addin_fixture.h"

namespace {

using namespace addin;
using addintest::Record;
using platform::ModalResult;
using platform::MsgButton;
using platform::MsgButtons;
using platform::MsgKind;
using platform::Text;

class ModuleMailRoad : public addintest::ModuleFixture {
 protected:
  void ChooseInDialog(int cls) {
    ui.ExpectForm(u"RelForm", [cls](platform::IModalForm& f) {
      auto& form = dynamic_cast<marking::TRelForm&>(f);
      form.rgClassifications.SetItemIndex(cls);
      form.btnInsertClick();
      return ModalResult::OK;
    });
  }
  // The person picks a classification in the dialog and only then presses Insert; meanwhile
  // several inspector ticks come (the timers run while the dialog is open).
  void PickThenWaitThenInsert(int cls) {
    ui.ExpectForm(u"RelForm", [this, cls](platform::IModalForm& f) {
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
      .WhileOpen([this](const platform::Prompt&) { clock.Advance(2500); });
  PickThenWaitThenInsert(2);
  EXPECT_FALSE(outlook.Send(*sent));
  ui.VerifyAllAnswered();
  clock.Advance(3000);
  EXPECT_EQ(GetEmailUserProp(sent->CurrentItem(), kXCurrentMark), Record("S", "\"a1\""));
  EXPECT_EQ(sent->CurrentItem()->Body().find(u"MAIL SECRET"), 0u);
  framework->Disconnect();
}

}  // namespace
