// LZ compression and decompression against LZ4 in the same run. The listing runs on the
// files under /usr/share/common-licenses (concatenated when the benchmark starts); the goals
// hold the engine to LZ4 in interleaved rounds on those, on the project's own sources, and on
// five corpora of 1 MiB nobody tuned the coder to: C sources, JSON, XML, English text and a
// shared library. JSON, XML and English are generated from a fixed seed; the C corpus is the
// project's sources in sorted order, the binary one the start of OpenSSL's libcrypto (a
// build dependency), or a generated stand-in where it is missing. The cycles per byte of both
// decoders are printed for every corpus. The exit status is 1 when a goal is missed.
// --goals-only skips the listing.
#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <cstdint>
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
// Defined only when the LZ4 header is found; every benchmark, buffer and goal that needs an anchor
// sits behind it.
#define HAVE_LZ4 1
#endif

using namespace engine;

namespace {

// The files under `dir` whose names end in one of `exts` (all files when empty), sorted by
// path and concatenated.
std::string Concatenate(const std::filesystem::path& dir, const std::vector<std::string>& exts, bool recursive) {
  // Paths are gathered first and read only after sorting, so the concatenation does not depend on
  // the order in which the directory is listed.
  std::vector<std::filesystem::path> files;
  // With the error code, a missing or unreadable directory gives an end iterator instead of
  // throwing, and the result is then the empty string.
  std::error_code ec;
  auto take = [&](const std::filesystem::directory_entry& e) {
    if (!e.is_regular_file()) return;
    // extension() keeps the dot, so entries must be written as ".cpp"; a file with no extension
    // matches only an empty-string entry.
    if (!exts.empty() && std::find(exts.begin(), exts.end(), e.path().extension().string()) == exts.end()) return;
    files.push_back(e.path());
  };
  // The recursive walk takes subdirectories too, for the source tree; the licence directory is
  // read flat.
  if (recursive) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) take(e);
  } else {
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) take(e);
  }
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    // A file that fails to open appends nothing rather than stopping the concatenation.
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

// A generated text of the licences' kind, for machines without them.
std::string GeneratedText() {
  // Nine entries, matching the modulus below; the "\n" entry breaks the text into lines.
  const char* words[] = {"the ", "licence ", "software ", "free ", "copy ", "of ", "and ", "program ", "\n"};
  std::string all;
  unsigned x = 1;
  // The loop stops at the first append that reaches 256 KiB, so the text ends up slightly longer,
  // never shorter.
  while (all.size() < 256 * 1024) {
    // A linear congruential step from a fixed start value; the higher bits are taken below because
    // the low bits of such a step cycle quickly.
    x = x * 1103515245u + 12345u;
    all += words[(x >> 16) % 9];
  }
  return all;
}

const std::string& Corpus() {
  // Built once, on first use, and kept for the life of the program; the benchmarks and the goals
  // both rely on that.
  static const std::string corpus = [] {
    std::string all = Concatenate("/usr/share/common-licenses", {}, false);
    // An empty result means the directory is missing or holds no regular files.
    return all.empty() ? GeneratedText() : all;
  }();
  return corpus;
}

// The project's own C++ sources.
const std::string& Sources() {
  static const std::string corpus = [] {
    // Unlike the "C sources" entry of FreshCorpora, this corpus is not cut to 1 MiB.
    std::string all = Concatenate(std::filesystem::path(SENTRAVALE_SOURCE_DIR) / "src", {".cpp", ".h"}, true);
    return all.empty() ? GeneratedText() : all;
  }();
  return corpus;
}

// 1 MiB, the length every generated corpus is cut to.
constexpr size_t kCorpusBytes = size_t(1) << 20;

// A fixed-seed generator, so that every run and every machine sees the same corpora.
struct Lcg {
  // The seed; each generator starts from its own fixed value.
  uint64_t x;
  uint32_t Next() {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // Only the upper 31 bits are returned, so Next() lies in [0, 2^31).
    return uint32_t(x >> 33);
  }
  // A skewed pick in [0, n): small indices far more often, as word frequencies are.
  size_t Skewed(size_t n) {
    // Next() + 0.5 over 2^31 gives u strictly inside (0, 1).
    const double u = (Next() + 0.5) / 2147483648.0;
    // Cubing skews the pick toward the front: u = 0.5 gives 0.125, so half of all picks land in
    // the first eighth of the list. The min guards the top end.
    return std::min(n - 1, size_t(double(n) * u * u * u));
  }
};

