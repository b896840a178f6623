/*
 * Gives the marking layer's fixed build identification text.
 */
#include "marking/marking_version.h"
namespace marking {
const char* MarkingVersion() { return "Sentravale marking 1.0"; }
}
