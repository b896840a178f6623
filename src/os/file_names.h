#pragma once
// What the add-in reads from a file name (no file is touched).
#include "os/text.h"

namespace os {

// The extension of a file name with its dot, its ASCII letters upper-cased ("" without a dot, also when the
// last dot is in a folder name before a "/" or "\"): "report.Docx" gives ".DOCX".
Text UpperFileExt(const Text& fileName);

}  // namespace os
