/*
 * Tests the add-in module's life cycle in the in-memory hosts: the order of connection steps, the
 * start-up step fired by the load-configuration timer, its handling of missing, broken, unsigned,
 * empty or partly wrong configurations, the reading-pane registry value, and disconnection. Each
 * test drives the fixture's simulated clock to fire timers. Every prompt is scripted on the
 * fixture's ui before the step that shows it, and the test then checks that all of them were shown
 * with VerifyAllAnswered. Two tests fork child processes to check the per-process files kept in
 * the shared application-data and documents folders.
 */
#include "addin/addin_module.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "addin/kov_crypt.h"
#include "addin_fixture.h"
#include "marking/balloon.h"
#include "office/word/word_host.h"

namespace {

using namespace addin;
using addintest::Record;
using os::Hive;
using ui::MsgButton;
using ui::MsgButtons;
using ui::MsgKind;
using os::Text;

// Adds prompt expectations and an inspector-tick counter. ServeConfig is made public so the plain
// lambdas in the StartUpWithoutAConfiguration case table can call it through a Lifecycle
// reference.
class Lifecycle : public addintest::ModuleFixture {
 public:
  using ModuleFixture::ServeConfig;

 protected:
  // Expects one error box of any text, for failures the error boundary reports without the test
  // pinning their wording.
  void ExpectErrorBox() {
    ui::Expectation e;
    e.kind = ui::PromptKind::ErrorBox;
    ui.Expect(e);
  }
  // A configuration that cannot be fetched or verified shows this message answered with Abort, not
  // the generic error box.
  void ExpectNoConfigBox() {
    ui.ExpectMessage(addintest::kNoConfigMessage, MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
  }
  int inspectorTicks = 0;
  // Replaces the inspector timer's step with a counter, so ticks can be counted without the real
  // inspector check running.
  void CountTicks() {
    module.hooks.TimerCheckInspectorsTimer = [this] { ++inspectorTicks; };
  }
};

TEST_F(Lifecycle, ConnectionInOrder) {
  std::vector<std::string> steps;
  // Each hook records its name and checks the state at that point. The timers already exist when
  // host events connect, no form exists at the word-prop step, and at the mail-item sink the form
  // carries the temporary RTF name while the load timer is enabled.
  module.hooks.ConnectHostEvents = [&](office::framework::AddInFramework&) {
    steps.push_back("host events");
    EXPECT_TRUE(module.State().TimerLoadConfig != nullptr);  // the timers exist with the module
  };
  module.hooks.CreateWordProp = [&] {
    steps.push_back("word prop");
    EXPECT_EQ(module.State().ProgressForm, nullptr);
    EXPECT_EQ(module.State().RelForm, nullptr);
  };
  module.hooks.CreateMailItemSink = [&] {
    steps.push_back("mail item sink");
    ASSERT_NE(module.State().RelForm, nullptr);
    EXPECT_EQ(module.State().RelForm->markingStrRTFFileName, module.State().tmpRTFFileName);
    EXPECT_TRUE(module.State().TimerLoadConfig->Enabled());
  };
  Connect();
  EXPECT_EQ(steps, (std::vector<std::string>{"host events", "word prop", "mail item sink"}));
  EXPECT_TRUE(module.State().FFastCommandBarSearch);
  EXPECT_EQ(module.AddInName, u"Sentravale_class");
  EXPECT_EQ(module.HostType(), office::framework::HostKind::Outlook);
  EXPECT_EQ(module.FOutlook, &outlook);
  ASSERT_NE(module.State().Balloon, nullptr);
  EXPECT_EQ(marking::Balloon, module.State().Balloon.get());
  EXPECT_FALSE(module.State().Balloon->Visible);
  ASSERT_NE(module.State().ProgressForm, nullptr);
  EXPECT_FALSE(module.State().ProgressForm->Visible);
  EXPECT_EQ(module.State().ProgressForm->Caption, u"Sentravale_ProgressBar");
  // This process's own formatted-marking file.
  EXPECT_EQ(module.State().tmpRTFFileName,
            os::TextFromPath(AppData() / ("SentravaleTmp." + std::to_string(os::ProcessId()) + ".rtf")));
  // Nothing is loaded before the start-up step; only its timer runs.
  EXPECT_EQ(Form().rgClassifications.Count(), 0);
  // Intervals are in milliseconds: 500 for the start-up step, 1000 for inspectors, 100 for the
  // PowerPoint default marking and 5 for inspector activation; only the load timer is enabled
  // before start-up.
  EXPECT_EQ(module.State().TimerLoadConfig->Interval(), 500u);
  EXPECT_TRUE(module.State().TimerLoadConfig->Enabled());
  EXPECT_EQ(module.State().TimerCheckInspectors->Interval(), 1000u);
  EXPECT_FALSE(module.State().TimerCheckInspectors->Enabled());
  EXPECT_EQ(module.State().TimerPptDefaultMarking->Interval(), 100u);
  EXPECT_FALSE(module.State().TimerPptDefaultMarking->Enabled());
  EXPECT_EQ(module.State().TimerInspectorActivate->Interval(), 5u);
  EXPECT_FALSE(module.State().TimerInspectorActivate->Enabled());
}

TEST_F(Lifecycle, StartUpWithAGoodConfiguration) {
  CountTicks();
  // A sentinel, so the test can see that start-up replaces it with the name read from the per-user
  // file.
  currentECCCert.myECCCertName = u"unset";
  os::CreateDirectories(AppData());
  testsupport::WriteFileBytes(AppData() / "SentravaleUserData.json", R"({"ECC": {"myCert": "me@example.org"}})");
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  Connect();
  // At 499 ms, one short of the 500 ms interval, nothing is loaded; the next millisecond fires the
  // step.
  clock.Advance(499);
  EXPECT_EQ(Form().rgClassifications.Count(), 0);
  clock.Advance(1);
  // Configuration and user data.
  EXPECT_EQ(Form().rgClassifications.Count(), 3);
  EXPECT_EQ(module.State().config.xMarkingName, u"xTestMarking");
  EXPECT_EQ(currentECCCert.myECCCertName, u"me@example.org");
  // Both default records carry the application word "email", whatever host loaded them.
  const Text expected = Record("R", "\"a1\"");
  EXPECT_EQ(module.State().mailDefaultXMarking, expected);
  EXPECT_EQ(module.State().pptDefaultXMarking, expected);
  EXPECT_EQ(module.State().config.classificationFormat.app, u"Outlook");
  // Index 1 is the second of U, R, S, the class R that the default record names.
  EXPECT_EQ(Form().rgClassifications.ItemIndex(), 1);
  // The start-up step runs once; the inspector timer every second from now on.
  EXPECT_FALSE(module.State().TimerLoadConfig->Enabled());
  EXPECT_TRUE(module.State().TimerCheckInspectors->Enabled());
  EXPECT_EQ(inspectorTicks, 0);
  // 3000 ms at a 1000 ms interval gives three ticks; enabling the timer does not tick by itself.
  clock.Advance(3000);
  EXPECT_EQ(inspectorTicks, 3);
  // The quick-select buttons follow the configuration.
  EXPECT_TRUE(ribbon->Get(u"rtSentravaleOutlook.quickSelect2").Visible);
  EXPECT_EQ(ribbon->Get(u"rtSentravaleOutlook.quickSelect2").Caption, u"SECRET REL");
  // The fixture's quick-select section has three entries, so button 4 stays hidden.
  EXPECT_FALSE(ribbon->Get(u"rtSentravaleOutlook.quickSelect4").Visible);
}

TEST_F(Lifecycle, StartUpWithoutAConfiguration) {
  struct Case {
    const char* what;
    std::function<void(Lifecycle&)> serve;
  } cases[] = {
      {"missing", [](Lifecycle&) {}},
      {"broken", [](Lifecycle& t) { t.ServeConfig("{\"version_control\": {\"signature\": "); }},
      {"not signed",
       [](Lifecycle& t) {
         std::string bytes = addintest::SignConfig(marking::testing::FixtureConfigJson());
         // Five bytes change after signing ("xTest" to "xBest"), so the JSON stays valid but the
         // signature no longer matches.
         bytes.replace(bytes.find("xTestMarking"), 5, "xBest");
         t.ServeConfig(bytes);
       }},
  };
  // All cases share one fixture. The "missing" case runs first, before any ConfigFile entry
  // exists, and each case ends by disconnecting and clearing the machine keys.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.serve(*this);
    CountTicks();
    // The counter is a member, so it is reset for each case.
    inspectorTicks = 0;
    Connect();
    // Scripted after Connect, because the box only appears when the start-up step runs at 500 ms.
    ExpectNoConfigBox();
    clock.Advance(500);
    ui.VerifyAllAnswered();
    // Nothing loaded, no defaults, no error box; the inspector timer runs anyway.
    EXPECT_EQ(Form().rgClassifications.Count(), 0);
    EXPECT_EQ(module.State().mailDefaultXMarking, u"");
    EXPECT_EQ(module.State().pptDefaultXMarking, u"");
    EXPECT_EQ(module.State().config.classificationFormat.app, u"Outlook");
    EXPECT_TRUE(module.State().TimerCheckInspectors->Enabled());
    clock.Advance(1000);
    EXPECT_EQ(inspectorTicks, 1);
    framework->Disconnect();
    // Clearing every LocalMachine key removes the ConfigFile entry written by ServeConfig, so the
    // next case fetches only what it serves.
    registry.Data(Hive::LocalMachine).keys.clear();
  }
}

TEST_F(Lifecycle, StartUpWithAnEmptyConfiguration) {
  CountTicks();
  // SignConfig adds a version_control section and a valid signature even to "{}", so the document
  // passes verification and reaches the section checks.
  ServeSignedConfig("{}");
  Connect();
  clock.Advance(500);
  // Every missing section is logged; the steps that need a classification are skipped.
  std::vector<std::string> log = LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "ERROR - Configuration File has not defined the \"classifications\" section"),
            log.end());
  EXPECT_EQ(module.State().mailDefaultXMarking, u"");
  EXPECT_TRUE(module.State().TimerCheckInspectors->Enabled());
  clock.Advance(1000);
  EXPECT_EQ(inspectorTicks, 1);
}

