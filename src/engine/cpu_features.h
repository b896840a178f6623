#pragma once
// Processor features the engine's fast paths need (CPUID leaves 1 and 7). Every path gives
// the same results; tests force the portable paths with ForcePortablePathsForTests so that
// both are checked on one machine.
namespace engine {

struct CpuFeatures {
  bool sse41 = false;    // leaf 1 ECX bit 19
  bool sse42 = false;    // leaf 1 ECX bit 20
  bool pclmul = false;   // leaf 1 ECX bit 1
  bool ssse3 = false;    // leaf 1 ECX bit 9
  bool aesni = false;    // leaf 1 ECX bit 25
  bool avx = false;      // leaf 1 ECX bit 28 (with OS support)
  bool avx2 = false;     // leaf 7 EBX bit 5 (with OS support)
  bool bmi1 = false;     // leaf 7 EBX bit 3
  bool bmi2 = false;     // leaf 7 EBX bit 8
  bool adx = false;      // leaf 7 EBX bit 19
  bool sha = false;      // leaf 7 EBX bit 29
  bool avx512vl = false; // leaf 7 EBX bits 16 (AVX-512F) and 31 (VL), with OS support
};

// What the processor reports, or all false while the portable paths are forced.
const CpuFeatures& Cpu();

// What the processor reports, whatever the override says.
const CpuFeatures& CpuDetected();

// Test-only: while true, Cpu() reports no feature at all. Code that caches a path choice
// (e.g. an AES key schedule) makes it again at its next initialisation.
void ForcePortablePathsForTests(bool force);

// Test-only: while `features` is not null, Cpu() reports *features (the caller keeps it
// alive) instead of what the processor reports; ForcePortablePathsForTests still wins. For
// running a path under a tool that hides a feature the processor has (valgrind hides ADX).
void OverrideCpuFeaturesForTests(const CpuFeatures* features);

}  // namespace engine
