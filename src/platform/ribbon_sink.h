#pragma once
// What the configuration decides on the ribbons: the admin group of the compose tab, the
// quick-select buttons 1..10 of the five classification menus, and the attachment
// protection controls (the Sealora split button of the compose tab and the first groups of
// the read-mail and explorer tabs). The ribbon model implements it; RibbonState records it
// for tests.
#include <array>

#include "platform/text.h"

namespace platform {

enum class QuickSelectMenu { Compose = 0, Appointment = 1, Word = 2, Excel = 3, PowerPoint = 4 };
constexpr int kQuickSelectMenus = 5;
constexpr int kQuickSelectButtons = 10;
constexpr QuickSelectMenu kAllQuickSelectMenus[kQuickSelectMenus] = {
    QuickSelectMenu::Compose, QuickSelectMenu::Appointment, QuickSelectMenu::Word, QuickSelectMenu::Excel,
    QuickSelectMenu::PowerPoint};

class RibbonSink {
 public:
  virtual ~RibbonSink() = default;
  // Visible of the group "Sentravale (Admin)" of the compose tab.
  virtual void SetAdminGroupVisible(bool visible) = 0;
  // Hides quick-select button i (1..10) of a menu.
  virtual void HideQuickSelectButton(QuickSelectMenu menu, int i) = 0;
  // Shows quick-select button i (1..10) of a menu: Visible true, Tag i, its click bound to
  // the quick-select command, Caption and Description (the marking record) as given.
  virtual void ShowQuickSelectButton(QuickSelectMenu menu, int i, const Text& caption, const Text& description) = 0;
  // Visible of the attachment-protection and certificate controls.
  virtual void SetProtectionControlsVisible(bool visible) = 0;
};

// A sink that only remembers what it was told (tests; a host without ribbons).
class RibbonState : public RibbonSink {
 public:
  struct QuickButton {
    bool visible = false;
    bool bound = false;
    int tag = 0;
    Text caption;
    Text description;
  };

  bool adminGroupVisible = true;
  bool protectionControlsVisible = true;
  std::array<std::array<QuickButton, kQuickSelectButtons>, kQuickSelectMenus> quick{};

  const QuickButton& Quick(QuickSelectMenu menu, int i) const;

  void SetAdminGroupVisible(bool visible) override { adminGroupVisible = visible; }
  void HideQuickSelectButton(QuickSelectMenu menu, int i) override;
  void ShowQuickSelectButton(QuickSelectMenu menu, int i, const Text& caption, const Text& description) override;
  void SetProtectionControlsVisible(bool visible) override { protectionControlsVisible = visible; }
};

}  // namespace platform