TEST_F(Lifecycle, DefaultMarkingThatIsNotConfigured) {
  CountTicks();
  std::string json = marking::testing::FixtureConfigJson();
  // The default marking is a JSON record inside a JSON string, hence the escaped quotes. The first
  // escaped R class becomes Q, which no classification has.
  const std::string from = "\\\"x-class\\\": \\\"R\\\"";
  json.replace(json.find(from), from.size(), "\\\"x-class\\\": \\\"Q\\\"");
  ConnectAndStart(json);
  // The unknown class reaches the configuration text, yet both default records stay empty, and
  // start-up still enables the inspector timer.
  EXPECT_EQ(module.State().config.defaultMarkingXJSON.find(u"\"Q\"") != Text::npos, true);
  EXPECT_EQ(module.State().mailDefaultXMarking, u"");
  EXPECT_EQ(module.State().pptDefaultXMarking, u"");
  EXPECT_EQ(Form().rgClassifications.ItemIndex(), 0);  // the dialog opens unmarked
  EXPECT_TRUE(module.State().TimerCheckInspectors->Enabled());
}

TEST_F(Lifecycle, DefaultMarkingThatDoesNotParse) {
  CountTicks();
  std::string json = marking::testing::FixtureConfigJson();
  const std::string from = "\"default_marking\": \"";
  // Inserting "[" right after the opening quote of default_marking makes the record begin with an
  // unclosed array, so it does not parse.
  json.insert(json.find(from) + from.size(), "[");
  ServeSignedConfig(json);
  Connect();
  ExpectErrorBox();  // reported by the error boundary
  clock.Advance(500);
  ui.VerifyAllAnswered();
  EXPECT_EQ(module.State().mailDefaultXMarking, u"");
  EXPECT_TRUE(module.State().TimerCheckInspectors->Enabled());
}

