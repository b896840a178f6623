#pragma once
// The class level of a marking record and the checks built on it. The module state offers
// these as SetRelFormFromMarking, BuildMarkingFromXJSON and GetClassLevelFromXJSON
// (addin/module_state.h), which also keeps the current marking.
//
// A class level is the integer a classification's "class-level" text holds in the
// configuration. Levels are compared as integers, never as texts ("10" is above "9").
#include <optional>

#include "marking/rel_form.h"
#include "os/text.h"

namespace addin {

using os::Text;

// The text as a decimal integer (leading blanks and a sign allowed, 32-bit range); false
// for anything else.
bool ParseClassLevel(const Text& text, int& level);

// The x-class code of a record (empty when missing); nothing when the record does not parse
// as a JSON object.
std::optional<Text> RecordClassCode(const Text& record);

// The index of the first classification whose header code equals the code, ignoring case;
// -1 when none has it.
int ClassIndexOfCode(const marking::TRelForm& form, const Text& code);

// The class level of a record: the level of the first classification whose header code
// equals the record's x-class, ignoring case (an empty or missing x-class: the classification
// whose header code is empty). -1 when the record does not parse, no classification has the
// code, or the level is no integer.
int ClassLevelOfRecord(const marking::TRelForm& form, const Text& record);

// The index of the first classification whose class level is `level` (as an integer); -1
// when none has it.
int ClassIndexOfLevel(const marking::TRelForm& form, int level);

// A stored record that names a classification the configuration no longer has (its x-class
// is not empty and matches no header code). Such a record is treated as no marking at all.
// An empty record, a record that does not parse and one without x-class are not.
bool IsUnconfiguredMarking(const marking::TRelForm& form, const Text& record);

}  // namespace addin
