#pragma once
#include <functional>
#include <memory>

#include "marking/ribbon_settings.h"
#include "ui/ribbon.h"

namespace addin {

using os::Text;

// The add-in's ribbon layout: the compose, read-mail, appointment and explorer tabs of
// Outlook, the Word, Excel and PowerPoint tabs, and the attachment context menu, with every
// caption, tip and tag of the design. Control ids are "<tab>.<name>", for example
// "rtSentravaleOutlook.classify", "rtSentravaleOutlook.quickSelect3",
// "rtSentravaleOutlook.sealora", "rtSentravaleOutlook.sealora.generic",
// "rtSentravalePowerPoint.pdfExport.fourSlides" (see sentravale_ribbon.cpp for the full list).
// Contexts: "Outlook.MailCompose", "Outlook.MailRead", "Outlook.Appointment",
// "Outlook.Explorer", "Word", "Excel", "PowerPoint", and for the context menu
// "Outlook.Mail.Read.ContextMenuAttachments" and "Outlook.Explorer.ContextMenuAttachments".
std::unique_ptr<ui::ribbon::Ribbon> SentravaleRibbon();

using QuickSelectHandler = std::function<void(ui::ribbon::RibbonControl& sender)>;

// The classification split button of a menu ("<tab>.classify").
Text ClassifyButtonId(marking::QuickSelectMenu menu);

// Quick-select button i (1..10) of a menu ("<tab>.quickSelect<i>"); PlatformError for any
// other i or when the ribbon lacks it.
Text QuickSelectButtonId(marking::QuickSelectMenu menu, int i);
ui::ribbon::RibbonControl& QuickSelectButton(ui::ribbon::Ribbon& ribbon, marking::QuickSelectMenu menu, int i);

// Binds the quick-select command: button 1 of every menu (so the menu works before any
// configuration) and every button a configuration has shown. An empty handler unbinds them.
void BindQuickSelect(ui::ribbon::Ribbon& ribbon, const QuickSelectHandler& handler);

// Shows what the configuration decided: the admin group, the protection controls, and each
// quick-select button (a shown one gets its number as Tag, caption, record and the command).
void ApplyRibbonSettings(const marking::RibbonSettings& settings, ui::ribbon::Ribbon& ribbon,
                         const QuickSelectHandler& handler);

}  // namespace addin
