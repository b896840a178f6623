/*
 * Checks the application log and the tip shown with it, on the test machine services with a tip
 * window. A log line is the date text, the time text, the message and CR LF, written as UTF-8.
 * LogAndNotify appends to the log and shows the message, numbered, in the tip at the cursor; a
 * failing log write or an absent tip window still lets the caller go on.
 */
#include <gtest/gtest.h>

#include "marking/balloon.h"
#include "marking/log.h"
#include "marking_machine_fixture.h"
#include "os/platform_error.h"

using namespace marking;
using os::T;
using os::Text;
using testsupport::WriteFileBytes;

namespace {
class LogTip : public markingtest::MachineFixture {};
}  // namespace

TEST_F(LogTip, LogLinesAreExact) {
  EXPECT_EQ(FormatLogLine({"12/31/24", "23:59:58"}, u"ERROR - X"), "12/31/24 23:59:58 - ERROR - X\r\n");
  EXPECT_TRUE(WriteLog(u"first"));
  // Lines written from here take the new stamp; the first line keeps the fixture's starting stamp.
  wall.stamp = {"14.12.2026", "09:00:00"};
  EXPECT_TRUE(WriteLog(T("zweite Zeile \u00e9\u20ac")));
  EXPECT_EQ(os::TryReadWholeFile(AppData() / "Sentravale.log"),
            "13.12.2026 14:30:05 - first\r\n14.12.2026 09:00:00 - zweite Zeile \xC3\xA9\xE2\x82\xAC\r\n");
  EXPECT_EQ(ui.tip.shown, 0);  // WriteLog alone shows nothing
}

TEST_F(LogTip, LogAndNotifyWritesAndShowsTheTip) {
  ui.cursor = {300, 200};
  LogAndNotify(u"WARNING - one");
  ui.cursor = {310, 220};
  LogAndNotify(u"WARNING - two");
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"WARNING - one", "WARNING - two"}));
  // The tip's list holds the newest entry first, each numbered in order of arrival.
  EXPECT_EQ(balloon->Memo1, (std::vector<Text>{u"2) WARNING - two", u"1) WARNING - one"}));
  EXPECT_EQ(ui.tip.topic, u"Sentravale");
  EXPECT_EQ(ui.tip.memo, u"2) WARNING - two\r\n1) WARNING - one");
  EXPECT_EQ(ui.tip.left, 310);
  EXPECT_EQ(ui.tip.top, 220);
  EXPECT_TRUE(ui.tip.visible);
  EXPECT_EQ(balloon->TipNmbr, 3);
}

TEST_F(LogTip, AFailingLogWriteDoesNotStopTheCaller) {
  // The log's place is taken by a folder.
  os::CreateDirectories(AppData() / "Sentravale.log");
  EXPECT_FALSE(WriteLog(u"lost"));
  LogAndNotify(u"still shown");
  EXPECT_EQ(ui.tip.memo, u"1) still shown");
  // No application-data folder at all.
  os::FixedFolders broken("", "");
  os::MachineServices s = os::Machine();
  s.folders = &broken;
  os::ScopedMachine m(s);
  EXPECT_FALSE(WriteLog(u"lost"));
  LogAndNotify(u"shown anyway");
  EXPECT_EQ(balloon->Memo1.front(), u"2) shown anyway");
  marking::Balloon = nullptr;
  LogAndNotify(u"no tip window: only the log");  // no crash
}
