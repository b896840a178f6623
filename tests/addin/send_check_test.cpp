// The mail road over the in-memory Outlook host: marking the body and subject, inspector
// polling with reply inheritance, and the send check.
#include <gtest/gtest.h>

#include <string>

#include "addin/addin_fixture.h"
#include "addin/attachment_check.h"
#include "addin/inspector_polling.h"
#include "addin/mail_body_marking.h"
#include "addin/outlook_props.h"
#include "addin/send_check.h"

namespace {

using addintest::Record;
using platform::MsgButton;
using platform::MsgButtons;
using platform::MsgKind;
using platform::Text;
using platform::TextToUtf8;
using platform::Utf8ToText;
namespace ol = platform::outlook;

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class MailRoad : public addintest::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    module.hooks.AddMarker = [this] {
      ++addMarkerCalls;
      if (onAddMarker) onAddMarker();
      module.Classification().AddMarker();
    };
    module.hooks.adxRibbonTab1Controls0Controls0Click = [this] { ++classifyCalls; };
  }
  void Start(const std::string& json = marking::testing::FixtureConfigJson()) { ConnectAndStart(json); }

  // The plain marking text of a record in the fixture configuration.
  Text MarkingText(const Text& record) { return module.State().BuildMarkingFromXJSON(record); }
  // The body as its Word story, paragraphs ended by CR.
  static Text Story(const std::shared_ptr<ol::Inspector>& insp) { return insp->WordEditor()->ContentText(); }
  static Text Prop(const std::shared_ptr<ol::Inspector>& insp, const Text& name) {
    return addin::GetEmailUserProp(insp->CurrentItem(), name);
  }
  static void SetProp(const std::shared_ptr<ol::Inspector>& insp, const Text& name, const Text& value) {
    addin::SetEmailUserProp(insp->CurrentItem(), name, value);
  }
  void Tick() { clock.Advance(addin::kTimerCheckInspectorsMs); }

  // A compose mail with a subject and text, marked with a record by the mail marking step.
  std::shared_ptr<ol::Inspector> MarkedMail(const Text& record, const Text& subject = u"Budget") {
    auto insp = outlook.NewMail();
    SetProp(insp, addin::kEmailHandled, u"yes");  // keep the polling out of it
    outlook.SetSubject(*insp, subject);
    outlook.TypeIntoBody(*insp, u"Hello team");
    SetProp(insp, addin::kXNextMark, record);
    module.Mail().AddMarker2Mail_Word();
    return insp;
  }

  int addMarkerCalls = 0, classifyCalls = 0;
  std::function<void()> onAddMarker;
};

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
  Form().writeFile = [](const Text&, const std::string&) { throw platform::PlatformError("locked"); };
  SetProp(insp, addin::kXNextMark, Record("S"));
  EXPECT_THROW(module.Mail().AddMarker2Mail_Word(), platform::PlatformError);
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

// ---------------------------------------------------------------- inspector polling

TEST_F(MailRoad, NewMailGetsTheDefaultMarking) {
  Start();
  auto insp = outlook.NewMail();
  Tick();
  EXPECT_EQ(Prop(insp, addin::kEmailHandled), u"yes");
  EXPECT_EQ(Prop(insp, addin::kXCurrentMark), module.State().mailDefaultXMarking);
  EXPECT_EQ(Prop(insp, addin::kXLastMark), u"");
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(module.State().mailDefaultXMarking) + u"\r\r"));
  Tick();
  EXPECT_EQ(addMarkerCalls, 1) << "a handled item is not marked again";
}

TEST_F(MailRoad, NewMailWithoutDefaultMarkingOnlyHandled) {
  Start(Replace(marking::testing::FixtureConfigJson(), "\"use_default_marking\": true", "\"use_default_marking\": false"));
  auto insp = outlook.NewMail();
  Tick();
  EXPECT_EQ(Prop(insp, addin::kEmailHandled), u"yes");
  EXPECT_EQ(Prop(insp, addin::kXNextMark), u"");
  EXPECT_EQ(Story(insp), u"\r");
  EXPECT_EQ(addMarkerCalls, 0);
}

