// LZ compression and decompression against LZ4 in the same run, on two corpora: the files
// under /usr/share/common-licenses and the project's own sources (each concatenated when
// the benchmark starts). A summary prints the speed ratios and the compression ratios of
// both; the goals then hold the engine to LZ4 in interleaved rounds, and the exit status
// is 1 when one is missed. --goals-only skips the listing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_goals.h"
#include "bench_support.h"
#include "engine/algo_compress.h"
#include "engine/lz.h"

#if __has_include(<lz4.h>)
#include <lz4.h>
#define HAVE_LZ4 1
#endif

using namespace engine;

namespace {

// The files under `dir` whose names end in one of `exts` (all files when empty), sorted by
// path and concatenated.
std::string Concatenate(const std::filesystem::path& dir, const std::vector<std::string>& exts, bool recursive) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  auto take = [&](const std::filesystem::directory_entry& e) {
    if (!e.is_regular_file()) return;
    if (!exts.empty() && std::find(exts.begin(), exts.end(), e.path().extension().string()) == exts.end()) return;
    files.push_back(e.path());
  };
  if (recursive) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) take(e);
  } else {
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) take(e);
  }
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

// A generated text of the licences' kind, for machines without them.
std::string GeneratedText() {
  const char* words[] = {"the ", "licence ", "software ", "free ", "copy ", "of ", "and ", "program ", "\n"};
  std::string all;
  unsigned x = 1;
  while (all.size() < 256 * 1024) {
    x = x * 1103515245u + 12345u;
    all += words[(x >> 16) % 9];
  }
  return all;
}

const std::string& Corpus() {
  static const std::string corpus = [] {
    std::string all = Concatenate("/usr/share/common-licenses", {}, false);
    return all.empty() ? GeneratedText() : all;
  }();
  return corpus;
}

// The project's own C++ sources.
const std::string& Sources() {
  static const std::string corpus = [] {
    std::string all = Concatenate(std::filesystem::path(SENTRAVALE_SOURCE_DIR) / "src", {".cpp", ".h"}, true);
    return all.empty() ? GeneratedText() : all;
  }();
  return corpus;
}

std::map<std::string, double> g_ratio;  // compressed size / plain size

