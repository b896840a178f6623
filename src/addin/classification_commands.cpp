// The commands that set a marking: the classification button of every tab, the quick-select
// buttons and AddMarker, which hands the current marking to the host's marking step.
#include "addin/classification_commands.h"

#include <string>

#include "addin/document_stores.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"

namespace addin {

using os::PlatformError;
using office::framework::HostKind;

namespace {

const char16_t kLowerClassificationMessage[] =
    u"ERROR: Selected classification is lower than previous email classification.\r"
    u"(classify the email with a higher classification.)";

// The presentation's own default marking (custom document property).
const char16_t kPptDefaultMarkingProperty[] = u"defaultMarking";

}  // namespace

bool TClassificationCommands::RefuseLowerClassification(const Text& lastRecord, const Text& nextRecord) {
  if (state_.GetClassLevelFromXJSON(nextRecord) >= state_.GetClassLevelFromXJSON(lastRecord)) return false;
  state_.Ui().MessageDlg(kLowerClassificationMessage, ui::MsgKind::Error, ui::MsgButtons::Abort);
  return true;
}

void TClassificationCommands::AddMarker() {
  switch (state_.host.HostType()) {
    case HostKind::Excel:
      excel_.AddMarker2Excel();
      break;
    case HostKind::Word:
      state_.Form().buildMarking();
      word_.AddMarker2Doc();
      break;
    case HostKind::Outlook: {
      TOutlookItem item = state_.GetActiveInspectorItem();
      if (!item) return;
      const Text last = GetEmailUserProp(item, kXLastMark);
      const Text next = GetEmailUserProp(item, kXNextMark);
      if (RefuseLowerClassification(last, next)) return;
      mail_.AddMarker2Mail_Word();
      break;
    }
    case HostKind::PowerPoint:
      powerPoint_.addMarker2PowerPoint(state_.currentXMarkingStr);
      break;
  }
}

bool TClassificationCommands::RefuseWithoutConfiguration() {
  if (state_.HasClassifications()) return false;
  // In Outlook a command without an item to mark stays silent, as it does with a configuration.
  if (state_.host.HostType() == HostKind::Outlook && !state_.GetActiveInspectorItem()) return true;
  state_.Ui().MessageDlg(kNoConfigurationMessage, ui::MsgKind::Warning, ui::MsgButtons::OK);
  return true;
}

void TClassificationCommands::Classify() {
  marking::TRelForm& form = state_.Form();
  // Nothing to choose from: the item is left as it is (a new mail keeps waiting for its first
  // marking, which the first tick after a load gives it).
  if (RefuseWithoutConfiguration()) return;
  TOutlookItem item;
  // 1. The starting record of the host; the host word is set after loading, so the
  //    record's own application word does not decide the composition.
  switch (state_.host.HostType()) {
    case HostKind::Outlook: {
      item = state_.GetActiveInspectorItem();
      if (!item) return;
      mail_.MarkUnhandledComposeItem();
      Text record = GetEmailUserProp(item, kXCurrentMark);
      // A current record of a classification that is no longer configured is no marking.
      if (record.empty() || state_.IsUnconfiguredMarking(record)) record = GetEmailUserProp(item, kXLastMark);
      LoadDialog(record, kHostOutlook);
      break;
    }
    // A document or workbook without its own record opens on the configured default.
    case HostKind::Word: {
      const Text record = GetWordDocVariable(state_.host.FWord, state_.config.xMarkingName);
      LoadDialog(record.empty() ? state_.config.defaultMarkingXJSON : record, kHostWord);
      break;
    }
    case HostKind::Excel: {
      const Text record = GetExcelDocProperty(state_.host.FExcel, state_.config.xMarkingName);
      LoadDialog(record.empty() ? state_.config.defaultMarkingXJSON : record, kHostExcel);
      break;
    }
    case HostKind::PowerPoint: {
      if (!state_.host.FPowerPoint) throw PlatformError("PowerPoint is not connected.");
      const int index = state_.host.FPowerPoint->ActiveWindow().View().Slide().SlideIndex();
      office::powerpoint::Slide& slide = state_.host.FPowerPoint->ActivePresentation().Slides().Item(index);
      Text record = slide.Tags().Item(state_.config.xMarkingName);
      if (record.empty()) record = GetPowerPointDocProperty(state_.host.FPowerPoint, kPptDefaultMarkingProperty);
      LoadDialog(record, kHostPowerPoint);
      break;
    }
  }
  // 2. The dialog composes when shown; anything but Insert ends the command.
  if (form.ShowModal() != ui::ModalResult::OK) return;
  // 3. The choice becomes the current marking.
  state_.currentMarkingStr = form.markingStr;
  state_.currentXMarkingStr = form.xMarkingStr;
  // 4. In Outlook it is stored as the item's next marking before the level check, so a
  //    refused marking stays the next marking while the body keeps its marking.
  if (state_.host.HostType() == HostKind::Outlook) SetEmailUserProp(item, kXNextMark, state_.currentXMarkingStr);
  // 5.
  AddMarker();
}

void TClassificationCommands::QuickSelect(ui::ribbon::RibbonControl& sender) {
  marking::TRelForm& form = state_.Form();
  if (RefuseWithoutConfiguration()) return;
  // 1. The configured record of the button. One that names no configured classification
  //    cannot be applied (it would leave the dialog without a classification).
  form.setRelFormFromXJSONStr(sender.Description);
  if (form.rgClassifications.ItemIndex() < 0)
    throw PlatformError("The quick-select marking \"" + os::TextToUtf8(sender.Caption) +
                        "\" names a classification that is not configured.");
  switch (state_.host.HostType()) {
    case HostKind::Outlook: {
      state_.config.classificationFormat.app = kHostOutlook;
      TOutlookItem item = state_.GetActiveInspectorItem();
      if (!item) return;
      // The item's first marking comes before the user's; it loads its own record into the
      // dialog, so the button's record is loaded again afterwards.
      mail_.MarkUnhandledComposeItem();
      form.setRelFormFromXJSONStr(sender.Description);
      state_.config.classificationFormat.app = kHostOutlook;
      // The record of the loaded choice: unconfigured release codes are dropped, the
      // application word is "email".
      const Text next = form.getXJSONStrFromRelForm();
      SetEmailUserProp(item, kXNextMark, next);
      if (RefuseLowerClassification(GetEmailUserProp(item, kXLastMark), next)) return;
      mail_.AddMarker2Mail_Word();
      break;
    }
    case HostKind::Word:
      TakeDialogMarking(kHostWord);
      word_.AddMarker2Doc();
      break;
    case HostKind::Excel:
      TakeDialogMarking(kHostExcel);
      excel_.AddMarker2Excel();
      break;
    case HostKind::PowerPoint:
      TakeDialogMarking(kHostPowerPoint);
      powerPoint_.addMarker2PowerPoint(state_.currentXMarkingStr);
      break;
  }
}

void TClassificationCommands::LoadDialog(const Text& record, const Text& app) {
  state_.SetRelFormFromMarking(record);
  state_.config.classificationFormat.app = app;
}

void TClassificationCommands::TakeDialogMarking(const Text& app) {
  marking::TRelForm& form = state_.Form();
  state_.config.classificationFormat.app = app;
  form.buildMarking();
  state_.currentMarkingStr = form.markingStr;
  state_.currentXMarkingStr = form.xMarkingStr;
}

}  // namespace addin
