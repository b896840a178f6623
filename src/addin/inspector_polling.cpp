/*
 * Polls Outlook on a timer and marks compose items edited in Word. For an explorer with exactly
 * one selected item, it keeps that item's marking header in state_.lastItemXHeader, and
 * MarkComposeItem later uses it as the record for the next item being composed. The flag ticking_
 * blocks re-entry: both the timer tick and MarkUnhandledComposeItem return while it is set, and
 * both clear it on every exit, including a throw. failedItem_ keeps the item whose marking last
 * threw, so that later ticks pass it over.
 */
#include "addin/inspector_polling.h"

#include "addin/mail_body_marking.h"
#include "addin/outlook_props.h"
#include "addin/text_marking_parser.h"

namespace addin {

void TInspectorPolling::TimerCheckInspectorsTimer() {
  if (state_.host.FOutlook == nullptr || ticking_) return;
  ticking_ = true;
  // ticking_ is cleared before rethrowing, so one failed tick does not stop every later one.
  try {
    Tick();
  } catch (...) {
    ticking_ = false;
    throw;
  }
  ticking_ = false;
}

void TInspectorPolling::Tick() {
  std::shared_ptr<office::outlook::OutlookWindow> window;
  try {
    window = state_.host.FOutlook->ActiveWindow();
  } catch (const std::exception&) {
    return;  // no window to look at this second
  }
  if (!window) return;
  if (office::outlook::Inspector* insp = window->AsInspector()) {
    Inspector(*insp);
  } else if (office::outlook::Explorer* expl = window->AsExplorer()) {
    Explorer(*expl);
  }
}

void TInspectorPolling::Inspector(office::outlook::Inspector& insp) {
  if (!insp.IsWordMail()) return;
  TOutlookItem item;
  office::WordEditorDocument* doc = nullptr;
  try {
    item = GetMailLikeItem(insp.CurrentItem());
    if (!item) return;
    doc = insp.WordEditor();
  } catch (const std::exception&) {
    return;
  }
  if (doc == nullptr) return;

  // A document under any protection is not marked; its header is only remembered for the next
  // compose item.
  if (doc->ProtectionType() != office::wdNoProtection) {
    state_.lastItemXHeader = GetEmailProp(item, MarkingHeaderName(state_));
    return;
  }
  // The user is choosing in a prompt of the add-in: the choice is not to be overtaken.
  if (state_.ModalStepOpen()) return;
  // failedItem_ is a weak reference: while that item is still alive, it is not retried on each
  // tick.
  if (failedItem_.lock() == item) return;
  try {
    MarkComposeItem(item);
  } catch (...) {
    failedItem_ = item;
    throw;
  }
}

// Runs the same checks as Inspector but skips the modal-step check and failedItem_, and sets
// ticking_ so that the timer cannot enter during the marking.
void TInspectorPolling::MarkUnhandledComposeItem() {
  if (state_.host.FOutlook == nullptr || ticking_) return;
  TOutlookItem item;
  try {
    std::shared_ptr<office::outlook::Inspector> insp = state_.host.FOutlook->ActiveInspector();
    if (!insp || !insp->IsWordMail()) return;
    item = GetMailLikeItem(insp->CurrentItem());
    office::WordEditorDocument* doc = item ? insp->WordEditor() : nullptr;
    if (doc == nullptr || doc->ProtectionType() != office::wdNoProtection) return;
  } catch (const std::exception&) {
    return;
  }
  ticking_ = true;
  try {
    MarkComposeItem(item);
  } catch (...) {
    ticking_ = false;
    throw;
  }
  ticking_ = false;
}

void TInspectorPolling::MarkComposeItem(const TOutlookItem& item) {
  // The handled flag makes marking happen at most once per item.
  if (GetEmailUserProp(item, kEmailHandled) == kEmailHandledYes) return;
  // Without a configuration there is no marking to give: the item waits for a load.
  if (!state_.HasClassifications()) return;
  // Handled first: whatever the marking does (a box, an error), this item is not marked again.
  SetEmailUserProp(item, kEmailHandled, kEmailHandledYes);

  // An empty subject takes only the default marking, and only when useDefaultMarking is set; the
  // remembered header is ignored.
  if (item->Subject().empty()) {
    if (state_.config.useDefaultMarking) {
      SetEmailUserProp(item, kXNextMark, state_.mailDefaultXMarking);
      steps_.AddMarker();
    }
    return;
  }

  SetEmailUserProp(item, kXNextMark, state_.mailDefaultXMarking);
  const Text header = state_.lastItemXHeader;
  // A level other than -1 means the remembered header names a configured classification; otherwise
  // a marking is parsed from the body text.
  if (state_.GetClassLevelFromXJSON(header) != -1) {
    SetEmailUserProp(item, kXLastMark, header);
    SetEmailUserProp(item, kXNextMark, header);
  } else {
    const Text record = ParseTextMarking(state_.Form(), item->Body());
    if (!record.empty()) {
      SetEmailUserProp(item, kXLastMark, record);
      SetEmailUserProp(item, kXNextMark, record);
    }
  }
  steps_.AddMarker();
}

void TInspectorPolling::Explorer(office::outlook::Explorer& expl) {
  int count = 0;
  std::shared_ptr<office::outlook::OutlookItem> selected;
  try {
    count = expl.Selection().Count();
    if (count == 1) selected = expl.Selection().Item(1);
  } catch (const std::exception&) {
    return;
  }
  // A count other than one clears the header, so a compose item does not inherit from an empty
  // selection or several selected items.
  if (count != 1) {
    state_.lastItemXHeader.clear();
    return;
  }
  if (TOutlookItem item = GetMailLikeItem(selected)) state_.lastItemXHeader = GetEmailProp(item, MarkingHeaderName(state_));
}

void TInspectorPolling::adxOutlookAppEvents1ExplorerSelectionChange() {
  // The header is cleared first, so any early return or failure leaves it empty.
  state_.lastItemXHeader.clear();
  if (state_.host.FOutlook == nullptr) return;
  try {
    std::shared_ptr<office::outlook::Explorer> expl = state_.host.FOutlook->ActiveExplorer();
    if (!expl || expl->Selection().Count() != 1) return;
    if (TOutlookItem item = GetMailLikeItem(expl->Selection().Item(1)))
      state_.lastItemXHeader = GetEmailProp(item, MarkingHeaderName(state_));
  } catch (const std::exception&) {
    state_.lastItemXHeader.clear();
  }
}

}  // namespace addin
