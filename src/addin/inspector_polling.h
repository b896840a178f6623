#pragma once
// Inspector polling: once a second the add-in looks at Outlook's active window. A reading
// window, or an explorer with one item selected, leaves that item's marking header in the
// module state's cache (lastItemXHeader); a compose window not yet dealt with gets its first
// marking: a new mail the default marking (when configured), a reply or forward the marking
// of the mail it answers (the cached header, else the text marking in its quoted body, else
// the default). The item is flagged handled before it is marked, so it is marked at most once,
// also when the marking fails or a tick comes while a box of the marking is open.
//
// A tick leaves compose items alone while a prompt of the add-in is open (the
// classification dialog, a box of the send check): what the user chooses there is what is
// applied. The marking commands give an item that no tick has handled yet its first marking
// before they apply the user's choice (MarkUnhandledComposeItem), so no later tick replaces
// it.
//
// Owned by the mail marking (addin/mail_marking.h). Keeps references to the module state
// (the cached header, the default record) and to the module's steps (AddMarker applies a
// marking).
#include <memory>

#include "addin/module_state.h"
#include "addin/module_steps.h"
#include "office/outlook/outlook_host.h"

namespace addin {

class TInspectorPolling {
 public:
  TInspectorPolling(TModuleState& state, TModuleSteps& steps) : state_(state), steps_(steps) {}

  // One tick of TimerCheckInspectors. Does nothing outside Outlook and while an earlier tick
  // is still running (a tick inside a box that the marking opened). An error raised while an
  // item is marked reaches the caller once: that item is not looked at again.
  void TimerCheckInspectorsTimer();
  // ExplorerSelectionChange: the cache gets the header of the one selected mail-like item,
  // else the empty text.
  void adxOutlookAppEvents1ExplorerSelectionChange();
  // The first marking of the active inspector's compose item, as a tick would give it, when
  // no tick has handled the item yet; nothing for any other window or a handled item.
  void MarkUnhandledComposeItem();

 private:
  void Tick();
  void Inspector(office::outlook::Inspector& insp);
  void Explorer(office::outlook::Explorer& expl);
  void MarkComposeItem(const std::shared_ptr<office::outlook::OutlookItem>& item);

  TModuleState& state_;
  TModuleSteps& steps_;
  bool ticking_ = false;
  std::weak_ptr<office::outlook::OutlookItem> failedItem_;
};

}  // namespace addin
