// The PDF metadata reader on arbitrary bytes: loading and reading the catalog's metadata
// either works or fails with PlatformError; nothing else escapes and nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_target.h"
#include "office/common/pdf_document.h"
#include "os/platform_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  office::pdf::PdfDocument doc;
  try {
    doc.LoadFromMemory(std::string(reinterpret_cast<const char*>(data), size));
    (void)doc.GetXMLMetaData();
  } catch (const os::PlatformError&) {
  }
  return 0;
}
