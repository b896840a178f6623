#pragma once
// The add-in module: what the add-in puts into the add-in framework when a host (Outlook,
// Word, Excel or PowerPoint) connects. It owns the add-in's state for the connection (the
// configuration model, the classification dialog, the tip window, the progress window, the
// current marking, the default records and the timers), runs the start-up sequence, binds its
// ribbon commands and frees everything again when the host disconnects.
//
//   addin::TAddInModule module;
//   platform::addin::AddInFramework fw(ui, clock, ribbon.get());
//   fw.ConnectOutlook(module, outlookApp);   // connection steps; TimerLoadConfig armed
//   clock.Advance(500);                      // start-up: configuration, defaults, inspector timer
//
// Where the other steps plug in
//  - Outlook application events: set the framework module's OnItemSend (send check),
//    OnExplorerSelectionChange (selection cache) and OnInspectorActivate (activation step);
//    the framework connects them when Outlook connects and runs them in its error boundary.
//    The constructor installs the mail road (addin/mail_steps.h): the send check, the
//    selection cache, the inspector timer's tick and the mail marking step.
//  - Timers and marking steps of other units: the slots of `hooks` (TModuleHooks below). An
//    empty slot does nothing; an empty reader answers the empty text.
//  - Ribbon controls other than the classification, quick-select and admin/test commands:
//    bind them on the ribbon (platform::ribbon::Ribbon::Bind); the module binds only its own.
//
// Every handler runs on the host's user-interface thread. Timers fire only from the clock's
// loop, also while a prompt is open.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "addin/outlook_props.h"
#include "marking/balloon.h"
#include "marking/config_model.h"
#include "marking/rel_form.h"
#include "addin/sentravale_ribbon.h"
#include "marking/ribbon_settings.h"
#include "office/addin_framework.h"
#include "os/text.h"
#include "ui/ribbon.h"

namespace platform::word {
class Document;
}
namespace platform::excel {
class Workbook;
class Sheet;
}

namespace addin {

using platform::Text;

// The host words a marking is composed for (classificationFormat.app).
inline constexpr char16_t kHostOutlook[] = u"Outlook";
inline constexpr char16_t kHostWord[] = u"Word";
inline constexpr char16_t kHostExcel[] = u"Excel";
inline constexpr char16_t kHostPowerPoint[] = u"PowerPoint";

// File names inside the application-data folder.
inline constexpr char16_t kConfigFileName[] = u"Sentravale.json";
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

// The progress window shown at the mouse position while attachments are read or renamed and
// slides are checked: no border, 201 x 24, a red bar from 0 to 100 in steps of 1.
class TProgressForm {
 public:
  explicit TProgressForm(platform::UserInterface& ui) : ui_(ui) {}
  const Text Caption = u"Sentravale_ProgressBar";
  static constexpr int ClientWidth = 201;
  static constexpr int ClientHeight = 24;
  int Left = 0, Top = 0;
  bool Visible = false;
  // The bar `pb`.
  struct {
    int Min = 0, Max = 100, Step = 1, Position = 0;
  } pb;

  // Places the window at the mouse position and shows it with the bar at its minimum.
  void ShowAtCursor();
  // The same at a given position.
  void ShowAt(int left, int top);
  void SetPosition(int position);
  void StepIt();
  void Hide();

 private:
  platform::UserInterface& ui_;
};

// Hides the progress window when the scope ends, also by an error. Without a window (null)
// every call does nothing.
class TProgressScope {
 public:
  explicit TProgressScope(TProgressForm* form) : form_(form) {}
  ~TProgressScope() {
    if (form_) form_->Hide();
  }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  void ShowAtCursor() {
    if (form_) form_->ShowAtCursor();
  }
  void Set(int position) {
    if (form_) form_->SetPosition(position);
  }

