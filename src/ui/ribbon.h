#pragma once
// The ribbon model: tabs of groups of controls, each control with its id, caption, visible,
// enabled, pressed, tag, description, tips and glyph, and a click handler that receives the
// control. A click comes from the add-in framework (which runs the handler inside its error
// boundary); a toggle flips Pressed before its handler runs. The add-in builds its own
// layout on it (addin/sentravale_ribbon.h).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/text.h"

namespace ui {
using os::Text;
}  // namespace ui

namespace ui::ribbon {

class Ribbon;

enum class ControlKind { Tab, Group, Button, ToggleButton, SplitButton, Menu, Separator, DialogBoxLauncher, ContextMenu };

// A control is owned by its parent (a tab by the ribbon) and keeps pointers to its parent and
// to its ribbon: a reference to a control is good as long as its ribbon lives.
class RibbonControl {
 public:
  RibbonControl(ControlKind kind, Text id, Text caption);
  RibbonControl(const RibbonControl&) = delete;
  RibbonControl& operator=(const RibbonControl&) = delete;

  const ControlKind kind;
  const Text id;
  Text Caption;
  bool Visible = true;
  bool Enabled = true;
  bool Pressed = false;
  bool Toggle = false;  // toggle buttons, and split buttons whose button is a toggle
  bool Large = false;
  int Tag = 0;
  Text Description;
  Text ScreenTip;
  Text SuperTip;
  int Glyph = -1;      // image index (ImageList), -1 for none
  Text IdMso;          // tabs: the built-in tab they add to
  std::vector<Text> contexts;  // tabs and context menus: where they show
  std::function<void(RibbonControl& sender)> OnClick;

  RibbonControl* Parent() const { return parent_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  RibbonControl& Child(int index);  // from 0
  // Adds a child and answers it.
  RibbonControl& Add(ControlKind kind, const Text& id, const Text& caption);
  // Shown on screen: itself and every ancestor visible.
  bool Shown() const;
  bool Usable() const;  // shown and enabled, as are its ancestors

 private:
  friend class Ribbon;
  RibbonControl* parent_ = nullptr;
  Ribbon* ribbon_ = nullptr;  // the ribbon it is in (its index is redone after an Add)
  std::vector<std::unique_ptr<RibbonControl>> children_;
};

class Ribbon {
 public:
  Ribbon() = default;
  // Its controls point back at it.
  Ribbon(const Ribbon&) = delete;
  Ribbon& operator=(const Ribbon&) = delete;

  RibbonControl& AddTab(const Text& id, const Text& idMso, std::vector<Text> contexts);
  RibbonControl& AddContextMenu(const Text& id, std::vector<Text> contexts);
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  RibbonControl& Tab(int index) { return *tabs_.at(static_cast<size_t>(index)); }
  // The control of an id anywhere in the ribbon, or nullptr.
  RibbonControl* Find(const Text& id);
  // The same, throwing PlatformError when there is none.
  RibbonControl& Get(const Text& id);
  // Binds a click handler to the control of an id.
  void Bind(const Text& id, std::function<void(RibbonControl&)> handler);
  // The tabs shown in a context (e.g. "Outlook.MailCompose", "Word").
  std::vector<RibbonControl*> TabsFor(const Text& context);

 private:
  friend class RibbonControl;
  RibbonControl& AddTop(ControlKind kind, const Text& id, std::vector<Text> contexts);

  std::vector<std::unique_ptr<RibbonControl>> tabs_;
  // Find's index: each id to its first control in tab order, depth first (as a search from
  // the first tab would find it). Made on the first Find after a control was added; the keys
  // are views of the controls' own ids.
  std::unordered_map<std::u16string_view, RibbonControl*> index_;
  bool indexCurrent_ = false;
};

}  // namespace ui::ribbon
