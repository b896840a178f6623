#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/addin_framework/addin_framework.h"
#include "platform/clock.h"
#include "platform/controls/button.h"
#include "platform/ribbon/ribbon.h"
#include "support/scripted_ui_support.h"

using namespace platform;
using namespace platform::ribbon;
using platform::addin::AddInFramework;
using platform::addin::AddInModule;
using platform::addin::HostKind;

TEST(RibbonLayout, CaptionsTipsAndTagsAsDesigned) {
  auto r = SentravaleRibbon();
  struct Row {
    const char16_t* id;
    const char16_t* caption;
    bool large, visible, enabled;
  } rows[] = {
      {u"rtSentravaleOutlook.group", u"Sentravale", false, true, true},
      {u"rtSentravaleOutlook.classify", u"Sentravale", true, true, true},
      {u"rtSentravaleOutlook.classify.menu", u"Quick Select", false, true, true},
      {u"rtSentravaleOutlook.sealora", u"Sealora", true, true, true},
      {u"rtSentravaleOutlook.sealora.menu", u"EncryptionMenu", true, true, true},
      {u"rtSentravaleOutlook.sealora.savePublicKey", u"Safe a Public Key (from attachment)", true, true, true},
      {u"rtSentravaleOutlook.sealora.generateCertificate", u"Generate my Certificate", true, true, true},
      {u"rtSentravaleOutlook.pdfExport", u"PDF Export", true, false, false},
      {u"rtSentravaleOutlook.admin", u"Sentravale (Admin)", false, true, true},
      {u"rtSentravaleOutlook.reloadConfig", u"Reload Config", true, true, true},
      {u"rtSentravaleOutlook_ReadMail.sealora", u"Sealora", true, true, true},
      {u"rtOLExplorer.sealora.generateCertificate", u"Generate My Certificate", true, true, true},
      {u"rtSentravaleWord.test", u"Test", false, false, true},
      {u"rtSentravaleExcel.properties", u"Pro- perties", true, true, true},
      {u"rtSentravaleExcel.test", u"Test", false, false, true},
      {u"rtSentravalePowerPoint.standardClass", u"Stand. Class", true, true, true},
      {u"rtSentravalePowerPoint.quickSelect10", u"", true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(TextToUtf8(row.id));
    RibbonControl& c = r->Get(row.id);
    EXPECT_EQ(c.Caption, row.caption);
    EXPECT_EQ(c.Large, row.large);
    EXPECT_EQ(c.Visible, row.visible);
    EXPECT_EQ(c.Enabled, row.enabled);
  }
  RibbonControl& sealora = r->Get(u"rtSentravaleOutlook.sealora");
  EXPECT_TRUE(sealora.Toggle);
  EXPECT_EQ(sealora.ScreenTip, u"Encrypt Attachments");
  EXPECT_EQ(sealora.SuperTip,
            u"In the menu select the encryption method. Press the Sealora buttom to encrypt attachments.");
  // The encryption menu by index, as the protection commands count it.
  const char16_t* menu[] = {u"Encryption Mode", u"Generic", u"PIN", u"Certificate", u"Decrypt", u"Decrypt",
                            u"Key Management", u"Safe a Public Key (from attachment)", u"Attach my Public Key",
                            u"Generate my Certificate", u"Show Available Public Keys"};
  RibbonControl& m = r->Get(u"rtSentravaleOutlook.sealora.menu");
  ASSERT_EQ(m.ChildCount(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m.Child(i).Caption, menu[i]) << i;
  EXPECT_TRUE(m.Child(1).Toggle && m.Child(2).Toggle && m.Child(3).Toggle);
  EXPECT_EQ(m.Child(3).SuperTip, u"only those with the certificate of recipients (To, CC, BCC) can decrypt");
  EXPECT_EQ(r->Get(u"rtSentravaleOutlook.showXHeader").SuperTip,
            u"Displays X-Header information written or detected by Sentravale ");
  EXPECT_EQ(r->Get(u"rtSentravaleWord.pdfExport").ScreenTip, u"Export to PDF");
  EXPECT_EQ(r->Get(u"rtSentravaleWord.test").Description, u"Test");
  // PowerPoint export options and their tags.
  RibbonControl& opts = r->Get(u"rtSentravalePowerPoint.pdfExport.menu");
  EXPECT_EQ(opts.Caption, u"Options");
  std::vector<std::pair<Text, int>> got;
  for (int i = 0; i < opts.ChildCount(); ++i) got.emplace_back(opts.Child(i).Caption, opts.Child(i).Tag);
  EXPECT_EQ(got, (std::vector<std::pair<Text, int>>{{u"One Slide per page", 1},   {u"Two Slides per page", 2},
                                                    {u"Four Slides per page", 8}, {u"Six Slides per page", 4},
                                                    {u"Nine Slides per page", 9}, {u"Notes", 5},
                                                    {u"Outline", 6}}));
  // Tabs per window.
  EXPECT_EQ(r->TabsFor(u"Outlook.MailCompose").size(), 1u);
  EXPECT_EQ(r->TabsFor(u"Outlook.MeetingRequestSend")[0]->IdMso, u"TabNewMailMessage");
  EXPECT_EQ(r->TabsFor(u"Outlook.Explorer")[0]->IdMso, u"TabMail");
  EXPECT_EQ(r->TabsFor(u"Outlook.Mail.Read.ContextMenuAttachments").size(), 1u);
}

TEST(RibbonLayout, TheConfigurationDrivesQuickSelectAdminAndProtection) {
  auto r = SentravaleRibbon();
  std::vector<std::string> clicks;
  r->quickSelectHandler = [&](RibbonControl& b) {
    clicks.push_back(TextToUtf8(b.id) + "#" + std::to_string(b.Tag) + "=" + TextToUtf8(b.Description));
  };
  RibbonSink& sink = *r;
  for (QuickSelectMenu menu : kAllQuickSelectMenus) {
    for (int i = 1; i <= 10; ++i) sink.HideQuickSelectButton(menu, i);
    sink.ShowQuickSelectButton(menu, 2, u"SECRET", u"{rec2}");
  }
  EXPECT_FALSE(r->QuickSelectButton(QuickSelectMenu::Excel, 1).Visible);
  RibbonControl& b = r->QuickSelectButton(QuickSelectMenu::Excel, 2);
  EXPECT_EQ(b.id, u"rtSentravaleExcel.quickSelect2");
  EXPECT_TRUE(b.Visible);
  EXPECT_EQ(b.Caption, u"SECRET");
  b.OnClick(b);
  EXPECT_EQ(clicks, std::vector<std::string>{"rtSentravaleExcel.quickSelect2#2={rec2}"});
  EXPECT_THROW(sink.HideQuickSelectButton(QuickSelectMenu::Word, 11), PlatformError);
  sink.SetAdminGroupVisible(false);
  EXPECT_FALSE(r->Get(u"rtSentravaleOutlook.admin").Visible);
  sink.SetProtectionControlsVisible(false);
  EXPECT_FALSE(r->Get(u"rtSentravaleOutlook.sealora").Shown());
  EXPECT_FALSE(r->Get(u"rtSentravaleOutlook_ReadMail.sealora.decrypt").Shown());
  EXPECT_FALSE(r->Get(u"rtOLExplorer.sealora").Shown());
  EXPECT_TRUE(r->Get(u"rtSentravaleOutlook.classify").Shown());
}

namespace {

struct Module : AddInModule {
  std::vector<std::string> log;
  std::shared_ptr<Timer> timer;
  void ConnectHostEvents(AddInFramework&) override { log.push_back("events"); }
};

}  // namespace

TEST(AddInFramework, ConnectRaisesInitializeAndDisconnectStopsEverything) {
  testsupport::TestUi ui;
  ManualClock clock;
  auto ribbon = SentravaleRibbon();
  AddInFramework fw(ui, clock, ribbon.get());
  outlook::Application outlook;
  Module m;
  m.OnAddInInitialize = [&] {
    m.log.push_back(std::string("init host ") + std::to_string(static_cast<int>(m.HostType())) +
                    (m.FOutlook == &outlook ? " outlook" : ""));
    m.timer = fw.CreateTimer(500, [&] { m.log.push_back("tick " + std::to_string(clock.NowMs())); });
    m.timer->SetEnabled(true);
  };
  m.OnAddInFinalize = [&] { m.log.push_back("final"); };
  m.OnInspectorActivate = [&](outlook::Inspector&) { m.log.push_back("activate"); };
  fw.ConnectOutlook(m, outlook);
  EXPECT_TRUE(m.Connected());
  outlook.NewMail();
  clock.Advance(1000);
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
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ninit failed");
  fw.ConnectOutlook(m, outlook);  // returns normally
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ncheck failed");
  auto insp = outlook.NewMail();
  EXPECT_FALSE(outlook.Send(*insp));  // Cancel stays set
  EXPECT_EQ(insp->CurrentItem()->State(), outlook::ItemState::Draft);
  // A handler a person starts on a form goes to the same box while connected.
  TButton button;
  button.OnClick = [] { throw std::runtime_error("insert failed"); };
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\ninsert failed");
  button.UserClick();
  fw.Disconnect();
  EXPECT_THROW(button.UserClick(), std::runtime_error);
}

TEST(AddInFramework, RibbonClicksToggleFirstAndIgnoreHiddenControls) {
  testsupport::TestUi ui;
  ManualClock clock;
  auto ribbon = SentravaleRibbon();
  AddInFramework fw(ui, clock, ribbon.get());
  outlook::Application outlook;
  Module m;
  std::vector<std::string> seen;
  ribbon->Bind(u"rtSentravaleOutlook.sealora", [&](RibbonControl& c) { seen.push_back(c.Pressed ? "on" : "off"); });
  ribbon->Bind(u"rtSentravaleOutlook.reloadConfig", [&](RibbonControl&) { seen.push_back("reload"); });
  EXPECT_FALSE(fw.ClickRibbon(u"rtSentravaleOutlook.sealora"));  // not connected: nothing runs
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(ribbon->Get(u"rtSentravaleOutlook.sealora").Pressed);
  fw.ConnectOutlook(m, outlook);
  fw.ClickRibbon(u"rtSentravaleOutlook.sealora");
  fw.ClickRibbon(u"rtSentravaleOutlook.sealora");
  ribbon->SetAdminGroupVisible(false);
  EXPECT_FALSE(fw.ClickRibbon(u"rtSentravaleOutlook.reloadConfig"));
  EXPECT_FALSE(fw.ClickRibbon(u"rtSentravaleOutlook.pdfExport"));  // hidden and disabled
  EXPECT_FALSE(fw.ClickRibbon(u"no.such.control"));
  ribbon->SetAdminGroupVisible(true);
  EXPECT_TRUE(fw.ClickRibbon(u"rtSentravaleOutlook.reloadConfig"));
  EXPECT_EQ(seen, (std::vector<std::string>{"on", "off", "reload"}));
}

TEST(AddInFramework, TimersFireWhileAPromptIsOpen) {
  testsupport::TestUi ui;
  ManualClock clock;
  auto ribbon = SentravaleRibbon();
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
    fw.Ui().MessageDlg(u"Question?", MsgKind::Confirmation, MsgButtons::YesNo);
    log.push_back("box closed");
  });
  fw.ConnectOutlook(m, outlook);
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
  EXPECT_EQ(fw.Module(), nullptr);
  outlook.NewMail();
  clock.Advance(100);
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
  int id = item->AttachmentAdd.Connect(fw.Guarded([&](std::shared_ptr<outlook::Attachment> a) {
    names.push_back(TextToUtf8(a->FileName()));
    throw std::runtime_error("sink failed");
  }));
  ui.ExpectErrorBox(u"Sentravale_class error: the add-in has fired an exception.\r\nsink failed");
  EXPECT_NO_THROW(item->Attachments().AddContent(u"a.txt", "x"));
  EXPECT_EQ(item->Attachments().Count(), 1);  // the attachment stays
  item->AttachmentAdd.Disconnect(id);
  item->Attachments().AddContent(u"b.txt", "y");
  EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
  fw.Disconnect();
}
