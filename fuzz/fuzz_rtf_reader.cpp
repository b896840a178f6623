// The RTF reader on arbitrary bytes: it either gives a document or throws PlatformError,
// and what it gives survives a write and read back.
//
// Dictionary: fuzz/dict/rtf.dict
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.h"
#include "os/platform_error.h"
#include "ui/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    ui::TRichDocument d = ui::ReadRtf(in);
    ui::TRichDocument again = ui::ReadRtf(ui::WriteRtf(d));
    if (again.PlainText() != d.PlainText()) std::abort();
  } catch (const os::PlatformError&) {
  }
  return 0;
}
