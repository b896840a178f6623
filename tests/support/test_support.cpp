/*
 * Helpers for the test binaries: a source-tree root taken from an environment variable or a
 * build-time default, uniquely named temporary folders removed with their contents, whole-file
 * byte reads and writes that throw when the file cannot be opened, and lower-case hex conversion
 * with whitespace-tolerant parsing.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

std::filesystem::path SourcePath(std::string_view relative) {
  const char* env = std::getenv("SENTRAVALE_SOURCE_DIR");
  // A non-empty SENTRAVALE_SOURCE_DIR in the environment wins; otherwise the compile-time macro of
  // the same name is used.
  std::filesystem::path root = env && *env ? env : SENTRAVALE_SOURCE_DIR;
  return root / std::string(relative);
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // create_directory fails when the folder already exists, so a name from the process id and a
  // fresh random number is retried up to 100 times; the error_code form keeps each failed attempt
  // from throwing.
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("sentravale-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes) {
  // trunc replaces any earlier content, so the file holds exactly these bytes afterwards.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ToHex(std::string_view bytes) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  // Bytes are read as unsigned so the shifts index the digit table in range; byte 0xA5 gives "a5",
  // high nibble first.
  for (unsigned char c : bytes) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

static int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Space, newline and tab are skipped anywhere, even between a byte's two digits, so "a 5" yields
// the single byte 0xA5; any other non-hex character or an odd digit count throws.
std::string FromHex(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    if (c == ' ' || c == '\n' || c == '\t') continue;
    int v = HexVal(c);
    if (v < 0) throw std::runtime_error("bad hex");
    if (hi < 0) hi = v;
    else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  if (hi >= 0) throw std::runtime_error("odd hex length");
  return out;
}

}  // namespace testsupport
