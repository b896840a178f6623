/*
 * Models the add-in's ribbons as trees of controls, each owning its children through unique_ptr
 * and pointing back to its parent. Tabs and context menus share one top-level list, so Find, Get
 * and TabsFor search them alike. SentravaleRibbon builds the whole layout and records the ids of
 * the quick-select buttons, the admin group and the protection controls. The visibility methods
 * (SetAdminGroupVisible, the quick-select and protection calls) then look those ids up with Get.
 * Shown and Usable combine a control's flags with those of every ancestor.
 */
#include "platform/ribbon/ribbon.h"

#include <string>

#include "platform/platform_error.h"

namespace platform::ribbon {

RibbonControl::RibbonControl(ControlKind k, Text i, Text caption)
    : kind(k), id(std::move(i)), Caption(std::move(caption)) {
  // Only a ToggleButton starts as a toggle. Other kinds, such as the compose tab's Sealora split
  // button, must set Toggle afterwards.
  Toggle = k == ControlKind::ToggleButton;
}

// index is zero-based; a negative or too-large value throws.
RibbonControl& RibbonControl::Child(int index) {
  if (index < 0 || index >= ChildCount()) throw PlatformError("ribbon control index out of range");
  return *children_[static_cast<size_t>(index)];
}

// Each child lives behind its own unique_ptr, so references returned by earlier Add calls stay
// valid when the vector grows.
RibbonControl& RibbonControl::Add(ControlKind k, const Text& childId, const Text& caption) {
  children_.push_back(std::make_unique<RibbonControl>(k, childId, caption));
  // parent_ is what Shown and Usable climb.
  children_.back()->parent_ = this;
  return *children_.back();
}

// A control counts as shown only if it and every ancestor are Visible, so hiding a group hides all
// its children without touching them.
bool RibbonControl::Shown() const {
  for (const RibbonControl* c = this; c; c = c->parent_) {
    if (!c->Visible) return false;
  }
  return true;
}

// Like Shown, but every control up the chain must also be Enabled.
bool RibbonControl::Usable() const {
  for (const RibbonControl* c = this; c; c = c->parent_) {
    if (!c->Visible || !c->Enabled) return false;
  }
  return true;
}

// Tabs carry no caption. IdMso and the context names are stored for TabsFor and the host.
RibbonControl& Ribbon::AddTab(const Text& id, const Text& idMso, std::vector<Text> contexts) {
  tabs_.push_back(std::make_unique<RibbonControl>(ControlKind::Tab, id, Text()));
  tabs_.back()->IdMso = idMso;
  tabs_.back()->contexts = std::move(contexts);
  return *tabs_.back();
}

// Stored in the same list as tabs, so Find, Get and TabsFor cover context menus too.
RibbonControl& Ribbon::AddContextMenu(const Text& id, std::vector<Text> contexts) {
  tabs_.push_back(std::make_unique<RibbonControl>(ControlKind::ContextMenu, id, Text()));
  tabs_.back()->contexts = std::move(contexts);
  return *tabs_.back();
}

namespace {
// Depth-first pre-order: returns the first control with the id, checking the control itself before
// its children.
RibbonControl* FindIn(RibbonControl& c, const Text& id) {
  if (c.id == id) return &c;
  for (int i = 0; i < c.ChildCount(); ++i) {
    if (RibbonControl* f = FindIn(c.Child(i), id)) return f;
  }
  return nullptr;
}
}  // namespace

// Searches tabs in the order they were added. With duplicate ids the earliest one wins.
RibbonControl* Ribbon::Find(const Text& id) {
  for (auto& t : tabs_) {
    if (RibbonControl* f = FindIn(*t, id)) return f;
  }
  return nullptr;
}

// Same as Find, but a missing id throws, with the id in the message.
RibbonControl& Ribbon::Get(const Text& id) {
  RibbonControl* c = Find(id);
  if (!c) throw PlatformError("no ribbon control \"" + TextToUtf8(id) + "\"");
  return *c;
}

// Replaces any handler already on the control.
void Ribbon::Bind(const Text& id, std::function<void(RibbonControl&)> handler) { Get(id).OnClick = std::move(handler); }

// Keeps insertion order, and the break adds each tab at most once even if a context name is listed
// twice.
std::vector<RibbonControl*> Ribbon::TabsFor(const Text& context) {
  std::vector<RibbonControl*> out;
  for (auto& t : tabs_) {
    for (const Text& c : t->contexts) {
      if (c == context) {
        out.push_back(t.get());
        break;
      }
    }
  }
  return out;
}

// i is one-based: button 3 of a menu is quickSelectIds[menu][2]. On a Ribbon whose quickSelectIds
// was never filled, every call throws.
RibbonControl& Ribbon::QuickSelectButton(QuickSelectMenu menu, int i) {
  size_t m = static_cast<size_t>(menu);
  if (m >= quickSelectIds.size() || i < 1 || i > static_cast<int>(quickSelectIds[m].size())) {
    throw PlatformError("quick-select button " + std::to_string(i) + " does not exist");
  }
  return Get(quickSelectIds[m][static_cast<size_t>(i - 1)]);
}

void Ribbon::SetAdminGroupVisible(bool visible) { Get(adminGroupId).Visible = visible; }

void Ribbon::HideQuickSelectButton(QuickSelectMenu menu, int i) { QuickSelectButton(menu, i).Visible = false; }

void Ribbon::ShowQuickSelectButton(QuickSelectMenu menu, int i, const Text& caption, const Text& description) {
  RibbonControl& b = QuickSelectButton(menu, i);
  b.Visible = true;
  b.Tag = i;
  // The handler is read when the click happens, so assigning quickSelectHandler after this call
  // still takes effect. Tag tells the handler which button was pressed.
  b.OnClick = [this](RibbonControl& sender) {
    if (quickSelectHandler) quickSelectHandler(sender);
  };
  b.Caption = caption;
  b.Description = description;
}

// For the compose tab this is the Sealora split button. For the read-mail and explorer tabs it is
// the whole group, hidden through its children's Shown.
void Ribbon::SetProtectionControlsVisible(bool visible) {
  for (const Text& id : protectionControlIds) Get(id).Visible = visible;
}

// ------------------------------------------------------------------ the add-in's layout

namespace {

using K = ControlKind;

// Returns the same control so it can wrap an Add call and keep the chain going.
RibbonControl& Large(RibbonControl& c) {
  c.Large = true;
  return c;
}

// A classification split button with its "Quick Select" menu; answers the ids of the ten
// quick-select buttons.
std::vector<Text> ClassifyMenu(Ribbon& r, RibbonControl& group, const Text& tab, bool allLarge) {
  // Builds the split button, its menu, a separator, and ten captionless buttons named
  // "<tab>.quickSelect1" through "<tab>.quickSelect10". For example, the Word tab's first button
  // is "rtSentravaleWord.quickSelect1".
  RibbonControl& split = Large(group.Add(K::SplitButton, tab + u".classify", u"Sentravale"));
  RibbonControl& menu = split.Add(K::Menu, tab + u".classify.menu", u"Quick Select");
  menu.Add(K::Separator, tab + u".quickSelectSeparator", u"Quick Select");
  std::vector<Text> ids;
  for (int i = 1; i <= kQuickSelectButtons; ++i) {
    Text id = tab + u".quickSelect" + Utf8ToText(std::to_string(i));
    RibbonControl& b = menu.Add(K::Button, id, Text());
    b.Large = allLarge;
    if (i == 1) {
      // Only the first button gets a click handler here; the others get one when
      // ShowQuickSelectButton is called. The lambda holds a reference to the Ribbon, which stays
      // at one address inside its unique_ptr.
      b.OnClick = [&r](RibbonControl& sender) {
        if (r.quickSelectHandler) r.quickSelectHandler(sender);
      };
    }
    ids.push_back(id);
  }
  return ids;
}

}  // namespace

std::unique_ptr<Ribbon> SentravaleRibbon() {
  auto r = std::make_unique<Ribbon>();
  // Sized before any QuickSelectMenu value is used as an index below.
  r->quickSelectIds.resize(kQuickSelectMenus);

  // Mail compose (and meeting-request send) windows.
  {
    const Text t = u"rtSentravaleOutlook";
    RibbonControl& tab = r->AddTab(t, u"TabNewMailMessage", {u"Outlook.MailCompose", u"Outlook.MeetingRequestSend"});
    RibbonControl& g1 = tab.Add(K::Group, t + u".group", u"Sentravale");
    g1.Glyph = 0;
    r->quickSelectIds[static_cast<size_t>(QuickSelectMenu::Compose)] = ClassifyMenu(*r, g1, t, false);
    RibbonControl& sealora = Large(g1.Add(K::SplitButton, t + u".sealora", u"Sealora"));
    // Set by hand because the constructor only makes ToggleButton controls toggles.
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
    RibbonControl& pdf = Large(g1.Add(K::Button, t + u".pdfExport", u"PDF Export"));
    // Both hidden and disabled, so Shown and Usable both report false until something changes
    // these flags.
    pdf.Visible = false;
    pdf.Enabled = false;
    g1.Add(K::DialogBoxLauncher, t + u".launcher", Text());
    RibbonControl& g2 = tab.Add(K::Group, t + u".admin", u"Sentravale (Admin)");
    Large(g2.Add(K::Button, t + u".reloadConfig", u"Reload Config"));
    g2.Add(K::Button, t + u".showXHeader", u"ShowXHeader").SuperTip =
        u"Displays X-Header information written or detected by Sentravale ";
    g2.Add(K::Button, t + u".test", u"Test");
    // Stored so SetAdminGroupVisible can reach this group by id.
    r->adminGroupId = t + u".admin";
    r->protectionControlIds.push_back(t + u".sealora");
  }

  // Mail reading windows.
  {
    const Text t = u"rtSentravaleOutlook_ReadMail";
    RibbonControl& tab = r->AddTab(t, u"TabReadMessage", {u"Outlook.MailRead"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    g.Glyph = 0;
    RibbonControl& s = Large(g.Add(K::SplitButton, t + u".sealora", u"Sealora"));
    RibbonControl& m = s.Add(K::Menu, t + u".sealora.menu", Text());
    m.Add(K::Separator, t + u".sealora.decryptSeparator", u"Decrypt");
    m.Add(K::Button, t + u".sealora.decrypt", u"Decrypt");
    m.Add(K::Separator, t + u".sealora.keySeparator", u"Key Management");
    m.Add(K::Button, t + u".sealora.savePublicKey", u"Safe a Public Key (from attachment)");
    // For reading windows the whole group is a protection control, not just the split button.
    r->protectionControlIds.push_back(t + u".group");
  }

  // Appointment windows.
  {
    const Text t = u"rtSentravaleOutlook_Appointment";
    RibbonControl& tab = r->AddTab(t, u"TabAppointment", {u"Outlook.Appointment"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    r->quickSelectIds[static_cast<size_t>(QuickSelectMenu::Appointment)] = ClassifyMenu(*r, g, t, false);
    g.Add(K::DialogBoxLauncher, t + u".launcher", Text());
  }

  // The Outlook explorer.
  {
    const Text t = u"rtOLExplorer";
    RibbonControl& tab = r->AddTab(t, u"TabMail", {u"Outlook.Explorer"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    RibbonControl& s = Large(g.Add(K::SplitButton, t + u".sealora", u"Sealora"));
    RibbonControl& m = s.Add(K::Menu, t + u".sealora.menu", Text());
    m.Add(K::Separator, t + u".sealora.certSeparator", u"My Certificate");
    m.Add(K::Button, t + u".sealora.showMyCertificate", u"Show My Certificate");
    m.Add(K::Button, t + u".sealora.testMyCertificate", u"Test My Certificate");
    m.Add(K::Separator, t + u".sealora.keySeparator", u"Key Management");
    Large(m.Add(K::Button, t + u".sealora.generateCertificate", u"Generate My Certificate"));
    m.Add(K::Button, t + u".sealora.showPublicKeys", u"Show Available Public Keys");
    r->protectionControlIds.push_back(t + u".group");
  }

  // Word documents.
  {
    const Text t = u"rtSentravaleWord";
    RibbonControl& tab = r->AddTab(t, u"TabHome", {u"Word"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    r->quickSelectIds[static_cast<size_t>(QuickSelectMenu::Word)] = ClassifyMenu(*r, g, t, false);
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
    r->quickSelectIds[static_cast<size_t>(QuickSelectMenu::Excel)] = ClassifyMenu(*r, g, t, false);
    Large(g.Add(K::Button, t + u".properties", u"Pro- perties"));
    Large(g.Add(K::Button, t + u".pdfExport", u"PDF Export"));
    g.Add(K::Button, t + u".test", u"Test").Visible = false;
  }

  // PowerPoint presentations.
  {
    const Text t = u"rtSentravalePowerPoint";
    RibbonControl& tab = r->AddTab(t, u"TabHome", {u"PowerPoint"});
    RibbonControl& g = tab.Add(K::Group, t + u".group", u"Sentravale");
    // Only the PowerPoint menu passes true, making its quick-select buttons large.
    r->quickSelectIds[static_cast<size_t>(QuickSelectMenu::PowerPoint)] = ClassifyMenu(*r, g, t, true);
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
      // Each export button carries the tag value listed for it in the options table.
      b.Tag = o.tag;
    }
  }

  // The attachment context menus of reading windows and the explorer.
  {
    // Goes into the same list as the tabs and records no quick-select or protection ids.
    RibbonControl& cm = r->AddContextMenu(
        u"adxRibbonContextMenu1",
        {u"Outlook.Mail.Read.ContextMenuAttachments", u"Outlook.Explorer.ContextMenuAttachments"});
    cm.Add(K::Button, u"adxRibbonContextMenu1.attachmentNames", u"Show Attachment Names");
  }
  return r;
}

}  // namespace platform::ribbon
