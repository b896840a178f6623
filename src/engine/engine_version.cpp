/*
 * Answers the engine's fixed build identification text.
 */
#include "engine/engine_version.h"
namespace engine {
const char* EngineVersion() { return "Sentravale engine 1.0"; }
}
