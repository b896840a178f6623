#include "addin/addin_module.h"
#include "addin/module_units.h"

namespace addin {

void InstallPowerPointMarking(TAddInModule& /*module*/) {}

}  // namespace addin
