/*
 * Builds the ribbon as a tree of owned RibbonControl objects, each pointing back to its parent and
 * its Ribbon, and resolves ids through a map rebuilt on demand. Each Add and AddTop marks the map
 * stale, and the next Find rebuilds it from every tab, depth first, so lookups see controls added
 * since.
 */
#include "ui/ribbon.h"

#include <string>

#include "os/platform_error.h"

namespace ui {
using os::Text;
}  // namespace ui

namespace ui::ribbon {

RibbonControl::RibbonControl(ControlKind k, Text i, Text caption)
    : kind(k), id(std::move(i)), Caption(std::move(caption)) {
  // Only the ToggleButton kind starts as a toggle; for any other kind the caller sets Toggle.
  Toggle = k == ControlKind::ToggleButton;
}

RibbonControl& RibbonControl::Child(int index) {
  if (index < 0 || index >= ChildCount()) throw os::PlatformError("ribbon control index out of range");
  return *children_[static_cast<size_t>(index)];
}

RibbonControl& RibbonControl::Add(ControlKind k, const Text& childId, const Text& caption) {
  children_.push_back(std::make_unique<RibbonControl>(k, childId, caption));
  children_.back()->parent_ = this;
  // The child takes its parent's ribbon pointer; under a control that is in no ribbon it stays
  // nullptr, and no index is marked stale.
  children_.back()->ribbon_ = ribbon_;
  if (ribbon_) ribbon_->indexCurrent_ = false;
  return *children_.back();
}

bool RibbonControl::Shown() const {
  // Walks from the control through every ancestor; one hidden ancestor hides it.
  for (const RibbonControl* c = this; c; c = c->parent_) {
    if (!c->Visible) return false;
  }
  return true;
}

bool RibbonControl::Usable() const {
  for (const RibbonControl* c = this; c; c = c->parent_) {
    if (!c->Visible || !c->Enabled) return false;
  }
  return true;
}

RibbonControl& Ribbon::AddTop(ControlKind kind, const Text& id, std::vector<Text> contexts) {
  tabs_.push_back(std::make_unique<RibbonControl>(kind, id, Text()));
  tabs_.back()->contexts = std::move(contexts);
  tabs_.back()->ribbon_ = this;
  indexCurrent_ = false;
  return *tabs_.back();
}

RibbonControl& Ribbon::AddTab(const Text& id, const Text& idMso, std::vector<Text> contexts) {
  RibbonControl& tab = AddTop(ControlKind::Tab, id, std::move(contexts));
  tab.IdMso = idMso;
  return tab;
}

RibbonControl& Ribbon::AddContextMenu(const Text& id, std::vector<Text> contexts) {
  return AddTop(ControlKind::ContextMenu, id, std::move(contexts));
}

namespace {
// Depth first, so that of two controls with the same id the one a search finds first stays.
void IndexIn(RibbonControl& c, std::unordered_map<std::u16string_view, RibbonControl*>& index) {
  // emplace leaves an existing key as it is, so the first control with an id in depth-first order
  // keeps the key. The key views the control's own const id, which lives as long as the control.
  index.emplace(c.id, &c);
  for (int i = 0; i < c.ChildCount(); ++i) IndexIn(c.Child(i), index);
}
}  // namespace

// Rebuilds the whole index only when Add or AddTop marked it stale; changing Visible, Caption or
// other fields needs no rebuild.
RibbonControl* Ribbon::Find(const Text& id) {
  if (!indexCurrent_) {
    index_.clear();
    for (auto& t : tabs_) IndexIn(*t, index_);
    indexCurrent_ = true;
  }
  auto it = index_.find(std::u16string_view(id));
  return it == index_.end() ? nullptr : it->second;
}

RibbonControl& Ribbon::Get(const Text& id) {
  RibbonControl* c = Find(id);
  if (!c) throw os::PlatformError("no ribbon control \"" + os::TextToUtf8(id) + "\"");
  return *c;
}

void Ribbon::Bind(const Text& id, std::function<void(RibbonControl&)> handler) { Get(id).OnClick = std::move(handler); }

std::vector<RibbonControl*> Ribbon::TabsFor(const Text& context) {
  std::vector<RibbonControl*> out;
  for (auto& t : tabs_) {
    for (const Text& c : t->contexts) {
      // The break adds a tab once, however often it lists the context; tabs keep their order.
      if (c == context) {
        out.push_back(t.get());
        break;
      }
    }
  }
  return out;
}

}  // namespace ui::ribbon
