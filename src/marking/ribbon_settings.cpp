/*
 * Maps 1-based quick-select button numbers onto each menu's fixed array of ten, and both Quick
 * overloads share the range check.
 */
#include "marking/ribbon_settings.h"

#include <string>

#include "os/platform_error.h"

namespace marking {

namespace {
size_t Slot(int i) {
  if (i < 1 || i > kQuickSelectButtons) {
    throw os::PlatformError("quick-select button " + std::to_string(i) + " does not exist");
  }
  // Button 10 lands in slot 9.
  return static_cast<size_t>(i - 1);
}
}  // namespace

const RibbonSettings::QuickButton& RibbonSettings::Quick(QuickSelectMenu menu, int i) const {
  return quick[static_cast<size_t>(menu)][Slot(i)];
}

RibbonSettings::QuickButton& RibbonSettings::Quick(QuickSelectMenu menu, int i) {
  return quick[static_cast<size_t>(menu)][Slot(i)];
}

}  // namespace marking