TEST_F(MailRoad, ReplyInheritsTheCachedHeader) {
  Start();
  auto received = outlook.Receive(u"a@example.org", u"Plan", u"old text", {{u"xTestMarking", Record("S", "\"b1\"")}});
  outlook.Open(received);
  Tick();
  EXPECT_EQ(module.State().lastItemXHeader, Record("S", "\"b1\""));
  auto reply = outlook.Reply(received);
  // The reply's own window, activated, empties the cache (a new reply has no header); the
  // original selected in the explorer before the first tick fills it again.
  clock.Advance(addin::kTimerInspectorActivateMs);
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  outlook.Select({received});
  Tick();
  EXPECT_EQ(Prop(reply, addin::kXLastMark), Record("S", "\"b1\""));
  EXPECT_EQ(Prop(reply, addin::kXCurrentMark), Record("S", "\"b1\""));
  EXPECT_EQ(reply->CurrentItem()->Subject(), u"[S] RE: Plan");
}

TEST_F(MailRoad, ReplyInheritsTheTextMarkingOfTheQuotedBody) {
  Start();
  auto received = outlook.Receive(u"a@example.org", u"Plan", u"ZENTH: //ORG SD//REL TO al, us\r\nold text");
  outlook.Select({received});
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  auto reply = outlook.Reply(received);
  Tick();
  const Text expected = Record("S", "\"a1\", \"US\", \"US\"");
  EXPECT_EQ(Prop(reply, addin::kXLastMark), expected);
  EXPECT_EQ(Prop(reply, addin::kXCurrentMark), expected);
}

TEST_F(MailRoad, UnconfiguredHeaderFallsBackToTheBodyThenTheDefault) {
  Start();
  auto withText = outlook.Receive(u"a@example.org", u"One", u"ZENTH: //ORG NC//\r\nx", {{u"xTestMarking", Record("ZZ")}});
  outlook.Select({withText});
  EXPECT_EQ(module.State().lastItemXHeader, Record("ZZ"));
  auto reply = outlook.Reply(withText);
  Tick();
  EXPECT_EQ(Prop(reply, addin::kXCurrentMark), Record("U"));

  auto plain = outlook.Receive(u"a@example.org", u"Two", u"no marking", {{u"xTestMarking", Record("ZZ")}});
  outlook.Select({plain});
  auto reply2 = outlook.Reply(plain);
  Tick();
  EXPECT_EQ(Prop(reply2, addin::kXLastMark), u"");
  EXPECT_EQ(Prop(reply2, addin::kXCurrentMark), module.State().mailDefaultXMarking);
}

TEST_F(MailRoad, HandledAndReadItemsUntouched) {
  Start();
  auto insp = outlook.NewMail();
  SetProp(insp, addin::kEmailHandled, u"yes");
  Tick();
  EXPECT_EQ(Story(insp), u"\r");
  EXPECT_EQ(Prop(insp, addin::kXNextMark), u"");

  auto received = outlook.Receive(u"a@example.org", u"Hi", u"text", {{u"xTestMarking", Record("R")}});
  auto read = outlook.Open(received);
  Tick();
  EXPECT_EQ(received->UserProperties().Count(), 0);
  EXPECT_EQ(module.State().lastItemXHeader, Record("R"));
  EXPECT_EQ(addMarkerCalls, 0);
}

