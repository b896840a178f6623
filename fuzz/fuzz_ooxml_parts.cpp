// The OOXML readers on arbitrary part content (no zip in the way): the first byte picks one
// part of a small, valid .docx, .xlsx or .pptx package held in memory, the rest replaces that
// part. Loading either works or fails with PlatformError; a loaded document is changed the
// way the add-in and a user change it (variables, header and body texts, cells, tags,
// master header texts), saved, and what was saved must load again.
//
// Dictionary: fuzz/dict/xml.dict
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_ooxml_packages.h"
#include "fuzz_target.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  size_t pick = data[0] % (sizeof kParts / sizeof kParts[0]);
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  int kind = KindOfPart(pick, data[0]);
  Package pkg = PackageOfKind(kind);
  pkg.Write(kParts[pick], content);
  RoundTrip(kind, pkg);
  return 0;
}
