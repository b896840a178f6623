/*
 * Checks the log and its tip window, the tip's fade, the special folders and certificate file
 * names, and the reading of the user configuration, all on the test machine services with a manual
 * clock. The tip window is reached through the global Balloon pointer that the fixture sets. Each
 * test drives the fade and hide timers by advancing the clock, so every opacity and position
 * follows from the number of 100 ms ticks that have passed. Folder failures come from swapping in
 * fixed folders through a scoped machine, which holds for the rest of the test.
 */
#include <gtest/gtest.h>

#include "marking/balloon.h"
#include "marking/log.h"
#include "marking/special_folders.h"
#include "marking/user_config.h"
#include "marking_machine_fixture.h"
#include "os/platform_error.h"

using namespace marking;
using platform::T;
using platform::Text;
using testsupport::WriteFileBytes;

namespace {
class LogTip : public markingtest::MachineFixture {};
}  // namespace

TEST_F(LogTip, LogLinesAreExact) {
  // The stamp texts are kept exactly as given and joined by a space, then " - ", the message and
  // CR LF.
  EXPECT_EQ(FormatLogLine({"12/31/24", "23:59:58"}, u"ERROR - X"), "12/31/24 23:59:58 - ERROR - X\r\n");
  EXPECT_TRUE(WriteLog(u"first"));
  wall.stamp = {"14.12.2026", "09:00:00"};
  EXPECT_TRUE(WriteLog(T("zweite Zeile \u00e9\u20ac")));
  // The first line keeps the fixture's starting stamp, the second line has the stamp set above,
  // and the non-ASCII characters are stored as UTF-8.
  EXPECT_EQ(platform::ReadWholeFile(AppData() / "Sentravale.log"),
            "13.12.2026 14:30:05 - first\r\n14.12.2026 09:00:00 - zweite Zeile \xC3\xA9\xE2\x82\xAC\r\n");
  EXPECT_EQ(ui.tip.shown, 0);  // WriteLog alone shows nothing
}

TEST_F(LogTip, LogAndNotifyWritesAndShowsTheTip) {
  ui.cursor = {300, 200};
  LogAndNotify(u"WARNING - one");
  ui.cursor = {310, 220};
  LogAndNotify(u"WARNING - two");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"WARNING - one", "WARNING - two"}));
  // The tip list is newest first and numbered by arrival; the tip's text is that list joined with
  // CR LF.
  EXPECT_EQ(balloon->Memo1, (std::vector<Text>{u"2) WARNING - two", u"1) WARNING - one"}));
  EXPECT_EQ(ui.tip.topic, u"Sentravale");
  EXPECT_EQ(ui.tip.memo, u"2) WARNING - two\r\n1) WARNING - one");
  // The tip is placed at the cursor position of the latest call.
  EXPECT_EQ(ui.tip.left, 310);
  EXPECT_EQ(ui.tip.top, 220);
  EXPECT_TRUE(ui.tip.visible);
  // After two tips the counter holds the next number, 3.
  EXPECT_EQ(balloon->TipNmbr, 3);
}

TEST_F(LogTip, AFailingLogWriteDoesNotStopTheCaller) {
  // The log's place is taken by a folder.
  platform::CreateDirectories(AppData() / "Sentravale.log");
  // WriteLog reports the failure by returning false rather than throwing, so the tip still
  // appears.
  EXPECT_FALSE(WriteLog(u"lost"));
  LogAndNotify(u"still shown");
  EXPECT_EQ(ui.tip.memo, u"1) still shown");
  // No application-data folder at all.
  platform::FixedFolders broken("", "");
  // Only the folders are replaced; the other machine services stay those of the fixture.
  platform::MachineServices s = platform::Machine();
  s.folders = &broken;
  platform::ScopedMachine m(s);
  EXPECT_FALSE(WriteLog(u"lost"));
  LogAndNotify(u"shown anyway");
  // Numbering carries on from the first tip of this test, so this tip is 2.
  EXPECT_EQ(balloon->Memo1.front(), u"2) shown anyway");
  // With no tip window, LogAndNotify only writes the log; the fixture's own window is still
  // released in TearDown.
  marking::Balloon = nullptr;
  LogAndNotify(u"no tip window: only the log");  // no crash
}

