/*
 * Tests ScriptedUi: a full script answered in order with a timer firing while a box is open, each
 * kind of unexpected prompt reported through GoogleTest as a non-fatal failure, the default
 * throwing handler and dismissal answers, and any-text expectations with tip and progress state. A
 * small modal form double counts its OnShow calls and receives a value from the form driver.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "os/clock.h"
#include "support/scripted_ui.h"
#include "support/scripted_ui_support.h"

using namespace os;
using namespace ui;

namespace {
// A modal form double: shows counts OnShow calls and ticked is set by the test's driver to prove
// the driver ran on this form.
struct Form : IModalForm {
  Text FormName() const override { return u"TRelForm"; }
  void OnShow() override { ++shows; }
  int shows = 0;
  int ticked = 0;
};
}  // namespace

// The timer has a 100 ms interval and whileOpen advances the clock by 250 ms while the box is
// open, so it fires at 100 and 200 and ticks reaches 2 before MessageDlg returns.
TEST(ScriptedUi, AnswersQueuedPromptsInOrder) {
  ManualClock clock;
  Timer timer(clock);
  int ticks = 0;
  timer.SetInterval(100);
  timer.OnTimer = [&] { ++ticks; };
  timer.SetEnabled(true);

  testsupport::TestUi ui;
  ui.ExpectMessage(u"Send anyway?", MsgKind::Confirmation, MsgButtons::YesNo, MsgButton::No)
      .WhileOpen([&](const Prompt&) { clock.Advance(250); });  // timers fire while the box is open
  ui.ExpectInput(u"PIN:", T("1234"));
  // No answer means the user cancels, so the InputBox below returns its own default text.
  ui.ExpectInput(u"Name:", std::nullopt);
  ui.ExpectPassword(u"Password:", T("s3cret"));
  ui.ExpectForm(u"TRelForm", [](IModalForm& f) {
    static_cast<Form&>(f).ticked = 2;
    return ModalResult::OK;
  });
  ui.ExpectFileName(u"Export", std::nullopt);
  ui.ExpectErrorBox(u"Sentravale error: the add-in has fired an exception.\r\nboom");
  ui.ExpectShowMessage(u"Done");

  EXPECT_EQ(ui.MessageDlg(u"Send anyway?", MsgKind::Confirmation, MsgButtons::YesNo), MsgButton::No);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(ui.InputBox(u"Sentravale", u"PIN:", u""), u"1234");
  EXPECT_EQ(ui.InputBox(u"Sentravale", u"Name:", u"default"), u"default");  // cancelled
  Text pw;
  EXPECT_TRUE(ui.InputPassword(u"Sentravale", u"Password:", pw));
  EXPECT_EQ(pw, u"s3cret");
  Form form;
  // ShowModal must reset this before the driver runs, so OK here proves nothing by itself; the
  // driver's OK is what is returned.
  form.modalResult = ModalResult::OK;  // left from an earlier showing
  EXPECT_EQ(ui.ShowModal(form), ModalResult::OK);
  EXPECT_EQ(form.shows, 1);
  EXPECT_EQ(form.ticked, 2);
  Text file = u"a.pdf";
  EXPECT_FALSE(ui.PromptForFileName(u"Export", true, file));
  EXPECT_EQ(file, u"a.pdf");
  ui.ErrorBox(u"Sentravale error: the add-in has fired an exception.\r\nboom");
  ui.ShowMessage(u"Done");
  ui.BeepTone(600, 600);
  EXPECT_EQ(ui.Pending(), 0u);
  EXPECT_TRUE(ui.Failures().empty());

  const std::string transcript = ui.TranscriptText();
  EXPECT_NE(transcript.find("MessageDlg Confirmation [Yes, No] \"Send anyway?\"\n  -> No"), std::string::npos)
      << transcript;
  // The masked log shows only the password's length, and the next check proves the text itself
  // never reaches the transcript.
  EXPECT_NE(transcript.find("(6 characters, masked)"), std::string::npos);
  EXPECT_EQ(transcript.find("s3cret"), std::string::npos);  // the password never reaches the transcript
  EXPECT_NE(transcript.find("ErrorBox \"Sentravale error: the add-in has fired an exception.\\r\\nboom\""),
            std::string::npos);
  EXPECT_NE(transcript.find("Beep 600 Hz 600 ms"), std::string::npos);
}

// TestUi reports through ADD_FAILURE, so each block is wrapped in EXPECT_NONFATAL_FAILURE and the
// expected substring must appear in a reported failure.
TEST(ScriptedUi, UnexpectedPromptsFailTheTest) {
  // Nothing queued.
  EXPECT_NONFATAL_FAILURE(
      {
        testsupport::TestUi ui;
        EXPECT_EQ(ui.MessageDlg(u"Surprise", MsgKind::Error, MsgButtons::Abort), MsgButton::Abort);
      },
      "unexpected prompt: MessageDlg Error [Abort] \"Surprise\"");
  // Wrong text, wrong kind of box, wrong button set.
  EXPECT_NONFATAL_FAILURE(
      {
        testsupport::TestUi ui;
        ui.ExpectMessage(u"A", MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
        ui.MessageDlg(u"B", MsgKind::Error, MsgButtons::Abort);
        ui.VerifyAllAnswered();
      },
      "expected: MessageDlg Error [Abort] \"A\"");
  // Only the message kind differs; a mismatch pops the expectation, so VerifyAllAnswered finds
  // nothing left to report.
  EXPECT_NONFATAL_FAILURE(
      {
        testsupport::TestUi ui;
        ui.ExpectMessage(u"A", MsgKind::Error, MsgButtons::Abort, MsgButton::Abort);
        ui.MessageDlg(u"A", MsgKind::Warning, MsgButtons::Abort);
        ui.VerifyAllAnswered();
      },
      "unexpected prompt");
  // Same text but a different kind of prompt, which still mismatches because the kind is always
  // compared.
  EXPECT_NONFATAL_FAILURE(
      {
        testsupport::TestUi ui;
        ui.ExpectInput(u"PIN:", T("1"));
        ui.ShowMessage(u"PIN:");
        ui.VerifyAllAnswered();
      },
      "expected: InputBox");
  // An answer that the box does not offer.
  EXPECT_NONFATAL_FAILURE(
      {
        testsupport::TestUi ui;
        ui.ExpectMessage(u"A", MsgKind::Error, MsgButtons::Abort, MsgButton::Yes);
        EXPECT_EQ(ui.MessageDlg(u"A", MsgKind::Error, MsgButtons::Abort), MsgButton::Abort);
      },
      "not among the buttons");
  // An expected prompt that never shows fails when the ScriptedUi ends.
  EXPECT_NONFATAL_FAILURE(
      {
        testsupport::TestUi ui;
        ui.ExpectShowMessage(u"never");
      },
      "expected prompt never shown: ShowMessage \"never\"");
}

// Fail records the message before the default handler throws, so Failures holds one entry; the
// quiet UI then gets four unexpected prompts, each answered by dismissal and each reported once.
TEST(ScriptedUi, DefaultHandlerThrowsAndUnexpectedFormsCancel) {
  ScriptedUi ui;
  EXPECT_THROW(ui.MessageDlg(u"x", MsgKind::Information, MsgButtons::OK), ScriptedUiFailure);
  EXPECT_EQ(ui.Failures().size(), 1u);

  std::vector<std::string> seen;
  ScriptedUi quiet([&](const std::string& m) { seen.push_back(m); });
  Form form;
  EXPECT_EQ(quiet.ShowModal(form), ModalResult::Cancel);
  EXPECT_EQ(form.modalResult, ModalResult::Cancel);
  EXPECT_EQ(quiet.InputBox(u"c", u"p", u"dflt"), u"dflt");
  Text pw = u"unchanged";
  EXPECT_FALSE(quiet.InputPassword(u"c", u"p", pw));
  EXPECT_EQ(pw, u"unchanged");
  // YesNoCancel's first button is Yes, which is the dismissal answer.
  EXPECT_EQ(quiet.MessageDlg(u"x", MsgKind::Confirmation, MsgButtons::YesNoCancel), MsgButton::Yes);
  EXPECT_EQ(seen.size(), 4u);
}

TEST(ScriptedUi, AnyTextAndTipAndProgressState) {
  testsupport::TestUi ui;
  // An expectation with no text set matches a box with any text; only its kind is constrained
  // here.
  Expectation any;
  any.kind = PromptKind::MessageDlg;
  any.button = MsgButton::Cancel;
  ui.Expect(any);
  EXPECT_EQ(ui.MessageDlg(u"whatever", MsgKind::Warning, MsgButtons::OKCancel), MsgButton::Cancel);

  ui.cursor = {10, 20};
  EXPECT_EQ(ui.GetCursorPos().x, 10);
  ui.TipShown(u"Sentravale", u"1) hello", 10, 20);
  // A change while the tip stays visible logs nothing, so the transcript line after the tip is the
  // hide from the next call.
  ui.TipChanged(254, 10, 21, true);
  EXPECT_EQ(ui.tip.opacity, 254);
  EXPECT_EQ(ui.tip.top, 21);
  ui.TipChanged(254, 10, 21, false);
  EXPECT_FALSE(ui.tip.visible);
  ui.ProgressShow(u"Sentravale_ProgressBar", 100);
  ui.ProgressStep(40);
  EXPECT_EQ(ui.progress.position, 40);
  ui.ProgressHide();
  EXPECT_FALSE(ui.progress.visible);
  EXPECT_NE(ui.TranscriptText().find("Tip \"Sentravale\" \"1) hello\"\nTip hidden"), std::string::npos);
}
