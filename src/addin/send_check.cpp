/*
 * Runs the send check on the compose window's own mail. ItemSend first sets cancel. The body and
 * subject marking check, the banned-type check and the attachment classification check can each
 * end the send early. Cancel is cleared only when Release writes the headers and cleans the item.
 * Each check looks up the active inspector itself, and a missing Outlook, inspector or failed
 * lookup lets that check pass. In ItemSend the same failures happen before cancel is set, so the
 * send is released unchecked. Release stops the send with an Abort box when the header, the
 * sensitivity or the removal of user properties fails.
 */
#include "addin/send_check.h"

#include "addin/current_marking.h"
#include "addin/mail_body_marking.h"
#include "addin/outlook_props.h"
#include "os/file_names.h"

namespace addin {

using ui::MsgButtons;
using ui::MsgKind;
namespace ol = office::outlook;

void TSendCheck::adxOutlookAppEvents1ItemSend(const std::shared_ptr<ol::OutlookItem>& item, bool& cancel) {
  // Something else stopped this send already: it stays stopped.
  if (cancel) return;
  ol::Application* outlook = state_.host.FOutlook;
  if (outlook == nullptr) return;

  std::shared_ptr<ol::OutlookWindow> window;
  try {
    window = outlook->ActiveWindow();
  } catch (const std::exception&) {
    return;
  }
  ol::Inspector* insp = window ? window->AsInspector() : nullptr;
  if (insp == nullptr) return;
  // Only the compose window's own item is checked; any other send goes unchecked.
  try {
    if (!item || insp->CurrentItem() != item) return;
  } catch (const std::exception&) {
    return;
  }
  office::WordEditorDocument* doc = nullptr;
  try {
    doc = insp->WordEditor();
  } catch (const std::exception&) {
    return;
  }
  if (doc == nullptr || doc->ProtectionType() != office::wdNoProtection) return;

  // Set before the checks so that every early return below leaves the send stopped; only a
  // successful Release clears it.
  cancel = true;
  if (!verifyXHeaderWithMarking()) return;
  if (!verifyEmailAttachments()) return;
  if (!attachmentCheck_.verifyEmailClassToAttachClass()) return;

  const TOutlookItem mail = state_.GetActiveInspectorItem();
  if (!mail) return;
  // The marking read here is the one Release writes into the marking header and turns into the
  // sensitivity.
  const Text current = GetEmailUserProp(mail, kXCurrentMark);

  // Every attachment renamed ("Table": the automatic protection).
  if (state_.config.automaticallyEncryptAllAttachments) {
    renaming_.encryptEmailAttachments(u"Table", Text(), Text(), Text(), {});
  }

  if (Release(mail, current)) cancel = false;
}

bool TSendCheck::Release(const TOutlookItem& item, const Text& current) {
  ui::UserInterface& ui = state_.Ui();
  // The header name comes from MarkingHeaderName. A failed write stops the send before anything
  // else on the item is changed.
  if (!SetEmailProp(item, MarkingHeaderName(state_), current)) {
    ui.MessageDlg(kHeaderMessage, MsgKind::Error, MsgButtons::Abort);
    return false;
  }
  SetEmailProp(item, kVersionHeader, kVersionHeaderValue);

  if (state_.config.setSensitivityLevel) {
    marking::TRelForm& form = state_.Form();
    // The classification level of the current marking gives an index into the configured
    // sensitivity strings. The index must be in range, the string must parse, and the value must
    // lie between olNormal and olConfidential, or the send stops.
    const int i = ClassIndexOfLevel(form, state_.GetClassLevelFromXJSON(current));
    int sensitivity = -1;
    const bool valid = i >= 0 && i < static_cast<int>(form.sensitivityLevelStr.size()) &&
                       ParseClassLevel(form.sensitivityLevelStr[static_cast<size_t>(i)], sensitivity) &&
                       sensitivity >= ol::olNormal && sensitivity <= ol::olConfidential;
    if (!valid) {
      ui.MessageDlg(kSensitivityMessage, MsgKind::Error, MsgButtons::Abort);
      return false;
    }
    item->SetSensitivity(sensitivity);
  }

  // Each guarded on its own: a failed TNEF switch does not keep the user properties on the
  // mail, and no user property may leave with it.
  try {
    item->PropertyAccessor().SetProperty(ol::kDaslUseTnef, ol::Variant::FromBool(false));
  } catch (const std::exception&) {
  }
  bool removed = false;
  try {
    ol::UserProperties& props = item->UserProperties();
    while (props.Count() > 0) props.Remove(1);
    removed = true;
  } catch (const std::exception&) {
  }
  if (!removed) {
    ui.MessageDlg(kUserPropertiesMessage, MsgKind::Error, MsgButtons::Abort);
    return false;
  }
  return true;
}

bool TSendCheck::verifyXHeaderWithMarking() {
  ol::Application* outlook = state_.host.FOutlook;
  if (outlook == nullptr) return true;
  std::shared_ptr<ol::Inspector> insp;
  TOutlookItem raw;
  try {
    insp = outlook->ActiveInspector();
    if (!insp) return true;
    raw = insp->CurrentItem();
  } catch (const std::exception&) {
    return true;
  }
  TOutlookItem item = GetMailLikeItem(raw);
  if (!item) return false;

  ui::UserInterface& ui = state_.Ui();
  marking::TRelForm& form = state_.Form();
  Text current = GetEmailUserProp(item, kXCurrentMark);
  // A marking of a classification no longer configured is no marking.
  if (IsUnconfiguredMarking(form, current)) current.clear();
  if (current.empty()) {
    ui.MessageDlg(kNotClassifiedMessage, MsgKind::Error, MsgButtons::OK);
    // Opens the classification dialog, so the user classifies and then sends again.
    steps_.adxRibbonTab1Controls0Controls0Click();
    return false;
  }

  const Text text = state_.BuildMarkingFromXJSON(current);
  office::WordEditorDocument* doc = nullptr;
  try {
    doc = insp->WordEditor();
  } catch (const std::exception&) {
    return false;
  }
  if (doc == nullptr) return false;
  // The search runs in the range SelectMarkingSearchWindow picks for the composed marking text.
  office::WordSelection& sel = SelectMarkingSearchWindow(*doc, text);

  // An empty composed text skips the body check. On a miss, the current marking is stored as the
  // next marking and AddMarker applies it again.
  if (!text.empty() && !FindReplaceInRange(sel, text, Text(), false)) {
    ui.MessageDlg(kBodyChangedMessage, MsgKind::Error, MsgButtons::OK);
    SetEmailUserProp(item, kXNextMark, current);
    steps_.AddMarker();
    return false;
  }

  if (state_.config.markSubject) {
    const TOutlookItem again = state_.GetActiveInspectorItem();
    if (again) {
      // The name the subject writer puts in front, so that a subject it wrote always passes.
      const Text prefix = u"[" + SubjectPrefixName(state_, current) + u"]";
      // Compares only the first prefix.size() characters; a subject shorter than the prefix also
      // fails.
      if (again->Subject().compare(0, prefix.size(), prefix) != 0) {
        ui.MessageDlg(kSubjectChangedMessage, MsgKind::Error, MsgButtons::OK);
        SetEmailUserProp(item, kXNextMark, current);
        steps_.AddMarker();
        return false;
      }
    }
  }

  // Collapses the search selection to its end after the marking was found.
  sel.Collapse(office::wdCollapseEnd);
  return true;
}

bool TSendCheck::verifyEmailAttachments() {
  ol::Application* outlook = state_.host.FOutlook;
  if (outlook == nullptr) return true;
  TOutlookItem item;
  ol::ItemInterface kind = ol::ItemInterface::MailItem;
  try {
    std::shared_ptr<ol::Inspector> insp = outlook->ActiveInspector();
    if (!insp) return true;
    item = GetMailLikeItem(insp->CurrentItem(), &kind);
  } catch (const std::exception&) {
    return true;
  }
  // Only mail items are checked; other item kinds and failed lookups pass.
  if (!item || kind != ol::ItemInterface::MailItem) return true;

  Text banned;
  // Banned extensions are joined upper-cased, one per line. Each attachment's upper-cased
  // extension is then searched as a substring of that list.
  for (const Text& t : state_.config.bannedFileTypes) banned += os::UpperCase(t) + u"\r\n";
  Text names;
  int count = 0;
  try {
    count = item->Attachments().Count();
  } catch (const std::exception&) {
    count = 0;
  }
  // Attachments are 1-based, and an attachment whose name cannot be read is skipped.
  for (int i = 1; i <= count; ++i) {
    try {
      const Text fileName = item->Attachments().Item(i)->FileName();
      const Text ext = os::UpperFileExt(fileName);
      if (!ext.empty() && banned.find(ext) != Text::npos) names += u"\r" + fileName;
    } catch (const std::exception&) {
    }
  }
  if (names.empty()) return true;
  // Each offending file name follows the message on its own line.
  state_.Ui().MessageDlg(kBannedTypeMessage + names, MsgKind::Error, MsgButtons::Abort);
  return false;
}

}  // namespace addin
