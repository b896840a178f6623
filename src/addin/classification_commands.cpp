// The commands that set a marking: the classification button of every tab, the quick-select
// buttons and AddMarker, which hands the current marking to the host's marking step.
#include <string>

#include "addin/addin_module.h"
#include "addin/document_stores.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"

namespace addin {

using platform::PlatformError;
using platform::addin::HostKind;

namespace {

const char16_t kLowerClassificationMessage[] =
    u"ERROR: Selected classification is lower than previous email classification.\r"
    u"(classify the email with a higher classification.)";

// The presentation's own default marking (custom document property).
const char16_t kPptDefaultMarkingProperty[] = u"defaultMarking";

template <class Fn>
const Fn& Step(const Fn& fn, const char* name) {
  if (!fn) throw PlatformError(std::string("The marking step ") + name + " is not available.");
  return fn;
}

}  // namespace

bool TAddInModule::RefuseLowerClassification(const Text& lastRecord, const Text& nextRecord) {
  if (GetClassLevelFromXJSON(nextRecord) >= GetClassLevelFromXJSON(lastRecord)) return false;
  Ui().MessageDlg(kLowerClassificationMessage, platform::MsgKind::Error, platform::MsgButtons::Abort);
  return true;
}

void TAddInModule::AddMarker() {
  switch (HostType()) {
    case HostKind::Excel:
      Step(hooks.AddMarker2Excel, "AddMarker2Excel")();
      break;
    case HostKind::Word:
      Form().buildMarking();
      Step(hooks.AddMarker2Doc, "AddMarker2Doc")();
      break;
    case HostKind::Outlook: {
      TOutlookItem item = GetActiveInspectorItem();
      if (!item) return;
      const Text last = GetEmailUserProp(item, kXLastMark);
      const Text next = GetEmailUserProp(item, kXNextMark);
      if (RefuseLowerClassification(last, next)) return;
      Step(hooks.AddMarker2Mail_Word, "AddMarker2Mail_Word")();
      break;
    }
    case HostKind::PowerPoint:
      Step(hooks.addMarker2PowerPoint, "addMarker2PowerPoint")(currentXMarkingStr);
      break;
  }
}

void TAddInModule::adxRibbonTab1Controls0Controls0Click() {
  marking::TRelForm& form = Form();
  TOutlookItem item;
  // 1. The starting record of the host; the host word is set after loading, so the
  //    record's own application word does not decide the composition.
  switch (HostType()) {
    case HostKind::Outlook: {
      item = GetActiveInspectorItem();
      if (!item) return;
      if (hooks.MarkUnhandledComposeItem) hooks.MarkUnhandledComposeItem();
      Text record = GetEmailUserProp(item, kXCurrentMark);
      // A current record of a classification that is no longer configured is no marking.
      if (record.empty() || IsUnconfiguredMarking(record)) record = GetEmailUserProp(item, kXLastMark);
      SetRelFormFromMarking(record);
      config.classificationFormat.app = kHostOutlook;
      break;
    }
    case HostKind::Word: {
      Text record = GetWordDocVariable(FWord, config.xMarkingName);
      if (record.empty()) record = config.defaultMarkingXJSON;
      SetRelFormFromMarking(record);
      config.classificationFormat.app = kHostWord;
      break;
    }
    case HostKind::Excel: {
      Text record = GetExcelDocProperty(FExcel, config.xMarkingName);
      if (record.empty()) record = config.defaultMarkingXJSON;
      SetRelFormFromMarking(record);
      config.classificationFormat.app = kHostExcel;
      break;
    }
    case HostKind::PowerPoint: {
      if (!FPowerPoint) throw PlatformError("PowerPoint is not connected.");
      const int index = FPowerPoint->ActiveWindow().View().Slide().SlideIndex();
      platform::powerpoint::Slide& slide = FPowerPoint->ActivePresentation().Slides().Item(index);
      Text record = slide.Tags().Item(config.xMarkingName);
      if (record.empty()) record = GetPowerPointDocProperty(FPowerPoint, kPptDefaultMarkingProperty);
      SetRelFormFromMarking(record);
      config.classificationFormat.app = kHostPowerPoint;
      break;
    }
  }
  // 2. The dialog composes when shown; anything but Insert ends the command.
  if (form.ShowModal() != platform::ModalResult::OK) return;
  // 3. The choice becomes the current marking.
  currentMarkingStr = form.markingStr;
  currentXMarkingStr = form.xMarkingStr;
  // 4. In Outlook it is stored as the item's next marking before the level check, so a
  //    refused marking stays the next marking while the body keeps its marking.
  if (HostType() == HostKind::Outlook) SetEmailUserProp(item, kXNextMark, currentXMarkingStr);
  // 5.
  AddMarker();
}

void TAddInModule::rtSentravaleOutlookControls0Controls0Controls0Controls1Click(
    platform::ribbon::RibbonControl& sender) {
  marking::TRelForm& form = Form();
  // 1. The configured record of the button. One that names no configured classification
  //    cannot be applied (it would leave the dialog without a classification).
  form.setRelFormFromXJSONStr(sender.Description);
  if (form.rgClassifications.ItemIndex() < 0)
    throw PlatformError("The quick-select marking \"" + platform::TextToUtf8(sender.Caption) +
                        "\" names a classification that is not configured.");
  switch (HostType()) {
    case HostKind::Outlook: {
      config.classificationFormat.app = kHostOutlook;
      TOutlookItem item = GetActiveInspectorItem();
      if (!item) return;
      // The item's first marking comes before the user's; it loads its own record into the
      // dialog, so the button's record is loaded again afterwards.
      if (hooks.MarkUnhandledComposeItem) {
        hooks.MarkUnhandledComposeItem();
        form.setRelFormFromXJSONStr(sender.Description);
        config.classificationFormat.app = kHostOutlook;
      }
      // The record of the loaded choice: unconfigured release codes are dropped, the
      // application word is "email".
      const Text next = form.getXJSONStrFromRelForm();
      SetEmailUserProp(item, kXNextMark, next);
      if (RefuseLowerClassification(GetEmailUserProp(item, kXLastMark), next)) return;
      Step(hooks.AddMarker2Mail_Word, "AddMarker2Mail_Word")();
      break;
    }
    case HostKind::Word:
      config.classificationFormat.app = kHostWord;
      form.buildMarking();
      currentMarkingStr = form.markingStr;
      currentXMarkingStr = form.xMarkingStr;
      Step(hooks.AddMarker2Doc, "AddMarker2Doc")();
      break;
    case HostKind::Excel:
      config.classificationFormat.app = kHostExcel;
      form.buildMarking();
      currentMarkingStr = form.markingStr;
      currentXMarkingStr = form.xMarkingStr;
      Step(hooks.AddMarker2Excel, "AddMarker2Excel")();
      break;
    case HostKind::PowerPoint:
      config.classificationFormat.app = kHostPowerPoint;
      form.buildMarking();
      currentMarkingStr = form.markingStr;
      currentXMarkingStr = form.xMarkingStr;
      Step(hooks.addMarker2PowerPoint, "addMarker2PowerPoint")(currentXMarkingStr);
      break;
  }
}

}  // namespace addin
