/*
 * Checks the ribbon layout that SentravaleRibbon builds and how ApplyRibbonSettings changes it.
 * The tests cover the caption, size, visibility and tips of named controls, the child order and
 * tags of menus, and the tabs each window type gets. They also check the rewiring of quick-select
 * buttons, the admin group and the protection controls from a settings object. Each test builds
 * its own ribbon, so changes made in one test never reach another. The last test checks that the
 * ids derived per quick-select menu exist in the layout.
 */
#include "addin/sentravale_ribbon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/platform_error.h"

using namespace addin;
using marking::QuickSelectMenu;
using os::PlatformError;
using os::Text;
using os::TextToUtf8;
using ui::ribbon::RibbonControl;

TEST(RibbonLayout, CaptionsTipsAndTagsAsDesigned) {
  auto r = SentravaleRibbon();
  // One expected control, found by id through Get; captions are compared character for character,
  // so any change of wording in the layout fails its row.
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
    // Names the row's id in every failure below, since the loop's expectations would otherwise be
    // indistinguishable.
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
  // ASSERT rather than EXPECT, so the index loop below never asks for a child past the end when
  // the count is wrong.
  ASSERT_EQ(m.ChildCount(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m.Child(i).Caption, menu[i]) << i;
  // Only the three mode entries at indices 1 to 3 are toggles; headings and commands around them
  // are not checked for it.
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
  // Pairs are collected so one comparison reports the whole order; tags are not positional, for
  // example "Four Slides per page" carries 8 and "Six Slides per page" carries 4.
  for (int i = 0; i < opts.ChildCount(); ++i) got.emplace_back(opts.Child(i).Caption, opts.Child(i).Tag);
  EXPECT_EQ(got, (std::vector<std::pair<Text, int>>{{u"One Slide per page", 1},   {u"Two Slides per page", 2},
                                                    {u"Four Slides per page", 8}, {u"Six Slides per page", 4},
                                                    {u"Nine Slides per page", 9}, {u"Notes", 5},
                                                    {u"Outline", 6}}));
  // Tabs per window.
  EXPECT_EQ(r->TabsFor(u"Outlook.MailCompose").size(), 1u);
  // Compose-style windows such as meeting requests put their tab first under the built-in new-mail
  // tab, while the explorer uses the mail tab.
  EXPECT_EQ(r->TabsFor(u"Outlook.MeetingRequestSend")[0]->IdMso, u"TabNewMailMessage");
  EXPECT_EQ(r->TabsFor(u"Outlook.Explorer")[0]->IdMso, u"TabMail");
  EXPECT_EQ(r->TabsFor(u"Outlook.Mail.Read.ContextMenuAttachments").size(), 1u);
}

TEST(RibbonLayout, TheConfigurationDrivesQuickSelectAdminAndProtection) {
  auto r = SentravaleRibbon();
  std::vector<std::string> clicks;
  // Records id, tag and description of the clicked button, showing that OnClick hands over the
  // button itself with the configured values.
  QuickSelectHandler handler = [&](RibbonControl& b) {
    clicks.push_back(TextToUtf8(b.id) + "#" + std::to_string(b.Tag) + "=" + TextToUtf8(b.Description));
  };
  marking::RibbonSettings settings;
  for (QuickSelectMenu menu : marking::kAllQuickSelectMenus) {
    // Slot 2 of every menu; the checks below show the field order as visible, tag, caption,
    // description.
    settings.Quick(menu, 2) = {true, 2, u"SECRET", u"{rec2}"};
  }
  ApplyRibbonSettings(settings, *r, handler);
  // Slot 1 got no settings, so applying them leaves it hidden.
  EXPECT_FALSE(QuickSelectButton(*r, QuickSelectMenu::Excel, 1).Visible);
  RibbonControl& b = QuickSelectButton(*r, QuickSelectMenu::Excel, 2);
  // Slots are 1-based and become the id suffix: Excel slot 2 gives quickSelect2.
  EXPECT_EQ(b.id, u"rtSentravaleExcel.quickSelect2");
  EXPECT_TRUE(b.Visible);
  EXPECT_EQ(b.Caption, u"SECRET");
  b.OnClick(b);
  EXPECT_EQ(clicks, std::vector<std::string>{"rtSentravaleExcel.quickSelect2#2={rec2}"});
  // Index 11 has no button, so the lookup throws instead of returning one.
  EXPECT_THROW(QuickSelectButton(*r, QuickSelectMenu::Word, 11), PlatformError);
  settings.adminGroupVisible = false;
  settings.protectionControlsVisible = false;
  // A second apply with the same quick-select slots but both flags off, to show that the flags
  // alone hide controls.
  ApplyRibbonSettings(settings, *r, handler);
  EXPECT_FALSE(r->Get(u"rtSentravaleOutlook.admin").Visible);
  EXPECT_FALSE(r->Get(u"rtSentravaleOutlook.sealora").Shown());
  EXPECT_FALSE(r->Get(u"rtSentravaleOutlook_ReadMail.sealora.decrypt").Shown());
  EXPECT_FALSE(r->Get(u"rtOLExplorer.sealora").Shown());
  // Classification stays shown when only protection controls are turned off.
  EXPECT_TRUE(r->Get(u"rtSentravaleOutlook.classify").Shown());
}

// The ids the add-in binds by menu are the layout's own: a wrong one would leave a button
// silently unbound.
TEST(RibbonLayout, EveryMenuHasItsClassifyAndQuickSelectButtons) {
  auto r = SentravaleRibbon();
  for (QuickSelectMenu menu : marking::kAllQuickSelectMenus) {
    // Find is used instead of Get so that a missing id is reported with its text and the loop goes
    // on.
    EXPECT_NE(r->Find(ClassifyButtonId(menu)), nullptr) << TextToUtf8(ClassifyButtonId(menu));
    // Button numbers run from 1 to kQuickSelectButtons inclusive.
    for (int i = 1; i <= marking::kQuickSelectButtons; ++i) {
      EXPECT_NE(r->Find(QuickSelectButtonId(menu, i)), nullptr) << TextToUtf8(QuickSelectButtonId(menu, i));
    }
  }
  EXPECT_EQ(ClassifyButtonId(QuickSelectMenu::Appointment), u"rtSentravaleOutlook_Appointment.classify");
}
