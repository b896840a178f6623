// The send check over the in-memory Outlook host: headers, sensitivity, user properties, banned
// attachment types, and the dialog on an unclassified mail.
#include <gtest/gtest.h>

#include <string>

#include "addin/attachment_check.h"
#include "addin/mail_road_fixture.h"
#include "addin/send_check.h"

namespace {

using addintest::MailRoad;
using addintest::Record;
using addintest::Replace;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;
using os::TextToUtf8;
namespace ol = office::outlook;

// ---------------------------------------------------------------- send check

class SendCheck : public MailRoad {
 protected:
  // Starts the module, opens a new mail and ticks so the default marking is applied; the subject
  // gets the matching prefix, so the subject check passes unless a test changes it.
  std::shared_ptr<ol::Inspector> ComposedMail() {
    Start();
    auto insp = outlook.NewMail();
    Tick();  // default marking R with a1
    outlook.SetSubject(*insp, u"[R] Budget");
    outlook.TypeIntoBody(*insp, u"Hello");
    return insp;
  }
  // Attaches a file of that name and content.
  std::shared_ptr<ol::Attachment> AttachFile(const std::shared_ptr<ol::Inspector>& insp, const std::string& name,
                                             const std::string& bytes = "x") {
    // The file is written to the test directory first, since the host attaches by path.
    testsupport::WriteFileBytes(dir / name, bytes);
    return outlook.AttachFile(*insp, os::TextFromPath(dir / name));
  }
};

TEST_F(SendCheck, ReleasedWithHeadersSensitivityNoTnefNoUserProperties) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  AttachFile(insp, "notes.txt");
  // A user property is set so the test can see that sending removes it.
  SetProp(insp, addin::kSealoraPin, u"1234");
  ASSERT_TRUE(outlook.Send(*insp));
  // The header carries the module's mail default record, the one the tick applied.
  const Text current = module.State().mailDefaultXMarking;
  ASSERT_NE(item->Headers().Find(u"xTestMarking"), nullptr);
  EXPECT_EQ(*item->Headers().Find(u"xTestMarking"), current);
  ASSERT_NE(item->Headers().Find(u"xSentravaleVersion"), nullptr);
  EXPECT_EQ(*item->Headers().Find(u"xSentravaleVersion"), u" Sentravale v6.3");
  EXPECT_EQ(item->Sensitivity(), ol::olPersonal);  // R: sensitivity "1"
  // UseTnef is set to false, not left unset.
  EXPECT_EQ(item->UseTnef(), std::optional<bool>(false));
  EXPECT_EQ(item->UserProperties().Count(), 0);
  // Automatic protection configured: every attachment renamed.
  ASSERT_EQ(item->Attachments().Count(), 1);
  EXPECT_EQ(item->Attachments().Item(1)->FileName(), u"notes.txt.qrx");
  // The delivered copy keeps the marking header but has no user properties.
  auto delivered = outlook.Deliver(item);
  EXPECT_EQ(delivered->UserProperties().Count(), 0);
  EXPECT_EQ(TextToUtf8(addin::GetEmailProp(delivered, u"xTestMarking")), TextToUtf8(current));
}

TEST_F(SendCheck, TnefFailureStillRemovesEveryUserProperty) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  SetProp(insp, addin::kSealoraPin, u"1234");
  // Setting UseTnef fails, yet the send succeeds and the user properties are still removed.
  item->PropertyAccessor().failUseTnef = true;
  ASSERT_TRUE(outlook.Send(*insp));
  EXPECT_EQ(item->UserProperties().Count(), 0);
  auto delivered = outlook.Deliver(item);
  EXPECT_EQ(delivered->UserProperties().Count(), 0);
}

TEST_F(SendCheck, UserPropertiesThatCannotBeRemovedKeepTheSendRefused) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  // The removal fails after the checks have read what they need: from the attachment
  // protection on, which saves the attachment first.
  AttachFile(insp, "notes.txt")->onSaved = [&](const Text&) { item->UserProperties().failAll = true; };
  ui.ExpectMessage(addin::kUserPropertiesMessage, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(outlook.Send(*insp));
  item->UserProperties().failAll = false;
  // With the flag cleared, the properties are still there and the mail stays a draft.
  EXPECT_GT(item->UserProperties().Count(), 0);
  EXPECT_EQ(item->State(), ol::ItemState::Draft);
}

