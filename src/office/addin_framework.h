#pragma once
// The add-in framework: connects an add-in module to a host application, raises the
// module's OnAddInInitialize and OnAddInFinalize, and runs every host event, ribbon click
// and timer of the module inside its error boundary: any exception is caught, shown in the
// error box "<add-in name> error: the add-in has fired an exception.\r\n<message>" and the
// call returns normally, leaving a Cancel flag that the handler set as it is. Errors of
// handlers a person starts on a form (buttons, ticks, keys) go to the same box while the
// module is connected.
//
//   addin::AddInFramework fw(ui, clock);
//   fw.ConnectOutlook(module, outlookApp);       // OnAddInInitialize
//   fw.ClickRibbon(u"rtSentravaleOutlook.classify");
//   fw.Disconnect();                             // OnAddInFinalize; timers and sinks stop
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "os/clock.h"
#include "ui/controls/user_action.h"
#include "office/outlook/outlook_host.h"
#include "ui/ribbon.h"
#include "os/text.h"
#include "ui/user_interface.h"

namespace office::word {
class Application;
}
namespace office::excel {
class Application;
}
namespace office::powerpoint {
class Application;
}

namespace office {
using os::Text;
using ui::Ui;
namespace ribbon = ui::ribbon;
}  // namespace office

namespace office::framework {

// The host kinds as the framework numbers them.
enum class HostKind { Excel = 0, Word = 1, Outlook = 2, PowerPoint = 3 };

// "<name> error: the add-in has fired an exception.\r\n<message>"
Text FormatAddInError(const Text& addInName, const Text& message);

class AddInFramework;

// The base of an add-in module: what the framework offers it and the events it raises.
class AddInModule {
 public:
  // A module destroyed while connected leaves its framework without raising anything.
  virtual ~AddInModule();

  Text AddInName = u"Sentravale_class";
  Text Description;

  // Set while connected: the host kind and that host's application object (the others stay
  // null), the ribbon, the user interface, the clock and the framework itself.
  HostKind HostType() const { return hostType_; }
  bool Connected() const { return framework_ != nullptr; }
  outlook::Application* FOutlook = nullptr;
  word::Application* FWord = nullptr;
  excel::Application* FExcel = nullptr;
  powerpoint::Application* FPowerPoint = nullptr;
  AddInFramework* Framework() const { return framework_; }

  // Raised by the framework on connection and on disconnection.
  std::function<void()> OnAddInInitialize;
  std::function<void()> OnAddInFinalize;

  // Outlook application events, connected by the framework when the host is Outlook.
  std::function<void(std::shared_ptr<outlook::OutlookItem> item, bool& cancel)> OnItemSend;
  std::function<void()> OnExplorerSelectionChange;
  std::function<void(outlook::Inspector& inspector)> OnInspectorActivate;

  // Called on connection before OnAddInInitialize: connect the other hosts' events here with
  // AddInFramework::Sink.
  virtual void ConnectHostEvents(AddInFramework& /*framework*/) {}

 private:
  friend class AddInFramework;
  HostKind hostType_ = HostKind::Outlook;
  AddInFramework* framework_ = nullptr;
};

// Keeps references to the user interface, the clock and the ribbon it is made with; they must
// outlive it.
class AddInFramework {
 public:
  AddInFramework(ui::UserInterface& ui, os::Clock& clock, ribbon::Ribbon* ribbon = nullptr);
  ~AddInFramework();
  AddInFramework(const AddInFramework&) = delete;
  AddInFramework& operator=(const AddInFramework&) = delete;

  ui::UserInterface& Ui() { return ui_; }
  os::Clock& GetClock() { return clock_; }
  ribbon::Ribbon* Ribbon() { return ribbon_; }

  // Connection to a host: sets the module's host, connects the events and raises
  // OnAddInInitialize (inside the boundary). A module already connected is disconnected
  // first.
  void ConnectOutlook(AddInModule& module, outlook::Application& app);
  void ConnectWord(AddInModule& module, word::Application& app);
  void ConnectExcel(AddInModule& module, excel::Application& app);
  void ConnectPowerPoint(AddInModule& module, powerpoint::Application& app);
  // Raises OnAddInFinalize (inside the boundary), stops the module's timers and disconnects
  // every event; nothing of the module runs afterwards.
  void Disconnect();
  AddInModule* Module() const { return module_; }
  // The host must outlive the connection: disconnect before destroying the host application.

  // The error boundary: runs fn, catching everything; answers true when fn returned.
  bool Guard(const std::function<void()>& fn);
  // How many handlers of the module are running now, the asking one included. Timers fire
  // only from the message loop, so a timer handler that sees more than itself runs while
  // another handler waits in one of its prompts (a box or a modal form).
  int HandlersRunning() const { return handlersRunning_; }

  // A click on a ribbon control as a person makes it: only on a control that is shown and
  // enabled; a toggle flips Pressed first; then the handler runs inside the boundary.
  // Answers false when no module is connected or the control does not exist or cannot be
  // clicked.
  bool ClickRibbon(const Text& id);

  // A timer of the module (disabled at creation), firing through the boundary. The
  // framework stops it at disconnection.
  std::shared_ptr<os::Timer> CreateTimer(uint32_t intervalMs, std::function<void()> onTimer);

  // Connects a handler to an application event of the host (Connect(handler) -> id,
  // Disconnect(id)) through the boundary; it is disconnected at disconnection. The event must
  // live as long as the connection (application events do).
  template <class Event, class Fn>
  void Sink(Event& event, Fn handler) {
    int id = event.Connect([this, handler](auto&&... args) { Guard([&] { handler(args...); }); });
    disconnects_.push_back([&event, id] { event.Disconnect(id); });
  }

  // A handler wrapped in the boundary, for events whose connection the module manages itself
  // (an item's AttachmentAdd: connect it, and disconnect it when the item changes and at the
  // latest in OnAddInFinalize).
  template <class Fn>
  auto Guarded(Fn handler) {
    return [this, handler](auto&&... args) { Guard([&] { handler(args...); }); };
  }

 private:
  friend class AddInModule;
  void Begin(AddInModule& module, HostKind kind);
  void Finish();
  // Stops the timers and events of the connection and forgets the module.
  void Detach();

  ui::UserInterface& ui_;
  os::Clock& clock_;
  ribbon::Ribbon* ribbon_;
  AddInModule* module_ = nullptr;
  int handlersRunning_ = 0;
  std::vector<std::function<void()>> disconnects_;
  std::vector<std::weak_ptr<os::Timer>> timers_;
  std::unique_ptr<ui::ScopedUserErrorHandler> userErrors_;
};

}  // namespace office::framework
