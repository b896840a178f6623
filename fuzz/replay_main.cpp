// Replays a fuzz target's seed corpus and regression inputs without libFuzzer: every file
// given (or found below a folder given, but for hidden files such as ".keep") is fed once to
// LLVMFuzzerTestOneInput. A folder that does not exist holds nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

static int runFile(const std::filesystem::path& p) {
  // Named first, so a crash shows which input caused it.
  std::printf("%s\n", p.c_str());
  std::fflush(stdout);
  std::ifstream in(p, std::ios::binary);
  std::vector<char> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
  return 1;
}

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') count += runFile(e.path());
    } else if (std::filesystem::exists(p)) {
      count += runFile(p);
    }
  }
  // Also run the empty input: every target must survive it.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::printf("replayed %d inputs\n", count + 1);
  return 0;
}
