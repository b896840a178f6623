/*
 * Wraps one add-in module behind the LoadedAddIn interface, so the shell can hand the module to
 * the framework and read the module's state back as text.
 */
#include "addin_loader.h"

#include "addin/addin_module.h"

namespace host {

namespace {

class ModuleAddIn : public LoadedAddIn {
 public:
  ModuleAddIn() {}
  office::framework::AddInModule& Module() override { return module_; }
  // Each value is read from the module's state at the moment of the call and converted to UTF-8.
  // The pairs keep this order in the "addin" listing.
  std::vector<std::pair<std::string, std::string>> Describe() const override {
    using os::TextToUtf8;
    return {
        {"connected", module_.Connected() ? "yes" : "no"},
        {"markingname", TextToUtf8(module_.State().config.xMarkingName)},
        {"maildefault", TextToUtf8(module_.State().mailDefaultXMarking)},
        {"currentrecord", TextToUtf8(module_.State().currentXMarkingStr)},
        {"currenttext", TextToUtf8(module_.State().currentMarkingStr)},
        {"cachedheader", TextToUtf8(module_.State().lastItemXHeader)},
    };
  }

 private:
  addin::TAddInModule module_;
};

}  // namespace

std::unique_ptr<LoadedAddIn> CreateAddIn() { return std::make_unique<ModuleAddIn>(); }

}  // namespace host