 private:
  TProgressForm* form_;
};

class TAddInModule;

// The steps of other units the module calls. Each slot is optional.
struct TModuleHooks {
  // ---- Outlook
  // Writes the active inspector item's next marking into its body and subject (the mail
  // marking step). Called by AddMarker and the quick-select command once the next record is
  // stored and has passed the level check.
  std::function<void()> AddMarker2Mail_Word;
  // Every tick of TimerCheckInspectors (1000 ms; started by the start-up step, in every host).
  std::function<void()> TimerCheckInspectorsTimer;
  // Gives the active inspector's compose item the first marking of the inspector polling
  // when no tick has handled it yet (nothing otherwise). The marking commands call it before
  // they apply the user's choice, so that no later tick replaces that choice and a reply
  // keeps the marking of the mail it answers as its lower bound.
  std::function<void()> MarkUnhandledComposeItem;
  // TimerInspectorActivate (5 ms, disabled at creation; the activation step enables it).
  std::function<void()> TimerInspectorActivateTimer;
  // The text marking parser used by the Word test command; empty: addin/text_marking_parser.h.
  std::function<Text(const Text& text)> ParseTextMarking;
  // The password test of the own certificate (admin "Test" command); empty: the probe is
  // encrypted for the public certificate and decrypted with the private-key file.
  std::function<bool(const Text& certName, const Text& password)> testECCCert;
  // The own certificate name; empty: currentECCCert.myECCCertName (addin/kov_crypt.h),
  // which the start-up step sets from the per-user file.
  std::function<Text()> myECCCertName;
  // Also told the name read from the per-user file at start-up.
  std::function<void(const Text& name)> setMyECCCertName;
  // The attachment check saved an attachment's temporary copy (tests inject failures here;
  // an exception counts the attachment as unmarked).
  std::function<void(const Text& copyFile)> AttachmentCopySaved;

  // ---- Word, Excel, PowerPoint: the marking steps that place the current marking in the
  // active document (the stored records are read through addin/document_stores.h).
  // Composes nothing: AddMarker and the commands compose first.
  std::function<void()> AddMarker2Doc;
  std::function<void()> AddMarker2Excel;
  std::function<void(const Text& record)> addMarker2PowerPoint;
  // TimerPptDefaultMarking (100 ms, disabled at creation).
  std::function<void()> TimerPptDefaultMarkingTimer;
  // Connects the Word, Excel and PowerPoint application events (called on connection,
  // before OnAddInInitialize).
  std::function<void(platform::addin::AddInFramework&)> ConnectHostEvents;

  // ---- Lifecycle
  // Connection step 2: the document-properties editor, whose creation creates or completes
  // the per-user file before the start-up timer reads it.
  std::function<void()> CreateWordProp;
  // Connection step 9: the mail-item event connection of the attachment protection step.
  std::function<void()> CreateMailItemSink;
  // Shutdown step 1: frees the mail-item event connection.
  std::function<void()> FreeMailItemSink;
  // Shutdown step 2: frees the forms of other units (document-properties editor, certificate
  // list).
  std::function<void()> FreeForms;

  // ---- Ribbon: binders of other units, run when the module binds its own controls on
  // connection (each binds the controls of its unit that exist on the given ribbon).
  std::vector<std::function<void(platform::ribbon::Ribbon&)>> BindRibbonControls;
};

class TAddInModule : public platform::addin::AddInModule {
 public:
  TAddInModule();
  ~TAddInModule() override;
  TAddInModule(const TAddInModule&) = delete;
  TAddInModule& operator=(const TAddInModule&) = delete;

  TModuleHooks hooks;

