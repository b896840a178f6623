#pragma once
// PowerPoint marking: every slide carries its marking record in a slide tag (named by the
// marking name) and shows the formatted marking in a text box named "Sentravale" at the
// bottom of the slide. The presentation keeps the first slide's record in the custom
// property named by the marking name and, once "Stand. Class" was used, the record new
// slides receive in the custom property "defaultMarking".
//
// TPowerPointMarking below holds the steps, the "Stand. Class" command, the new-slide timer
// and the application's PresentationNewSlide, PresentationBeforeSave and PresentationPrint
// events. It keeps a reference to the module state.
#include "addin/module_state.h"
#include "os/text.h"

namespace addin {

// The shape name of a slide's marking box.
inline constexpr char16_t kPptMarkingBoxName[] = u"Sentravale";
// The presentation's own default marking for new slides (custom document property).
inline constexpr char16_t kPptDefaultMarkingPropertyName[] = u"defaultMarking";

// The tip of a check of an empty presentation.
inline constexpr char16_t kPptEmptyTipTopic[] = u"Sentravale Info";
inline constexpr char16_t kPptEmptyTipText[] = u"no slide in presentation, will not save or print an empty presentation";

// The lines of the check's error box, and its closing text.
inline constexpr char16_t kPptSlideLinePrefix[] = u"Slide ";
inline constexpr char16_t kPptNoClassificationLine[] = u" has no classification";
inline constexpr char16_t kPptHigherClassificationLine[] = u" has higher classification than first slide";
inline constexpr char16_t kPptCheckErrorPrefix[] = u"ERROR: ";
inline constexpr char16_t kPptCheckErrorSuffix[] =
    u"\r       (please correct, then the presentation can be saved or printed)";

// The question before a new slide is marked when neither the presentation nor the
// configuration gives a default.
inline constexpr char16_t kPptAskDefaultMessage[] =
    u"Set the default Classification and Release for new slides.\r"
    u"(note, the default can be changed through the menu item Standard Marking)";

// The ribbon's "Stand. Class" button of the PowerPoint tab.
inline constexpr char16_t kPptStandardClassControl[] = u"rtSentravalePowerPoint.standardClass";

// Every step works on PowerPoint's active window and active presentation (the objects an
// event passes are not consulted, so the steps do not take them). Errors of the object model
// and a missing PowerPoint reach the caller (the framework's error box).
class TPowerPointMarking {
 public:
  explicit TPowerPointMarking(TModuleState& state) : state_(state) {}

  // Marks the slides selected in the active window with the record: composes it
  // (BuildMarkingFromXJSON, host word "PowerPoint"), sets each slide's tag and rewrites its
  // marking box (the "Sentravale" box earliest in the shape list; every such box is emptied;
  // a slide without one gets a new box across the bottom of the slide). A record naming a
  // classification that is not configured raises and changes nothing.
  void addMarker2PowerPoint(const Text& xMarking);
  // The check of every slide against slide 1: copies slide 1's record into the presentation
  // property, rewrites the marking box of every classified slide, lists the slides without a
  // classification or above slide 1 in one error box, and writes slide 1's marking text
  // into the notes and handout masters' headers and footers. True when every slide is
  // classified and none is above slide 1; an empty presentation shows a tip and is false.
  bool powerPointEnsureMarkings();
  // "Stand. Class": the dialog (without loading a record); OK stores its record as the
  // presentation's "defaultMarking". No slide is marked.
  void StandardClass();
  // TimerPptDefaultMarking (one shot): marks the new slide with the configured default
  // (useDefaultMarking), else asks for the presentation's default first.
  void DefaultMarkingTimer();
  // PresentationNewSlide: the presentation's "defaultMarking" at once, else the timer.
  void PresentationNewSlide();
  // PresentationBeforeSave: copies slide 1's record into the presentation property; with
  // enforcement the save is cancelled unless the check passes (also when it fails with an
  // error).
  void PresentationBeforeSave(bool& Cancel);
  // PresentationPrint: with enforcement runs the check; the print goes on.
  void PresentationPrint();

 private:
  TModuleState& state_;
};

}  // namespace addin