const char* const kWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "it", "was", "for", "on", "are", "as", "with", "his",
    "they", "at", "be", "this", "from", "have", "or", "by", "one", "had", "not", "but", "what", "all", "were",
    "when", "we", "there", "can", "an", "your", "which", "their", "said", "if", "do", "will", "each", "about",
    "how", "up", "out", "them", "then", "she", "many", "some", "so", "these", "would", "other", "into", "has",
    "more", "her", "two", "like", "him", "see", "time", "could", "no", "make", "than", "first", "been", "its",
    "who", "now", "people", "my", "made", "over", "did", "down", "only", "way", "find", "use", "may", "water",
    "long", "little", "very", "after", "words", "called", "just", "where", "most", "know", "get", "through",
    "back", "much", "before", "go", "good", "new", "write", "our", "used", "me", "man", "too", "any", "day",
    "same", "right", "look", "think", "also", "around", "another", "came", "come", "work", "three", "word",
    "must", "because", "does", "part", "even", "place", "well", "such", "here", "take", "why", "things",
    "help", "put", "years", "different", "away", "again", "off", "went", "old", "number", "great", "tell",
    "men", "say", "small", "every", "found", "still", "between", "name", "should", "home", "big", "give",
    "air", "line", "set", "own", "under", "read", "last", "never", "us", "left", "end", "along", "while",
    "might", "next", "sound", "below", "saw", "something", "thought", "both", "few", "those", "always",
    "looked", "show", "large", "often", "together", "asked", "house", "world", "going", "want", "school",
    "important", "until", "form", "food", "keep", "children", "feet", "land", "side", "without", "boy",
    "once", "animals", "life", "enough", "took", "sometimes", "four", "head", "above", "kind", "began",
    "almost", "live", "page", "got", "earth", "need", "far", "hand", "high", "year", "mother", "light",
    "country", "father", "let", "night", "picture", "being", "study", "second", "soon", "story", "since",
    "white", "ever", "paper", "hard", "near", "sentence", "better", "best", "across", "during", "today",
    "however", "sure", "knew", "try", "told", "young", "sun", "thing", "whole", "hear", "example", "heard",
    "several", "change", "answer", "room", "sea", "against", "top", "turned", "learn", "point", "city",
    "play", "toward", "five", "himself", "usually", "money", "seen", "car", "morning", "body", "upon",
    "family", "later", "move", "face", "door", "cut", "done", "group", "true", "half", "red", "fish",
    "plants", "living", "black", "eat", "short", "river", "run", "book", "gave", "order", "open", "ground",
    "cold", "really", "table", "remember", "tree", "course", "front", "friends", "whether", "government",
    "committee", "notwithstanding", "responsibility", "particularly", "circumstances", "understanding"};
// Used as the range of Skewed; adding words to kWords needs no other change.
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// English-like prose: sentences of skewed word picks with capitals, commas and paragraphs.
std::string GeneratedEnglish() {
  Lcg r{29};
  std::string out;
  while (out.size() < kCorpusBytes) {
    // Three to eight sentences per paragraph.
    const size_t sentences = 3 + r.Next() % 6;
    for (size_t s = 0; s < sentences; ++s) {
      // Six to twenty-three words per sentence.
      const size_t words = 6 + r.Next() % 18;
      for (size_t w = 0; w < words; ++w) {
        std::string word = kWords[r.Skewed(kWordCount)];
        // Capitalising by arithmetic works only because every entry in kWords starts with a
        // lowercase letter.
        if (w == 0) word[0] = char(word[0] - 'a' + 'A');
        out += word;
        // About one gap in eleven becomes a comma; no separator follows the last word.
        if (w + 1 < words) out += (r.Next() % 11 == 0) ? ", " : " ";
      }
      // About one sentence in thirteen ends in a question mark.
      out += (r.Next() % 13 == 0) ? "? " : ". ";
    }
    out += "\n\n";
  }
  // The last paragraph is cut wherever the 1 MiB mark falls.
  out.resize(kCorpusBytes);
  return out;
}

// Returns a copy, so each result stays valid through the full expression that uses its c_str().
std::string Pick(Lcg& r) { return kWords[r.Skewed(kWordCount)]; }

