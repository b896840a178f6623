// LZ compression and decompression of a text corpus (the files under
// /usr/share/common-licenses, concatenated when the benchmark starts) against LZ4 in the
// same run. A summary prints the speed ratios and the compression ratios of both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/algo_compress.h"
#include "engine/lz.h"

#if __has_include(<lz4.h>)
#include <lz4.h>
#define HAVE_LZ4 1
#endif

using namespace engine;

namespace {

const std::string& Corpus() {
  static const std::string corpus = [] {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (all.empty()) {  // no licence files: a generated text of the same kind
      const char* words[] = {"the ", "licence ", "software ", "free ", "copy ", "of ", "and ", "program ", "\n"};
      unsigned x = 1;
      while (all.size() < 256 * 1024) {
        x = x * 1103515245u + 12345u;
        all += words[(x >> 16) % 9];
      }
    }
    return all;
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
    } pairs[] = {{"Engine/LZ/Compress", "LZ4/Compress", 0.7}, {"Engine/LZ/Decompress", "LZ4/Decompress", 0.15}};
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Engine/LZ/Compress", BM_EngineCompress);
  benchmark::RegisterBenchmark("Engine/LZ/Decompress", BM_EngineDecompress);
  benchmark::RegisterBenchmark("Engine/LZ/FrameRoundTrip", BM_EngineFrame);
#ifdef HAVE_LZ4
  benchmark::RegisterBenchmark("LZ4/Compress", BM_Lz4Compress);
  benchmark::RegisterBenchmark("LZ4/Decompress", BM_Lz4Decompress);
#endif
  RatioReporter reporter;
  return benchsupport::RunAndSummarise(argc, argv, reporter);
}
