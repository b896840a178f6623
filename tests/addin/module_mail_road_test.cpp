// The module's commands together with the mail steps: a new mail receives the default marking,
// the person classifies it higher in the dialog, and a lower classification than the mail it
// answers is refused with the body left as it was.
#include <gtest/gtest.h>

#include "addin/mail_steps.h"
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
  void SetUp() override {
    ModuleFixture::SetUp();
    steps.AddMarker = [this] { module.AddMarker(); };
    steps.Classify = [this] { module.adxRibbonTab1Controls0Controls0Click(); };
    InstallMailRoad(module, steps);
  }
  void ChooseInDialog(int cls) {
    ui.ExpectForm(u"RelForm", [cls](platform::IModalForm& f) {
      auto& form = dynamic_cast<marking::TRelForm&>(f);
      form.rgClassifications.SetItemIndex(cls);
      form.btnInsertClick();
      return ModalResult::OK;
    });
  }
  TMailSteps steps;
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

}  // namespace
