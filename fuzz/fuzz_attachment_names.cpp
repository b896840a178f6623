// Attachment names through the renaming step's work files: the input is a file name (UTF-8).
// Its work-file name, and that of its protected copy, always stay in the work folder, differ
// from each other, and a name a file can have here that fits the work-file length is used as
// it is, so a protected attachment and its unprotected copy keep the name they came with.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "addin/attachment_renaming.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "office/outlook/outlook_host.h"
#include "os/files.h"
#include "os/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  using fuzzsupport::Check;
  const os::Text name = os::Utf8ToText(std::string_view(reinterpret_cast<const char*>(data), size));
  const os::Text copyName = name + addin::kProtectedExtension;
  const std::filesystem::path folder = "/work-folder";
  for (const os::Text& n : {name, copyName}) {
    const os::Text leaf = addin::WorkFileLeafName(n);
    Check(office::outlook::IsAttachmentFileName(leaf));
    Check(os::TextToUtf8(leaf).size() <= addin::kWorkFileNameMaxBytes);
    const std::filesystem::path file = folder / os::PathFromText(leaf);
    Check(file.parent_path() == folder);
    Check(file.filename() != "." && file.filename() != "..");
    if (office::outlook::IsAttachmentFileName(n) && os::TextToUtf8(n).size() <= addin::kWorkFileNameMaxBytes)
      Check(leaf == n);
  }
  if (office::outlook::IsAttachmentFileName(name))
    Check(addin::WorkFileLeafName(name) != addin::WorkFileLeafName(copyName));
  return 0;
}