TEST_F(Lifecycle, ReadingPaneValue) {
  const Text k16 = kReadingPaneKey16, k15 = kReadingPaneKey15;
  struct Case {
    bool has16, has15;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.has16 << c.has15);
    // A private registry swapped in for this scope only, so each case starts empty and the
    // fixture's registry is untouched.
    os::MemoryRegistry reg;
    if (c.has16) reg.CreateKey(Hive::CurrentUser, k16);
    if (c.has15) reg.CreateKey(Hive::CurrentUser, k15);
    os::MachineServices s = os::Machine();
    s.registry = &reg;
    os::ScopedMachine scoped(s);
    // The value is written as 1 only under keys that already exist, and the value name is spelled
    // with a different case under each key.
    module.DisableReadingPaneCompose();
    EXPECT_EQ(reg.ReadDword(Hive::CurrentUser, k16, u"DisableReadingPaneCompose"),
              c.has16 ? std::optional<uint32_t>(1) : std::nullopt);
    EXPECT_EQ(reg.ReadDword(Hive::CurrentUser, k15, u"disablereadingpanecompose"),
              c.has15 ? std::optional<uint32_t>(1) : std::nullopt);
    // Keys are never created.
    EXPECT_EQ(reg.KeyExists(Hive::CurrentUser, k16), c.has16);
    EXPECT_EQ(reg.KeyExists(Hive::CurrentUser, k15), c.has15);
    // The total key count shows that no parent or extra key was created.
    EXPECT_EQ(reg.Data(Hive::CurrentUser).keys.size(), size_t(c.has16) + size_t(c.has15));
  }
  // The start-up step writes it.
  registry.CreateKey(Hive::CurrentUser, k15);
  ConnectAndStart();
  EXPECT_EQ(registry.ReadDword(Hive::CurrentUser, k15, kReadingPaneValue), std::optional<uint32_t>(1));
  EXPECT_FALSE(registry.KeyExists(Hive::CurrentUser, k16));
}

