#pragma once
// What the configuration decides on the ribbons, as a plain value: the admin group of the
// compose tab, the quick-select buttons 1..10 of the five classification menus, and the
// attachment-protection controls. Loading a configuration fills it in; the add-in applies it
// to its ribbon layout. Fields the loader does not reach keep their values, so a value kept
// across loads tells the ribbon's state after the latest one.
#include <array>

#include "os/text.h"

namespace marking {

using os::Text;

enum class QuickSelectMenu { Compose = 0, Appointment = 1, Word = 2, Excel = 3, PowerPoint = 4 };
constexpr int kQuickSelectMenus = 5;
constexpr int kQuickSelectButtons = 10;
constexpr QuickSelectMenu kAllQuickSelectMenus[kQuickSelectMenus] = {
    QuickSelectMenu::Compose, QuickSelectMenu::Appointment, QuickSelectMenu::Word, QuickSelectMenu::Excel,
    QuickSelectMenu::PowerPoint};

struct RibbonSettings {
  struct QuickButton {
    bool visible = false;
    int tag = 0;  // the button's number (1..10) once shown
    Text caption;
    Text description;  // the marking record the button applies
  };

  // The group "Sentravale (Admin)" of the compose tab.
  bool adminGroupVisible = true;
  // The attachment-protection and certificate controls.
  bool protectionControlsVisible = true;
  std::array<std::array<QuickButton, kQuickSelectButtons>, kQuickSelectMenus> quick{};

  // Button i (1..10) of a menu; PlatformError for any other i.
  const QuickButton& Quick(QuickSelectMenu menu, int i) const;
  QuickButton& Quick(QuickSelectMenu menu, int i);
};

}  // namespace marking
