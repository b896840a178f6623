#include "addin/addin_module.h"

#include <exception>

#include "addin/attachment_check.h"
#include "addin/kov_crypt.h"
#include "base/work_files.h"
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

Text PerProcessMarkingFileName(int64_t pid) {
  const Text name = kMarkingRTFFileName;
  const size_t dot = name.rfind(u'.');
  return name.substr(0, dot) + u"." + os::Utf8ToText(std::to_string(pid)) + name.substr(dot);
}

// ------------------------------------------------------------------ module

TAddInModule::TAddInModule()
    : state_(*this),
      word_(state_),
      excel_(state_),
      powerPoint_(state_),
      renaming_(state_),
      mail_(state_, *this, renaming_),
      classification_(state_, mail_, word_, excel_, powerPoint_),
      certificates_(state_),
      admin_(state_, certificates_),
      pdf_(state_, classification_, excel_, powerPoint_),
      properties_(state_),
      protection_(state_, renaming_, certificates_) {
  AddInName = u"Sentravale_class";
  Description = u"test of description";
  OnAddInInitialize = [this] { adxCOMAddInModuleAddInInitialize(); };
  OnAddInFinalize = [this] { adxCOMAddInModuleAddInFinalize(); };
  ConnectOutlookEvents();
}

TAddInModule::~TAddInModule() {
  if (ownsBalloon_ && marking::Balloon == state_.Balloon.get()) marking::Balloon = nullptr;
}

QuickSelectHandler TAddInModule::QuickSelectCommand() {
  return [this](ui::ribbon::RibbonControl& sender) {
    rtSentravaleOutlookControls0Controls0Controls0Controls1Click(sender);
  };
}

void TAddInModule::CreateTimers(office::framework::AddInFramework& framework) {
  state_.TimerLoadConfig = framework.CreateTimer(kTimerLoadConfigMs, [this] { TimerLoadConfigTimer(); });
  state_.TimerPptDefaultMarking =
      framework.CreateTimer(kTimerPptDefaultMarkingMs, [this] { TimerPptDefaultMarkingTimer(); });
  state_.TimerCheckInspectors = framework.CreateTimer(kTimerCheckInspectorsMs, [this] { TimerCheckInspectorsTimer(); });
  state_.TimerInspectorActivate =
      framework.CreateTimer(kTimerInspectorActivateMs, [this] { TimerInspectorActivateTimer(); });
}

void TAddInModule::adxCOMAddInModuleAddInInitialize() {
  // 1. Fast command-bar search.
  state_.FFastCommandBarSearch = true;
  ui::UserInterface& ui = state_.Ui();
  os::Clock& clock = state_.GetClock();
  // 2. The document-properties editor (creates or completes the per-user file).
  CreateWordProp();
  // 3. The progress window, hidden.
  state_.ProgressForm = std::make_unique<TProgressForm>(ui);
  // 4. The banned file types start empty.
  state_.config.bannedFileTypes.clear();
  // 5. The tip window, hidden.
  state_.Balloon = std::make_unique<marking::TBalloon>(clock, ui);
  marking::Balloon = state_.Balloon.get();
  ownsBalloon_ = true;
  // 6. The start-up step runs 500 ms after this handler has returned.
  if (state_.TimerLoadConfig) state_.TimerLoadConfig->SetEnabled(true);
  // 7. The formatted-marking file. Without a usable application-data folder no file name is
  //    set (compositions then save nothing and report it) rather than a path at the root.
  //    Every process has its own file (the process id before the extension): several host
  //    processes compose at once, and none may insert another's marking.
  state_.tmpRTFFileName.clear();
  try {
    state_.tmpRTFFileName = marking::AppDataFileName(PerProcessMarkingFileName(os::ProcessId()));
  } catch (const std::exception& e) {
    ui.ErrorBox(office::framework::FormatAddInError(AddInName, os::Utf8ToText(e.what())));
  }
  // 8. The classification dialog, hidden, with its group list.
  state_.RelForm = std::make_unique<marking::TRelForm>(state_.config, ui, clock);
  state_.RelForm->groupSelectXRel.clear();
  state_.RelForm->markingStrRTFFileName = state_.tmpRTFFileName;
  //    The certificate list window, hidden, and every ribbon control's handler.
  if (Framework() && Framework()->Ribbon()) certificates_.CreateForms();
  BindRibbon();
  // 9. The mail-item event connection.
  CreateMailItemSink();
}

