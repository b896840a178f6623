/*
 * Plugs the inspector polling and the send check into the add-in module by storing lambdas in its
 * hook slots and Outlook event handlers. The first overload builds both units on the caller's
 * steps and shares each unit between the handlers that use it. The second overload creates its own
 * steps, installs through the first, then rewraps four handlers so each also holds a shared
 * pointer to those steps.
 */
#include "addin/mail_steps.h"

#include <memory>

#include "addin/addin_module.h"
#include "addin/inspector_polling.h"
#include "addin/mail_body_marking.h"
#include "addin/send_check.h"

namespace addin {

void InstallMailRoad(TAddInModule& module, TMailSteps& steps) {
  auto polling = std::make_shared<TInspectorPolling>(module, steps);
  auto sendCheck = std::make_shared<TSendCheck>(module, steps);
  // Captures the module by reference, so the module has to outlive this hook.
  module.hooks.AddMarker2Mail_Word = [&module] { AddMarker2Mail_Word(module); };
  module.hooks.TimerCheckInspectorsTimer = [polling] { polling->TimerCheckInspectorsTimer(); };
  module.hooks.MarkUnhandledComposeItem = [polling] { polling->MarkUnhandledComposeItem(); };
  module.OnExplorerSelectionChange = [polling] { polling->adxOutlookAppEvents1ExplorerSelectionChange(); };
  module.OnItemSend = [sendCheck](std::shared_ptr<platform::outlook::OutlookItem> item, bool& cancel) {
    sendCheck->adxOutlookAppEvents1ItemSend(item, cancel);
  };
}

void InstallMailRoad(TAddInModule& module) {
  auto steps = std::make_shared<TMailSteps>();
  // The first overload keeps the steps only by reference; the rewrapped handlers below are what
  // keep them alive.
  InstallMailRoad(module, *steps);
  // The handlers refer to the steps: keep them alive as long as the handlers.
  auto tick = module.hooks.TimerCheckInspectorsTimer;
  // Calling the new handler only runs the saved one; the capture of steps is its sole addition.
  // The mail marking hook is not rewrapped because it captures only the module.
  module.hooks.TimerCheckInspectorsTimer = [steps, tick] { tick(); };
  auto send = module.OnItemSend;
  module.OnItemSend = [steps, send](std::shared_ptr<platform::outlook::OutlookItem> item, bool& cancel) {
    send(std::move(item), cancel);
  };
  auto selection = module.OnExplorerSelectionChange;
  module.OnExplorerSelectionChange = [steps, selection] { selection(); };
  auto first = module.hooks.MarkUnhandledComposeItem;
  module.hooks.MarkUnhandledComposeItem = [steps, first] { first(); };
}

}  // namespace addin
