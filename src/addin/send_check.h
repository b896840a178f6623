#pragma once
// The send check: a mail sent from its compose window (the active inspector, its body
// editable, the item sent being that window's own item) is stopped and checked: the marking
// is still in the body and the subject, no attachment has a banned file type, and the
// attachments' classifications pass. Only then are the attachments protected (when
// configured), the marking and version headers written, the sensitivity set from the
// classification (when configured), TNEF turned off and every user property removed, and
// the send released. A send that starts anywhere else is released unchecked; a send that
// something else already cancelled stays cancelled and is not checked.
//
// Owned by the mail marking (addin/mail_marking.h). Keeps references to the module state, to
// the module's steps (AddMarker applies the marking again, the classification button opens
// the dialog), to its sibling attachment check and to the attachment renaming (the
// attachment protection).
#include <memory>

#include "addin/attachment_check.h"
#include "addin/attachment_renaming.h"
#include "addin/module_state.h"
#include "addin/module_steps.h"
#include "office/outlook/outlook_host.h"
#include "os/text.h"

namespace addin {

using os::Text;

inline constexpr char16_t kNotClassifiedMessage[] =
    u"ERROR: The email is not yet classified.\r(the classification dialogue opens now, afterwards please send again)";
inline constexpr char16_t kBodyChangedMessage[] =
    u"ERROR: The classification of the email body has been changed.\r(the classification will be reapplied.)";
inline constexpr char16_t kSubjectChangedMessage[] =
    u"ERROR: The classification of the email subject has been changed.\r(the classification will be reapplied.)";
inline constexpr char16_t kBannedTypeMessage[] =
    u"ERROR: An disapproved filetype is attached to the email\r(delete the file(s))\r";
inline constexpr char16_t kSensitivityMessage[] =
    u"ERROR: The sensitivity of the email cannot be set: the configuration gives no valid sensitivity for its "
    u"classification.\r(the email is not sent.)";
inline constexpr char16_t kHeaderMessage[] =
    u"ERROR: The classification header cannot be written to the email.\r(the email is not sent.)";
inline constexpr char16_t kUserPropertiesMessage[] =
    u"ERROR: The working properties of the email cannot be removed.\r(the email is not sent.)";

class TSendCheck {
 public:
  TSendCheck(TModuleState& state, TModuleSteps& steps, TAttachmentCheck& attachmentCheck,
             TAttachmentRenaming& renaming)
      : state_(state), steps_(steps), attachmentCheck_(attachmentCheck), renaming_(renaming) {}

  // ItemSend. Cancel true stops the send.
  void adxOutlookAppEvents1ItemSend(const std::shared_ptr<office::outlook::OutlookItem>& item, bool& cancel);

  // True when the active inspector's item still holds its current marking in the body and,
  // with markSubject, its subject prefix. A mail without a (configured) current marking
  // opens the classification dialog; a changed marking is applied again; both answer false.
  bool verifyXHeaderWithMarking();
  // True when no attachment of the active inspector's mail has a banned extension.
  bool verifyEmailAttachments();

 private:
  bool Release(const std::shared_ptr<office::outlook::OutlookItem>& item, const Text& current);

  TModuleState& state_;
  TModuleSteps& steps_;
  TAttachmentCheck& attachmentCheck_;
  TAttachmentRenaming& renaming_;
};

}  // namespace addin
