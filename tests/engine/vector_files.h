#pragma once
// Readers for the published test-vector files of python3-cryptography-vectors (NIST CAVP
// .rsp files and the RFC-style .txt files): "Key = value" lines, records separated by blank
// lines, "[...]" section headers.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vectors {

inline std::filesystem::path Dir() {
  return "/usr/lib/python3/dist-packages/cryptography_vectors";
}

using Record = std::map<std::string, std::string>;

// Every record of the file, in order; a record also carries the last section header seen
// under the key "[section]".
inline std::vector<Record> ReadRecords(const std::filesystem::path& relative) {
  std::ifstream in(Dir() / relative);
  std::vector<Record> out;
  Record cur;
  std::string section, line;
  auto flush = [&] {
    if (!cur.empty()) {
      cur["[section]"] = section;
      out.push_back(cur);
      cur.clear();
    }
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    if (line[0] == '[') {
      flush();
      section = line;
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
      size_t i = 0;
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      return s.substr(i);
    };
    cur[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  flush();
  return out;
}

// The message of a CAVP hash record ("Len" in bits, "Msg" in hex; Len 0 means empty).
inline std::string Message(const Record& r) {
  if (std::stoul(r.at("Len")) == 0) return {};
  return testsupport::FromHex(r.at("Msg"));
}

inline std::string RandomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Splits n into random chunk sizes (some of them zero), summing to n.
inline std::vector<size_t> RandomChunks(std::mt19937_64& rng, size_t n) {
  std::vector<size_t> out;
  while (n) {
    size_t maxChunk = (rng() % 4 == 0) ? 300 : 70;
    size_t c = rng() % (maxChunk + 1);
    if (c > n) c = n;
    out.push_back(c);
    n -= c;
  }
  return out;
}

}  // namespace vectors
