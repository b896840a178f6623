#pragma once
// The marking layer's build identification.
namespace marking {
const char* MarkingVersion();
}
