/*
 * Builds the add-in's ribbon tree and maps the classification menus to control ids. Each classify
 * id is a tab id from kMenuTabs plus a fixed suffix, so ClassifyButtonId and QuickSelectButtonId
 * rebuild exactly the ids ClassifyMenu creates inside SentravaleRibbon. The other functions reach
 * controls through Ribbon::Get by those ids, so the tree must be built before BindQuickSelect or
 * ApplyRibbonSettings run. ApplyRibbonSettings sets visibility, tag, caption, description and
 * handler from the settings. BindQuickSelect attaches the handler again to the first button of
 * each menu and to buttons carrying a tag.
 */
#include "addin/sentravale_ribbon.h"

#include <string>

#include "os/platform_error.h"

namespace addin {

using os::Utf8ToText;
using ui::ribbon::ControlKind;
using ui::ribbon::Ribbon;
using ui::ribbon::RibbonControl;
using marking::QuickSelectMenu;
using marking::kQuickSelectButtons;

namespace {

// The tabs of the five classification menus, in QuickSelectMenu's order.
constexpr const char16_t* kMenuTabs[marking::kQuickSelectMenus] = {
    u"rtSentravaleOutlook", u"rtSentravaleOutlook_Appointment", u"rtSentravaleWord", u"rtSentravaleExcel",
    u"rtSentravalePowerPoint"};
// The compose tab's admin group, built in SentravaleRibbon as t + ".admin"; ApplyRibbonSettings
// shows or hides it as a whole.
constexpr const char16_t* kAdminGroupId = u"rtSentravaleOutlook.admin";
// The compose tab's Sealora split button and the whole Sentravale groups of the reading and
// explorer tabs; all three get the same visibility.
constexpr const char16_t* kProtectionControlIds[] = {u"rtSentravaleOutlook.sealora",
                                                     u"rtSentravaleOutlook_ReadMail.group", u"rtOLExplorer.group"};

}  // namespace

// Uses the menu's position in QuickSelectMenu as the index into kMenuTabs. For example, position 2
// gives "rtSentravaleWord.classify".
Text ClassifyButtonId(QuickSelectMenu menu) {
  return Text(kMenuTabs[static_cast<size_t>(menu)]) + u".classify";
}

Text QuickSelectButtonId(QuickSelectMenu menu, int i) {
  const size_t m = static_cast<size_t>(menu);
  // Menus past the end of kMenuTabs and button numbers outside 1..kQuickSelectButtons raise a
  // PlatformError instead of building an id.
  if (m >= marking::kQuickSelectMenus || i < 1 || i > kQuickSelectButtons) {
    throw os::PlatformError("quick-select button " + std::to_string(i) + " does not exist");
  }
  // Example: menu position 4 with i = 3 gives "rtSentravalePowerPoint.quickSelect3", the same id
  // ClassifyMenu gave that button.
  return Text(kMenuTabs[m]) + u".quickSelect" + Utf8ToText(std::to_string(i));
}

RibbonControl& QuickSelectButton(Ribbon& ribbon, QuickSelectMenu menu, int i) {
  // The range check in QuickSelectButtonId runs before any lookup.
  return ribbon.Get(QuickSelectButtonId(menu, i));
}

void BindQuickSelect(Ribbon& ribbon, const QuickSelectHandler& handler) {
  for (QuickSelectMenu menu : marking::kAllQuickSelectMenus) {
    for (int i = 1; i <= kQuickSelectButtons; ++i) {
      RibbonControl& b = QuickSelectButton(ribbon, menu, i);
      // Button 1 of each menu is bound even before any setting gave it a tag.
      if (i == 1 || b.Tag != 0) b.OnClick = handler;  // Tag is set once a button was shown
    }
  }
}

void ApplyRibbonSettings(const marking::RibbonSettings& settings, Ribbon& ribbon, const QuickSelectHandler& handler) {
  ribbon.Get(kAdminGroupId).Visible = settings.adminGroupVisible;
  for (const char16_t* id : kProtectionControlIds) ribbon.Get(id).Visible = settings.protectionControlsVisible;
  for (QuickSelectMenu menu : marking::kAllQuickSelectMenus) {
    for (int i = 1; i <= kQuickSelectButtons; ++i) {
      const marking::RibbonSettings::QuickButton& q = settings.Quick(menu, i);
      RibbonControl& b = QuickSelectButton(ribbon, menu, i);
      // A hidden button keeps its earlier tag, caption and handler; only its visibility changes.
      b.Visible = q.visible;
      if (!q.visible) continue;
      // A non-zero tag here is what lets BindQuickSelect bind this button again later.
      b.Tag = q.tag;
      b.OnClick = handler;
      b.Caption = q.caption;
      b.Description = q.description;
    }
  }
}

namespace {

using K = ControlKind;

// Returns the same control, so it can wrap an Add call and the result can still receive further
// settings.
RibbonControl& Large(RibbonControl& c) {
  c.Large = true;
  return c;
}

// A classification split button with its "Quick Select" menu of ten buttons.
void ClassifyMenu(RibbonControl& group, const Text& tab, bool allLarge) {
  // The split button's id is the one ClassifyButtonId rebuilds.
  RibbonControl& split = Large(group.Add(K::SplitButton, tab + u".classify", u"Sentravale"));
  RibbonControl& menu = split.Add(K::Menu, tab + u".classify.menu", u"Quick Select");
  menu.Add(K::Separator, tab + u".quickSelectSeparator", u"Quick Select");
  for (int i = 1; i <= kQuickSelectButtons; ++i) {
    // Builds the same ids as QuickSelectButtonId, numbered 1 to kQuickSelectButtons. Captions stay
    // empty until ApplyRibbonSettings fills them.
    Text id = tab + u".quickSelect" + Utf8ToText(std::to_string(i));
    RibbonControl& b = menu.Add(K::Button, id, Text());
    // Only the PowerPoint tab passes true.
    b.Large = allLarge;
  }
}

}  // namespace

std::unique_ptr<Ribbon> SentravaleRibbon() {
  auto r = std::make_unique<Ribbon>();

  // Mail compose (and meeting-request send) windows.
  {
    const Text t = u"rtSentravaleOutlook";
    RibbonControl& tab = r->AddTab(t, u"TabNewMailMessage", {u"Outlook.MailCompose", u"Outlook.MeetingRequestSend"});
    RibbonControl& g1 = tab.Add(K::Group, t + u".group", u"Sentravale");
    g1.Glyph = 0;
    ClassifyMenu(g1, t, false);
    // Listed in kProtectionControlIds, so its visibility follows protectionControlsVisible.
    RibbonControl& sealora = Large(g1.Add(K::SplitButton, t + u".sealora", u"Sealora"));
    sealora.Toggle = true;
    sealora.Glyph = 0;
    sealora.ScreenTip = u"Encrypt Attachments";
    sealora.SuperTip = u"In the menu select the encryption method. Press the Sealora buttom to encrypt attachments.";
    RibbonControl& m = sealora.Add(K::Menu, t + u".sealora.menu", u"EncryptionMenu");
    m.Large = true;
    m.Add(K::Separator, t + u".sealora.modeSeparator", u"Encryption Mode");
    RibbonControl& gen = Large(m.Add(K::ToggleButton, t + u".sealora.generic", u"Generic"));
    gen.ScreenTip = u"Generic Encryption";
    gen.SuperTip = u"everyone with Sentravale can decrypt";
    RibbonControl& pin = Large(m.Add(K::ToggleButton, t + u".sealora.pin", u"PIN"));
    pin.ScreenTip = u"PIN based Encryption";
    pin.SuperTip = u"only those who know the PIN can decrypt";
    RibbonControl& cert = Large(m.Add(K::ToggleButton, t + u".sealora.certificate", u"Certificate"));
    cert.ScreenTip = u"Certificate based Encryption";
    cert.SuperTip = u"only those with the certificate of recipients (To, CC, BCC) can decrypt";
    m.Add(K::Separator, t + u".sealora.decryptSeparator", u"Decrypt");
    Large(m.Add(K::Button, t + u".sealora.decrypt", u"Decrypt"));
    m.Add(K::Separator, t + u".sealora.keySeparator", u"Key Management");
    Large(m.Add(K::Button, t + u".sealora.savePublicKey", u"Safe a Public Key (from attachment)"));
    Large(m.Add(K::Button, t + u".sealora.attachPublicKey", u"Attach my Public Key"));
    Large(m.Add(K::Button, t + u".sealora.generateCertificate", u"Generate my Certificate"));
    Large(m.Add(K::Button, t + u".sealora.showPublicKeys", u"Show Available Public Keys"));
    // The compose window's PDF Export starts hidden and disabled, unlike the Word, Excel and
    // PowerPoint ones.
    RibbonControl& pdf = Large(g1.Add(K::Button, t + u".pdfExport", u"PDF Export"));
    pdf.Visible = false;
    pdf.Enabled = false;
    g1.Add(K::DialogBoxLauncher, t + u".launcher", Text());
    // Its id t + ".admin" equals kAdminGroupId.
    RibbonControl& g2 = tab.Add(K::Group, t + u".admin", u"Sentravale (Admin)");
    Large(g2.Add(K::Button, t + u".reloadConfig", u"Reload Config"));
    g2.Add(K::Button, t + u".showXHeader", u"ShowXHeader").SuperTip =
        u"Displays X-Header information written or detected by Sentravale ";
    g2.Add(K::Button, t + u".test", u"Test");
  }

  // Mail reading windows.
  {
    const Text t = u"rtSentravaleOutlook_ReadMail";
    RibbonControl& tab = r->AddTab(t, u"TabReadMessage", {u"Outlook.MailRead"});
    // This group's id is in kProtectionControlIds, so the whole group follows
    // protectionControlsVisible.
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    g.Glyph = 0;
    RibbonControl& s = Large(g.Add(K::SplitButton, t + u".sealora", u"Sealora"));
    // Reading windows get no classify menu; this tab is not in kMenuTabs.
    RibbonControl& m = s.Add(K::Menu, t + u".sealora.menu", Text());
    m.Add(K::Separator, t + u".sealora.decryptSeparator", u"Decrypt");
    m.Add(K::Button, t + u".sealora.decrypt", u"Decrypt");
    m.Add(K::Separator, t + u".sealora.keySeparator", u"Key Management");
    m.Add(K::Button, t + u".sealora.savePublicKey", u"Safe a Public Key (from attachment)");
  }

  // Appointment windows.
  {
    const Text t = u"rtSentravaleOutlook_Appointment";
    RibbonControl& tab = r->AddTab(t, u"TabAppointment", {u"Outlook.Appointment"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    // Builds the classify ids for the second kMenuTabs entry.
    ClassifyMenu(g, t, false);
    g.Add(K::DialogBoxLauncher, t + u".launcher", Text());
  }

  // The Outlook explorer.
  {
    const Text t = u"rtOLExplorer";
    RibbonControl& tab = r->AddTab(t, u"TabMail", {u"Outlook.Explorer"});
    // Also in kProtectionControlIds, so the explorer's whole Sentravale group follows
    // protectionControlsVisible.
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    RibbonControl& s = Large(g.Add(K::SplitButton, t + u".sealora", u"Sealora"));
    RibbonControl& m = s.Add(K::Menu, t + u".sealora.menu", Text());
    m.Add(K::Separator, t + u".sealora.certSeparator", u"My Certificate");
    m.Add(K::Button, t + u".sealora.showMyCertificate", u"Show My Certificate");
    m.Add(K::Button, t + u".sealora.testMyCertificate", u"Test My Certificate");
    m.Add(K::Separator, t + u".sealora.keySeparator", u"Key Management");
    Large(m.Add(K::Button, t + u".sealora.generateCertificate", u"Generate My Certificate"));
    m.Add(K::Button, t + u".sealora.showPublicKeys", u"Show Available Public Keys");
  }

  // Word documents.
  {
    const Text t = u"rtSentravaleWord";
    RibbonControl& tab = r->AddTab(t, u"TabHome", {u"Word"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    ClassifyMenu(g, t, false);
    Large(g.Add(K::Button, t + u".properties", u"Properties"));
    RibbonControl& test = g.Add(K::Button, t + u".test", u"Test");
    test.Description = u"Test";
    test.Visible = false;
    Large(g.Add(K::Button, t + u".pdfExport", u"PDF Export")).ScreenTip = u"Export to PDF";
    g.Add(K::DialogBoxLauncher, t + u".launcher", Text());
  }

  // Excel workbooks.
  {
    const Text t = u"rtSentravaleExcel";
    RibbonControl& tab = r->AddTab(t, u"TabHome", {u"Excel"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    ClassifyMenu(g, t, false);
    Large(g.Add(K::Button, t + u".properties", u"Pro- perties"));
    Large(g.Add(K::Button, t + u".pdfExport", u"PDF Export"));
    g.Add(K::Button, t + u".test", u"Test").Visible = false;
  }

  // PowerPoint presentations.
  {
    const Text t = u"rtSentravalePowerPoint";
    RibbonControl& tab = r->AddTab(t, u"TabHome", {u"PowerPoint"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    ClassifyMenu(g, t, true);
    // The id built here equals kPptStandardClassControl of the PowerPoint marking.
    Large(g.Add(K::Button, t + u".standardClass", u"Stand. Class"));
    RibbonControl& pdf = Large(g.Add(K::SplitButton, t + u".pdfExport", u"PDF Export"));
    RibbonControl& m = pdf.Add(K::Menu, t + u".pdfExport.menu", u"Options");
    m.Large = true;
    struct Option {
      const char16_t* id;
      const char16_t* caption;
      int tag;
    } options[] = {{u"oneSlide", u"One Slide per page", 1},  {u"twoSlides", u"Two Slides per page", 2},
                   {u"fourSlides", u"Four Slides per page", 8}, {u"sixSlides", u"Six Slides per page", 4},
                   {u"nineSlides", u"Nine Slides per page", 9}, {u"notes", u"Notes", 5},
                   {u"outline", u"Outline", 6}};
    for (const Option& o : options) {
      RibbonControl& b = Large(m.Add(K::Button, t + u".pdfExport." + o.id, o.caption));
      // Each option's tag is stored on its button. The tags do not follow the slide counts: Four
      // Slides carries 8 and Six Slides carries 4.
      b.Tag = o.tag;
    }
  }

  // The attachment context menus of reading windows and the explorer.
  {
    // One context menu serves both the reading window's and the explorer's attachment menus.
    RibbonControl& cm = r->AddContextMenu(
        u"adxRibbonContextMenu1",
        {u"Outlook.Mail.Read.ContextMenuAttachments", u"Outlook.Explorer.ContextMenuAttachments"});
    cm.Add(K::Button, u"adxRibbonContextMenu1.attachmentNames", u"Show Attachment Names");
  }
  // The caller owns the built tree through the returned unique_ptr.
  return r;
}

}  // namespace addin
