#include "addin/addin_module.h"
#include "addin/module_units.h"

namespace addin {

void InstallWordMarking(TAddInModule& /*module*/) {}

}  // namespace addin