// Records as a web service answers them: nested objects and arrays, ids, numbers, dates.
std::string GeneratedJson() {
  Lcg r{31};
  std::string out = "[\n";
  // Ids count up from 100000, one record per pass, until the text reaches the corpus length.
  for (unsigned id = 100000; out.size() < kCorpusBytes; ++id) {
    char buf[512];
    // The fixed part of one record, with 512 bytes for it; the balance prints as whole units plus
    // two digits, and the date fields stay in calendar-like ranges.
    std::snprintf(buf, sizeof buf,
                  "  {\"id\": %u, \"name\": \"%s %s\", \"email\": \"%s.%s%u@example.org\", \"active\": %s, "
                  "\"balance\": %u.%02u, \"created\": \"20%02u-%02u-%02uT%02u:%02u:%02uZ\",\n"
                  "   \"address\": {\"street\": \"%u %s street\", \"city\": \"%s\", \"zip\": \"%05u\"},\n"
                  "   \"tags\": [",
                  id, Pick(r).c_str(), Pick(r).c_str(), Pick(r).c_str(), Pick(r).c_str(), r.Next() % 1000,
                  r.Next() % 3 ? "true" : "false", r.Next() % 100000, r.Next() % 100, 10 + r.Next() % 15,
                  1 + r.Next() % 12, 1 + r.Next() % 28, r.Next() % 24, r.Next() % 60, r.Next() % 60,
                  1 + r.Next() % 999, Pick(r).c_str(), Pick(r).c_str(), r.Next() % 100000);
    out += buf;
    // Zero to four tags; only the first one goes without a leading comma.
    for (unsigned t = 0, n = r.Next() % 5; t < n; ++t) out += (t ? ", \"" : "\"") + Pick(r) + "\"";
    out += "], \"scores\": [";
    // One to six scores below 1000.
    for (unsigned t = 0, n = 1 + r.Next() % 6; t < n; ++t) out += (t ? ", " : "") + std::to_string(r.Next() % 1000);
    out += "]},\n";
  }
  // The cut leaves the last record and the outer array open; the coders only see bytes.
  out.resize(kCorpusBytes);
  return out;
}

// A word-processing document's XML: paragraphs of runs with properties and attributes.
std::string GeneratedXml() {
  Lcg r{37};
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n";
  while (out.size() < kCorpusBytes) {
    char buf[160];
    // Each rsid prints as "00" followed by six hex digits from the low 24 bits; about one
    // paragraph in four is styled Heading2.
    std::snprintf(buf, sizeof buf, "<w:p w:rsidR=\"00%06X\" w:rsidRDefault=\"00%06X\"><w:pPr><w:pStyle w:val=\"%s\"/></w:pPr>",
                  r.Next() & 0xFFFFFF, r.Next() & 0xFFFFFF, r.Next() % 4 ? "Normal" : "Heading2");
    out += buf;
    // One to four runs per paragraph.
    for (unsigned k = 0, runs = 1 + r.Next() % 4; k < runs; ++k) {
      out += "<w:r>";
      // About one run in three carries properties: bold or italic and an even size from 16 to 30.
      if (r.Next() % 3 == 0) {
        std::snprintf(buf, sizeof buf, "<w:rPr>%s<w:sz w:val=\"%u\"/></w:rPr>", r.Next() % 2 ? "<w:b/>" : "<w:i/>",
                      16 + 2 * (r.Next() % 8));
        out += buf;
      }
      out += "<w:t xml:space=\"preserve\">";
      // Two to fifteen words, separated by single spaces.
      for (unsigned w = 0, words = 2 + r.Next() % 14; w < words; ++w) out += (w ? " " : "") + Pick(r);
      out += "</w:t></w:r>";
    }
    out += "</w:p>\n";
  }
  out.resize(kCorpusBytes);
  return out;
}

