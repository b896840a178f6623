#include "addin_loader.h"

#include <algorithm>

#if __has_include("addin/addin_module.h")
#define SENTRAVALE_HOST_HAS_MODULE 1
#include "addin/addin_module.h"
#endif

namespace host {

#ifdef SENTRAVALE_HOST_HAS_MODULE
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

std::vector<std::string> AddInFeatures() { return {"addin", "classify"}; }

#else

std::unique_ptr<LoadedAddIn> CreateAddIn() { return nullptr; }
std::vector<std::string> AddInFeatures() { return {}; }

#endif

bool HasFeature(const std::string& name) {
  auto f = AddInFeatures();
  return std::find(f.begin(), f.end(), name) != f.end();
}

}  // namespace host