TEST_F(SendCheck, ChecksInOrderFirstFailureRefuses) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  AttachFile(insp, "setup.exe", "MZ");
  // An attachment without a classification, which the attachment check refuses.
  AttachFile(insp, "plan.docx", "not a document");
  module.State().config.allowLowerAttachmentClassification = false;
  // 1. The marking check passes, the banned type refuses; the classification check is not
  //    run (its box would come unexpected).
  ui.ExpectMessage(Text(addin::kBannedTypeMessage) + u"\rsetup.exe", MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(outlook.Send(*insp));
  ui.VerifyAllAnswered();
  // 2. Without it the attachment classification check refuses; nothing is written and no
  //    attachment is protected.
  item->Attachments().Item(1)->Delete();
  ui.ExpectMessage(Text(addin::kAttachmentErrorUnclassified) + u"plan.docx" + addin::kAttachmentNoClassification +
                       addin::kAttachmentRequestSuffix + u"\r",
                   MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(outlook.Send(*insp));
  ui.VerifyAllAnswered();
  // Nothing is written on refusal: the attachment keeps its name, no header is added and the user
  // properties remain.
  EXPECT_EQ(item->Attachments().Item(1)->FileName(), u"plan.docx");
  EXPECT_EQ(item->Headers().Find(u"xTestMarking"), nullptr);
  EXPECT_GT(item->UserProperties().Count(), 0);
  // 3. All pass: released.
  item->Attachments().Item(1)->Delete();
  EXPECT_TRUE(outlook.Send(*insp));
}

TEST_F(SendCheck, NotClassifiedOpensTheDialog) {
  // With no default marking, the new mail stays unclassified.
  Start(Replace(marking::testing::FixtureConfigJson(), "\"use_default_marking\": true", "\"use_default_marking\": false"));
  auto insp = outlook.NewMail();
  Tick();
  ui.ExpectMessage(addin::kNotClassifiedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  // classifyCalls rises by one with each refused send.
  EXPECT_EQ(classifyCalls, 1);
  // A record of a classification no longer configured counts as none.
  SetProp(insp, addin::kXCurrentMark, Record("ZZ"));
  ui.ExpectMessage(addin::kNotClassifiedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  EXPECT_EQ(classifyCalls, 2);
}

TEST_F(SendCheck, TheModuleAsConnectedOpensTheDialogOnAnUnclassifiedMail) {
  Start(Replace(marking::testing::FixtureConfigJson(), "\"use_default_marking\": true", "\"use_default_marking\": false"));
  // With the hook cleared, the module's own classification dialog opens; cancelling it keeps the
  // send refused.
  module.hooks.adxRibbonTab1Controls0Controls0Click = nullptr;
  auto insp = outlook.NewMail();
  Tick();
  ui.ExpectMessage(addin::kNotClassifiedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  ui.ExpectForm(u"RelForm", [](ui::IModalForm&) { return ui::ModalResult::Cancel; });
  EXPECT_FALSE(outlook.Send(*insp));
}

TEST_F(SendCheck, ChangedBodyMarkingIsReappliedAndRefused) {
  auto insp = ComposedMail();
  const Text marking = MarkingText(module.State().mailDefaultXMarking);
  // The user edits the marking's first line.
  insp->WordEditor()->Windows(1).Selection().SetRange(0, 4);
  insp->WordEditor()->Windows(1).Selection().TypeText(u"XXXX");
  ui.ExpectMessage(addin::kBodyChangedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  // One call comes from the tick, the other from reapplying on send; the next send then passes.
  EXPECT_EQ(addMarkerCalls, 2);
  EXPECT_EQ(Story(insp).substr(0, marking.size() + 1), marking + u"\r") << "applied again at the top";
  EXPECT_TRUE(outlook.Send(*insp));
}

TEST_F(SendCheck, ChangedSubjectIsReappliedAndRefused) {
  auto insp = ComposedMail();
  outlook.SetSubject(*insp, u"Budget");
  ui.ExpectMessage(addin::kSubjectChangedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  // The subject is restored to its marked form, and the next send passes.
  EXPECT_EQ(insp->CurrentItem()->Subject(), u"[R] Budget");
  EXPECT_TRUE(outlook.Send(*insp));
}

TEST_F(SendCheck, BannedTypesBySubstringOfTheList) {
  auto insp = ComposedMail();
  for (const char* name : {"a.js", "notes.txt", "setup.exe", "data.ex", "README", "x.EXE.txt"}) {
    testsupport::WriteFileBytes(dir / name, "x");
    outlook.AttachFile(*insp, os::TextFromPath(dir / name));
  }
  // Expected: a.js, setup.exe and data.ex are refused in attach order, while notes.txt, README (no
  // extension) and x.EXE.txt (last extension .txt) pass.
  ui.ExpectMessage(Text(addin::kBannedTypeMessage) + u"\ra.js\rsetup.exe\rdata.ex", MsgKind::Error, MsgButtons::Abort,
                   MsgButton::Abort);
  EXPECT_FALSE(outlook.Send(*insp));
  // A list entry without its dot refuses nothing.
  module.State().config.bannedFileTypes = {u"EXE"};
  EXPECT_TRUE(outlook.Send(*insp));
}

TEST_F(SendCheck, SensitivityFromTheClassLevel) {
  // Levels 10, 20, 30 with sensitivities 0, 1 and 3: a mail of level 20 leaves with 1.
  std::string json = marking::testing::FixtureConfigJson();
  json = Replace(json, "\"class-level\": \"1\", \"sensitivity\": \"0\"", "\"class-level\": \"10\", \"sensitivity\": \"0\"");
  json = Replace(json, "\"class-level\": \"2\", \"sensitivity\": \"1\"", "\"class-level\": \"20\", \"sensitivity\": \"1\"");
  json = Replace(json, "\"class-level\": \"3\", \"sensitivity\": \"3\"", "\"class-level\": \"30\", \"sensitivity\": \"x\"");
  Start(json);
  auto insp = outlook.NewMail();
  Tick();
  auto item = insp->CurrentItem();
  EXPECT_TRUE(outlook.Send(*insp));
  EXPECT_EQ(item->Sensitivity(), ol::olPersonal);

  // An invalid configured sensitivity keeps the send refused.
  auto secret = MarkedMail(Record("S"));
  ui.ExpectMessage(addin::kSensitivityMessage, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  EXPECT_FALSE(outlook.Send(*secret));
  EXPECT_GT(secret->CurrentItem()->UserProperties().Count(), 0);
}

TEST_F(SendCheck, SendsFromElsewhereGoUnchecked) {
  auto insp = ComposedMail();
  auto compose = insp->CurrentItem();
  // Another item sent from code while the compose window is active: untouched.
  auto other = ol::OutlookItem::Create(ol::olMail);
  addin::SetEmailUserProp(other, addin::kXNextMark, u"keep");
  EXPECT_TRUE(outlook.SendItem(other));
  EXPECT_EQ(other->Headers().Find(u"xTestMarking"), nullptr);
  EXPECT_GT(compose->UserProperties().Count(), 0);
  // The explorer active: the compose item is sent unchecked.
  outlook.ShowExplorer();
  // The current marking is cleared, so a check would refuse; the send going through shows none
  // ran.
  SetProp(insp, addin::kXCurrentMark, u"");
  EXPECT_TRUE(outlook.SendItem(compose));
  EXPECT_EQ(compose->Headers().Find(u"xTestMarking"), nullptr);
}

TEST_F(SendCheck, ReadWindowUnchecked) {
  Start();
  auto received = outlook.Receive(u"a@example.org", u"Hi", u"text");
  outlook.Open(received);
  bool cancel = false;
  addin::TSendCheck& check = module.Mail().SendCheck();
  // The handler is called directly while a received item is open for reading, and cancel stays
  // false.
  check.adxOutlookAppEvents1ItemSend(received, cancel);
  EXPECT_FALSE(cancel);
}

TEST_F(SendCheck, CancelAlreadySetStaysSetAndNothingIsChecked) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  outlook.SetSubject(*insp, u"changed");
  addin::TSendCheck& check = module.Mail().SendCheck();
  // cancel comes in already set, so the handler keeps it set and skips every check; the changed
  // subject is not restored and no header is written.
  bool cancel = true;
  check.adxOutlookAppEvents1ItemSend(item, cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(item->Subject(), u"changed");
  EXPECT_EQ(item->Headers().Find(u"xTestMarking"), nullptr);
}

}  // namespace