// Traced fade: opacity starts at 255 and drops by 1 on each of ticks 1 to 25 (giving 230), by 3 on
// ticks 26 to 32 (giving 209), and by 6 from then on (17 more ticks give 107). Top moves down by
// one on each tick.
TEST_F(LogTip, FadeStepsAndHide) {
  balloon->showTip(u"Sentravale", u"x");
  EXPECT_EQ(balloon->Caption, u"Sentravale");
  EXPECT_TRUE(balloon->Visible);
  const int top = balloon->Top;
  clock.Advance(2500);  // 25 ticks of 1
  EXPECT_EQ(balloon->blendValue, 230);
  EXPECT_EQ(ui.tip.opacity, 230);
  EXPECT_EQ(balloon->Top, top + 25);
  clock.Advance(700);  // 7 ticks of 3
  EXPECT_EQ(balloon->blendValue, 209);
  clock.Advance(1799);  // 17 ticks of 6, just before the hide
  EXPECT_EQ(balloon->blendValue, 107);
  EXPECT_TRUE(balloon->Visible);
  clock.Advance(1);  // 5000 ms: hidden, both timers stopped
  EXPECT_FALSE(balloon->Visible);
  EXPECT_FALSE(ui.tip.visible);
  EXPECT_FALSE(balloon->Timer1.Enabled());
  EXPECT_FALSE(balloon->Timer2.Enabled());
  // Top ends 49 below where it started.
  EXPECT_EQ(balloon->Top, top + 49);

  // The fade counted tick by tick: 50 ticks give 101, and it never wraps below 0.
  TBalloon b(clock, ui);
  // From tick 33 on, each tick takes 6: 50 ticks give 209 - 18 * 6 = 101, and 66 ticks give 5. The
  // 67th tick would reach -1 but stops at 0.
  const std::pair<int, int> marks[] = {{25, 230}, {32, 209}, {50, 101}, {66, 5}, {67, 0}, {80, 0}};
  int ticks = 0;
  for (auto [n, value] : marks) {
    while (ticks < n) b.Timer2Timer(), ++ticks;
    EXPECT_EQ(b.blendValue, value) << n << " ticks";
  }
}

// A new tip during the fade resets opacity to 255, moves the window to the new cursor, takes the
// new caption and restarts the full 5000 ms.
TEST_F(LogTip, NewTipWhileFadingRestarts) {
  ui.cursor = {10, 10};
  balloon->showTip(u"Sentravale", u"one");
  clock.Advance(4000);
  // After 40 ticks the opacity is 209 - 8 * 6 = 161.
  EXPECT_LT(balloon->blendValue, 200);
  ui.cursor = {50, 60};
  balloon->showTip(u"Other topic", u"two");
  EXPECT_EQ(balloon->blendValue, 255);
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  EXPECT_EQ(balloon->Left, 50);
  EXPECT_EQ(balloon->Top, 60);
  EXPECT_EQ(balloon->Caption, u"Other topic");
  clock.Advance(4999);  // a full 5000 ms again
  EXPECT_TRUE(balloon->Visible);
  clock.Advance(1);
  EXPECT_FALSE(balloon->Visible);
}

// While the mouse is over the tip it stays fully opaque and is never hidden. Leaving restarts the
// fade from 255 with the full 5000 ms, and a click stops fading until the next showTip.
TEST_F(LogTip, MouseAndClick) {
  balloon->showTip(u"Sentravale", u"x");
  clock.Advance(3000);
  balloon->FormMouseEnter();
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  clock.Advance(10000);  // stays while the mouse is over it
  EXPECT_TRUE(balloon->Visible);
  EXPECT_EQ(balloon->blendValue, 255);
  balloon->FormMouseLeave();  // fading starts again, with the full 5000 ms
  clock.Advance(4999);
  EXPECT_TRUE(balloon->Visible);
  EXPECT_LT(balloon->blendValue, 255);

  balloon->FormClick();  // stops fading for good
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  EXPECT_TRUE(balloon->StopFading);
  // After the click, leaving and entering no longer restart the fade or the hide.
  balloon->FormMouseLeave();
  balloon->FormMouseEnter();
  balloon->FormMouseLeave();
  clock.Advance(60000);
  EXPECT_TRUE(balloon->Visible);
  EXPECT_EQ(balloon->AlphaBlendValue, 255);
  // Close hides the window even when fading has stopped.
  balloon->Close();
  EXPECT_FALSE(balloon->Visible);
  balloon->showTip(u"Sentravale", u"y");  // the next tip fades again
  EXPECT_FALSE(balloon->StopFading);
  clock.Advance(5000);
  EXPECT_FALSE(balloon->Visible);
  // The memo counts tips across the whole test, so the second tip is 2.
  EXPECT_EQ(balloon->Memo1.front(), u"2) y");
}

