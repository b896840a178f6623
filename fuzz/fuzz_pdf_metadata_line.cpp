// The marking metadata line rules on arbitrary text. The input is "name NUL value NUL
// metadata text" (missing pieces are empty). Checked on every input:
//   - the lines never hold CR or LF, and joining then splitting gives the same lines;
//   - writing a value leaves the lines joinable without new breaks, adds at most one line,
//     and the name then reads back the value (CR and LF as blanks), or, for the empty
//     value, removes at most one line;
//   - a name that cannot name a line is refused with PlatformError and changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "addin/pdf_marking_metadata.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "os/platform_error.h"
#include "os/text.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using os::Text;
  if (size > 1 << 16) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t a = in.find('\0');
  size_t b = a == std::string::npos ? std::string::npos : in.find('\0', a + 1);
  Text name = os::Utf8ToText(in.substr(0, a));
  Text value = a == std::string::npos ? Text() : os::Utf8ToText(in.substr(a + 1, b == std::string::npos ? b : b - a - 1));
  Text text = b == std::string::npos ? Text() : os::Utf8ToText(in.substr(b + 1));

  std::vector<Text> lines = addin::SplitMetadataLines(text);
  for (const Text& line : lines) Check(line.find_first_of(u"\r\n") == Text::npos);
  Check(addin::SplitMetadataLines(addin::JoinMetadataLines(lines)) == lines);
  (void)addin::GetMetadataLineValue(lines, name);

  std::vector<Text> written = lines;
  bool refused = false;
  try {
    addin::SetMetadataLineValue(written, name, value);
  } catch (const os::PlatformError&) {
    refused = true;
  }
  if (refused) {
    Check(name.empty() || name.find_first_of(u"=\r\n") != Text::npos);
    Check(written == lines);
    return 0;
  }
  Check(addin::SplitMetadataLines(addin::JoinMetadataLines(written)) == written);
  Text expected = value;
  for (char16_t& c : expected)
    if (c == u'\r' || c == u'\n') c = u' ';
  if (expected.empty()) {
    Check(written.size() == lines.size() || written.size() + 1 == lines.size());
  } else {
    Check(written.size() == lines.size() || written.size() == lines.size() + 1);
    Check(addin::GetMetadataLineValue(written, name) == expected);
    // The name in another letter case finds the same line.
    Check(addin::GetMetadataLineValue(written, os::UpperCase(name)) == expected);
  }
  return 0;
}
