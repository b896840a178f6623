/*
 * Records the ribbon decisions of the sink interface in plain fields instead of controls. Each
 * quick-select call turns the one-based button number into an array slot through Slot, which
 * rejects numbers outside 1..kQuickSelectButtons. ShowQuickSelectButton also sets bound, standing
 * for the click binding the real ribbon installs.
 */
#include "platform/ribbon_sink.h"

#include <string>

#include "platform/platform_error.h"

namespace platform {
namespace {
// For example button 1 maps to slot 0 and button 10 to slot 9. 0 or 11 throws, matching the error
// the ribbon model raises.
size_t Slot(int i) {
  if (i < 1 || i > kQuickSelectButtons) throw PlatformError("quick-select button " + std::to_string(i) + " does not exist");
  return static_cast<size_t>(i - 1);
}
}  // namespace

const RibbonState::QuickButton& RibbonState::Quick(QuickSelectMenu menu, int i) const {
  return quick[static_cast<size_t>(menu)][Slot(i)];
}

void RibbonState::HideQuickSelectButton(QuickSelectMenu menu, int i) {
  quick[static_cast<size_t>(menu)][Slot(i)].visible = false;
}

void RibbonState::ShowQuickSelectButton(QuickSelectMenu menu, int i, const Text& caption, const Text& description) {
  QuickButton& b = quick[static_cast<size_t>(menu)][Slot(i)];
  b.visible = true;
  b.bound = true;
  b.tag = i;
  b.caption = caption;
  b.description = description;
}

}  // namespace platform