  // ---- The add-in's state (empty until connection; the model empty until the first load).
  // The configuration model: classificationFormat, versionControl and the settings
  // (useDefaultMarking, defaultMarkingXJSON, xMarkingName, bannedFileTypes, the host flags...).
  marking::TConfiguration config;
  // The classification dialog with the configured lists (created at connection).
  std::unique_ptr<marking::TRelForm> RelForm;
  std::unique_ptr<marking::TBalloon> Balloon;
  std::unique_ptr<TProgressForm> ProgressForm;
  // This process's formatted-marking file in the application-data folder
  // (PerProcessMarkingFileName), removed at disconnection.
  Text tmpRTFFileName;
  // The current marking: the text and record the host marking steps place.
  Text currentMarkingStr;
  Text currentXMarkingStr;
  // Default records kept by the start-up step (both carry the application word "email"):
  // new mails, new slides.
  Text mailDefaultXMarking;
  Text pptDefaultXMarking;
  // The marking header of the item last read or selected (inspector polling, activation step).
  Text lastItemXHeader;
  bool FFastCommandBarSearch = false;

  // ---- Timers (created at connection, disabled; stopped by the framework at disconnection).
  std::shared_ptr<platform::Timer> TimerLoadConfig;
  std::shared_ptr<platform::Timer> TimerPptDefaultMarking;
  std::shared_ptr<platform::Timer> TimerCheckInspectors;
  std::shared_ptr<platform::Timer> TimerInspectorActivate;

  // ---- Lifecycle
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

  // ---- Current marking and class level
  // Loads a record into the dialog. A record whose classification is no longer configured
  // loads as no marking (the first classification, nothing ticked). Errors of a record that
  // does not parse reach the caller.
  void SetRelFormFromMarking(const Text& record);
  // Loads the record, composes it (rewriting the formatted-marking file), makes it the
  // current marking (currentXMarkingStr := the record as given) and answers the marking
  // text. A record whose classification is no longer configured is no marking: the current
  // marking and the answer are empty and no formatted-marking file is left.
  Text BuildMarkingFromXJSON(const Text& record);
  // The class level of a record, or -1 (addin/current_marking.h).
  int GetClassLevelFromXJSON(const Text& record) const;
  // A record naming a classification the configuration no longer has.
  bool IsUnconfiguredMarking(const Text& record) const;
  // A configuration with classifications is loaded (without one there is no marking to apply).
  bool HasClassifications() const { return RelForm && RelForm->rgClassifications.Count() > 0; }

  // ---- Outlook item
  TOutlookItem GetActiveInspectorItem() const { return addin::GetActiveInspectorItem(FOutlook); }
  // True while a handler of the add-in other than the one asking waits in a prompt (the
  // classification dialog, a message box, an input box): a timer fired from that prompt.
  bool ModalStepOpen() const { return Framework() && Framework()->HandlersRunning() > 1; }

  // ---- Classification commands (addin/classification_commands.cpp)
  // Applies the current marking in the host: Outlook checks the active inspector item's next
  // record against its last record (a lower class level is refused with the [Abort] box)
  // and runs the mail marking step; Word composes and runs AddMarker2Doc; Excel runs
  // AddMarker2Excel; PowerPoint runs addMarker2PowerPoint with currentXMarkingStr.
  void AddMarker();
  // The classification split button of the compose, appointment, Word, Excel and PowerPoint
  // tabs: opens the dialog on the item's or document's record and applies the choice.
  void adxRibbonTab1Controls0Controls0Click();
  // Every quick-select button: applies the configured record in the button's Description.
  void rtSentravaleOutlookControls0Controls0Controls0Controls1Click(platform::ribbon::RibbonControl& sender);
  // True (after showing the [Abort] box) when next's class level is below last's.
  bool RefuseLowerClassification(const Text& lastRecord, const Text& nextRecord);

  // ---- Admin and test commands (addin/admin_commands.cpp)
  void rtSentravaleOutlookControls0Controls6Click();  // Reload Config
  void rtSentravaleOutlookControls0Controls2Click();  // ShowXHeader
  void rtSentravaleOutlookControls1Controls2Click();  // Test (password test of the own certificate)
  void rtSentravaleOutlookControls0Controls8Click();  // help text (dialog box launcher)
  void rtSentravaleWordControls0Controls4Click();     // Word test: text marking parser on a sample
  void rtSentravaleExcelControls0Controls5Click();    // Excel test: a custom property written and read
  void adxRibbonContextMenu1Controls0Click();         // attachment names of the selection

