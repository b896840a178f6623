/*
 * Tests the ribbon's admin and help commands: the X-header box, configuration reload, the admin
 * group, the key-file password test, help text, attachment names and the Word and Excel test
 * buttons. Each test serves a signed configuration and connects, mostly through ConnectAndStart.
 * It then presses buttons by id with ClickRibbon, scripting each expected prompt first and
 * checking with VerifyAllAnswered that all were shown.
 */
#include <gtest/gtest.h>

#include "addin/document_stores.h"
#include "addin/kov_crypt.h"
#include "addin_fixture.h"
#include "office/excel/excel_host.h"
#include "office/word/word_host.h"

namespace {

using namespace addin;
using addintest::Record;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;

class AdminCommands : public addintest::ModuleFixture {
 protected:
  // Expects one error box of any text.
  void ExpectErrorBox() {
    ui::Expectation e;
    e.kind = ui::PromptKind::ErrorBox;
    ui.Expect(e);
  }
};

TEST_F(AdminCommands, ShowXHeader) {
  ConnectAndStart();
  // No mail window: nothing.
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.showXHeader"));
  auto insp = outlook.NewMail();
  // With a mail open but no properties set, every line shows with an empty value.
  ui.ExpectMessage(
      u"The following X-Header Information have been written/detected by Sentravale:\rlast marking: \r"
      u"current marking: \rnext marking: \rEmailHandled: ",
      MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  framework->ClickRibbon(u"rtSentravaleOutlook.showXHeader");
  ui.VerifyAllAnswered();

  auto item = insp->CurrentItem();
  SetEmailUserProp(item, kXLastMark, u"L");
  SetEmailUserProp(item, kXCurrentMark, u"C");
  SetEmailUserProp(item, kXNextMark, u"N");
  SetEmailUserProp(item, kEmailHandled, u"yes");
  ui.ExpectMessage(
      u"The following X-Header Information have been written/detected by Sentravale:\rlast marking: L\r"
      u"current marking: C\rnext marking: N\rEmailHandled: yes",
      MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  framework->ClickRibbon(u"rtSentravaleOutlook.showXHeader");
  ui.VerifyAllAnswered();

  // A failing item is passed over silently.
  insp->failCurrentItem = true;
  // No prompt is scripted for this click.
  framework->ClickRibbon(u"rtSentravaleOutlook.showXHeader");
}

TEST_F(AdminCommands, ReloadConfig) {
  ConnectAndStart();
  Form().rgClassifications.SetItemIndex(2);
  const Text mailDefault = module.State().mailDefaultXMarking;
  // The quick-select section shrinks from three buttons to one.
  std::string json = marking::testing::FixtureConfigJson();
  // Everything from the quickSelect key up to x_header_config is replaced by a one-entry section,
  // so the rest of the document stays intact.
  const size_t from = json.find("\"quickSelect\": ["), to = json.find("\"x_header_config\"");
  json.replace(from, to - from, "\"quickSelect\": [{\"display\": \"ONE\", \"marking\": \"{}\"}],\n  ");
  ServeSignedConfig(json);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.reloadConfig"));
  // The reload updates every host's tab, not only Outlook's: button 1 shows, and buttons 2 to 10
  // hide.
  for (const char16_t* tab : {u"rtSentravaleOutlook", u"rtSentravaleOutlook_Appointment", u"rtSentravaleWord",
                              u"rtSentravaleExcel", u"rtSentravalePowerPoint"}) {
    EXPECT_TRUE(ribbon->Get(Text(tab) + u".quickSelect1").Visible);
    for (int i = 2; i <= 10; ++i)
      EXPECT_FALSE(ribbon->Get(Text(tab) + u".quickSelect" + os::Utf8ToText(std::to_string(i))).Visible);
  }
  // The default records kept at start-up are not refreshed.
  EXPECT_EQ(module.State().mailDefaultXMarking, mailDefault);

  // A reload whose fetch fails (no good place, no local copy) changes nothing: neither the
  // dialog's lists nor the ribbon.
  os::DeleteFile(AppData() / "Sentravale.json");
  ServeConfig("{\"version_control\": {\"signature\": ");
  ui.ExpectMessage(addintest::kNoConfigMessage, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.reloadConfig"));
  ui.VerifyAllAnswered();
  // The failed reload leaves the three classifications and the single ONE button from the previous
  // reload.
  EXPECT_EQ(Form().rgClassifications.Count(), 3);
  EXPECT_TRUE(ribbon->Get(u"rtSentravaleWord.quickSelect1").Visible);
  EXPECT_EQ(ribbon->Get(u"rtSentravaleWord.quickSelect1").Caption, u"ONE");
  EXPECT_FALSE(ribbon->Get(u"rtSentravaleWord.quickSelect2").Visible);
}

TEST_F(AdminCommands, AdminGroupFollowsTheConfiguration) {
  std::string json = marking::testing::FixtureConfigJson();
  // 18 is the length of the replaced text "admin_mode": true.
  json.replace(json.find("\"admin_mode\": true"), 18, "\"admin_mode\": false");
  ConnectAndStart(json);
  EXPECT_FALSE(framework->ClickRibbon(u"rtSentravaleOutlook.test"));  // hidden: cannot be clicked
}

TEST_F(AdminCommands, PasswordTestWithTheOwnKeyFiles) {
  // The own certificate name comes from the per-user file at start-up.
  os::CreateDirectories(AppData() / "kov_certs");
  testsupport::WriteFileBytes(AppData() / "SentravaleUserData.json", R"({"ECC": {"myCert": "me@example.org"}})");
  ConnectAndStart();
  EXPECT_EQ(currentECCCert.myECCCertName, u"me@example.org");
  struct Case {
    const char* password;  // of the key files; nullptr: none
    const char16_t* shown;
  } cases[] = {{nullptr, u"error"}, {"4711080815", u"ok"}, {"another password", u"error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password ? c.password : "no key files");
    if (c.password) {
      // The folder path is passed with a trailing slash.
      ASSERT_TRUE(ECCCreateCertFiles((AppData() / "kov_certs").string() + "/", "me@example.org", c.password));
    }
    ui.ExpectShowMessage(c.shown);
    framework->ClickRibbon(u"rtSentravaleOutlook.test");
    ui.VerifyAllAnswered();
  }
  // The password is a machine setting: another value there replaces the default.
  registry.SetString(os::Hive::LocalMachine, u"\\SOFTWARE\\SENTRAVALE", u"AdminTestPassword",
                     u"another password");
  ui.ExpectShowMessage(u"ok");
  framework->ClickRibbon(u"rtSentravaleOutlook.test");
  ui.VerifyAllAnswered();
  // No own certificate: "error".
  currentECCCert.myECCCertName.clear();
  ui.ExpectShowMessage(u"error");
  framework->ClickRibbon(u"rtSentravaleOutlook.test");
  ui.VerifyAllAnswered();
}

TEST_F(AdminCommands, HelpText) {
  ConnectAndStart();
  ui.ExpectMessage(u"Sentravale user control.\r - Sentravale: Full selection menu\r - Quick Select: Predefined list of "
                   u"classifications\r - Attachment Encryption Menu: Encrypt all current attachments\r - Attachment "
                   u"Decryption: Decrypt all current attachments",
                   MsgKind::Information, MsgButtons::OK, MsgButton::OK);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleOutlook.launcher"));
  ui.VerifyAllAnswered();
}

TEST_F(AdminCommands, AttachmentNames) {
  ConnectAndStart();
  auto mail = outlook.Receive(u"a@example.org", u"files", u"body");
  // Three attachments, addressed with 1-based Item indexes.
  for (const char16_t* name : {u"a.txt", u"b.docx", u"c.pdf"}) mail->Attachments().AddContent(name, "x", false);
  auto reading = outlook.Open(mail);
  // Nothing selected: nothing shown.
  framework->ClickRibbon(u"adxRibbonContextMenu1.attachmentNames");
  // Selected in the order c, a, b; the names are shown in selection order, not attachment order.
  reading->AttachmentSelection().items = {mail->Attachments().Item(3), mail->Attachments().Item(1),
                                          mail->Attachments().Item(2)};
  ui.ExpectShowMessage(u"attach name: c.pdf");
  ui.ExpectShowMessage(u"attach name: a.txt");
  ui.ExpectShowMessage(u"attach name: b.docx");
  framework->ClickRibbon(u"adxRibbonContextMenu1.attachmentNames");
  ui.VerifyAllAnswered();
  // Without an inspector the explorer's selection.
  outlook.Close(reading);
  auto explorer = outlook.ShowExplorer();
  explorer->AttachmentSelection().items = {mail->Attachments().Item(2)};
  ui.ExpectShowMessage(u"attach name: b.docx");
  framework->ClickRibbon(u"adxRibbonContextMenu1.attachmentNames");
  ui.VerifyAllAnswered();
}

TEST_F(AdminCommands, WordTest) {
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  office::word::Application word;
  framework->ConnectWord(module, word);
  clock.Advance(500);
  ribbon->Get(u"rtSentravaleWord.test").Visible = true;  // hidden in the layout
  // Accepts any message; only the transcript's content is checked.
  ui::Expectation e;
  e.kind = ui::PromptKind::ShowMessage;
  ui.Expect(e);
  EXPECT_TRUE(framework->ClickRibbon(u"rtSentravaleWord.test"));
  ui.VerifyAllAnswered();
  ASSERT_FALSE(ui.Transcript().empty());
  EXPECT_NE(ui.TranscriptText().find("zenth: "), std::string::npos);
  framework->Disconnect();
}

TEST_F(AdminCommands, ExcelTest) {
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  office::excel::Application excel;
  framework->ConnectExcel(module, excel);
  clock.Advance(500);
  ribbon->Get(u"rtSentravaleExcel.test").Visible = true;
  // No workbook: the error reaches the error box.
  ExpectErrorBox();
  framework->ClickRibbon(u"rtSentravaleExcel.test");
  ui.VerifyAllAnswered();
  // With a workbook open, the test message is shown instead of the error.
  excel.Workbooks().Add();
  ui.ExpectShowMessage(u"abcdefgh");
  framework->ClickRibbon(u"rtSentravaleExcel.test");
  ui.VerifyAllAnswered();
  framework->Disconnect();
}

}  // namespace
