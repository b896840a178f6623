// The OOXML readers on arbitrary bytes: the package layer, then the Word, Excel and PowerPoint
// formats. Each either loads or fails with PlatformError; nothing else escapes, nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_target.h"
#include "office/office_formats.h"
#include "office/common/package.h"
#include "os/platform_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace os;
  using namespace office;
  if (size > 1 << 20) return 0;
  ooxml::PackageLimits limits;
  limits.maxPartBytes = 4 << 20;
  limits.maxTotalBytes = 16 << 20;
  ooxml::Package pkg;
  try {
    pkg = ooxml::Package::FromMemory(std::string(reinterpret_cast<const char*>(data), size), limits);
  } catch (const PlatformError&) {
    return 0;
  }
  try {
    word::Application app;
    word::Document doc(app, u"fuzz");
    ooxml::WordFormat::LoadPackage(pkg, doc);
    (void)ooxml::WordFormat::SavePackage(doc);
  } catch (const PlatformError&) {
  }
  try {
    excel::Application app;
    excel::Workbook wb(app, u"fuzz", false);
    ooxml::WorkbookFormat::LoadPackage(pkg, wb);
    (void)ooxml::WorkbookFormat::SavePackage(wb);
  } catch (const PlatformError&) {
  }
  try {
    powerpoint::Application app;
    powerpoint::Presentation pres(app, u"fuzz");
    ooxml::PresentationFormat::LoadPackage(pkg, pres);
    (void)ooxml::PresentationFormat::SavePackage(pres);
  } catch (const PlatformError&) {
  }
  return 0;
}
