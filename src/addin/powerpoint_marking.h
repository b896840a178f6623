#pragma once
// PowerPoint marking: every slide carries its marking record in a slide tag (named by the
// marking name) and shows the formatted marking in a text box named "Sentravale" at the
// bottom of the slide. The presentation keeps the first slide's record in the custom
// property named by the marking name and, once "Stand. Class" was used, the record new
// slides receive in the custom property "defaultMarking".
//
// The steps are members of the add-in module (addin/addin_module.h, PowerPoint section):
//   addMarker2PowerPoint(record)   marks the slides selected in the active window
//   powerPointEnsureMarkings()     checks every slide against slide 1 and rewrites the boxes
//                                  and the notes and handout masters' headers and footers
// and the handlers of the "Stand. Class" button, the new-slide timer and the application's
// PresentationNewSlide, PresentationBeforeSave and PresentationPrint events, which
// InstallPowerPointMarking (addin/module_units.h) connects.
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

}  // namespace addin
