#pragma once
// The steps of other units that the mail road (inspector polling and send check) calls, and
// the call that plugs the mail road into the add-in module.
#include <functional>

namespace addin {

class TAddInModule;

// Each slot may be replaced (tests); an empty slot takes the module's own step where it has
// one.
struct TMailSteps {
  // Applies the active inspector item's next marking after the level check. Empty: the
  // module's AddMarker.
  std::function<void()> AddMarker;
  // The classification button: opens the dialog on the active inspector's item. Empty: the
  // module's classification button handler.
  std::function<void()> Classify;
  // The attachment classification check of the send check; empty: the module's
  // verifyEmailClassToAttachClass.
  std::function<bool()> verifyEmailClassToAttachClass;
  // The automatic attachment protection (renaming) step; empty: the module's
  // encryptEmailAttachments("Table").
  std::function<void()> encryptEmailAttachments;
};

// Sets the module's mail marking step, inspector timer, send handler and
// explorer selection handler. The module and the steps must outlive the connection.
void InstallMailRoad(TAddInModule& module, TMailSteps& steps);
// The same with steps of its own (every slot empty).
void InstallMailRoad(TAddInModule& module);

}  // namespace addin