  // ---- Attachment classification check (addin/attachment_check.cpp)
  // summaryText: a line per unmarked or higher attachment; classLevel: the highest level
  // found (2147483647 when an attachment is unmarked).
  void getEmailWordAttachmentsClassification(Text& summaryText, int& classLevel);
  // The send check's attachment check: true when the send may proceed.
  bool verifyEmailClassToAttachClass();

  // ---- Attachment renaming (addin/attachment_renaming.cpp)
  // Appends ".qrx" to every attachment of the active inspector's mail (the send check passes
  // "Table"); the reverse step removes it again. Both answer false.
  bool encryptEmailAttachments(const Text& method, const Text& p1, const Text& p2, const Text& p3,
                               const std::vector<Text>& list);
  bool decryptEmailAttachments(const Text& p1, const Text& p2, const Text& p3);

  // ---- Word marking (addin/word_marking.cpp)
  // Writes the formatted-marking file into the marking content control of every header and
  // footer the configuration asks for, in every section of the active document, then stores
  // currentXMarkingStr in the document variable named by the marking name (also when no
  // header or footer is configured). Composes nothing: the callers compose first; a marking
  // file that the last composition could not write is an error, never an older marking.
  void AddMarker2Doc();
  // One header (header true) or footer of one section: rewrites the control tagged
  // "Sentravale_Class" (the last one when there are several) or adds a new one, centred.
  void addHeaderFooter(platform::word::Document& objDoc, int section, int hfIndex, bool header);
  // Word application events (they act on the active document, not on Doc). With enforcement
  // on, a document without a stored record is neither printed nor saved.
  void adxWordAppEvents1DocumentBeforePrint(platform::word::Document& Doc, bool& Cancel);
  void adxWordAppEvents1DocumentBeforeSave(platform::word::Document& Doc, bool& SaveAsUI, bool& Cancel);
  // A new document receives the configured default marking (app "Word").
  void adxWordAppEvents1NewDocument(platform::word::Document& Doc);

  // ---- Excel marking (addin/excel_marking.cpp)
  // Writes currentMarkingStr into the centre header and/or footer of every worksheet of the
  // active workbook (as configured; "&" written as "&&") and stores currentXMarkingStr in
  // the workbook's custom property named by the marking name. A text over 250 characters is
  // refused with an error box; a sheet that cannot be written (a cell being edited) shows a
  // tip and stores nothing.
  void AddMarker2Excel();
  // Rebuilds the workbook's stored record (BuildMarkingFromXJSON) and writes its text into
  // the worksheets again; the record itself is not rewritten. Nothing stored (or a record
  // whose classification is no longer configured): nothing changes. Errors reach the caller.
  void VerifyExcelMarker();
  // True when the active workbook has a stored record, which is then applied again
  // (VerifyExcelMarker); false, with nothing done, when not.
  bool verifyMarkerInSheet();
  // Excel application events (they act on the active workbook, not on Wb or Sh).
  // A new workbook receives the configured default marking (app "Excel").
  void adxExcelAppEvents1NewWorkbook(platform::excel::Workbook& Wb);
  // A new sheet receives the workbook's stored marking, or the default when none is stored.
  void adxExcelAppEvents1WorkbookNewSheet(platform::excel::Workbook& Wb, platform::excel::Sheet& Sh);
  // Before printing and saving the stored marking is written again; with enforcement on a
  // workbook without a stored record is refused.
  void adxExcelAppEvents1WorkbookBeforePrint(platform::excel::Workbook& Wb, bool& Cancel);
  void adxExcelAppEvents1WorkbookBeforeSave(platform::excel::Workbook& Wb, bool SaveAsUI, bool& Cancel);

