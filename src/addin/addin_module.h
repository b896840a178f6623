#pragma once
// The add-in module: what the add-in puts into the add-in framework when a host (Outlook,
// Word, Excel or PowerPoint) connects. It owns the state the units share for the connection
// (addin/module_state.h) and the units themselves, runs the connection, start-up and shutdown
// sequences, and connects the units to the host's events, the timers and the ribbon.
//
//   addin::TAddInModule module;
//   office::framework::AddInFramework fw(ui, clock, ribbon.get());
//   fw.ConnectOutlook(module, outlookApp);   // connection steps; TimerLoadConfig armed
//   clock.Advance(500);                      // start-up: configuration, defaults, inspector timer
//
// Where things are
//  - The units, one class each, own their state and take their collaborators in their
//    constructors: TWordMarking, TExcelMarking, TPowerPointMarking, TAttachmentRenaming,
//    TMailMarking (inspector polling, send check, attachment check),
//    TClassificationCommands, TCertificateCommands, TAdminCommands, TPdfExport,
//    TPropertiesEditor and TAttachmentProtection.
//  - From a ribbon button or a host event to its code: the binding table BindRibbon and the
//    event connections ConnectHostEvents (addin/module_handlers.cpp) name the handler; each
//    handler there is one line that calls the unit's method.
//  - A unit that needs another calls it directly. The steps a test replaces are
//    TModuleSteps (addin/module_steps.h), which this module implements: the classification
//    commands as the mail road asks for them, the inspector timer's tick and the connection
//    and shutdown steps; a test overrides them in a module derived from this one.
//
// Every handler runs on the host's user-interface thread. Timers fire only from the clock's
// loop, also while a prompt is open.
#include <cstdint>
#include <memory>

#include "addin/admin_commands.h"
#include "addin/attachment_protection.h"
#include "addin/certificate_commands.h"
#include "addin/classification_commands.h"
#include "addin/doc_properties_editor.h"
#include "addin/excel_marking.h"
#include "addin/mail_marking.h"
#include "addin/module_state.h"
#include "addin/module_steps.h"
#include "addin/pdf_export.h"
#include "addin/powerpoint_marking.h"
#include "addin/sentravale_ribbon.h"
#include "addin/word_marking.h"
#include "marking/ribbon_settings.h"
#include "office/addin_framework.h"
#include "os/text.h"
#include "ui/ribbon.h"

namespace office::word {
class Document;
}
namespace office::excel {
class Workbook;
class Sheet;
}
namespace office::powerpoint {
class Presentation;
class Slide;
}

namespace addin {

using os::Text;

// File names inside the application-data folder (the configuration's is
// marking::kConfigFileName).
inline constexpr char16_t kMarkingRTFFileName[] = u"SentravaleTmp.rtf";
// The formatted-marking file of one process: the name above with the process id before its
// extension ("SentravaleTmp.4711.rtf").
Text PerProcessMarkingFileName(int64_t pid);

// The Outlook reading-pane value written at start-up (user hive), in each key that exists.
inline constexpr char16_t kReadingPaneKey16[] = u"Software\\Microsoft\\Office\\16.0\\Outlook\\Message";
inline constexpr char16_t kReadingPaneKey15[] = u"Software\\Microsoft\\Office\\15.0\\Outlook\\Message";
inline constexpr char16_t kReadingPaneValue[] = u"disablereadingpanecompose";

// Timer intervals (ms).
inline constexpr uint32_t kTimerLoadConfigMs = 500;
inline constexpr uint32_t kTimerPptDefaultMarkingMs = 100;
inline constexpr uint32_t kTimerCheckInspectorsMs = 1000;
inline constexpr uint32_t kTimerInspectorActivateMs = 5;

class TAddInModule : public office::framework::AddInModule, public TModuleSteps {
 public:
  TAddInModule();
  ~TAddInModule() override;
  TAddInModule(const TAddInModule&) = delete;
  TAddInModule& operator=(const TAddInModule&) = delete;

  // ---- The shared state and the units.
  TModuleState& State() { return state_; }
  const TModuleState& State() const { return state_; }
  TMailMarking& Mail() { return mail_; }
  TClassificationCommands& Classification() { return classification_; }
  TAdminCommands& Admin() { return admin_; }
  TWordMarking& Word() { return word_; }
  TExcelMarking& Excel() { return excel_; }
  TPowerPointMarking& PowerPoint() { return powerPoint_; }
  TPdfExport& Pdf() { return pdf_; }
  TPropertiesEditor& Properties() { return properties_; }
  TCertificateCommands& Certificates() { return certificates_; }
  TAttachmentProtection& Protection() { return protection_; }

