/*
 * Exercises AddInFramework through a Module connected to an outlook::Application, with a TestUi
 * that scripts prompts and error boxes and a ManualClock whose timers fire only when it is
 * advanced. Connecting calls the module's host-event hook and then its initialize handler. From
 * then until Disconnect, host events, ribbon clicks, timer ticks and guarded handlers reach the
 * module; Disconnect raises finalize, removes handlers and stops timers. An exception thrown from
 * any of these is caught and shown as one error box, so each ExpectErrorBox is queued before the
 * action that raises it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "office/addin_framework.h"
#include "os/clock.h"
#include "ui/controls/button.h"
#include "ui/ribbon.h"
#include "support/scripted_ui_support.h"

using namespace os;
using namespace ui;
using namespace office;
using namespace ui::ribbon;
using office::framework::AddInFramework;
using office::framework::AddInModule;
using office::framework::HostKind;

namespace {

// A bare module that logs the framework's host-event hook and holds the timer its initialize
// handler creates, so a test can check that timer after Disconnect.
struct Module : AddInModule {
  std::vector<std::string> log;
  std::shared_ptr<Timer> timer;
  // Runs during ConnectOutlook ahead of OnAddInInitialize, which is why "events" leads the
  // expected log.
  void ConnectHostEvents(AddInFramework&) override { log.push_back("events"); }
};

// A compose tab of the add-in's shape: a classify button and a toggle in one group, an admin
// group with a command, and a control both hidden and disabled.
std::unique_ptr<Ribbon> TestRibbon() {
  auto r = std::make_unique<Ribbon>();
  const Text t = u"rtSentravaleOutlook";
  // Each control's id is the tab name plus a suffix; Bind, Get and ClickRibbon look controls up by
  // that full string.
  RibbonControl& tab = r->AddTab(t, u"TabNewMailMessage", {u"Outlook.MailCompose"});
  RibbonControl& group = tab.Add(ControlKind::Group, t + u".group", u"Sentravale");
  group.Add(ControlKind::SplitButton, t + u".classify", u"Sentravale");
  // Toggle makes a click flip Pressed before the bound handler runs.
  group.Add(ControlKind::SplitButton, t + u".sealora", u"Sealora").Toggle = true;
  RibbonControl& pdf = group.Add(ControlKind::Button, t + u".pdfExport", u"PDF");
  pdf.Visible = false;
  pdf.Enabled = false;
  // The reload button sits in a group of its own, so hiding that group alone hides it.
  tab.Add(ControlKind::Group, t + u".admin", u"Sentravale (Admin)").Add(ControlKind::Button, t + u".reloadConfig", u"Reload");
  return r;
}

}  // namespace

TEST(AddInFramework, ConnectRaisesInitializeAndDisconnectStopsEverything) {
  testsupport::TestUi ui;
  ManualClock clock;
  auto ribbon = TestRibbon();
  AddInFramework fw(ui, clock, ribbon.get());
  outlook::Application outlook;
  Module m;
  m.OnAddInInitialize = [&] {
    // HostType as an int, which the log expects to be 2 for an Outlook connection; FOutlook is
    // already set when initialize runs.
    m.log.push_back(std::string("init host ") + std::to_string(static_cast<int>(m.HostType())) +
                    (m.FOutlook == &outlook ? " outlook" : ""));
    // A 500 ms timer; with the clock advanced by 1000 ms it ticks at 500 and at 1000.
    m.timer = fw.CreateTimer(500, [&] { m.log.push_back("tick " + std::to_string(clock.NowMs())); });
    m.timer->SetEnabled(true);
  };
  m.OnAddInFinalize = [&] { m.log.push_back("final"); };
  m.OnInspectorActivate = [&](outlook::Inspector&) { m.log.push_back("activate"); };
  fw.ConnectOutlook(m, outlook);
  EXPECT_TRUE(m.Connected());
  // A new mail raises inspector activation, logged as "activate".
  outlook.NewMail();
  clock.Advance(1000);
  // Disconnect raises finalize, removes the module's InspectorActivate handler, clears FOutlook
  // and disables the timer, so the later mail and clock advance add nothing to the log.
  fw.Disconnect();
  outlook.NewMail();  // no longer delivered
  clock.Advance(1000);
  EXPECT_EQ(m.log, (std::vector<std::string>{"events", "init host 2 outlook", "activate", "tick 500", "tick 1000",
                                             "final"}));
  EXPECT_FALSE(m.Connected());
  EXPECT_EQ(m.FOutlook, nullptr);
  EXPECT_EQ(outlook.InspectorActivate.HandlerCount(), 0u);
  EXPECT_FALSE(m.timer->Enabled());
}

TEST(AddInFramework, ErrorBoundaryShowsTheBoxAndKeepsCancel) {
  testsupport::TestUi ui;
  ManualClock clock;
  AddInFramework fw(ui, clock);
  outlook::Application outlook;
  Module m;
  m.OnItemSend = [](std::shared_ptr<outlook::OutlookItem>, bool& cancel) {
    cancel = true;
    throw std::runtime_error("check failed");
  };
  m.OnAddInInitialize = [] { throw std::runtime_error("init failed"); };
  // The box is queued before the call that raises it; the init exception does not escape
  // ConnectOutlook.
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ninit failed");
  fw.ConnectOutlook(m, outlook);  // returns normally
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ncheck failed");
  auto insp = outlook.NewMail();
  // The handler set cancel before throwing; the boundary keeps that value, so Send returns false
  // and the item stays a draft.
  EXPECT_FALSE(outlook.Send(*insp));  // Cancel stays set
  EXPECT_EQ(insp->CurrentItem()->State(), outlook::ItemState::Draft);
  // A handler a person starts on a form goes to the same box while connected.
  TButton button;
  button.OnClick = [] { throw std::runtime_error("insert failed"); };
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ninsert failed");
  // A click handler on a form goes through the same box while a module is connected; after
  // Disconnect its exception reaches the caller.
  button.UserClick();
  fw.Disconnect();
  EXPECT_THROW(button.UserClick(), std::runtime_error);
}

TEST(AddInFramework, RibbonClicksToggleFirstAndIgnoreHiddenControls) {
  testsupport::TestUi ui;
  ManualClock clock;
  auto ribbon = TestRibbon();
  AddInFramework fw(ui, clock, ribbon.get());
  outlook::Application outlook;
  Module m;
  std::vector<std::string> seen;
  ribbon->Bind(u"rtSentravaleOutlook.sealora", [&](RibbonControl& c) { seen.push_back(c.Pressed ? "on" : "off"); });
  ribbon->Bind(u"rtSentravaleOutlook.reloadConfig", [&](RibbonControl&) { seen.push_back("reload"); });
  // With no connected module the click returns false, runs no handler and leaves the toggle
  // unpressed.
  EXPECT_FALSE(fw.ClickRibbon(u"rtSentravaleOutlook.sealora"));  // not connected: nothing runs
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(ribbon->Get(u"rtSentravaleOutlook.sealora").Pressed);
  fw.ConnectOutlook(m, outlook);
  // Two clicks on the toggle: Pressed is flipped before the handler reads it, giving "on" and then
  // "off".
  fw.ClickRibbon(u"rtSentravaleOutlook.sealora");
  fw.ClickRibbon(u"rtSentravaleOutlook.sealora");
  // Hiding the parent group makes its controls unclickable even though the button itself is still
  // visible.
  ribbon->Get(u"rtSentravaleOutlook.admin").Visible = false;
  EXPECT_FALSE(fw.ClickRibbon(u"rtSentravaleOutlook.reloadConfig"));
  EXPECT_FALSE(fw.ClickRibbon(u"rtSentravaleOutlook.pdfExport"));  // hidden and disabled
  EXPECT_FALSE(fw.ClickRibbon(u"no.such.control"));
  ribbon->Get(u"rtSentravaleOutlook.admin").Visible = true;
  EXPECT_TRUE(fw.ClickRibbon(u"rtSentravaleOutlook.reloadConfig"));
  EXPECT_EQ(seen, (std::vector<std::string>{"on", "off", "reload"}));
}

TEST(AddInFramework, TimersFireWhileAPromptIsOpen) {
  testsupport::TestUi ui;
  ManualClock clock;
  auto ribbon = TestRibbon();
  AddInFramework fw(ui, clock, ribbon.get());
  outlook::Application outlook;
  Module m;
  std::vector<std::string> log;
  m.OnAddInInitialize = [&] {
    m.timer = fw.CreateTimer(1000, [&] {
      log.push_back("tick");
      throw std::runtime_error("tick failed");  // the boundary catches it; the timer keeps running
    });
    m.timer->SetEnabled(true);
  };
  ribbon->Bind(u"rtSentravaleOutlook.classify", [&](RibbonControl&) {
    log.push_back("box open");
    // MessageDlg blocks until the scripted answer; the ticks raised while it is open run and are
    // reported before it returns.
    fw.Ui().MessageDlg(u"Question?", MsgKind::Confirmation, MsgButtons::YesNo);
    log.push_back("box closed");
  });
  fw.ConnectOutlook(m, outlook);
  // Advancing 2500 ms against the 1000 ms timer gives two ticks (at 1000 and 2000), each of which
  // throws, hence the two error boxes queued next.
  ui.ExpectMessage(u"Question?", MsgKind::Confirmation, MsgButtons::YesNo, MsgButton::Yes)
      .WhileOpen([&](const Prompt&) { clock.Advance(2500); });
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ntick failed");
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ntick failed");
  fw.ClickRibbon(u"rtSentravaleOutlook.classify");
  EXPECT_EQ(log, (std::vector<std::string>{"box open", "tick", "tick", "box closed"}));
}

TEST(AddInFramework, AModuleDestroyedWhileConnectedLeavesQuietly) {
  testsupport::TestUi ui;
  ManualClock clock;
  outlook::Application outlook;
  AddInFramework fw(ui, clock);
  int finals = 0, activations = 0;
  {
    Module m;
    m.OnAddInFinalize = [&] { ++finals; };
    m.OnInspectorActivate = [&](outlook::Inspector&) { ++activations; };
    m.OnAddInInitialize = [&] {
      m.timer = fw.CreateTimer(10, [&] { ++activations; });
      m.timer->SetEnabled(true);
    };
    fw.ConnectOutlook(m, outlook);
  }
  // Destroying the module detached it: the framework holds none, and neither the new mail nor the
  // 10 ms timer reaches its handlers.
  EXPECT_EQ(fw.Module(), nullptr);
  outlook.NewMail();
  clock.Advance(100);
  // With no module left, Disconnect raises no finalize.
  fw.Disconnect();
  EXPECT_EQ(finals, 0);
  EXPECT_EQ(activations, 0);
}

TEST(AddInFramework, ItemEventsThroughAGuardedHandler) {
  testsupport::TestUi ui;
  ManualClock clock;
  outlook::Application outlook;
  AddInFramework fw(ui, clock);
  Module m;
  fw.ConnectOutlook(m, outlook);
  auto item = outlook.NewMail()->CurrentItem();
  std::vector<std::string> names;
  // Guarded wraps a signal handler in the same error boundary, so its throw becomes a box instead
  // of reaching AddContent.
  int id = item->AttachmentAdd.Connect(fw.Guarded([&](std::shared_ptr<outlook::Attachment> a) {
    names.push_back(TextToUtf8(a->FileName()));
    throw std::runtime_error("sink failed");
  }));
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\nsink failed");
  EXPECT_NO_THROW(item->Attachments().AddContent(u"a.txt", "x"));
  EXPECT_EQ(item->Attachments().Count(), 1);  // the attachment stays
  // Once the sink is disconnected, b.txt is not recorded.
  item->AttachmentAdd.Disconnect(id);
  item->Attachments().AddContent(u"b.txt", "y");
  EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
  fw.Disconnect();
}
