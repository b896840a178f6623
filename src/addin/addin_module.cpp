#include "addin/addin_module.h"

#include "base/work_files.h"
#include "addin/attachment_check.h"

#include <exception>

#include "addin/current_marking.h"
#include "addin/kov_crypt.h"
#include "addin/mail_steps.h"
#include "addin/module_units.h"
#include "marking/config_fetch.h"
#include "marking/config_loader.h"
#include "marking/log.h"
#include "marking/special_folders.h"
#include "marking/user_config.h"
#include "os/files.h"
#include "os/machine.h"
#include "ui/user_interface.h"
#include "os/platform_error.h"
#include "ui/ribbon.h"

namespace addin {

using platform::PlatformError;

namespace {
TAddInModule* gConnectedModule = nullptr;
}  // namespace

TAddInModule* ConnectedModule() { return gConnectedModule; }

Text PerProcessMarkingFileName(int64_t pid) {
  const Text name = kMarkingRTFFileName;
  const size_t dot = name.rfind(u'.');
  return name.substr(0, dot) + u"." + platform::Utf8ToText(std::to_string(pid)) + name.substr(dot);
}

// ------------------------------------------------------------------ progress window

void TProgressForm::ShowAtCursor() {
  const platform::CursorPos p = ui_.GetCursorPos();
  ShowAt(p.x, p.y);
}

void TProgressForm::ShowAt(int left, int top) {
  Left = left;
  Top = top;
  pb.Position = pb.Min;
  Visible = true;
  ui_.ProgressShow(Caption, pb.Max);
  ui_.ProgressStep(pb.Position);
}

void TProgressForm::SetPosition(int position) {
  pb.Position = position < pb.Min ? pb.Min : position > pb.Max ? pb.Max : position;
  if (Visible) ui_.ProgressStep(pb.Position);
}

void TProgressForm::StepIt() { SetPosition(pb.Position + pb.Step); }

void TProgressForm::Hide() {
  if (!Visible) return;
  Visible = false;
  ui_.ProgressHide();
}

// ------------------------------------------------------------------ module

TAddInModule::TAddInModule() {
  AddInName = u"Sentravale_class";
  Description = u"test of description";
  OnAddInInitialize = [this] { adxCOMAddInModuleAddInInitialize(); };
  OnAddInFinalize = [this] { adxCOMAddInModuleAddInFinalize(); };
  InstallMailRoad(*this);
  InstallWordMarking(*this);
  InstallExcelMarking(*this);
  InstallPowerPointMarking(*this);
  InstallPdfExport(*this);
  InstallDocumentPropertiesEditor(*this);
  InstallAttachmentProtection(*this);
  InstallCertificateCommands(*this);
}

TAddInModule::~TAddInModule() {
  if (ownsBalloon_ && marking::Balloon == Balloon.get()) marking::Balloon = nullptr;
  if (gConnectedModule == this) gConnectedModule = nullptr;
}

marking::TRelForm& TAddInModule::Form() const {
  if (!RelForm) throw PlatformError("The add-in is not connected: the classification dialog does not exist.");
  return *RelForm;
}

platform::UserInterface& TAddInModule::Ui() const {
  if (Framework()) return Framework()->Ui();
  return platform::Machine().Ui();
}

platform::Clock& TAddInModule::GetClock() const {
  if (Framework()) return Framework()->GetClock();
  return platform::Machine().Timers();
}

QuickSelectHandler TAddInModule::QuickSelectCommand() {
  return [this](platform::ribbon::RibbonControl& sender) {
    rtSentravaleOutlookControls0Controls0Controls0Controls1Click(sender);
  };
}

void TAddInModule::ConnectHostEvents(platform::addin::AddInFramework& framework) {
  CreateTimers(framework);
  if (hooks.ConnectHostEvents) hooks.ConnectHostEvents(framework);
}

void TAddInModule::CreateTimers(platform::addin::AddInFramework& framework) {
  TimerLoadConfig = framework.CreateTimer(kTimerLoadConfigMs, [this] { TimerLoadConfigTimer(); });
  TimerPptDefaultMarking = framework.CreateTimer(kTimerPptDefaultMarkingMs, [this] {
    if (hooks.TimerPptDefaultMarkingTimer) hooks.TimerPptDefaultMarkingTimer();
  });
  TimerCheckInspectors = framework.CreateTimer(kTimerCheckInspectorsMs, [this] {
    if (hooks.TimerCheckInspectorsTimer) hooks.TimerCheckInspectorsTimer();
  });
  TimerInspectorActivate = framework.CreateTimer(kTimerInspectorActivateMs, [this] {
    if (hooks.TimerInspectorActivateTimer) hooks.TimerInspectorActivateTimer();
  });
}

void TAddInModule::BindRibbon() {
  platform::ribbon::Ribbon* ribbon = Framework() ? Framework()->Ribbon() : nullptr;
  if (!ribbon) return;
  using platform::ribbon::RibbonControl;
  auto bind = [&](const char16_t* id, std::function<void()> fn) {
    if (ribbon->Find(id)) ribbon->Bind(id, [fn = std::move(fn)](RibbonControl&) { fn(); });
  };
  // The classification split buttons and the quick-select buttons of the five menus.
  for (const char16_t* tab : {u"rtSentravaleOutlook", u"rtSentravaleOutlook_Appointment", u"rtSentravaleWord",
                              u"rtSentravaleExcel", u"rtSentravalePowerPoint"}) {
    const Text id = Text(tab) + u".classify";
    if (ribbon->Find(id)) ribbon->Bind(id, [this](RibbonControl&) { adxRibbonTab1Controls0Controls0Click(); });
  }
  BindQuickSelect(*ribbon, QuickSelectCommand());
  // Admin and test commands.
  bind(u"rtSentravaleOutlook.reloadConfig", [this] { rtSentravaleOutlookControls0Controls6Click(); });
  bind(u"rtSentravaleOutlook.showXHeader", [this] { rtSentravaleOutlookControls0Controls2Click(); });
  bind(u"rtSentravaleOutlook.test", [this] { rtSentravaleOutlookControls1Controls2Click(); });
  bind(u"rtSentravaleOutlook.launcher", [this] { rtSentravaleOutlookControls0Controls8Click(); });
  bind(u"rtSentravaleWord.test", [this] { rtSentravaleWordControls0Controls4Click(); });
  bind(u"rtSentravaleExcel.test", [this] { rtSentravaleExcelControls0Controls5Click(); });
  bind(u"adxRibbonContextMenu1.attachmentNames", [this] { adxRibbonContextMenu1Controls0Click(); });
  for (auto& binder : hooks.BindRibbonControls)
    if (binder) binder(*ribbon);
}

void TAddInModule::adxCOMAddInModuleAddInInitialize() {
  // 1. Fast command-bar search; remember the module.
  FFastCommandBarSearch = true;
  gConnectedModule = this;
  platform::UserInterface& ui = Ui();
  platform::Clock& clock = GetClock();
  // 2. The document-properties editor (creates or completes the per-user file).
  if (hooks.CreateWordProp) hooks.CreateWordProp();
  // 3. The progress window, hidden.
  ProgressForm = std::make_unique<TProgressForm>(ui);
  // 4. The banned file types start empty.
  config.bannedFileTypes.clear();
  // 5. The tip window, hidden.
  Balloon = std::make_unique<marking::TBalloon>(clock, ui);
  marking::Balloon = Balloon.get();
  ownsBalloon_ = true;
  // 6. The start-up step runs 500 ms after this handler has returned.
  if (TimerLoadConfig) TimerLoadConfig->SetEnabled(true);
  // 7. The formatted-marking file. Without a usable application-data folder no file name is
  //    set (compositions then save nothing and report it) rather than a path at the root.
  //    Every process has its own file (the process id before the extension): several host
  //    processes compose at once, and none may insert another's marking.
  tmpRTFFileName.clear();
  try {
    tmpRTFFileName = marking::AppDataFileName(PerProcessMarkingFileName(platform::ProcessId()));
  } catch (const std::exception& e) {
    ui.ErrorBox(platform::addin::FormatAddInError(AddInName, platform::Utf8ToText(e.what())));
  }
  // 8. The classification dialog, hidden, with its group list.
  RelForm = std::make_unique<marking::TRelForm>(config, ui, clock);
  RelForm->groupSelectXRel.clear();
  RelForm->markingStrRTFFileName = tmpRTFFileName;
  BindRibbon();
  // 9. The mail-item event connection.
  if (hooks.CreateMailItemSink) hooks.CreateMailItemSink();
}

void TAddInModule::adxCOMAddInModuleAddInFinalize() {
  // 1. The mail-item event connection.
  if (hooks.FreeMailItemSink) hooks.FreeMailItemSink();
  // 2. The dialog and its list, the forms, the banned list, the tip window; this process's
  //    formatted-marking file goes with the dialog.
  if (RelForm && !tmpRTFFileName.empty()) {
    try {
      RelForm->removeFile(tmpRTFFileName);
    } catch (const std::exception&) {
    }
  }
  if (RelForm) RelForm->groupSelectXRel.clear();
  RelForm.reset();
  if (hooks.FreeForms) hooks.FreeForms();
  ProgressForm.reset();
  config.bannedFileTypes.clear();
  if (ownsBalloon_ && marking::Balloon == Balloon.get()) marking::Balloon = nullptr;
  ownsBalloon_ = false;
  Balloon.reset();
  if (auto* ribbon = Framework() ? Framework()->Ribbon() : nullptr) BindQuickSelect(*ribbon, nullptr);
  if (gConnectedModule == this) gConnectedModule = nullptr;
}

void TAddInModule::LoadConfiguration() {
  const Text local = marking::AppDataFileName(kConfigFileName);
  marking::JsonNode document;
  if (!marking::FetchConfiguration(local, &document)) return;
  marking::TConfigLoadTarget target{config, Form(), ribbonSettings_, [](const Text& t) { marking::LogAndNotify(t); }};
  marking::LoadConfigurationDocument(document, target);
  if (auto* ribbon = Framework() ? Framework()->Ribbon() : nullptr) {
    ApplyRibbonSettings(ribbonSettings_, *ribbon, QuickSelectCommand());
  }
}

void TAddInModule::DisableReadingPaneCompose() {
  for (const char16_t* key : {kReadingPaneKey16, kReadingPaneKey15}) {
    try {
      platform::Registry& reg = platform::Machine().Reg();
      if (reg.KeyExists(platform::Hive::CurrentUser, key))
        reg.WriteDword(platform::Hive::CurrentUser, key, kReadingPaneValue, 1);
    } catch (const std::exception&) {
      // A key that cannot be opened or written is skipped.
    }
  }
}

void TAddInModule::TimerLoadConfigTimer() {
  platform::addin::AddInFramework* fw = Framework();
  // Each step runs in the error boundary on its own: a failing step is reported and the
  // later ones still run, so the inspector timer always starts.
  auto step = [fw](const std::function<void()>& fn) {
    if (fw)
      fw->Guard(fn);
    else
      fn();
  };
  // 1. Once only.
  if (TimerLoadConfig) TimerLoadConfig->SetEnabled(false);
  // 2. The configuration.
  step([this] { LoadConfiguration(); });
  // 3. The own certificate name from the per-user file.
  step([this] {
    Text name = marking::LoadUserConfiguration();
    currentECCCert.myECCCertName = name;
    if (hooks.setMyECCCertName) hooks.setMyECCCertName(name);
  });
  //    Own key pairs left half-replaced by a stopped creation are put back together
  //    before anything uses them (silently: nothing to report when there is no folder).
  step([] {
    try {
      const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
      if (!appData.empty()) ECCRecoverCertFiles(platform::PathFromText(appData) / "kov_certs");
    } catch (const std::exception&) {
    }
  });
  //    Work files of processes that were stopped: their formatted-marking files and the
  //    attachment check's copies of mail attachments.
  step([] {
    try {
      const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
      if (appData.empty()) return;
      const Text name = kMarkingRTFFileName;
      const size_t dot = name.rfind(u'.');
      base::RemoveStalePerProcessFiles(platform::PathFromText(appData) / platform::PathFromText(name.substr(0, dot)),
                                       platform::TextToUtf8(name.substr(dot)));
      RemoveLeftAttachmentCopies();
    } catch (const std::exception&) {
    }
  });
  // 4. The Outlook reading pane.
  step([this] { DisableReadingPaneCompose(); });
  // 5.-7. The default records, made with the application word "email". They need a
  //    configured classification: with none (no or an empty configuration) they stay empty,
  //    as they do when the default record names a classification that is not configured.
  mailDefaultXMarking.clear();
  pptDefaultXMarking.clear();
  bool defaultLoaded = false;
  if (HasClassifications()) {
    step([&] {
      SetRelFormFromMarking(config.defaultMarkingXJSON);
      if (IsUnconfiguredMarking(config.defaultMarkingXJSON))
        marking::WriteLog(u"The default marking names a classification that is not configured: " +
                          config.defaultMarkingXJSON);
      else
        defaultLoaded = true;
    });
  }
  config.classificationFormat.app = kHostOutlook;
  if (defaultLoaded) {
    step([this] {
      pptDefaultXMarking = Form().getXJSONStrFromRelForm();
      mailDefaultXMarking = Form().getXJSONStrFromRelForm();
    });
  }
  // 8. The inspector timer.
  if (TimerCheckInspectors) TimerCheckInspectors->SetEnabled(true);
}

// ------------------------------------------------------------------ current marking

void TAddInModule::SetRelFormFromMarking(const Text& record) {
  marking::TRelForm& form = Form();
  form.setRelFormFromXJSONStr(addin::IsUnconfiguredMarking(form, record) ? Text() : record);
}

Text TAddInModule::BuildMarkingFromXJSON(const Text& record) {
  marking::TRelForm& form = Form();
  if (addin::IsUnconfiguredMarking(form, record)) {
    currentMarkingStr.clear();
    currentXMarkingStr.clear();
    // No older marking may be taken for this one.
    form.markingFileSaved = false;
    if (!form.markingStrRTFFileName.empty()) {
      try {
        form.removeFile(form.markingStrRTFFileName);
      } catch (const std::exception&) {
      }
    }
    return Text();
  }
  form.setRelFormFromXJSONStr(record);
  Text text = form.buildMarking();
  currentMarkingStr = text;
  currentXMarkingStr = record;
  return text;
}

int TAddInModule::GetClassLevelFromXJSON(const Text& record) const {
  if (!RelForm) return -1;
  return ClassLevelOfRecord(*RelForm, record);
}

bool TAddInModule::IsUnconfiguredMarking(const Text& record) const {
  return RelForm && addin::IsUnconfiguredMarking(*RelForm, record);
}

}  // namespace addin
