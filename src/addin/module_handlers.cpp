// Where every ribbon button, host event and timer of the add-in goes. The binding table
// (BindRibbon) and the event connections (ConnectOutlookEvents, ConnectHostEvents) name the
// handler; each handler is one line that calls the unit that does the work. The handler
// names are the add-in's own positional names; the comment gives the button's caption.
#include <functional>

#include "addin/addin_module.h"
#include "office/excel/excel_host.h"
#include "office/outlook/outlook_host.h"
#include "office/powerpoint/powerpoint_host.h"
#include "office/word/word_host.h"
#include "ui/ribbon.h"

namespace addin {

using ui::ribbon::RibbonControl;
namespace ppt = office::powerpoint;

// ------------------------------------------------------------------ host events, in order

void TAddInModule::ConnectOutlookEvents() {
  // Every handler here captures this, so the module has to outlive the Outlook connection. The
  // item arrives by value and is handed on by const reference to the module's send handler, which
  // passes it and Cancel to the mail unit.
  OnItemSend = [this](std::shared_ptr<office::outlook::OutlookItem> item, bool& cancel) {
    adxOutlookAppEvents1ItemSend(item, cancel);
  };
  // Selection changes reach the mail unit through the module's own handler, so a test overriding
  // that handler sees them too.
  OnExplorerSelectionChange = [this] { adxOutlookAppEvents1ExplorerSelectionChange(); };
  // The inspector argument is dropped; the activation handler takes no arguments.
  OnInspectorActivate = [this](office::outlook::Inspector&) { adxOutlookAppEvents1InspectorActivate(); };
}

void TAddInModule::ConnectHostEvents(office::framework::AddInFramework& fw) {
  // Timers are created first and unconditionally, before and whatever the host checks below find.
  CreateTimers(fw);
  // Each host block runs only when its application pointer is non-null; the three checks are
  // independent, so any number of blocks may connect.
  if (office::word::Application* app = FWord) {
    using office::word::Document;
    fw.Sink(app->NewDocument, [this](Document& doc) { adxWordAppEvents1NewDocument(doc); });
    fw.Sink(app->DocumentBeforePrint,
            [this](Document& doc, bool& cancel) { adxWordAppEvents1DocumentBeforePrint(doc, cancel); });
    // Word's save event passes saveAsUI by reference; the handler receives it but forwards only
    // cancel.
    fw.Sink(app->DocumentBeforeSave, [this](Document& doc, bool& saveAsUI, bool& cancel) {
      adxWordAppEvents1DocumentBeforeSave(doc, saveAsUI, cancel);
    });
  }
  if (office::excel::Application* app = FExcel) {
    using office::excel::Sheet;
    using office::excel::Workbook;
    fw.Sink(app->NewWorkbook, [this](Workbook& wb) { adxExcelAppEvents1NewWorkbook(wb); });
    fw.Sink(app->WorkbookNewSheet, [this](Workbook& wb, Sheet& sh) { adxExcelAppEvents1WorkbookNewSheet(wb, sh); });
    fw.Sink(app->WorkbookBeforePrint,
            [this](Workbook& wb, bool& cancel) { adxExcelAppEvents1WorkbookBeforePrint(wb, cancel); });
    // Excel's save event passes saveAsUI by value, unlike Word's; it is likewise dropped and only
    // cancel goes on.
    fw.Sink(app->WorkbookBeforeSave, [this](Workbook& wb, bool saveAsUI, bool& cancel) {
      adxExcelAppEvents1WorkbookBeforeSave(wb, saveAsUI, cancel);
    });
  }
  if (ppt::Application* app = FPowerPoint) {
    // The PowerPoint sinks drop the slide and presentation arguments; only the save event forwards
    // anything, its cancel flag.
    fw.Sink(app->PresentationNewSlide, [this](ppt::Slide&) { adxPowerPointAppEvents1PresentationNewSlide(); });
    fw.Sink(app->PresentationBeforeSave,
            [this](ppt::Presentation&, bool& cancel) { adxPowerPointAppEvents1PresentationBeforeSave(cancel); });
    fw.Sink(app->PresentationPrint, [this](ppt::Presentation&) { adxPowerPointAppEvents1PresentationPrint(); });
  }
}

// ------------------------------------------------------------------ ribbon binding table

void TAddInModule::BindRibbon() {
  // Without a framework or without a ribbon nothing is bound and the call returns quietly; every
  // button then stays without a handler.
  ui::ribbon::Ribbon* ribbon = Framework() ? Framework()->Ribbon() : nullptr;
  if (!ribbon) return;
  // Binds only ids the ribbon can find, so an id the ribbon does not have is skipped silently
  // instead of failing the rest of the table.
  auto bind = [ribbon](const Text& id, std::function<void(RibbonControl&)> fn) {
    if (ribbon->Find(id)) ribbon->Bind(id, std::move(fn));
  };
  // The classification split buttons and the quick-select buttons of the five menus.
  for (marking::QuickSelectMenu menu : marking::kAllQuickSelectMenus)
    bind(ClassifyButtonId(menu), [this](RibbonControl&) { adxRibbonTab1Controls0Controls0Click(); });
  // The quick-select buttons are bound by BindQuickSelect with the command object, not through the
  // bind helper above.
  BindQuickSelect(*ribbon, QuickSelectCommand());
  // Admin and test commands.
  bind(u"rtSentravaleOutlook.reloadConfig", [this](RibbonControl&) { rtSentravaleOutlookControls0Controls6Click(); });
  bind(u"rtSentravaleOutlook.showXHeader", [this](RibbonControl&) { rtSentravaleOutlookControls0Controls2Click(); });
  // The handler names are positional, so the Outlook test id reaches the admin group's password
  // test of the own certificate, not a generic test.
  bind(u"rtSentravaleOutlook.test", [this](RibbonControl&) { rtSentravaleOutlookControls1Controls2Click(); });
  bind(u"rtSentravaleOutlook.launcher", [this](RibbonControl&) { rtSentravaleOutlookControls0Controls8Click(); });
  // The Word and Excel test buttons reach separate admin entries.
  bind(u"rtSentravaleWord.test", [this](RibbonControl&) { rtSentravaleWordControls0Controls4Click(); });
  bind(u"rtSentravaleExcel.test", [this](RibbonControl&) { rtSentravaleExcelControls0Controls5Click(); });
  bind(u"adxRibbonContextMenu1.attachmentNames", [this](RibbonControl&) { adxRibbonContextMenu1Controls0Click(); });
  // PowerPoint default marking.
  bind(u"rtSentravalePowerPoint.standardClass",
       [this](RibbonControl&) { rtSentravalePowerPointControls0Controls3Click(); });
  // PDF export; each button of the PowerPoint export menu has its output type as Tag.
  bind(u"rtSentravaleWord.pdfExport", [this](RibbonControl&) { rtSentravaleWordControls0Controls5Click(); });
  // Each host's PDF button calls its own export entry: the Word button the document export, this
  // one the workbook export, the Outlook one the mail export.
  bind(u"rtSentravaleExcel.pdfExport", [this](RibbonControl&) { rtSentravaleExcelControls0Controls4Click(); });
  bind(u"rtSentravaleOutlook.pdfExport", [this](RibbonControl&) { rtSentravaleOutlookControls0Controls7Click(); });
  // Menu children are bound by their own ids, all to one handler that tells them apart by the
  // pressed control's Tag; children that are not plain buttons are skipped. A missing menu skips
  // the whole block.
  if (RibbonControl* menu = ribbon->Find(u"rtSentravalePowerPoint.pdfExport.menu")) {
    for (int i = 0; i < menu->ChildCount(); ++i) {
      RibbonControl& button = menu->Child(i);
      if (button.kind != ui::ribbon::ControlKind::Button) continue;
      bind(button.id,
           [this](RibbonControl& sender) { rtSentravalePowerPointControls0Controls4Controls0Controls0Click(sender); });
    }
  }
  // Document properties.
  bind(u"rtSentravaleWord.properties", [this](RibbonControl&) { rtSentravaleWordControls0Controls3Click(); });
  // Word and Excel properties go to separate entries of the properties unit.
  bind(u"rtSentravaleExcel.properties", [this](RibbonControl&) { rtSentravaleExcelControls0Controls3Click(); });
  // Attachment protection (Sealora).
  bind(kSealoraToggleId, [this](RibbonControl& s) { rtSentravaleOutlookControls0Controls4Click(s); });
  // The toggle and the three mode buttons hand the pressed control on to the protection unit; the
  // decrypt buttons below do not.
  bind(kSealoraGenericId, [this](RibbonControl& s) { rtSentravaleOutlookControls0Controls4Controls0Controls1Click(s); });
  bind(kSealoraPinId, [this](RibbonControl& s) { rtSentravaleOutlookControls0Controls4Controls0Controls2Click(s); });
  bind(kSealoraCertificateId,
       [this](RibbonControl& s) { rtSentravaleOutlookControls0Controls4Controls0Controls3Click(s); });
  // Both decrypt ids are bound to one handler that ignores the sender.
  for (const char16_t* id : {kSealoraDecryptId, kSealoraReadDecryptId})
    bind(id, [this](RibbonControl&) { rtSentravaleOutlookControls0Controls4Controls0Controls5Click(); });
  // Certificates.
  bind(u"rtOLExplorer.sealora.showMyCertificate",
       [this](RibbonControl&) { rtOLExplorerControls0Controls0Controls0Controls1Click(); });
  bind(u"rtOLExplorer.sealora.testMyCertificate",
       [this](RibbonControl&) { rtOLExplorerControls0Controls0Controls0Controls2Click(); });
  // Generate and show-public-keys exist under two tab prefixes; the id is the tab name plus the
  // suffix, for example rtOLExplorer plus .sealora.generateCertificate, and both copies reach the
  // same handler.
  for (const char16_t* tab : {u"rtSentravaleOutlook", u"rtOLExplorer"}) {
    bind(Text(tab) + u".sealora.generateCertificate",
         [this](RibbonControl&) { rtSentravaleOutlookControls0Controls4Controls0Controls9Click(); });
    bind(Text(tab) + u".sealora.showPublicKeys",
         [this](RibbonControl&) { rtSentravaleOutlookControls0Controls1Controls0Controls10Click(); });
  }
  // Save-public-key is bound on the compose and read-mail tabs but not on the explorer tab.
  for (const char16_t* tab : {u"rtSentravaleOutlook", u"rtSentravaleOutlook_ReadMail"})
    bind(Text(tab) + u".sealora.savePublicKey",
         [this](RibbonControl&) { rtSentravaleOutlookControls0Controls4Controls0Controls7Click(); });
  // Attach-public-key is bound only under the compose tab prefix.
  bind(u"rtSentravaleOutlook.sealora.attachPublicKey",
       [this](RibbonControl&) { rtSentravaleOutlookControls0Controls4Controls0Controls8Click(); });
}

// ------------------------------------------------------------------ ribbon handlers

// "Sentravale" (the classification split button of every tab)
void TAddInModule::adxRibbonTab1Controls0Controls0Click() { classification_.Classify(); }
// The "Quick Select" buttons (captions from the configuration)
void TAddInModule::rtSentravaleOutlookControls0Controls0Controls0Controls1Click(RibbonControl& sender) {
  // Forwards the pressed control unchanged to the classification unit.
  classification_.QuickSelect(sender);
}
// "Reload Config"
void TAddInModule::rtSentravaleOutlookControls0Controls6Click() { LoadConfiguration(); }
// "ShowXHeader"
void TAddInModule::rtSentravaleOutlookControls0Controls2Click() { admin_.ShowXHeader(); }
// "Test" (admin group: password test of the own certificate)
void TAddInModule::rtSentravaleOutlookControls1Controls2Click() { admin_.TestOwnCertificate(); }
// The dialog box launcher of the compose tab (help text)
void TAddInModule::rtSentravaleOutlookControls0Controls8Click() { admin_.ShowHelp(); }
// "Test" (Word, hidden)
void TAddInModule::rtSentravaleWordControls0Controls4Click() { admin_.WordTest(); }
// "Test" (Excel, hidden)
void TAddInModule::rtSentravaleExcelControls0Controls5Click() { admin_.ExcelTest(); }
// "Show Attachment Names" (attachment context menu)
void TAddInModule::adxRibbonContextMenu1Controls0Click() { admin_.ShowAttachmentNames(); }
// "Stand. Class" (PowerPoint)
void TAddInModule::rtSentravalePowerPointControls0Controls3Click() { powerPoint_.StandardClass(); }
// "PDF Export" (Word)
void TAddInModule::rtSentravaleWordControls0Controls5Click() { pdf_.ExportDocument(); }
// "PDF Export" (Excel)
void TAddInModule::rtSentravaleExcelControls0Controls4Click() { pdf_.ExportWorkbook(); }
// "One Slide per page" ... "Outline" (PowerPoint "PDF Export" menu; Tag: the output type)
void TAddInModule::rtSentravalePowerPointControls0Controls4Controls0Controls0Click(RibbonControl& sender) {
  // Only the pressed button's Tag, not the control itself, reaches the PDF unit.
  pdf_.PowerPointExportPDF(sender.Tag);
}
// "PDF Export" (mail compose tab, hidden)
void TAddInModule::rtSentravaleOutlookControls0Controls7Click() { pdf_.ExportMail(); }
// "Properties" (Word)
void TAddInModule::rtSentravaleWordControls0Controls3Click() { properties_.ShowForDocument(); }
// "Pro- perties" (Excel)
void TAddInModule::rtSentravaleExcelControls0Controls3Click() { properties_.ShowForWorkbook(); }
// "Sealora" (the toggle of the compose tab)
void TAddInModule::rtSentravaleOutlookControls0Controls4Click(RibbonControl& sender) { protection_.Toggle(sender); }
// "Generic"
void TAddInModule::rtSentravaleOutlookControls0Controls4Controls0Controls1Click(RibbonControl& sender) {
  // Each mode button has its own protection-unit entry and passes its control on.
  protection_.GenericMode(sender);
}
// "PIN"
void TAddInModule::rtSentravaleOutlookControls0Controls4Controls0Controls2Click(RibbonControl& sender) {
  protection_.PinMode(sender);
}
// "Certificate"
void TAddInModule::rtSentravaleOutlookControls0Controls4Controls0Controls3Click(RibbonControl& sender) {
  protection_.CertificateMode(sender);
}
// "Decrypt" (compose and read-mail tabs)
void TAddInModule::rtSentravaleOutlookControls0Controls4Controls0Controls5Click() { protection_.Decrypt(); }
// "Show My Certificate"
void TAddInModule::rtOLExplorerControls0Controls0Controls0Controls1Click() { certificates_.ShowMyCertificate(); }
// "Test My Certificate"
void TAddInModule::rtOLExplorerControls0Controls0Controls0Controls2Click() { certificates_.TestMyCertificate(); }
// "Generate my Certificate" / "Generate My Certificate"
void TAddInModule::rtSentravaleOutlookControls0Controls4Controls0Controls9Click() {
  // Reached from both the compose and the explorer tab ids.
  certificates_.GenerateMyCertificate();
}
// "Show Available Public Keys"
void TAddInModule::rtSentravaleOutlookControls0Controls1Controls0Controls10Click() { certificates_.ShowPublicKeys(); }
// "Safe a Public Key (from attachment)"
void TAddInModule::rtSentravaleOutlookControls0Controls4Controls0Controls7Click() { certificates_.SavePublicKey(); }
// "Attach my Public Key"
void TAddInModule::rtSentravaleOutlookControls0Controls4Controls0Controls8Click() {
  // Reached only from the compose tab id.
  certificates_.AttachMyPublicKey();
}

// ------------------------------------------------------------------ host event and timer handlers

void TAddInModule::adxOutlookAppEvents1ItemSend(const std::shared_ptr<office::outlook::OutlookItem>& item,
                                                bool& Cancel) {
  // Cancel is passed through by reference; the mail unit setting it to true is what stops
  // Outlook's send.
  mail_.ItemSend(item, Cancel);
}
// Both Outlook events bound in ConnectOutlookEvents go to the mail unit except inspector
// activation, which goes to the protection unit.
void TAddInModule::adxOutlookAppEvents1ExplorerSelectionChange() { mail_.ExplorerSelectionChange(); }
// Activation calls InspectorActivate, while the activation timer below calls the differently named
// InspectorActivated entry.
void TAddInModule::adxOutlookAppEvents1InspectorActivate() { protection_.InspectorActivate(); }
// The document, workbook, sheet and presentation arguments of the host events are dropped here;
// the units receive only cancel where the event has one.
void TAddInModule::adxWordAppEvents1NewDocument(office::word::Document&) { word_.NewDocument(); }
void TAddInModule::adxWordAppEvents1DocumentBeforePrint(office::word::Document&, bool& Cancel) {
  // Cancel is forwarded by reference, so the Word unit can stop the print.
  word_.DocumentBeforePrint(Cancel);
}
void TAddInModule::adxWordAppEvents1DocumentBeforeSave(office::word::Document&, bool&, bool& Cancel) {
  // The middle bool, saveAsUI, is ignored.
  word_.DocumentBeforeSave(Cancel);
}
void TAddInModule::adxExcelAppEvents1NewWorkbook(office::excel::Workbook&) { excel_.NewWorkbook(); }
void TAddInModule::adxExcelAppEvents1WorkbookNewSheet(office::excel::Workbook&, office::excel::Sheet&) {
  excel_.WorkbookNewSheet();
}
void TAddInModule::adxExcelAppEvents1WorkbookBeforePrint(office::excel::Workbook&, bool& Cancel) {
  excel_.WorkbookBeforePrint(Cancel);
}
void TAddInModule::adxExcelAppEvents1WorkbookBeforeSave(office::excel::Workbook&, bool, bool& Cancel) {
  // The by-value saveAsUI is ignored; only cancel reaches the Excel unit.
  excel_.WorkbookBeforeSave(Cancel);
}
void TAddInModule::adxPowerPointAppEvents1PresentationNewSlide() { powerPoint_.PresentationNewSlide(); }
void TAddInModule::adxPowerPointAppEvents1PresentationBeforeSave(bool& Cancel) {
  // Cancel reaches the PowerPoint unit by reference, so it can stop the save.
  powerPoint_.PresentationBeforeSave(Cancel);
}
void TAddInModule::adxPowerPointAppEvents1PresentationPrint() { powerPoint_.PresentationPrint(); }
// Each timer handler forwards one tick to one unit.
void TAddInModule::TimerPptDefaultMarkingTimer() { powerPoint_.DefaultMarkingTimer(); }
void TAddInModule::TimerInspectorActivateTimer() { protection_.InspectorActivated(); }
// The inspector-check tick goes to the mail unit, which runs the inspector polling.
void TAddInModule::TimerCheckInspectorsTimer() { mail_.TimerCheckInspectorsTimer(); }

// ------------------------------------------------------------------ steps a test may replace

void TAddInModule::AddMarker() { classification_.AddMarker(); }
// These are TModuleSteps overrides; a test deriving from the module can replace any of them
// without touching the unit behind it.
void TAddInModule::CreateWordProp() { properties_.CreateWordProp(); }
void TAddInModule::CreateMailItemSink() { protection_.CreateMailItemSink(); }
void TAddInModule::FreeMailItemSink() { protection_.FreeMailItemSink(); }
// Frees the properties editor's forms first, then the certificate list's; both calls run every
// time.
void TAddInModule::FreeForms() {
  properties_.FreeForms();
  certificates_.FreeForms();
}

}  // namespace addin