TEST_F(Lifecycle, FinalisationStopsTimersAndEvents) {
  CountTicks();
  int sends = 0, sinkFreed = 0, formsFreed = 0;
  // Counts send events, so the test can see that disconnecting unhooks them.
  module.OnItemSend = [&](std::shared_ptr<office::outlook::OutlookItem>, bool&) { ++sends; };
  module.hooks.FreeMailItemSink = [&] {
    ++sinkFreed;
    EXPECT_NE(module.State().RelForm, nullptr);  // the sink goes first
  };
  module.hooks.FreeForms = [&] { ++formsFreed; };
  ConnectAndStart();
  clock.Advance(1000);
  EXPECT_EQ(inspectorTicks, 1);
  auto insp = outlook.NewMail();
  outlook.Send(*insp);
  EXPECT_EQ(sends, 1);

  // Disconnecting frees the mail-item sink while the form still exists, then the forms, clearing
  // the form, balloon, progress form and global balloon pointers; Form() then throws.
  framework->Disconnect();
  EXPECT_EQ(sinkFreed, 1);
  EXPECT_EQ(formsFreed, 1);
  EXPECT_EQ(module.State().RelForm, nullptr);
  EXPECT_EQ(module.State().Balloon, nullptr);
  EXPECT_EQ(module.State().ProgressForm, nullptr);
  EXPECT_EQ(marking::Balloon, nullptr);
  EXPECT_THROW(module.State().Form(), os::PlatformError);
  // The count is unchanged 5000 ms later, so the inspector timer stopped.
  clock.Advance(5000);
  EXPECT_EQ(inspectorTicks, 1);
  outlook.Send(*outlook.NewMail());
  EXPECT_EQ(sends, 1);
  // The classify button no longer takes the click once the module is disconnected.
  EXPECT_FALSE(framework->ClickRibbon(u"rtSentravaleOutlook.classify"));

  // A second connection starts afresh.
  Connect();
  clock.Advance(500);
  EXPECT_EQ(Form().rgClassifications.Count(), 3);
  clock.Advance(1000);
  // Two ticks: one from each connection's first second.
  EXPECT_EQ(inspectorTicks, 2);
  framework->Disconnect();  // while the counters the hooks use still exist
  EXPECT_EQ(sinkFreed, 2);
}

// Two host processes compose different markings at once over one application-data folder:
// each inserts its own marking, and each removes its formatted-marking file when it
// disconnects.
TEST_F(Lifecycle, EachProcessInsertsItsOwnMarking) {
  // This connection only builds the two expected marking texts. It is disconnected before forking,
  // so each child connects afresh.
  ConnectAndStart();
  const Text lowText = module.State().BuildMarkingFromXJSON(Record("U"));
  const Text highText = module.State().BuildMarkingFromXJSON(Record("S"));
  ASSERT_FALSE(lowText.empty());
  ASSERT_NE(lowText, highText);
  framework->Disconnect();

  // Marks 300 new mails with the record; the exit status is the number of mails (up to
  // 100) whose body does not start with the record's own marking.
  auto composeLoop = [&](const Text& record, const Text& own) {
    Connect();
    clock.Advance(kTimerLoadConfigMs);
    int wrong = 0;
    for (int i = 0; i < 300; ++i) {
      auto insp = outlook.NewMail();
      SetEmailUserProp(GetMailLikeItem(insp->CurrentItem()), kXNextMark, record);
      module.AddMarker();
      // rfind at position 0 checks that the body starts with the own marking followed by a
      // carriage return.
      if (insp->WordEditor()->ContentText().rfind(own + u"\r", 0) != 0) ++wrong;
      outlook.Close(insp);
    }
    framework->Disconnect();
    // Capped at 100 because an exit status keeps only its low eight bits.
    return wrong > 100 ? 100 : wrong;
  };
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    // Both children compose at the same time over the same AppData folder; the parent only waits
    // for them.
    children[k] = ::fork();
    ASSERT_GE(children[k], 0);
    // _exit ends the child without running the parent's test teardown or atexit handlers.
    if (children[k] == 0) ::_exit(k == 0 ? composeLoop(Record("U"), lowText) : composeLoop(Record("S"), highText));
  }
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "mails with the other process's marking";
  }
  // Once both children have disconnected, no .rtf file remains, because each removed its own
  // per-process file.
  EXPECT_EQ(os::ListFilesWithSuffix(AppData(), ".rtf"), std::vector<os::fs::path>{});
}

