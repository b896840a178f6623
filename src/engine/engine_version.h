#pragma once
// The engine's build identification.
namespace engine {
const char* EngineVersion();
}
