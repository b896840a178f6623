/*
 * Returns the add-in layer's fixed build identification string.
 */
#include "addin/addin_version.h"
namespace addin {
const char* AddinVersion() { return "Sentravale add-in 1.0"; }
}
