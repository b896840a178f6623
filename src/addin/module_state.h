#pragma once
// The state the units of the add-in share for one connection: the configuration model, the
// classification dialog, the tip and progress windows, the current marking, the default
// records, the cached marking header and the timers. The module owns one and passes it by
// reference to every unit; it lives as long as the module.
//
// The state also keeps a reference to the framework's module (`host`), through which the
// units reach the connected host (HostType, FOutlook, FWord, FExcel, FPowerPoint) and the
// framework (Framework(): the ribbon, the error boundary).
//
// Everything is empty until the module is connected (the dialog does not exist; Form()
// throws) and again after it is disconnected.
#include <memory>

#include "addin/outlook_props.h"
#include "addin/progress_form.h"
#include "marking/balloon.h"
#include "marking/config_model.h"
#include "marking/rel_form.h"
#include "office/addin_framework.h"
#include "os/clock.h"
#include "os/text.h"

namespace addin {

using os::Text;

// The host words a marking is composed for (classificationFormat.app).
inline constexpr char16_t kHostOutlook[] = u"Outlook";
inline constexpr char16_t kHostWord[] = u"Word";
inline constexpr char16_t kHostExcel[] = u"Excel";
inline constexpr char16_t kHostPowerPoint[] = u"PowerPoint";

struct TModuleState {
  explicit TModuleState(office::framework::AddInModule& hostModule) : host(hostModule) {}
  TModuleState(const TModuleState&) = delete;
  TModuleState& operator=(const TModuleState&) = delete;

  // The framework's module: the connected host, its application object and the framework.
  office::framework::AddInModule& host;

  // The configuration model: classificationFormat, versionControl and the settings
  // (useDefaultMarking, defaultMarkingXJSON, xMarkingName, bannedFileTypes, the host flags...).
  marking::TConfiguration config;
  // The classification dialog with the configured lists (created at connection).
  std::unique_ptr<marking::TRelForm> RelForm;
  std::unique_ptr<marking::TBalloon> Balloon;
  std::unique_ptr<TProgressForm> ProgressForm;
  // This process's formatted-marking file in the application-data folder, removed at
  // disconnection.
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
  std::shared_ptr<os::Timer> TimerLoadConfig;
  std::shared_ptr<os::Timer> TimerPptDefaultMarking;
  std::shared_ptr<os::Timer> TimerCheckInspectors;
  std::shared_ptr<os::Timer> TimerInspectorActivate;

  // The dialog; throws PlatformError while the module is not connected.
  marking::TRelForm& Form() const;
  // The framework's user interface and clock (while connected), else the installed ones.
  ui::UserInterface& Ui() const;
  os::Clock& GetClock() const;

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
  TOutlookItem GetActiveInspectorItem() const { return addin::GetActiveInspectorItem(host.FOutlook); }
  // True while a handler of the add-in other than the one asking waits in a prompt (the
  // classification dialog, a message box, an input box): a timer fired from that prompt.
  bool ModalStepOpen() const { return host.Framework() && host.Framework()->HandlersRunning() > 1; }
};

}  // namespace addin
