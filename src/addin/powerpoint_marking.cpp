// PowerPoint marking: the slide tags and marking boxes, the check of every slide against the
// first one, the presentation's default marking for new slides and the save and print
// events.
#include "addin/powerpoint_marking.h"

#include <cmath>
#include <string>

#include "addin/addin_module.h"
#include "addin/document_stores.h"
#include "addin/module_units.h"
#include "marking/balloon.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"

namespace addin {

using platform::PlatformError;
namespace ppt = platform::powerpoint;

namespace {

ppt::Application& PowerPointApp(const TAddInModule& module) {
  if (!module.FPowerPoint) throw PlatformError("PowerPoint is not connected.");
  return *module.FPowerPoint;
}

// The slide's marking box: every shape named "Sentravale" is emptied, walking from the last
// shape to the first; the box is the one earliest in the shape list (nullptr when none).
ppt::Shape* FindAndEmptyMarkingBox(ppt::Slide& slide) {
  ppt::Shape* box = nullptr;
  ppt::Shapes shapes = slide.Shapes();
  for (int k = shapes.Count(); k >= 1; --k) {
    ppt::Shape& shape = shapes.Item(k);
    if (shape.Name() == kPptMarkingBoxName) {
      shape.TextFrame().DeleteText();
      box = &shape;
    }
  }
  return box;
}

// Writes the composed marking into the slide's box, adding one with the given geometry
// when the slide has none. An existing box keeps its place and size.
void WriteMarkingBox(marking::TRelForm& form, ppt::Slide& slide, float left, float top, float width, float height) {
  ppt::Shape* box = FindAndEmptyMarkingBox(slide);
  if (!box) box = &slide.Shapes().AddTextbox(1, left, top, width, height);
  form.buildMarkingTextRange(*box->TextFrame().TextRange());
  box->SetName(kPptMarkingBoxName);
}

// To the nearest integer, halves to the even one (the default rounding mode).
int RoundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// The preview's size in pixels, used as points. The preview is as wide as the dialog's
// client area when no layout gave it a width.
float PreviewWidth(const marking::TRelForm& form) {
  return static_cast<float>(form.reOutput.Width > 0 ? form.reOutput.Width : form.ClientWidth);
}
float PreviewHeight(const marking::TRelForm& form) { return static_cast<float>(form.reOutput.Height); }

}  // namespace

void TAddInModule::addMarker2PowerPoint(const Text& xMarking) {
  ppt::Application& app = PowerPointApp(*this);
  marking::TRelForm& form = Form();
  // 1. Compose the record for PowerPoint; it becomes the current marking. A record whose
  //    classification is gone composes nothing, and no stale marking may be placed.
  if (IsUnconfiguredMarking(xMarking))
    throw PlatformError("The marking " + platform::TextToUtf8(xMarking) +
                        " names a classification that is not configured.");
  config.classificationFormat.app = kHostPowerPoint;
  BuildMarkingFromXJSON(xMarking);
  // 2.
  const float h = PreviewHeight(form);
  // 3. Each selected slide, taken afresh from the selection.
  const int n = app.ActiveWindow().Selection().SlideRange().Count();
  for (int i = 1; i <= n; ++i) {
    ppt::Slide& slide = app.ActiveWindow().Selection().SlideRange().Item(i);
    slide.Tags().Add(config.xMarkingName, currentXMarkingStr);
    const ppt::Master& master = app.ActivePresentation().SlideMaster();
    WriteMarkingBox(form, slide, 0, master.Height() - h, master.Width(), h);
  }
}

bool TAddInModule::powerPointEnsureMarkings() {
  ppt::Application& app = PowerPointApp(*this);
  marking::TRelForm& form = Form();
  ppt::Presentation& pres = app.ActivePresentation();
  // 1. An empty presentation is neither saved nor printed.
  const int count = pres.Slides().Count();
  if (count == 0) {
    if (marking::Balloon) marking::Balloon->showTip(kPptEmptyTipTopic, kPptEmptyTipText);
    return false;
  }
  // 2. The progress window in the middle of PowerPoint's window.
  TProgressScope progress(ProgressForm.get());
  if (ProgressForm) {
    ppt::DocumentWindow& window = app.ActiveWindow();
    ProgressForm->ShowAt(RoundToInt(static_cast<double>(window.Left()) + app.Width() / 2.0),
                         RoundToInt(static_cast<double>(window.Top()) + app.Height() / 2.0));
  }
  // 3. Slide 1's record is the reference and the presentation's own record.
  const Text first = pres.Slides().Item(1).Tags().Item(config.xMarkingName);
  const int firstLevel = GetClassLevelFromXJSON(first);
  SetPowerPointDocProperty(FPowerPoint, config.xMarkingName, first);
  // 4. Every slide.
  config.classificationFormat.app = kHostPowerPoint;
  Text lines;
  Text firstMarking;
  for (int i = 1; i <= pres.Slides().Count(); ++i) {
    progress.Set(i * 100 / pres.Slides().Count());
    ppt::Slide& slide = pres.Slides().Item(i);
    const Text record = slide.Tags().Item(config.xMarkingName);
    const Text text = BuildMarkingFromXJSON(record);
    const float w = PreviewWidth(form);
    const float h = PreviewHeight(form);
    const int level = GetClassLevelFromXJSON(record);
    const Text number = platform::Utf8ToText(std::to_string(i));
    if (level == -1) {
      lines += kPptSlideLinePrefix + number + kPptNoClassificationLine + u"\r";
      continue;
    }
    if (i == 1) firstMarking = text;
    if (level > firstLevel) lines += kPptSlideLinePrefix + number + kPptHigherClassificationLine + u"\r";
    const ppt::Master& master = pres.SlideMaster();
    WriteMarkingBox(form, slide, master.Width() / 2 - w / 2, master.Height() - h, w, h);
  }
  // 5.
  if (ProgressForm) ProgressForm->Hide();
  // 6.
  bool result = true;
  if (!lines.empty()) {
    Ui().MessageDlg(kPptCheckErrorPrefix + lines + kPptCheckErrorSuffix, platform::MsgKind::Error,
                    platform::MsgButtons::Abort);
    result = false;
  }
  // 7. The notes and handout pages carry the presentation's marking: slide 1's. Without a
  //    classified slide 1 they are left as they are.
  if (!firstMarking.empty()) {
    ppt::HeadersFooters& notes = pres.NotesMaster().HeadersFooters();
    ppt::HeadersFooters& handout = pres.HandoutMaster().HeadersFooters();
    notes.Header().SetVisible(1);
    notes.Footer().SetVisible(1);
    notes.Header().SetText(firstMarking);
    notes.Footer().SetText(firstMarking);
    handout.Header().SetText(firstMarking);
    handout.Footer().SetText(firstMarking);
  }
  return result;
}

void TAddInModule::rtSentravalePowerPointControls0Controls3Click() {
  marking::TRelForm& form = Form();
  // 1.
  config.classificationFormat.app = kHostPowerPoint;
  // 2. The dialog as it stands; anything but Insert ends the command.
  if (form.ShowModal() != platform::ModalResult::OK) return;
  // 3.
  currentMarkingStr = form.markingStr;
  currentXMarkingStr = form.xMarkingStr;
  // 4. The presentation's default for new slides; no slide is marked.
  SetPowerPointDocProperty(FPowerPoint, kPptDefaultMarkingPropertyName, currentXMarkingStr);
}

void TAddInModule::TimerPptDefaultMarkingTimer() {
  if (TimerPptDefaultMarking) TimerPptDefaultMarking->SetEnabled(false);
  // The configured default (empty when the configuration has none that is usable).
  if (config.useDefaultMarking && !pptDefaultXMarking.empty()) {
    pptDefaultXMarking = Form().setAppInXJSONStr(pptDefaultXMarking, marking::TApp::PowerPoint);
    addMarker2PowerPoint(pptDefaultXMarking);
    return;
  }
  Ui().MessageDlg(kPptAskDefaultMessage, platform::MsgKind::Information, platform::MsgButtons::OK);
  rtSentravalePowerPointControls0Controls3Click();
  if (!currentXMarkingStr.empty()) addMarker2PowerPoint(currentXMarkingStr);
}

void TAddInModule::adxPowerPointAppEvents1PresentationNewSlide() {
  // Until a configuration with classifications is loaded there is nothing to mark a slide
  // with: no question, no dialog without choices, no error.
  if (!HasClassifications()) return;
  const Text record = GetPowerPointDocProperty(FPowerPoint, kPptDefaultMarkingPropertyName);
  // A stored default whose classification is gone counts as none.
  if (!record.empty() && !IsUnconfiguredMarking(record)) {
    addMarker2PowerPoint(record);
    return;
  }
  // After PowerPoint has finished inserting the slide.
  if (TimerPptDefaultMarking) TimerPptDefaultMarking->SetEnabled(true);
}

void TAddInModule::adxPowerPointAppEvents1PresentationBeforeSave(bool& Cancel) {
  // 1. Slide 1's record goes with the file; a presentation without slides has none.
  try {
    ppt::Application& app = PowerPointApp(*this);
    SetPowerPointDocProperty(FPowerPoint, config.xMarkingName,
                             app.ActivePresentation().Slides().Item(1).Tags().Item(config.xMarkingName));
  } catch (const std::exception&) {
  }
  // 2. With enforcement only a passed check saves; a check that fails with an error keeps
  //    the save cancelled.
  if (config.powerPointEnforceMarking) {
    Cancel = true;
    Cancel = !powerPointEnsureMarkings();
  } else {
    Cancel = false;
  }
}

void TAddInModule::adxPowerPointAppEvents1PresentationPrint() {
  if (config.powerPointEnforceMarking) (void)powerPointEnsureMarkings();
}

void InstallPowerPointMarking(TAddInModule& module) {
  module.hooks.addMarker2PowerPoint = [&module](const Text& record) { module.addMarker2PowerPoint(record); };
  module.hooks.TimerPptDefaultMarkingTimer = [&module] { module.TimerPptDefaultMarkingTimer(); };
  module.hooks.BindRibbonControls.push_back([&module](platform::ribbon::Ribbon& ribbon) {
    if (ribbon.Find(kPptStandardClassControl))
      ribbon.Bind(kPptStandardClassControl,
                  [&module](platform::ribbon::RibbonControl&) { module.rtSentravalePowerPointControls0Controls3Click(); });
  });
  auto prev = module.hooks.ConnectHostEvents;
  module.hooks.ConnectHostEvents = [prev, &module](platform::addin::AddInFramework& fw) {
    if (prev) prev(fw);
    if (!module.FPowerPoint) return;
    ppt::Application& app = *module.FPowerPoint;
    fw.Sink(app.PresentationNewSlide, [&module](ppt::Slide&) { module.adxPowerPointAppEvents1PresentationNewSlide(); });
    fw.Sink(app.PresentationBeforeSave, [&module](ppt::Presentation&, bool& cancel) {
      module.adxPowerPointAppEvents1PresentationBeforeSave(cancel);
    });
    fw.Sink(app.PresentationPrint, [&module](ppt::Presentation&) { module.adxPowerPointAppEvents1PresentationPrint(); });
  };
}

}  // namespace addin
