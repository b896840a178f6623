#include "addin/mail_steps.h"

#include <memory>

#include "addin/addin_module.h"
#include "addin/inspector_polling.h"
#include "addin/mail_body_marking.h"
#include "addin/send_check.h"
#include "addin/text_marking_parser.h"

namespace addin {

void InstallMailRoad(TAddInModule& module, TMailSteps& steps) {
  auto polling = std::make_shared<TInspectorPolling>(module, steps);
  auto sendCheck = std::make_shared<TSendCheck>(module, steps);
  module.hooks.AddMarker2Mail_Word = [&module] { AddMarker2Mail_Word(module); };
  module.hooks.TimerCheckInspectorsTimer = [polling] { polling->TimerCheckInspectorsTimer(); };
  module.hooks.ParseTextMarking = [&module](const Text& text) { return ParseTextMarking(module.Form(), text); };
  module.OnExplorerSelectionChange = [polling] { polling->adxOutlookAppEvents1ExplorerSelectionChange(); };
  module.OnItemSend = [sendCheck](std::shared_ptr<platform::outlook::OutlookItem> item, bool& cancel) {
    sendCheck->adxOutlookAppEvents1ItemSend(item, cancel);
  };
}

}  // namespace addin
