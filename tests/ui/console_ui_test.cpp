/*
 * Drives the console user interface with scripted input lines and checks the answers it returns
 * and the text it writes to a string stream. Lines hands out queued strings through a LineSource
 * callback and reports end of input once the queue is empty, which the tests use to check each
 * dialog's fallback answer. CountingForm is a minimal modal form whose console commands raise a
 * counter or set its modal result. The event-loop tests use a pipe and a timer to show that timers
 * fire while a reader waits for input, and that Run ends on Quit or once no enabled timer is left.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <sstream>

#include "ui/console_ui.h"
#include "os/event_loop.h"

using namespace os;
using namespace ui;

namespace {
struct Lines {
  std::deque<std::string> q;
  ConsoleUi::LineSource Source() {
    // The lambda captures this, so the Lines object must outlive the ConsoleUi holding the source.
    // Each call pops the front line, so lines arrive in the order they were queued.
    return [this]() -> std::optional<std::string> {
      if (q.empty()) return std::nullopt;
      std::string s = q.front();
      q.pop_front();
      return s;
    };
  }
};

struct CountingForm : IModalForm {
  Text FormName() const override { return u"Counter"; }
  Text ConsoleView() const override { return T("count " + std::to_string(count)); }
  bool ConsoleCommand(const Text& c) override {
    // The comma operator returns true after the side effect. Any other command returns false, and
    // the test expects "Unknown command" in the output after the unhandled "bogus" line.
    if (c == u"inc") return ++count, true;
    if (c == u"insert") return modalResult = ModalResult::OK, true;
    return false;
  }
  int count = 0;
};
}  // namespace

TEST(ConsoleUi, MessageBoxesTakeNumbersOrNames) {
  Lines in;
  // "7" is out of range for Yes/No, so the range message is shown and another line is read. "no"
  // then picks No by name, "2" picks Cancel, the empty line picks the single Abort button, and
  // "ALL" matches All whatever its case.
  in.q = {"7", "no", "2", "", "ALL"};
  std::ostringstream out;
  ConsoleUi ui(in.Source(), out);
  EXPECT_EQ(ui.MessageDlg(u"Line one\rLine two", MsgKind::Warning, MsgButtons::YesNo), MsgButton::No);
  EXPECT_EQ(ui.MessageDlg(u"q", MsgKind::Confirmation, MsgButtons::OKCancel), MsgButton::Cancel);
  EXPECT_EQ(ui.MessageDlg(u"q", MsgKind::Error, MsgButtons::Abort), MsgButton::Abort);  // Enter on one button
  EXPECT_EQ(ui.MessageDlg(u"q", MsgKind::Confirmation, MsgButtons::YesNoAll), MsgButton::All);
  // End of input: Cancel, else No, else the only button.
  EXPECT_EQ(ui.MessageDlg(u"q", MsgKind::Confirmation, MsgButtons::YesNoCancel), MsgButton::Cancel);
  EXPECT_EQ(ui.MessageDlg(u"q", MsgKind::Confirmation, MsgButtons::YesNo), MsgButton::No);
  EXPECT_EQ(ui.MessageDlg(u"q", MsgKind::Error, MsgButtons::Abort), MsgButton::Abort);
  const std::string s = out.str();
  // Each \r in the message starts a new "| " line under a header naming the kind, followed by the
  // numbered buttons.
  EXPECT_NE(s.find("+-- Warning --\n| Line one\n| Line two\n+ [1] Yes [2] No\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Answer with a number from 1 to 2"), std::string::npos);
}

TEST(ConsoleUi, InputsFormsAndFiles) {
  Lines in;
  // "typed" and "pw" answer the two inputs. "inc", "inc", "bogus" and "insert" close the first
  // form with OK at count 2. "inc" and "cancel" close the second at count 3. "" keeps the proposed
  // file name and "/tmp/x.pdf" replaces it. Every call after that meets end of input.
  in.q = {"typed", "pw", "inc", "inc", "bogus", "insert", "inc", "cancel", "", "/tmp/x.pdf"};
  std::ostringstream out;
  std::vector<bool> echo;
  // The third argument switches echo; recording each call shows echo goes off for the password and
  // back on afterwards.
  ConsoleUi ui(in.Source(), out, [&](bool on) { echo.push_back(on); });
  EXPECT_EQ(ui.InputBox(u"Sentravale", u"Text:", u"d"), u"typed");
  Text pw;
  EXPECT_TRUE(ui.InputPassword(u"Sentravale", u"Password:", pw));
  EXPECT_EQ(pw, u"pw");
  EXPECT_EQ(echo, (std::vector<bool>{false, true}));
  CountingForm f;
  EXPECT_EQ(ui.ShowModal(f), ModalResult::OK);
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(ui.ShowModal(f), ModalResult::Cancel);
  EXPECT_EQ(f.count, 3);
  Text file = u"proposed.pdf";
  EXPECT_TRUE(ui.PromptForFileName(u"Export", true, file));  // empty line: the proposal
  EXPECT_EQ(file, u"proposed.pdf");
  EXPECT_TRUE(ui.PromptForFileName(u"Export", true, file));
  EXPECT_EQ(file, u"/tmp/x.pdf");
  // End of input cancels.
  EXPECT_EQ(ui.InputBox(u"c", u"p", u"dflt"), u"dflt");
  EXPECT_FALSE(ui.InputPassword(u"c", u"p", pw));
  EXPECT_EQ(ui.ShowModal(f), ModalResult::Cancel);
  EXPECT_FALSE(ui.PromptForFileName(u"Export", true, file));
  EXPECT_NE(out.str().find("Unknown command"), std::string::npos);
  // The typed password must not appear in the output.
  EXPECT_EQ(out.str().find("pw\n"), std::string::npos);
}

TEST(EventLoop, TimersFireWhileWaitingForInput) {
  RealClock clock;
  EventLoop loop(clock);
  int fds[2];
  // Data reaches the pipe only from the timer handler on its third tick, so InputBox returns only
  // if timers keep firing while it waits. The 14 bytes end without a newline before the write end
  // closes, so the reader gives "partial" as a last line and then nullopt.
  ASSERT_EQ(::pipe(fds), 0);
  Timer timer(clock);
  int ticks = 0;
  timer.SetInterval(20);
  timer.OnTimer = [&] {
    if (++ticks == 3) {
      (void)!::write(fds[1], "answer\npartial", 14);
      ::close(fds[1]);
    }
  };
  timer.SetEnabled(true);
  LineReader reader(fds[0], &loop);
  std::ostringstream out;
  ConsoleUi ui(reader, out);
  EXPECT_EQ(ui.InputBox(u"c", u"p", u""), u"answer");  // arrives only through the timer
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(reader.ReadLine(), "partial");
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
  ::close(fds[0]);

  timer.SetEnabled(false);
  int quiet[2];
  ASSERT_EQ(::pipe(quiet), 0);
  // Nobody writes to this pipe, so the 30 ms wait times out.
  EXPECT_FALSE(loop.WaitReadable(quiet[0], 30));  // nothing arrives: the time-out answers false
  ::close(quiet[0]);
  ::close(quiet[1]);
}

TEST(EventLoop, RunStopsOnQuitOrWhenNoTimerIsLeft) {
  RealClock clock;
  EventLoop loop(clock);
  Timer a(clock);
  int n = 0;
  a.SetInterval(5);
  a.OnTimer = [&] {
    if (++n == 3) loop.Quit();
  };
  a.SetEnabled(true);
  loop.Run();
  EXPECT_EQ(n, 3);
  // The handler disables its own timer, so after one firing no enabled timer remains and Run
  // returns by itself.
  a.OnTimer = [&] { a.SetEnabled(false); };
  loop.Run();  // returns once the one-shot has fired
  EXPECT_FALSE(a.Enabled());
}

TEST(ConsoleUi, ControlCharactersFromOutsideAreShownAsQuestionMarks) {
  Lines in;
  in.q = {"1", ""};
  std::ostringstream out;
  ConsoleUi ui(in.Source(), out);
  // An attachment name with an escape sequence, a bell and a C1 control in a box and a caption.
  const Text evil = u"a\x1B]0;owned\x07.docx\x9B" u"2J";
  // ESC, BEL and the C1 control 0x9B must each become "?", while the tab is kept; 0x9B would
  // appear in UTF-8 as the two bytes C2 9B.
  ui.MessageDlg(u"Summary:\r" + evil + u"\tend", MsgKind::Warning, MsgButtons::OK);
  ui.InputBox(evil, u"prompt", Text());
  const std::string s = out.str();
  EXPECT_EQ(s.find('\x1B'), std::string::npos);
  EXPECT_EQ(s.find('\x07'), std::string::npos);
  EXPECT_EQ(s.find("\xC2\x9B"), std::string::npos);
  EXPECT_NE(s.find("| Summary:\n| a?]0;owned?.docx?2J\tend\n"), std::string::npos) << s;
  EXPECT_NE(s.find("+-- a?]0;owned?.docx?2J --"), std::string::npos) << s;
}
