// The host program's command line splitter on one line of arbitrary bytes: splitting ends,
// Peek answers what Next then takes, and the words written back quoted (with the escapes the
// splitter reads) split into the same words again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

std::vector<std::string> Words(const std::string& line) {
  using fuzzsupport::Check;
  host::CommandLine args(line);
  std::vector<std::string> words;
  for (;;) {
    const std::optional<std::string> peeked = args.Peek();
    const std::optional<std::string> word = args.Next();
    Check(peeked == word);
    if (!word) break;
    words.push_back(*word);
    Check(words.size() <= line.size());
  }
  Check(args.AtEnd() && args.Rest().empty());
  return words;
}

std::string Quoted(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::Check;
  if (size > 4096) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = Words(line);
  std::string again;
  for (const std::string& w : words) again += (again.empty() ? "" : " ") + Quoted(w);
  Check(Words(again) == words);
  // The rest of a line after its first word, taken both ways, is the same text.
  if (!words.empty()) {
    host::CommandLine args(again);
    args.Next();
    const std::string rest = args.Rest();
    if (words.size() == 2) Check(rest == words[1]);
  }
  return 0;
}