  // ---- PowerPoint marking (addin/powerpoint_marking.cpp)
  // Every step works on PowerPoint's active window and active presentation (the objects an
  // event passes are not consulted, so the handlers do not take them). Errors of the object
  // model reach the caller (the framework's error box).
  //
  // Marks the slides selected in the active window with the record: composes it
  // (BuildMarkingFromXJSON, host word "PowerPoint"), sets each slide's tag and rewrites its
  // marking box (the "Sentravale" box earliest in the shape list; every such box is emptied;
  // a slide without one gets a new box across the bottom of the slide). A record naming a
  // classification that is not configured raises and changes nothing.
  void addMarker2PowerPoint(const Text& xMarking);
  // The check of every slide against slide 1: copies slide 1's record into the presentation
  // property, rewrites the marking box of every classified slide, lists the slides without a
  // classification or above slide 1 in one error box, and writes slide 1's marking text
  // into the notes and handout masters' headers and footers. True when every slide is
  // classified and none is above slide 1; an empty presentation shows a tip and is false.
  bool powerPointEnsureMarkings();
  // "Stand. Class": the dialog (without loading a record); OK stores its record as the
  // presentation's "defaultMarking". No slide is marked.
  void rtSentravalePowerPointControls0Controls3Click();
  // TimerPptDefaultMarking (one shot): marks the new slide with the configured default
  // (useDefaultMarking), else asks for the presentation's default first.
  void TimerPptDefaultMarkingTimer();
  // PresentationNewSlide: the presentation's "defaultMarking" at once, else the timer.
  void adxPowerPointAppEvents1PresentationNewSlide();
  // PresentationBeforeSave: copies slide 1's record into the presentation property; with
  // enforcement the save is cancelled unless the check passes (also when it fails with an
  // error).
  void adxPowerPointAppEvents1PresentationBeforeSave(bool& Cancel);
  // PresentationPrint: with enforcement runs the check; the print goes on.
  void adxPowerPointAppEvents1PresentationPrint();

  // ---- PDF export (addin/pdf_export.cpp)
  // Word tab "PDF Export": a classified document is saved and exported beside itself
  // (extension ".pdf") with its record in the PDF's metadata.
  void rtSentravaleWordControls0Controls5Click();
  // Excel tab "PDF Export": the same for the active workbook, after its stored marking has
  // been written into every worksheet again.
  void rtSentravaleExcelControls0Controls4Click();
  // The seven buttons of the PowerPoint "PDF Export" menu: PowerPointExportPDF(sender.Tag).
  void rtSentravalePowerPointControls0Controls4Controls0Controls0Click(platform::ribbon::RibbonControl& sender);
  // Exports the active presentation with the PowerPoint print-output type after every slide
  // has passed the marking check; a presentation never saved is saved first (file dialog).
  void PowerPointExportPDF(int OutputType);
  // The Save As file dialog in the documents folder; true when the user pressed its action
  // button.
  bool PowerPointSaveAsDialog();
  // Mail compose tab "PDF Export" (hidden and disabled): the mail's Word document with its
  // marking, exported to a file the user chooses.
  void rtSentravaleOutlookControls0Controls7Click();
  // The subject of the mail in the active compose window; empty when there is none.
  Text GetMailSubject();


  // ---- Document-properties editor and per-user file (addin/doc_properties_editor.cpp)
  // The editor window (addin/doc_properties_form.h): created hidden at connection step 2 (its
  // creation creates or completes the per-user file), freed at disconnection.
  std::shared_ptr<class TWordProp> WordProp;
  // Word "Properties" and Excel "Pro- perties": the editor on the active document or
  // workbook, shown modally (its result is not used). No document open fails.
  void rtSentravaleWordControls0Controls3Click();
  void rtSentravaleExcelControls0Controls3Click();