// Saves and exports killed before their rename leave work files in the documents folder:
// start-up removes those of ended processes, and nothing else.
TEST_F(Lifecycle, StartUpSweepsKilledSavesWorkFilesInTheDocumentsFolder) {
  const os::fs::path docs = dir / "docs";
  os::fs::create_directories(docs);
  // A child that exits at once gives the id of a process that has ended.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended), alive = std::to_string(::getpid());
  const std::string mark = ".~sentravale-work-", hex = "-0123456789abcdef";
  // Stale names carry the work-file mark, the ended process's id and the fixed suffix, ending in
  // .tmp or .pdf.
  const std::vector<std::string> stale = {"plan.docx" + mark + dead + hex + ".tmp", "plan.pdf" + mark + dead + hex + ".pdf"};
  // Kept: the document itself, a work file of this living process, and names that have a number or
  // the dead id but no work-file mark.
  const std::vector<std::string> kept = {"plan.docx", "plan.docx" + mark + alive + hex + ".tmp", "plan.pdf.2023.pdf",
                                         "plan.pdf." + dead + ".pdf"};
  for (const auto& n : stale) testsupport::WriteFileBytes(docs / n, "x");
  for (const auto& n : kept) testsupport::WriteFileBytes(docs / n, "x");
  ConnectAndStart();
  for (const auto& n : stale) EXPECT_FALSE(os::fs::exists(docs / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(os::fs::exists(docs / n)) << n;
  framework->Disconnect();
}

TEST_F(Lifecycle, StartUpInTheOtherHosts) {
  // Every host loads the configuration, writes the Outlook reading-pane value and starts the
  // inspector timer; the default records still carry "email".
  registry.CreateKey(Hive::CurrentUser, kReadingPaneKey16);
  ServeSignedConfig(marking::testing::FixtureConfigJson());
  office::word::Application word;
  // Word is connected directly instead of through Connect(), so FOutlook stays null.
  framework->ConnectWord(module, word);
  EXPECT_EQ(module.HostType(), office::framework::HostKind::Word);
  EXPECT_EQ(module.FOutlook, nullptr);
  clock.Advance(500);
  EXPECT_EQ(Form().rgClassifications.Count(), 3);
  EXPECT_EQ(module.State().pptDefaultXMarking, Record("R", "\"a1\""));
  EXPECT_EQ(module.State().mailDefaultXMarking, Record("R", "\"a1\""));
  // Only the 16 key exists here, so the reading-pane value is written under it.
  EXPECT_EQ(registry.ReadDword(Hive::CurrentUser, kReadingPaneKey16, kReadingPaneValue), std::optional<uint32_t>(1));
  EXPECT_TRUE(module.State().TimerCheckInspectors->Enabled());
  framework->Disconnect();
}

TEST_F(Lifecycle, NoApplicationDataFolder) {
  // An unusable folder is reported; no file name at the file-system root is made up.
  os::FixedFolders bad{"relative/app", "relative/docs"};
  os::MachineServices s = os::Machine();
  s.folders = &bad;
  os::ScopedMachine scoped(s);
  ExpectErrorBox();  // the per-user file cannot be created (document-properties editor)
  ExpectErrorBox();  // the formatted-marking file has no place
  // Both boxes appear during Connect itself, before any timer runs.
  Connect();
  ui.VerifyAllAnswered();
  // The RTF file name stays empty rather than being made up at the root, and the form is still
  // created.
  EXPECT_EQ(module.State().tmpRTFFileName, u"");
  ASSERT_NE(module.State().RelForm, nullptr);
  // The start-up step still starts the inspector timer.
  ExpectErrorBox();
  clock.Advance(500);
  ui.VerifyAllAnswered();
  EXPECT_TRUE(module.State().TimerCheckInspectors->Enabled());
  framework->Disconnect();
}

}  // namespace
