#pragma once
// Mail marking: the Outlook side of the add-in. It owns the inspector polling (the first
// marking of compose windows and the cached marking header), the send check with its
// attachment check, and runs the mail marking step (the marking written into the active
// compose item's body and subject, addin/mail_body_marking.h).
//
// Keeps references to the module state, to the module's steps (through which the polling
// and the send check ask the classification commands for markings) and to the attachment
// renaming (the send check's attachment protection). Errors of a step reach the caller (the
// framework's error boundary).
#include <memory>

#include "addin/attachment_check.h"
#include "addin/attachment_renaming.h"
#include "addin/inspector_polling.h"
#include "addin/module_state.h"
#include "addin/module_steps.h"
#include "addin/send_check.h"

namespace addin {

class TMailMarking {
 public:
  TMailMarking(TModuleState& state, TModuleSteps& steps, TAttachmentRenaming& renaming)
      : state_(state),
        polling_(state, steps),
        attachmentCheck_(state),
        sendCheck_(state, steps, attachmentCheck_, renaming) {}

  // Writes the active inspector item's next marking into its body and subject. Called once
  // the next record is stored and has passed the level check.
  void AddMarker2Mail_Word();
  // One tick of TimerCheckInspectors (addin/inspector_polling.h).
  void TimerCheckInspectorsTimer() { polling_.TimerCheckInspectorsTimer(); }
  // Gives the active inspector's compose item the first marking of the polling when no tick
  // has handled it yet (nothing otherwise).
  void MarkUnhandledComposeItem() { polling_.MarkUnhandledComposeItem(); }
  // Outlook's ExplorerSelectionChange: the cached header of the one selected item.
  void ExplorerSelectionChange() { polling_.adxOutlookAppEvents1ExplorerSelectionChange(); }
  // Outlook's ItemSend: the send check (cancel true stops the send).
  void ItemSend(const std::shared_ptr<office::outlook::OutlookItem>& item, bool& cancel) {
    sendCheck_.adxOutlookAppEvents1ItemSend(item, cancel);
  }

  TInspectorPolling& Polling() { return polling_; }
  TSendCheck& SendCheck() { return sendCheck_; }
  TAttachmentCheck& AttachmentCheck() { return attachmentCheck_; }

 private:
  TModuleState& state_;
  TInspectorPolling polling_;
  TAttachmentCheck attachmentCheck_;
  TSendCheck sendCheck_;
};

}  // namespace addin