// A stand-in for machine code where no shared library is at hand: short instruction-like
// byte groups, little-endian offsets and zero padding.
std::string GeneratedBinary() {
  Lcg r{41};
  std::string out;
  while (out.size() < kCorpusBytes) {
    // Each pass appends one of four byte groups, with equal odds.
    switch (r.Next() % 4) {
      case 0: out += std::string("\x48\x8b", 2) + char(r.Next() % 64) + char(r.Next()); break;
      case 1: {
        out += char(0xE8);
        // The unsigned subtraction wraps, so the value spans -32768 to 32767 in two's complement,
        // and it is appended in the host's byte order.
        uint32_t rel = r.Next() % 65536 - 32768;
        out.append(reinterpret_cast<const char*>(&rel), 4);
        break;
      }
      // One to eight zero bytes of padding.
      case 2: out += std::string(1 + r.Next() % 8, '\0'); break;
      // A free byte followed by one of four consecutive byte values.
      default: out += char(r.Next()); out += char(0x89 + r.Next() % 4);
    }
  }
  out.resize(kCorpusBytes);
  return out;
}

// The first 1 MiB of a shared library every machine that builds the project has.
std::string SharedLibrary(std::string& origin) {
  // Tried in order; the first file that yields a full 1 MiB wins.
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/libcrypto.so.3", "/usr/lib/aarch64-linux-gnu/libcrypto.so.3",
                           "/usr/lib64/libcrypto.so.3", "/usr/lib/libcrypto.so.3"}) {
    std::ifstream in(path, std::ios::binary);
    std::string data(kCorpusBytes, '\0');
    // read() fails on a file shorter than 1 MiB, so a short or missing library moves on to the
    // next path.
    if (in.read(data.data(), std::streamsize(data.size()))) {
      origin = path;
      return data;
    }
  }
  // origin is printed beside each decoder line, so a generated corpus is visible in the output.
  origin = "generated";
  return GeneratedBinary();
}

// One corpus for the goals and the cycle listing; origin tells where the bytes came from, and
// binary selects the lower bars.
struct NamedCorpus {
  std::string name, origin;
  std::string data;
  bool binary;
};

// The corpora the goals run on besides the licence texts.
const std::vector<NamedCorpus>& FreshCorpora() {
  // Built once; the goal lambdas keep pointers into these strings, which only holds because the
  // vector lives until exit.
  static const std::vector<NamedCorpus> all = [] {
    std::vector<NamedCorpus> v;
    std::string sources = Concatenate(std::filesystem::path(SENTRAVALE_SOURCE_DIR) / "src", {".cpp", ".h"}, true);
    // Cut to 1 MiB so that it has the same size as the generated corpora.
    if (sources.size() > kCorpusBytes) sources.resize(kCorpusBytes);
    v.push_back({"C sources", "the project's sources", sources.empty() ? GeneratedText() : sources, false});
    v.push_back({"JSON", "generated", GeneratedJson(), false});
    v.push_back({"XML", "generated", GeneratedXml(), false});
    v.push_back({"English text", "generated", GeneratedEnglish(), false});
    std::string origin;
    std::string lib = SharedLibrary(origin);
    // The library is the only binary corpus and goes last.
    v.push_back({"binary", origin, std::move(lib), true});
    return v;
  }();
  return all;
}

// Filled from the last iteration of each compress benchmark and printed by Summary in key order,
// "Engine" before "LZ4".
std::map<std::string, double> g_ratio;  // compressed size / plain size