  // ---- Attachment protection (addin/attachment_protection.cpp)
  // The compose tab's Sealora controls from a mode ("Generic", "Pin", "Certificate" or
  // empty, compared exactly) and a protection state (empty: not protected).
  void UpdateCryptRibbonState(const Text& mode, const Text& state);
  // The Certificate mode: checks the recipients' public certificates (asking when some lack
  // one) and runs the renaming step; true when it ran.
  bool sealoraECCEncrypt();
  // The mail-item sink's attachment-added handler: a new attachment that is not a ".qrx"
  // copy runs the protection again while the Sealora toggle is pressed.
  void OnMailAttachmentAdd(const std::shared_ptr<platform::outlook::Attachment>& attachment);
  // Outlook's InspectorActivate: connects the sink to the activated mail and arms
  // TimerInspectorActivate.
  void adxOutlookAppEvents1InspectorActivate();
  // 5 ms after the activation: the ribbon from the mail's protection state, and the cached
  // marking header replaced by the mail's own.
  void TimerInspectorActivateTimer();
  // Ribbon handlers (sender: the clicked control, toggles already switched): the Sealora
  // toggle, "Generic", "PIN", "Certificate", "Decrypt" (compose and read-mail tabs).
  void rtSentravaleOutlookControls0Controls4Click(platform::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls1Click(platform::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls2Click(platform::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls3Click(platform::ribbon::RibbonControl& sender);
  void rtSentravaleOutlookControls0Controls4Controls0Controls5Click();
  // The mail-item event connection (connection step 9 to shutdown step 1).
  class TMailItemSink;
  std::shared_ptr<TMailItemSink> mailItemSink;


  // ---- Certificate commands (addin/certificate_commands.cpp)
  // The own-certificate flags (addin/certificate_commands.h: 1 no name, 2 no private-key
  // file, 4 no public-certificate file); brings currentECCCert's name into line with the
  // per-user file.
  int ECCCertTestOwnCert();
  // Asks to create a missing key pair (or, with generate, to replace an existing one) and
  // records a new pair's name in the per-user file. True when a usable pair is there
  // afterwards.
  bool ECCCertCheckOwnCert(bool generate);
  // The password test: a probe encrypted for certName's public certificate comes back from
  // its private-key file opened with certPasswd.
  bool testECCCert(const Text& certName, const Text& certPasswd);
  void rtOLExplorerControls0Controls0Controls0Controls1Click();          // Show My Certificate
  void rtOLExplorerControls0Controls0Controls0Controls2Click();          // Test My Certificate
  void rtSentravaleOutlookControls0Controls4Controls0Controls9Click();   // Generate my Certificate
  void rtSentravaleOutlookControls0Controls1Controls0Controls10Click();  // Show Available Public Keys
  void rtSentravaleOutlookControls0Controls4Controls0Controls7Click();   // Safe a Public Key (from attachment)
  void rtSentravaleOutlookControls0Controls4Controls0Controls8Click();   // Attach my Public Key
  // The certificate list window (created hidden at connection, freed at disconnection).
  std::shared_ptr<class TfrmCertList> frmCertList;


  // The dialog; throws PlatformError while the module is not connected.
  marking::TRelForm& Form() const;
  // The framework's user interface and clock (while connected), else the installed ones.
  platform::UserInterface& Ui() const;
  platform::Clock& GetClock() const;
  // Where the configuration puts the ribbon's state: the framework's ribbon, or a record of
  // it when the framework has none.
  // The quick-select buttons' command.
  QuickSelectHandler QuickSelectCommand();

  void ConnectHostEvents(platform::addin::AddInFramework& framework) override;

 private:
  void CreateTimers(platform::addin::AddInFramework& framework);
  void BindRibbon();
  // What the latest configuration shows on the ribbons.
  marking::RibbonSettings ribbonSettings_;
  bool ownsBalloon_ = false;
};

// The connected module ("remember the module instance"); nullptr when none is connected.
TAddInModule* ConnectedModule();

}  // namespace addin