TEST_F(MailRoad, ExplorerSelectionsOfZeroOneTwoItems) {
  Start();
  auto a = outlook.Receive(u"a@example.org", u"A", u"a", {{u"xTestMarking", Record("R")}});
  auto b = outlook.Receive(u"a@example.org", u"B", u"b", {{u"xTestMarking", Record("S")}});
  outlook.ShowExplorer();
  outlook.Select({a});
  EXPECT_EQ(module.State().lastItemXHeader, Record("R"));
  outlook.Select({a, b});
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  outlook.Select({b});
  Tick();
  EXPECT_EQ(module.State().lastItemXHeader, Record("S"));
  outlook.Select({});
  EXPECT_EQ(module.State().lastItemXHeader, u"");

  // A task: the selection event empties the cache, the ticks leave it empty.
  auto task = ol::OutlookItem::Create(ol::olTask);
  outlook.Select({b});
  outlook.Select({task});
  EXPECT_EQ(module.State().lastItemXHeader, u"");
  Tick();
  EXPECT_EQ(module.State().lastItemXHeader, u"");
}

TEST_F(MailRoad, AnErrorIsReportedOnce) {
  Start();
  auto insp = outlook.NewMail();
  clock.Advance(addin::kTimerInspectorActivateMs);  // the activation step has read the new mail
  insp->CurrentItem()->UserProperties().failAll = true;
  platform::Expectation anyErrorBox;
  anyErrorBox.kind = platform::PromptKind::ErrorBox;
  ui.Expect(anyErrorBox);
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(ui.Pending(), 0u);
}

TEST_F(MailRoad, ATickInsideABoxDoesNotMarkTwice) {
  Start();
  auto insp = outlook.NewMail();
  int ticksWhileOpen = 0;
  onAddMarker = [&] {
    ui.ExpectMessage(u"box", MsgKind::Information, MsgButtons::OK, MsgButton::OK).WhileOpen([&](const platform::Prompt&) {
      Tick();
      Tick();
      ++ticksWhileOpen;
    });
    module.State().Ui().MessageDlg(u"box", MsgKind::Information, MsgButtons::OK);
  };
  Tick();
  EXPECT_EQ(ticksWhileOpen, 1);
  EXPECT_EQ(addMarkerCalls, 1);
  EXPECT_EQ(TextToUtf8(Story(insp)), TextToUtf8(MarkingText(module.State().mailDefaultXMarking) + u"\r\r"));
}

TEST_F(MailRoad, NothingOutsideOutlook) {
  addin::TInspectorPolling polling(module.State(), module);
  polling.TimerCheckInspectorsTimer();  // not connected: no Outlook
  polling.adxOutlookAppEvents1ExplorerSelectionChange();
  EXPECT_EQ(module.State().lastItemXHeader, u"");
}

// ---------------------------------------------------------------- send check

class SendCheck : public MailRoad {
 protected:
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
    testsupport::WriteFileBytes(dir / name, bytes);
    return outlook.AttachFile(*insp, platform::TextFromPath(dir / name));
  }
};

TEST_F(SendCheck, ReleasedWithHeadersSensitivityNoTnefNoUserProperties) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  AttachFile(insp, "notes.txt");
  SetProp(insp, addin::kSealoraPin, u"1234");
  ASSERT_TRUE(outlook.Send(*insp));
  const Text current = module.State().mailDefaultXMarking;
  ASSERT_NE(item->Headers().Find(u"xTestMarking"), nullptr);
  EXPECT_EQ(*item->Headers().Find(u"xTestMarking"), current);
  ASSERT_NE(item->Headers().Find(u"xSentravaleVersion"), nullptr);
  EXPECT_EQ(*item->Headers().Find(u"xSentravaleVersion"), u" Sentravale v6.3");
  EXPECT_EQ(item->Sensitivity(), ol::olPersonal);  // R: sensitivity "1"
  EXPECT_EQ(item->UseTnef(), std::optional<bool>(false));
  EXPECT_EQ(item->UserProperties().Count(), 0);
  // Automatic protection configured: every attachment renamed.
  ASSERT_EQ(item->Attachments().Count(), 1);
  EXPECT_EQ(item->Attachments().Item(1)->FileName(), u"notes.txt.qrx");
  auto delivered = outlook.Deliver(item);
  EXPECT_EQ(delivered->UserProperties().Count(), 0);
  EXPECT_EQ(TextToUtf8(addin::GetEmailProp(delivered, u"xTestMarking")), TextToUtf8(current));
}