void BM_EngineCompress(benchmark::State& state) {
  const std::string& in = Corpus();
  std::string out(LZcompressDestLen(int32_t(in.size())), '\0');
  int32_t n = 0;
  for (auto _ : state) {
    n = LZcompress(in.data(), int32_t(in.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  g_ratio["Engine"] = double(n) / double(in.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_EngineDecompress(benchmark::State& state) {
  const std::string& in = Corpus();
  std::string comp(LZcompressDestLen(int32_t(in.size())), '\0');
  comp.resize(size_t(LZcompress(in.data(), int32_t(in.size()), comp.data())));
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    int32_t got = LZdecompress(comp.data(), int32_t(comp.size()), out.data());
    benchmark::DoNotOptimize(got);
  }
  if (out != in) state.SkipWithError("round trip failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_EngineFrame(benchmark::State& state) {
  const std::string& in = Corpus();
  for (auto _ : state) {
    std::string f = AlgoLZ()->Compress(in, 100, false);
    std::string back = AlgoLZ()->Decompress(f, true);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

#ifdef HAVE_LZ4
void BM_Lz4Compress(benchmark::State& state) {
  const std::string& in = Corpus();
  std::string out(size_t(LZ4_compressBound(int(in.size()))), '\0');
  int n = 0;
  for (auto _ : state) {
    n = LZ4_compress_default(in.data(), out.data(), int(in.size()), int(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  g_ratio["LZ4"] = double(n) / double(in.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Lz4Decompress(benchmark::State& state) {
  const std::string& in = Corpus();
  std::string comp(size_t(LZ4_compressBound(int(in.size()))), '\0');
  comp.resize(size_t(LZ4_compress_default(in.data(), comp.data(), int(in.size()), int(comp.size()))));
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    int got = LZ4_decompress_safe(comp.data(), out.data(), int(comp.size()), int(out.size()));
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
#endif

class RatioReporter : public benchsupport::SpeedReporter {
 public:
  void Summary() const {
    std::printf("\nLZ on %zu bytes of text, relative to LZ4 measured in this run\n", Corpus().size());
    struct Pair {
      const char *ours, *ref;
      double bar;
    } pairs[] = {{"Engine/LZ/Compress", "LZ4/Compress", 1.0}, {"Engine/LZ/Decompress", "LZ4/Decompress", 0.3}};
    for (const auto& p : pairs) {
      auto o = speed_.find(p.ours), r = speed_.find(p.ref);
      if (o == speed_.end()) continue;
      if (r == speed_.end() || r->second <= 0) {
        std::printf("  %-22s %8.1f MB/s (no LZ4 reference)\n", p.ours, o->second / 1e6);
        continue;
      }
      double ratio = o->second / r->second;
      std::printf("  %-22s %8.1f MB/s vs %8.1f MB/s  ratio %.2f (bar %.2f) %s\n", p.ours, o->second / 1e6,
                  r->second / 1e6, ratio, p.bar, ratio >= p.bar ? "ok" : "BELOW BAR");
    }
    for (const auto& [name, ratio] : g_ratio)
      std::printf("  compressed size of %-6s %.1f%% of the plain text\n", name.c_str(), 100 * ratio);
  }
};

std::vector<benchgoals::Goal> Goals() {
  std::vector<benchgoals::Goal> goals;
#ifdef HAVE_LZ4
  struct Buffers {
    std::string ours, lz4, plain;
  };
  for (auto [label, text] : {std::pair{"licence texts", &Corpus()}, std::pair{"project sources", &Sources()}}) {
    const std::string& in = *text;
    auto b = std::make_shared<Buffers>();
    b->ours.resize(LZcompressDestLen(int32_t(in.size())));
    b->ours.resize(size_t(LZcompress(in.data(), int32_t(in.size()), b->ours.data())));
    b->lz4.resize(size_t(LZ4_compressBound(int(in.size()))));
    b->lz4.resize(size_t(LZ4_compress_default(in.data(), b->lz4.data(), int(in.size()), int(b->lz4.size()))));
    b->plain.resize(in.size());
    auto scratch = std::make_shared<std::string>(std::max(size_t(LZ4_compressBound(int(in.size()))),
                                                          size_t(LZcompressDestLen(int32_t(in.size())))),
                                                 '\0');
    goals.push_back({std::string("LZ compress, ") + label,
                     [&in, scratch] { benchmark::DoNotOptimize(LZcompress(in.data(), int32_t(in.size()), scratch->data())); },
                     [&in, scratch] {
                       benchmark::DoNotOptimize(
                           LZ4_compress_default(in.data(), scratch->data(), int(in.size()), int(scratch->size())));
                     },
                     benchgoals::Goal::Speed, 1.0});
    goals.push_back({std::string("LZ decompress, ") + label,
                     [b] {
                       benchmark::DoNotOptimize(
                           LZdecompress(b->ours.data(), int32_t(b->ours.size()), b->plain.data()));
                     },
                     [b] {
                       benchmark::DoNotOptimize(LZ4_decompress_safe(b->lz4.data(), b->plain.data(), int(b->lz4.size()),
                                                                    int(b->plain.size())));
                     },
                     benchgoals::Goal::Speed, 0.3});
  }
#endif
  return goals;
}

}  // namespace

int main(int argc, char** argv) {
  bool goalsOnly = argc > 1 && std::string(argv[1]) == "--goals-only";
  if (!goalsOnly) {
    benchmark::RegisterBenchmark("Engine/LZ/Compress", BM_EngineCompress);
    benchmark::RegisterBenchmark("Engine/LZ/Decompress", BM_EngineDecompress);
    benchmark::RegisterBenchmark("Engine/LZ/FrameRoundTrip", BM_EngineFrame);
#ifdef HAVE_LZ4
    benchmark::RegisterBenchmark("LZ4/Compress", BM_Lz4Compress);
    benchmark::RegisterBenchmark("LZ4/Decompress", BM_Lz4Decompress);
#endif
    RatioReporter reporter;
    benchsupport::RunAndSummarise(argc, argv, reporter);
  }
#ifndef HAVE_LZ4
  std::printf("\nLZ goals: liblz4 is missing, so there is no anchor to hold the figures to\n");
  return 1;
#else
  std::printf("\nCorpora: licence texts %zu bytes, project sources %zu bytes\n", Corpus().size(), Sources().size());
  return benchgoals::RunGoals("LZ goals", Goals()) ? 0 : 1;
#endif
}