void TAddInModule::adxCOMAddInModuleAddInFinalize() {
  // 1. The mail-item event connection.
  FreeMailItemSink();
  // 2. The dialog and its list, the forms, the banned list, the tip window; this process's
  //    formatted-marking file goes with the dialog.
  if (state_.RelForm && !state_.tmpRTFFileName.empty()) {
    try {
      state_.RelForm->removeFile(state_.tmpRTFFileName);
    } catch (const std::exception&) {
    }
  }
  if (state_.RelForm) state_.RelForm->groupSelectXRel.clear();
  state_.RelForm.reset();
  FreeForms();
  state_.ProgressForm.reset();
  state_.config.bannedFileTypes.clear();
  if (ownsBalloon_ && marking::Balloon == state_.Balloon.get()) marking::Balloon = nullptr;
  ownsBalloon_ = false;
  state_.Balloon.reset();
  if (auto* ribbon = Framework() ? Framework()->Ribbon() : nullptr) BindQuickSelect(*ribbon, nullptr);
}

void TAddInModule::LoadConfiguration() {
  marking::TConfigLoadTarget target{state_.config, state_.Form(), ribbonSettings_, nullptr};
  if (!marking::LoadConfiguration(target)) return;
  if (auto* ribbon = Framework() ? Framework()->Ribbon() : nullptr) {
    ApplyRibbonSettings(ribbonSettings_, *ribbon, QuickSelectCommand());
  }
}

void TAddInModule::DisableReadingPaneCompose() {
  for (const char16_t* key : {kReadingPaneKey16, kReadingPaneKey15}) {
    try {
      os::Registry& reg = os::Machine().Reg();
      if (reg.KeyExists(os::Hive::CurrentUser, key))
        reg.WriteDword(os::Hive::CurrentUser, key, kReadingPaneValue, 1);
    } catch (const std::exception&) {
      // A key that cannot be opened or written is skipped.
    }
  }
}

void TAddInModule::TimerLoadConfigTimer() {
  office::framework::AddInFramework* fw = Framework();
  // Each step runs in the error boundary on its own: a failing step is reported and the
  // later ones still run, so the inspector timer always starts.
  auto step = [fw](const std::function<void()>& fn) {
    if (fw)
      fw->Guard(fn);
    else
      fn();
  };
  // 1. Once only.
  if (state_.TimerLoadConfig) state_.TimerLoadConfig->SetEnabled(false);
  // 2. The configuration.
  step([this] { LoadConfiguration(); });
  // 3. The own certificate name from the per-user file.
  step([] {
    Text name = marking::LoadUserConfiguration();
    currentECCCert.myECCCertName = name;
  });
  //    Own key pairs left half-replaced by a stopped creation are put back together
  //    before anything uses them (silently: nothing to report when there is no folder).
  step([] {
    try {
      const Text appData = marking::GetSpecialFolderPath(marking::CSIDL_APPDATA);
      if (!appData.empty()) ECCRecoverCertFiles(os::PathFromText(marking::ECCCertFolder(appData)));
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
      base::RemoveStalePerProcessFiles(os::PathFromText(appData) / os::PathFromText(name.substr(0, dot)),
                                       os::TextToUtf8(name.substr(dot)));
      RemoveLeftAttachmentCopies();
    } catch (const std::exception&) {
    }
  });
  //    And the work files that killed saves and exports left in the documents folder.
  step([] {
    try {
      const Text documents = marking::GetSpecialFolderPath(marking::CSIDL_PERSONAL);
      if (!documents.empty()) base::RemoveStaleWorkFiles(os::PathFromText(documents));
    } catch (const std::exception&) {
    }
  });
  // 4. The Outlook reading pane.
  step([this] { DisableReadingPaneCompose(); });
  // 5.-7. The default records, made with the application word "email". They need a
  //    configured classification: with none (no or an empty configuration) they stay empty,
  //    as they do when the default record names a classification that is not configured.
  state_.mailDefaultXMarking.clear();
  state_.pptDefaultXMarking.clear();
  bool defaultLoaded = false;
  if (state_.HasClassifications()) {
    step([&] {
      state_.SetRelFormFromMarking(state_.config.defaultMarkingXJSON);
      if (state_.IsUnconfiguredMarking(state_.config.defaultMarkingXJSON))
        marking::WriteLog(u"The default marking names a classification that is not configured: " +
                          state_.config.defaultMarkingXJSON);
      else
        defaultLoaded = true;
    });
  }
  state_.config.classificationFormat.app = kHostOutlook;
  if (defaultLoaded) {
    step([this] {
      state_.pptDefaultXMarking = state_.Form().getXJSONStrFromRelForm();
      state_.mailDefaultXMarking = state_.Form().getXJSONStrFromRelForm();
    });
  }
  // 8. The inspector timer.
  if (state_.TimerCheckInspectors) state_.TimerCheckInspectors->SetEnabled(true);
}

}  // namespace addin
