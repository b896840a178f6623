#pragma once
// The add-in layer's build identification.
namespace addin {
const char* AddinVersion();
}
