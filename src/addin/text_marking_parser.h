#pragma once
// The text marking that a marking leaves in a mail body when it travels without its record:
// a line "ZENTH: //" (or "ZENTH://") + issuer + blank + translated classification + "//"
// ... "REL TO " + translated release entries separated by commas, ended by a carriage
// return. ParseTextMarking turns the first such line of a text back into a marking record
// with the configured codes, so that a reply inherits the marking of the mail it quotes.
#include "marking/rel_form.h"
#include "os/text.h"

namespace addin {

using os::Text;

// The pieces of the first text marking of a text, before any label is looked up.
struct TTextMarkingParts {
  Text classLabel;                  // the head after the issuer
  bool hasReleasePart = false;      // the body holds "REL TO "
  std::vector<Text> releaseLabels;  // trimmed, in the text's order
};

// Cuts the first text marking of a text into its pieces; false when the text holds none (no
// prefix, no carriage return after it, or no "//" after the class label).
bool SplitTextMarking(const Text& text, TTextMarkingParts& parts);

// The marking record of the first text marking in text, or the empty text when none is
// recognised. A recognised classification loads the choice into the dialog (the class with
// the listed release entries ticked) and the record is the dialog's record of it, with the
// application word of the host word set at that time. Labels are matched with the
// configuration's translated labels, ignoring case; an empty label (two commas in a row, a
// list ending in a comma) matches an empty translated label. Nothing in the text raises an
// error.
Text ParseTextMarking(marking::TRelForm& relForm, const Text& text);

}  // namespace addin
