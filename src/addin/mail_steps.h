#pragma once
// The steps of other units that the mail road (inspector polling and send check) calls, and
// the call that plugs the mail road into the add-in module.
#include <functional>

namespace addin {

class TAddInModule;

struct TMailSteps {
  // Applies the active inspector item's next marking after the level check of the
  // classification commands. Empty: the mail marking step is called directly.
  std::function<void()> AddMarker;
  // The classification button: opens the dialog on the active inspector's item.
  std::function<void()> Classify;
  // The attachment classification check of the send check; empty: it passes.
  std::function<bool()> verifyEmailClassToAttachClass;
  // The automatic attachment protection (renaming) step; empty: nothing happens.
  std::function<void()> encryptEmailAttachments;
};

// Sets the module's mail marking step, inspector timer, text marking parser, send handler and
// explorer selection handler. The module and the steps must outlive the connection.
void InstallMailRoad(TAddInModule& module, TMailSteps& steps);

}  // namespace addin
