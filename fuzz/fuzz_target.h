#pragma once
// The entry point every fuzz target defines; libFuzzer (or replay_main.cpp) calls it once per
// input.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