TEST_F(SendCheck, TnefFailureStillRemovesEveryUserProperty) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  SetProp(insp, addin::kSealoraPin, u"1234");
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
  EXPECT_EQ(item->Attachments().Item(1)->FileName(), u"plan.docx");
  EXPECT_EQ(item->Headers().Find(u"xTestMarking"), nullptr);
  EXPECT_GT(item->UserProperties().Count(), 0);
  // 3. All pass: released.
  item->Attachments().Item(1)->Delete();
  EXPECT_TRUE(outlook.Send(*insp));
}

TEST_F(SendCheck, NotClassifiedOpensTheDialog) {
  Start(Replace(marking::testing::FixtureConfigJson(), "\"use_default_marking\": true", "\"use_default_marking\": false"));
  auto insp = outlook.NewMail();
  Tick();
  ui.ExpectMessage(addin::kNotClassifiedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  EXPECT_EQ(classifyCalls, 1);
  // A record of a classification no longer configured counts as none.
  SetProp(insp, addin::kXCurrentMark, Record("ZZ"));
  ui.ExpectMessage(addin::kNotClassifiedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  EXPECT_EQ(classifyCalls, 2);
}

TEST_F(SendCheck, TheModuleAsConnectedOpensTheDialogOnAnUnclassifiedMail) {
  Start(Replace(marking::testing::FixtureConfigJson(), "\"use_default_marking\": true", "\"use_default_marking\": false"));
  module.hooks.adxRibbonTab1Controls0Controls0Click = nullptr;
  auto insp = outlook.NewMail();
  Tick();
  ui.ExpectMessage(addin::kNotClassifiedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  ui.ExpectForm(u"RelForm", [](platform::IModalForm&) { return platform::ModalResult::Cancel; });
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
  EXPECT_EQ(addMarkerCalls, 2);
  EXPECT_EQ(Story(insp).substr(0, marking.size() + 1), marking + u"\r") << "applied again at the top";
  EXPECT_TRUE(outlook.Send(*insp));
}

TEST_F(SendCheck, ChangedSubjectIsReappliedAndRefused) {
  auto insp = ComposedMail();
  outlook.SetSubject(*insp, u"Budget");
  ui.ExpectMessage(addin::kSubjectChangedMessage, MsgKind::Error, MsgButtons::OK, MsgButton::OK);
  EXPECT_FALSE(outlook.Send(*insp));
  EXPECT_EQ(insp->CurrentItem()->Subject(), u"[R] Budget");
  EXPECT_TRUE(outlook.Send(*insp));
}

TEST_F(SendCheck, BannedTypesBySubstringOfTheList) {
  auto insp = ComposedMail();
  for (const char* name : {"a.js", "notes.txt", "setup.exe", "data.ex", "README", "x.EXE.txt"}) {
    testsupport::WriteFileBytes(dir / name, "x");
    outlook.AttachFile(*insp, platform::TextFromPath(dir / name));
  }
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
  check.adxOutlookAppEvents1ItemSend(received, cancel);
  EXPECT_FALSE(cancel);
}

TEST_F(SendCheck, CancelAlreadySetStaysSetAndNothingIsChecked) {
  auto insp = ComposedMail();
  auto item = insp->CurrentItem();
  outlook.SetSubject(*insp, u"changed");
  addin::TSendCheck& check = module.Mail().SendCheck();
  bool cancel = true;
  check.adxOutlookAppEvents1ItemSend(item, cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(item->Subject(), u"changed");
  EXPECT_EQ(item->Headers().Find(u"xTestMarking"), nullptr);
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
  EXPECT_EQ(item->Body().find(u"MAIL TOP"), 0u) << platform::TextToUtf8(item->Body());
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
  EXPECT_EQ(replyItem->Body().find(u"MAIL TOP"), 0u) << platform::TextToUtf8(replyItem->Body());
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
  ui.ExpectForm(u"RelForm", [&shown](platform::IModalForm& f) {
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
