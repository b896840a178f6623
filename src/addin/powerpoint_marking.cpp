// PowerPoint marking: the slide tags and marking boxes, the check of every slide against the
// first one, the presentation's default marking for new slides and the save and print
// events.
#include "addin/powerpoint_marking.h"

#include <cmath>
#include <string>

#include "addin/document_stores.h"
#include "marking/balloon.h"
#include "os/platform_error.h"
#include "office/powerpoint/powerpoint_host.h"

namespace addin {

using os::PlatformError;
namespace ppt = office::powerpoint;

namespace {

ppt::Application& PowerPointApp(const TModuleState& state) {
  if (!state.host.FPowerPoint) throw PlatformError("PowerPoint is not connected.");
  return *state.host.FPowerPoint;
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

void TPowerPointMarking::addMarker2PowerPoint(const Text& xMarking) {
  ppt::Application& app = PowerPointApp(state_);
  marking::TRelForm& form = state_.Form();
  // 1. Compose the record for PowerPoint; it becomes the current marking. A record whose
  //    classification is gone composes nothing, and no stale marking may be placed.
  if (state_.IsUnconfiguredMarking(xMarking))
    throw PlatformError("The marking " + os::TextToUtf8(xMarking) +
                        " names a classification that is not configured.");
  state_.config.classificationFormat.app = kHostPowerPoint;
  state_.BuildMarkingFromXJSON(xMarking);
  // 2.
  const float h = PreviewHeight(form);
  // 3. Each selected slide, taken afresh from the selection.
  const int n = app.ActiveWindow().Selection().SlideRange().Count();
  for (int i = 1; i <= n; ++i) {
    ppt::Slide& slide = app.ActiveWindow().Selection().SlideRange().Item(i);
    slide.Tags().Add(state_.config.xMarkingName, state_.currentXMarkingStr);
    const ppt::Master& master = app.ActivePresentation().SlideMaster();
    WriteMarkingBox(form, slide, 0, master.Height() - h, master.Width(), h);
  }
}

bool TPowerPointMarking::powerPointEnsureMarkings() {
  ppt::Application& app = PowerPointApp(state_);
  marking::TRelForm& form = state_.Form();
  ppt::Presentation& pres = app.ActivePresentation();
  // 1. An empty presentation is neither saved nor printed.
  const int count = pres.Slides().Count();
  if (count == 0) {
    if (marking::Balloon) marking::Balloon->showTip(kPptEmptyTipTopic, kPptEmptyTipText);
    return false;
  }
  // 2. The progress window in the middle of PowerPoint's window.
  TProgressScope progress(state_.ProgressForm.get());
  if (state_.ProgressForm) {
    ppt::DocumentWindow& window = app.ActiveWindow();
    state_.ProgressForm->ShowAt(RoundToInt(static_cast<double>(window.Left()) + app.Width() / 2.0),
                         RoundToInt(static_cast<double>(window.Top()) + app.Height() / 2.0));
  }
  // 3. Slide 1's record is the reference and the presentation's own record.
  const Text first = pres.Slides().Item(1).Tags().Item(state_.config.xMarkingName);
  const int firstLevel = state_.GetClassLevelFromXJSON(first);
  SetPowerPointDocProperty(state_.host.FPowerPoint, state_.config.xMarkingName, first);
  // 4. Every slide.
  state_.config.classificationFormat.app = kHostPowerPoint;
  Text lines;
  Text firstMarking;
  for (int i = 1; i <= pres.Slides().Count(); ++i) {
    progress.Set(i * 100 / pres.Slides().Count());
    ppt::Slide& slide = pres.Slides().Item(i);
    const Text record = slide.Tags().Item(state_.config.xMarkingName);
    const Text text = state_.BuildMarkingFromXJSON(record);
    const float w = PreviewWidth(form);
    const float h = PreviewHeight(form);
    const int level = state_.GetClassLevelFromXJSON(record);
    const Text number = os::Utf8ToText(std::to_string(i));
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
  if (state_.ProgressForm) state_.ProgressForm->Hide();
  // 6.
  bool result = true;
  if (!lines.empty()) {
    state_.Ui().MessageDlg(kPptCheckErrorPrefix + lines + kPptCheckErrorSuffix, ui::MsgKind::Error,
                    ui::MsgButtons::Abort);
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

void TPowerPointMarking::StandardClass() {
  marking::TRelForm& form = state_.Form();
  // 1.
  state_.config.classificationFormat.app = kHostPowerPoint;
  // 2. The dialog as it stands; anything but Insert ends the command.
  if (form.ShowModal() != ui::ModalResult::OK) return;
  // 3.
  state_.currentMarkingStr = form.markingStr;
  state_.currentXMarkingStr = form.xMarkingStr;
  // 4. The presentation's default for new slides; no slide is marked.
  SetPowerPointDocProperty(state_.host.FPowerPoint, kPptDefaultMarkingPropertyName, state_.currentXMarkingStr);
}

void TPowerPointMarking::DefaultMarkingTimer() {
  if (state_.TimerPptDefaultMarking) state_.TimerPptDefaultMarking->SetEnabled(false);
  // The configured default (empty when the configuration has none that is usable).
  if (state_.config.useDefaultMarking && !state_.pptDefaultXMarking.empty()) {
    state_.pptDefaultXMarking = state_.Form().setAppInXJSONStr(state_.pptDefaultXMarking, marking::TApp::PowerPoint);
    addMarker2PowerPoint(state_.pptDefaultXMarking);
    return;
  }
  state_.Ui().MessageDlg(kPptAskDefaultMessage, ui::MsgKind::Information, ui::MsgButtons::OK);
  StandardClass();
  if (!state_.currentXMarkingStr.empty()) addMarker2PowerPoint(state_.currentXMarkingStr);
}

void TPowerPointMarking::PresentationNewSlide() {
  // Until a configuration with classifications is loaded there is nothing to mark a slide
  // with: no question, no dialog without choices, no error.
  if (!state_.HasClassifications()) return;
  const Text record = GetPowerPointDocProperty(state_.host.FPowerPoint, kPptDefaultMarkingPropertyName);
  // A stored default whose classification is gone counts as none.
  if (!record.empty() && !state_.IsUnconfiguredMarking(record)) {
    addMarker2PowerPoint(record);
    return;
  }
  // After PowerPoint has finished inserting the slide.
  if (state_.TimerPptDefaultMarking) state_.TimerPptDefaultMarking->SetEnabled(true);
}

void TPowerPointMarking::PresentationBeforeSave(bool& Cancel) {
  // 1. Slide 1's record goes with the file; a presentation without slides has none.
  try {
    ppt::Application& app = PowerPointApp(state_);
    SetPowerPointDocProperty(state_.host.FPowerPoint, state_.config.xMarkingName,
                             app.ActivePresentation().Slides().Item(1).Tags().Item(state_.config.xMarkingName));
  } catch (const std::exception&) {
  }
  // 2. With enforcement only a passed check saves; a check that fails with an error keeps
  //    the save cancelled.
  if (state_.config.powerPointEnforceMarking) {
    Cancel = true;
    Cancel = !powerPointEnsureMarkings();
  } else {
    Cancel = false;
  }
}

void TPowerPointMarking::PresentationPrint() {
  if (state_.config.powerPointEnforceMarking) (void)powerPointEnsureMarkings();
}

}  // namespace addin