  // ---- Lifecycle (addin_module.cpp)
  void adxCOMAddInModuleAddInInitialize();  // OnAddInInitialize
  void adxCOMAddInModuleAddInFinalize();    // OnAddInFinalize
  // The one-shot start-up step: configuration, user data, reading pane, default records,
  // inspector timer. A failed or empty configuration does not stop it.
  void TimerLoadConfigTimer();
  // Fetches and loads the configuration (model, dialog lists, ribbon). A failed fetch
  // changes nothing (the fetch reports it).
  void LoadConfiguration();
  // Writes the Outlook reading-pane value into the 16.0 and 15.0 keys that exist.
  void DisableReadingPaneCompose();
  // The quick-select buttons' command.
  QuickSelectHandler QuickSelectCommand();
  // Creates the timers, then connects the Word, Excel and PowerPoint application events of
  // the connected host (module_handlers.cpp; called on connection, before OnAddInInitialize).
  void ConnectHostEvents(office::framework::AddInFramework& framework) override;

  // ---- Ribbon handlers (module_handlers.cpp): one line each, calling the unit's method.
  void rtSentravaleOutlookControls0Controls0Controls0Controls1Click(ui::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls6Click();
  void rtSentravaleOutlookControls0Controls2Click();
  void rtSentravaleOutlookControls1Controls2Click();
  void rtSentravaleOutlookControls0Controls8Click();
  void rtSentravaleWordControls0Controls4Click();
  void rtSentravaleExcelControls0Controls5Click();
  void adxRibbonContextMenu1Controls0Click();
  void rtSentravaleWordControls0Controls5Click();
  void rtSentravaleExcelControls0Controls4Click();
  void rtSentravalePowerPointControls0Controls4Controls0Controls0Click(ui::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls7Click();
  void rtSentravalePowerPointControls0Controls3Click();
  void rtSentravaleWordControls0Controls3Click();
  void rtSentravaleExcelControls0Controls3Click();
  void rtSentravaleOutlookControls0Controls4Click(ui::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls1Click(ui::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls2Click(ui::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls3Click(ui::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls5Click();
  void rtOLExplorerControls0Controls0Controls0Controls1Click();
  void rtOLExplorerControls0Controls0Controls0Controls2Click();
  void rtSentravaleOutlookControls0Controls4Controls0Controls9Click();
  void rtSentravaleOutlookControls0Controls1Controls0Controls10Click();
  void rtSentravaleOutlookControls0Controls4Controls0Controls7Click();
  void rtSentravaleOutlookControls0Controls4Controls0Controls8Click();

  // ---- Host event and timer handlers (module_handlers.cpp), one line each.
  void adxOutlookAppEvents1ItemSend(const std::shared_ptr<office::outlook::OutlookItem>& item, bool& Cancel);
  void adxOutlookAppEvents1ExplorerSelectionChange();
  void adxOutlookAppEvents1InspectorActivate();
  void adxWordAppEvents1NewDocument(office::word::Document& Doc);
  void adxWordAppEvents1DocumentBeforePrint(office::word::Document& Doc, bool& Cancel);
  void adxWordAppEvents1DocumentBeforeSave(office::word::Document& Doc, bool& SaveAsUI, bool& Cancel);
  void adxExcelAppEvents1NewWorkbook(office::excel::Workbook& Wb);
  void adxExcelAppEvents1WorkbookNewSheet(office::excel::Workbook& Wb, office::excel::Sheet& Sh);
  void adxExcelAppEvents1WorkbookBeforePrint(office::excel::Workbook& Wb, bool& Cancel);
  void adxExcelAppEvents1WorkbookBeforeSave(office::excel::Workbook& Wb, bool SaveAsUI, bool& Cancel);
  void adxPowerPointAppEvents1PresentationNewSlide();
  void adxPowerPointAppEvents1PresentationBeforeSave(bool& Cancel);
  void adxPowerPointAppEvents1PresentationPrint();
  void TimerPptDefaultMarkingTimer();
  void TimerInspectorActivateTimer();

  // ---- The steps a test may replace (module_handlers.cpp; addin/module_steps.h).
  void AddMarker() override;
  // The classification split button of every tab.
  void adxRibbonTab1Controls0Controls0Click() override;
  void TimerCheckInspectorsTimer() override;
  void CreateWordProp() override;
  void CreateMailItemSink() override;
  void FreeMailItemSink() override;
  void FreeForms() override;

 private:
  // Outlook's application events (module_handlers.cpp; set once, the framework connects them
  // when Outlook connects).
  void ConnectOutlookEvents();
  void CreateTimers(office::framework::AddInFramework& framework);
  // Binds every ribbon control of the add-in that the framework's ribbon has
  // (module_handlers.cpp).
  void BindRibbon();

  TModuleState state_;
  // The units, each built on the ones before it.
  TWordMarking word_;
  TExcelMarking excel_;
  TPowerPointMarking powerPoint_;
  TAttachmentRenaming renaming_;
  TMailMarking mail_;
  TClassificationCommands classification_;
  TCertificateCommands certificates_;
  TAdminCommands admin_;
  TPdfExport pdf_;
  TPropertiesEditor properties_;
  TAttachmentProtection protection_;
  // What the latest configuration shows on the ribbons.
  marking::RibbonSettings ribbonSettings_;
  bool ownsBalloon_ = false;
};

}  // namespace addin
