/*
 * Binds one AddInModule at a time to a host application and runs the module's code inside Guard.
 * Each Connect function calls Begin, which disconnects any earlier module, links module and
 * framework both ways and installs the form error handler. It then stores its host pointer and
 * sinks events, and Finish runs ConnectHostEvents and OnAddInInitialize. Disconnect raises
 * OnAddInFinalize and then calls Detach, which undoes what Begin and the sinks set up; the
 * module's destructor calls Detach alone.
 */
#include "office/addin_framework.h"

#include <exception>

namespace office {
using os::Text;
namespace ribbon = ui::ribbon;
}  // namespace office

namespace office::framework {

Text FormatAddInError(const Text& addInName, const Text& message) {
  return addInName + u" error: the add-in has fired an exception.\r\n" + message;
}

AddInModule::~AddInModule() {
  // Detach, not Disconnect, so a module being destroyed gets no OnAddInFinalize.
  if (framework_) framework_->Detach();
}

AddInFramework::AddInFramework(ui::UserInterface& ui, os::Clock& clock, ribbon::Ribbon* ribbon)
    : ui_(ui), clock_(clock), ribbon_(ribbon) {}

AddInFramework::~AddInFramework() {
  if (module_) Disconnect();
  // Timers made while no module was connected stay in timers_. Their callbacks capture this, so
  // the callbacks are cleared before the framework goes.
  for (auto& w : timers_) {
    if (auto t = w.lock()) t->OnTimer = nullptr;
  }
}

bool AddInFramework::Guard(const std::function<void()>& fn) {
  // Read before fn runs, since fn may disconnect the module.
  Text name = module_ ? module_->AddInName : Text(u"Sentravale_class");
  // Counts this handler while it runs; the destructor decrements the count even when fn throws.
  struct Running {
    int& n;
    explicit Running(int& count) : n(count) { ++n; }
    ~Running() { --n; }
  } running(handlersRunning_);
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    ui_.ErrorBox(FormatAddInError(name, os::Utf8ToText(e.what())));
  } catch (...) {
    ui_.ErrorBox(FormatAddInError(name, u"Unknown exception."));
  }
  return false;
}

void AddInFramework::Begin(AddInModule& module, HostKind kind) {
  if (module_) Disconnect();
  module_ = &module;
  module.framework_ = this;
  module.hostType_ = kind;
  // The handler reads module_ when an error occurs, falling back to the default name when none is
  // connected.
  userErrors_ = std::make_unique<ui::ScopedUserErrorHandler>([this](const std::exception& e) {
    ui_.ErrorBox(FormatAddInError(module_ ? module_->AddInName : Text(u"Sentravale_class"), os::Utf8ToText(e.what())));
  });
}

void AddInFramework::Finish() {
  AddInModule& m = *module_;
  // Separate boundaries, so a throwing ConnectHostEvents still lets OnAddInInitialize run.
  Guard([&] { m.ConnectHostEvents(*this); });
  Guard([&] {
    if (m.OnAddInInitialize) m.OnAddInInitialize();
  });
}

void AddInFramework::ConnectOutlook(AddInModule& module, outlook::Application& app) {
  Begin(module, HostKind::Outlook);
  module.FOutlook = &app;
  AddInModule* m = &module;
  // The lambdas read the module's handler at each event, so handlers set after connection still
  // take effect.
  Sink(app.ItemSend, [m](std::shared_ptr<outlook::OutlookItem> item, bool& cancel) {
    if (m->OnItemSend) m->OnItemSend(item, cancel);
  });
  Sink(app.ExplorerSelectionChange, [m] {
    if (m->OnExplorerSelectionChange) m->OnExplorerSelectionChange();
  });
  Sink(app.InspectorActivate, [m](outlook::Inspector& insp) {
    if (m->OnInspectorActivate) m->OnInspectorActivate(insp);
  });
  Finish();
}

void AddInFramework::ConnectWord(AddInModule& module, word::Application& app) {
  Begin(module, HostKind::Word);
  module.FWord = &app;
  Finish();
}

void AddInFramework::ConnectExcel(AddInModule& module, excel::Application& app) {
  Begin(module, HostKind::Excel);
  module.FExcel = &app;
  Finish();
}

void AddInFramework::ConnectPowerPoint(AddInModule& module, powerpoint::Application& app) {
  Begin(module, HostKind::PowerPoint);
  module.FPowerPoint = &app;
  Finish();
}

void AddInFramework::Disconnect() {
  if (!module_) return;
  AddInModule& m = *module_;
  // Raised before Detach, while the host pointers and sinks are still in place.
  Guard([&] {
    if (m.OnAddInFinalize) m.OnAddInFinalize();
  });
  Detach();
}

void AddInFramework::Detach() {
  if (!module_) return;
  AddInModule& m = *module_;
  // The framework holds timers only weakly; a timer the module still owns is disabled and loses
  // its callback.
  for (auto& w : timers_) {
    if (auto t = w.lock()) {
      t->SetEnabled(false);
      t->OnTimer = nullptr;
    }
  }
  timers_.clear();  // timers made later belong to the next connection
  for (auto& d : disconnects_) d();
  disconnects_.clear();
  userErrors_.reset();
  m.FOutlook = nullptr;
  m.FWord = nullptr;
  m.FExcel = nullptr;
  m.FPowerPoint = nullptr;
  m.framework_ = nullptr;
  module_ = nullptr;
}

bool AddInFramework::ClickRibbon(const Text& id) {
  if (!ribbon_ || !module_) return false;  // no add-in connected: its ribbon is not shown
  ribbon::RibbonControl* c = ribbon_->Find(id);
  if (!c || !c->Usable()) return false;
  // Flipped before the handler, so the handler sees the new state. True is answered even when the
  // handler throws.
  if (c->Toggle) c->Pressed = !c->Pressed;
  if (c->OnClick) {
    auto handler = c->OnClick;  // the handler may rebind the control
    Guard([&] { handler(*c); });
  }
  return true;
}

std::shared_ptr<os::Timer> AddInFramework::CreateTimer(uint32_t intervalMs, std::function<void()> onTimer) {
  auto t = std::make_shared<os::Timer>(clock_);
  t->SetInterval(intervalMs);
  std::weak_ptr<os::Timer> weak = t;
  // module_ is checked at each firing, so a timer made with no module connected does nothing.
  t->OnTimer = [this, onTimer = std::move(onTimer)] {
    if (module_ && onTimer) Guard(onTimer);
  };
  timers_.push_back(weak);
  return t;
}

}  // namespace office::framework
