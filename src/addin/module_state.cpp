/*
 * Implements the shared state's accessors and the helpers that load a marking record into the
 * classification dialog. Form() guards dialog use by throwing while no dialog exists, and Ui() and
 * GetClock() fall back to the installed defaults while no framework is set. The record helpers
 * treat a record naming an unconfigured classification as no marking.
 */
#include "addin/module_state.h"

#include <exception>

#include "addin/current_marking.h"
#include "os/machine.h"
#include "os/platform_error.h"
#include "ui/user_interface.h"

namespace addin {

marking::TRelForm& TModuleState::Form() const {
  if (!RelForm) throw os::PlatformError("The add-in is not connected: the classification dialog does not exist.");
  return *RelForm;
}

ui::UserInterface& TModuleState::Ui() const {
  if (host.Framework()) return host.Framework()->Ui();
  return ui::Ui();
}

os::Clock& TModuleState::GetClock() const {
  if (host.Framework()) return host.Framework()->GetClock();
  return os::Machine().Timers();
}

void TModuleState::SetRelFormFromMarking(const Text& record) {
  marking::TRelForm& form = Form();
  // An unconfigured record is loaded as an empty record.
  form.setRelFormFromXJSONStr(addin::IsUnconfiguredMarking(form, record) ? Text() : record);
}

Text TModuleState::BuildMarkingFromXJSON(const Text& record) {
  marking::TRelForm& form = Form();
  if (addin::IsUnconfiguredMarking(form, record)) {
    currentMarkingStr.clear();
    currentXMarkingStr.clear();
    // No older marking may be taken for this one.
    form.markingFileSaved = false;
    if (!form.markingStrRTFFileName.empty()) {
      try {
        // A failed removal is swallowed; the empty answer stands either way.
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

int TModuleState::GetClassLevelFromXJSON(const Text& record) const {
  // Without a dialog the level is -1 instead of the throw Form() would raise.
  if (!RelForm) return -1;
  return ClassLevelOfRecord(*RelForm, record);
}

bool TModuleState::IsUnconfiguredMarking(const Text& record) const {
  return RelForm && addin::IsUnconfiguredMarking(*RelForm, record);
}

}  // namespace addin