TEST_F(LogTip, FoldersAndCertificateNames) {
  const std::string app = AppData().string();
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), platform::TextFromPath(AppData()));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), platform::TextFromPath(dir / "docs"));
  // A folder id other than these two gives the empty text.
  EXPECT_EQ(GetSpecialFolderPath(0x0010), u"");
  EXPECT_EQ(AppDataFileName(u"Sentravale.json"), platform::TextFromPath(AppData() / "Sentravale.json"));
  // A relative name that climbs out of the folder throws instead of giving a path.
  EXPECT_THROW(AppDataFileName(u"../x"), platform::PlatformError);

  // Certificate files sit in kov_certs under the application folder and end in .public or
  // .private, chosen by the flag.
  EXPECT_EQ(getECCCertFileName("ann@example.org", true), app + "/kov_certs/ann@example.org.public");
  EXPECT_EQ(getECCCertFileName("ann@example.org", false), app + "/kov_certs/ann@example.org.private");
  // Refused names: the empty name, two dots in a row anywhere, either slash, and control
  // characters.
  const char* refused[] = {"", "..", "../../etc/passwd", "a/b", "a\\b", "ann..x@example.org", "a\rb", "a\x01"};
  for (const char* name : refused) {
    EXPECT_FALSE(IsSafeECCCertName(name)) << name;
    EXPECT_THROW(getECCCertFileName(name, true), platform::PlatformError) << name;
  }
  // An embedded NUL byte is refused as well; the name is built with its explicit length of 3 so
  // the NUL is kept.
  EXPECT_THROW(getECCCertFileName(std::string("a\0b", 3), true), platform::PlatformError);

  // An unusable folder: the empty text, and no path at the root.
  platform::FixedFolders broken("/", "");
  platform::MachineServices s = platform::Machine();
  s.folders = &broken;
  platform::ScopedMachine m(s);
  // A root folder gives no usable path, so both folder texts are empty and both name builders
  // throw.
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), u"");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), u"");
  EXPECT_THROW(getECCCertFileName("ann@example.org", true), platform::PlatformError);
  EXPECT_THROW(AppDataFileName(u"Sentravale.json"), platform::PlatformError);

  // The error names the folder that cannot be used.
  testsupport::WriteFileBytes(dir / "not-a-folder", "x");
  // A plain file stands where the folder should be.
  platform::FixedFolders blocked(dir / "not-a-folder", "");
  s.folders = &blocked;
  platform::ScopedMachine m2(s);
  // Each pass calls one of the two builders, and each must throw an error that names the blocked
  // folder; reaching ADD_FAILURE means nothing was thrown.
  for (int call = 0; call < 2; ++call) {
    try {
      if (call == 0) AppDataFileName(u"Sentravale.json");
      else getECCCertFileName("ann@example.org", true);
      ADD_FAILURE() << "no error";
    } catch (const platform::PlatformError& e) {
      EXPECT_NE(std::string(e.what()).find((dir / "not-a-folder").string()), std::string::npos) << e.what();
    }
  }
}

TEST_F(LogTip, LoadUserConfiguration) {
  const auto file = AppData() / "SentravaleUserData.json";
  EXPECT_EQ(marking::LoadUserConfiguration(), u"");  // missing file
  struct Case {
    const char* content;
    Text name;
  };
  // A name comes back only when ECC is an object holding a myCert string. A wrong shape, a
  // document that does not parse, or an empty file gives the empty text.
  const Case cases[] = {
      {R"({"categories":[],"ECC":{"myCert":"ann@example.org"},"templates":[]})", u"ann@example.org"},
      {R"({"ECC": {"myCert": "b\u00e9@x.org"}})", u"b\u00e9@x.org"},
      {R"({"ECC": {"myCert": "-"}})", u"-"},
      {R"({"ECC": {}})", u""},
      {R"({"ECC": "ann"})", u""},
      {R"({"categories": []})", u""},
      {R"({"ECC": {"myCert": "ann"})", u""},  // does not parse
      {R"([1, 2])", u""},
      {"", u""},
  };
  // Each case overwrites the same file before it is read.
  for (const auto& c : cases) {
    WriteFileBytes(file, c.content);
    EXPECT_EQ(marking::LoadUserConfiguration(), c.name) << c.content;
  }
  std::filesystem::remove(file);
  // With a folder in the file's place the file cannot be read, and the result is again the empty
  // text.
  std::filesystem::create_directory(file);  // unreadable
  EXPECT_EQ(marking::LoadUserConfiguration(), u"");
  // Read failures are silent: there is no pending box and no tip.
  EXPECT_EQ(ui.Pending(), 0u);
  EXPECT_EQ(ui.tip.shown, 0);  // nothing reported
}