void BM_EngineCompress(benchmark::State& state) {
  const std::string& in = Corpus();
  // LZcompressDestLen sizes the buffer for the worst case of this input length.
  std::string out(LZcompressDestLen(int32_t(in.size())), '\0');
  int32_t n = 0;
  for (auto _ : state) {
    n = LZcompress(in.data(), int32_t(in.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // n is the compressed length from the last iteration, so the ratio reflects one real call.
  g_ratio["Engine"] = double(n) / double(in.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_EngineDecompress(benchmark::State& state) {
  const std::string& in = Corpus();
  std::string comp(LZcompressDestLen(int32_t(in.size())), '\0');
  // Compressed once outside the timed loop, then trimmed to the returned length so that the
  // decoder sees exactly the stream.
  comp.resize(size_t(LZcompress(in.data(), int32_t(in.size()), comp.data())));
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    int32_t got = LZdecompress(comp.data(), int32_t(comp.size()), out.data());
    benchmark::DoNotOptimize(got);
  }
  // Checked after the loop, so the check costs no measured time; a mismatch marks the run as
  // failed.
  if (out != in) state.SkipWithError("round trip failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_EngineFrame(benchmark::State& state) {
  const std::string& in = Corpus();
  for (auto _ : state) {
    // Each iteration times a compression and a decompression together, while the bytes counted
    // below are the plain size once.
    std::string f = AlgoLZ()->Compress(in, 100, false);
    std::string back = AlgoLZ()->Decompress(f, true);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

#ifdef HAVE_LZ4
void BM_Lz4Compress(benchmark::State& state) {
  const std::string& in = Corpus();
  // LZ4_compressBound is LZ4's worst-case output size for this input length.
  std::string out(size_t(LZ4_compressBound(int(in.size()))), '\0');
  int n = 0;
  for (auto _ : state) {
    n = LZ4_compress_default(in.data(), out.data(), int(in.size()), int(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  // LZ4_compress_default returns 0 on failure, which would show here as a 0% size.
  g_ratio["LZ4"] = double(n) / double(in.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Lz4Decompress(benchmark::State& state) {
  const std::string& in = Corpus();
  std::string comp(size_t(LZ4_compressBound(int(in.size()))), '\0');
  // As for the engine, compressed once outside the loop and trimmed to the returned length.
  comp.resize(size_t(LZ4_compress_default(in.data(), comp.data(), int(in.size()), int(comp.size()))));
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    // The safe decoder checks its bounds against the given capacity and returns a negative number
    // on malformed input.
    int got = LZ4_decompress_safe(comp.data(), out.data(), int(comp.size()), int(out.size()));
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
#endif

// Reads speed_ from SpeedReporter; its figures are divided by 1e6 and printed as MB/s.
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
      // An engine benchmark that did not run, for instance because a filter excluded it, prints
      // nothing.
      if (o == speed_.end()) continue;
      // Without LZ4 in this build the engine's speed is still printed, with no ratio.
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

#ifdef HAVE_LZ4
// Both compressed streams of one input, and one plain buffer that either decoder writes into.
struct Buffers {
  std::string ours, lz4, plain;
};

// Returned through shared_ptr so that goal lambdas can copy the pointer and keep the buffers alive
// after Goals returns.
std::shared_ptr<Buffers> Compressed(const std::string& in) {
  auto b = std::make_shared<Buffers>();
  b->ours.resize(LZcompressDestLen(int32_t(in.size())));
  // Sized to the worst case first, then trimmed to the real compressed length; the LZ4 buffer
  // follows the same steps.
  b->ours.resize(size_t(LZcompress(in.data(), int32_t(in.size()), b->ours.data())));
  b->lz4.resize(size_t(LZ4_compressBound(int(in.size()))));
  b->lz4.resize(size_t(LZ4_compress_default(in.data(), b->lz4.data(), int(in.size()), int(b->lz4.size()))));
  // Only sized here; the decoders fill it.
  b->plain.resize(in.size());
  return b;
}

// Time-stamp counter ticks per plain byte of the fastest of `calls` decodes.
template <typename Fn>
double TicksPerByte(Fn&& decode, size_t bytes, int calls = 15) {
#if defined(__x86_64__)
  // The minimum over calls discards rounds slowed by interrupts or other load.
  uint64_t best = UINT64_MAX;
  for (int i = 0; i < calls; ++i) {
    // The fences keep the decode from overlapping either counter read.
    _mm_lfence();
    const uint64_t t0 = __rdtsc();
    decode();
    _mm_lfence();
    best = std::min<uint64_t>(best, __rdtsc() - t0);
  }
  // Time-stamp ticks divided by plain bytes: 3,145,728 ticks on a 1 MiB corpus gives 3.00.
  return double(best) / double(bytes);
#else
  (void)decode;
  (void)calls;
  (void)bytes;
  // Off x86-64 both sides read as 0.
  return 0;  // no cycle counter read here
#endif
}

// The cost of decoding each corpus on this machine, ours beside LZ4's, and the sizes.
void PrintDecoderCycles() {
  std::printf("\nLZ decoders in time-stamp counter cycles per plain byte (best of 15), and compressed sizes\n");
  for (const NamedCorpus& c : FreshCorpora()) {
    // Compressed once per corpus, outside the timed decodes.
    auto b = Compressed(c.data);
    // Ours decodes first, so the check that follows sees our output before LZ4's decode overwrites
    // the shared buffer.
    const double ours = TicksPerByte(
        [&] { benchmark::DoNotOptimize(LZdecompress(b->ours.data(), int32_t(b->ours.size()), b->plain.data())); },
        c.data.size());
    // A failed round trip is printed but does not stop the listing.
    if (b->plain != c.data) std::printf("  %-13s ROUND TRIP FAILED\n", c.name.c_str());
    // Decodes into the same plain buffer as ours.
    const double lz4 = TicksPerByte(
        [&] {
          benchmark::DoNotOptimize(
              LZ4_decompress_safe(b->lz4.data(), b->plain.data(), int(b->lz4.size()), int(b->plain.size())));
        },
        c.data.size());
    // The printed factor is LZ4's cost over ours: ours 0.50 c/B against LZ4 1.00 c/B prints 2.00x,
    // so a factor above 1 means ours is faster.
    std::printf("  %-13s ours %5.2f c/B  LZ4 %5.2f c/B  (%.2fx)  size ours %5.1f%%  LZ4 %5.1f%%  [%s]\n",
                c.name.c_str(), ours, lz4, lz4 / ours, 100.0 * double(b->ours.size()) / double(c.data.size()),
                100.0 * double(b->lz4.size()) / double(c.data.size()), c.origin.c_str());
  }
}
#endif

std::vector<benchgoals::Goal> Goals() {
  std::vector<benchgoals::Goal> goals;
#ifdef HAVE_LZ4
  // text points into a static corpus, so the captured references below outlive this function.
  struct Input {
    std::string label;
    const std::string* text;
    double compressBar, decompressBar;
  };
  // The licence texts and the project sources are both held to LZ4's compression speed and to 0.3
  // times its decompression speed.
  std::vector<Input> inputs = {{"licence texts", &Corpus(), 1.0, 0.3}, {"project sources", &Sources(), 1.0, 0.3}};
  // Text must keep up with LZ4; a shared library, with few matches, holds both coders to
  // literals, where every position still enters the table.
  for (const NamedCorpus& c : FreshCorpora())
    inputs.push_back({c.name, &c.data, c.binary ? 0.8 : 1.0, c.binary ? 0.2 : 0.3});
  for (const Input& input : inputs) {
    const std::string& in = *input.text;
    auto b = Compressed(in);
    // One scratch buffer, sized for the larger of the two worst cases, serves both compressors;
    // the output is thrown away.
    auto scratch = std::make_shared<std::string>(std::max(size_t(LZ4_compressBound(int(in.size()))),
                                                          size_t(LZcompressDestLen(int32_t(in.size())))),
                                                 '\0');
    // Captures the input by reference and the scratch buffer by shared_ptr, so both lambdas remain
    // valid once RunGoals calls them.
    goals.push_back({"LZ compress, " + input.label,
                     [&in, scratch] { benchmark::DoNotOptimize(LZcompress(in.data(), int32_t(in.size()), scratch->data())); },
                     [&in, scratch] {
                       benchmark::DoNotOptimize(
                           LZ4_compress_default(in.data(), scratch->data(), int(in.size()), int(scratch->size())));
                     },
                     benchgoals::Goal::Speed, input.compressBar});
    // The decode goals share b->plain and do not check the round trip; PrintDecoderCycles does
    // that.
    goals.push_back({"LZ decompress, " + input.label,
                     [b] {
                       benchmark::DoNotOptimize(
                           LZdecompress(b->ours.data(), int32_t(b->ours.size()), b->plain.data()));
                     },
                     [b] {
                       benchmark::DoNotOptimize(LZ4_decompress_safe(b->lz4.data(), b->plain.data(), int(b->lz4.size()),
                                                                    int(b->plain.size())));
                     },
                     benchgoals::Goal::Speed, input.decompressBar});
  }
#endif
  return goals;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is compared; with --goals-only the listing and its summary are
  // skipped.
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
  // With no anchor there is nothing to meet, so the run counts as missed.
  std::printf("\nLZ goals: liblz4 is missing, so there is no anchor to hold the figures to\n");
  return 1;
#else
  // Calling Corpus() and Sources() here loads both before any goal is timed.
  std::printf("\nCorpora: licence texts %zu bytes, project sources %zu bytes\n", Corpus().size(), Sources().size());
  // Also builds FreshCorpora, so its generation cost stays out of the goal timings.
  PrintDecoderCycles();
  // A loaded machine slows single rounds: more of them, so that the best of each side is found.
  return benchgoals::RunGoals("LZ goals", Goals(), 15) ? 0 : 1;
#endif
}
