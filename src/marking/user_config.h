#pragma once
// The own certificate name from the per-user file (the application-data folder +
// "/SentravaleUserData.json"): the text of "ECC"."myCert".
#include "platform/text.h"

namespace marking {

// The name, or the empty text when the file is missing, unreadable, does not parse, or has
// no "ECC" object or no "myCert" member. Nothing is reported. The add-in keeps the result
// as the current certificate's name.
platform::Text LoadUserConfiguration();

}  // namespace marking
