#include "addin_loader.h"

#include "addin/addin_module.h"

namespace host {

namespace {

class ModuleAddIn : public LoadedAddIn {
 public:
  ModuleAddIn() {}
  platform::addin::AddInModule& Module() override { return module_; }
  std::vector<std::pair<std::string, std::string>> Describe() const override {
    using platform::TextToUtf8;
    return {
        {"connected", module_.Connected() ? "yes" : "no"},
        {"markingname", TextToUtf8(module_.config.xMarkingName)},
        {"maildefault", TextToUtf8(module_.mailDefaultXMarking)},
        {"currentrecord", TextToUtf8(module_.currentXMarkingStr)},
        {"currenttext", TextToUtf8(module_.currentMarkingStr)},
        {"cachedheader", TextToUtf8(module_.lastItemXHeader)},
    };
  }

 private:
  addin::TAddInModule module_;
};

}  // namespace

std::unique_ptr<LoadedAddIn> CreateAddIn() { return std::make_unique<ModuleAddIn>(); }

}  // namespace host
