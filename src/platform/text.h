#pragma once
// The include path this header had before the platform layer was split, kept for programs
// outside this repository that are built against it. Code in the repository includes
// "os/text.h" (scripts/check-layers refuses this path).
#include "os/text.h"
