/*
 * Reads CPUID once into a cached CpuFeatures and lets tests change what Cpu() reports, either to
 * no features at all or to a caller-owned set.
 */
#include "engine/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace engine {

namespace {

CpuFeatures Detect() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.pclmul = c & (1u << 1);
    f.ssse3 = c & (1u << 9);
    f.sse41 = c & (1u << 19);
    f.sse42 = c & (1u << 20);
    f.aesni = c & (1u << 25);
    // AVX-class flags also need the OS to save the wider registers. XGETBV reads XCR0, and YMM use
    // needs both bits tested by mask 6 to be set.
    bool osxsave = c & (1u << 27);
    bool avxBit = c & (1u << 28);
    bool ymm = false, zmm = false;
    if (osxsave) {
      unsigned lo, hi;
      __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
      ymm = (lo & 6u) == 6u;
      zmm = (lo & 0xE6u) == 0xE6u;  // also the opmask and upper ZMM state
    }
    f.avx = avxBit && ymm;
    // Leaf 7 is read only when the maximum leaf reaches 7; otherwise these flags keep their false
    // defaults.
    if (__get_cpuid_max(0, nullptr) >= 7) {
      __cpuid_count(7, 0, a, b, c, d);
      f.avx2 = (b & (1u << 5)) && f.avx;
      f.bmi1 = b & (1u << 3);
      f.bmi2 = b & (1u << 8);
      f.adx = b & (1u << 19);
      f.sha = b & (1u << 29);
      f.avx512vl = (b & (1u << 16)) && (b & (1u << 31)) && zmm;
    }
  }
#endif
  return f;
}

std::atomic<bool> g_forcePortable{false};
std::atomic<const CpuFeatures*> g_override{nullptr};

}  // namespace

const CpuFeatures& CpuDetected() {
  // Initialised once on first use, with thread-safe initialisation, and never read from the
  // processor again.
  static const CpuFeatures detected = Detect();
  return detected;
}

const CpuFeatures& Cpu() {
  static const CpuFeatures none{};
  if (g_forcePortable.load(std::memory_order_relaxed)) return none;
  // This acquire load pairs with the release store in OverrideCpuFeaturesForTests, so the struct
  // contents written before that call are visible here.
  const CpuFeatures* forced = g_override.load(std::memory_order_acquire);
  return forced ? *forced : CpuDetected();
}

void ForcePortablePathsForTests(bool force) { g_forcePortable.store(force, std::memory_order_relaxed); }

void OverrideCpuFeaturesForTests(const CpuFeatures* features) {
  g_override.store(features, std::memory_order_release);
}

}  // namespace engine
