#pragma once
// The engine's random generator: AES in counter mode over a 128-bit little-endian counter,
// keyed from operating-system entropy mixed through SHAKE256 and stretched with
// PBKDF2-HMAC-SHA512, re-keyed after every SeedAfterBytes bytes and in a child process
// after fork(). TAESPRNG::Main() is the engine's one source of random bytes (keys, nonces,
// serials, salts, IVs, anti-forensic stripes).
//
// The anti-forensic splitter lives here too: AFSplit spreads a secret over random stripes
// chained by a SHA-256 diffusion, so that losing any stripe loses the secret.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/aes.h"
#include "engine/hash_types.h"

namespace engine {

// What the running process tells about itself (an entropy source of the generator, and
// the logon user's name that salts its key stretching).
struct TExeVersion {
  std::string ProgramName;      // file name without extension
  std::string ProgramFullSpec;  // full path of the executable
  std::string ProgramFileName;  // file name
  std::string ProgramFilePath;  // folder, with a trailing '/'
  std::string InstanceFileName; // the module holding this code (same as the executable here)
  std::string Version;          // the product version text
  std::string Host;             // the machine's node name
  std::string User;             // the logon user's name as UTF-8, "unknown" when none is known
  THash128 Hash{};              // identifies the executable file (path, size, times, inode)

  // Fields in order, each string as a 32-bit little-endian length and its bytes.
  std::string Serialize() const;
};

// The current process's record, gathered once.
const TExeVersion& ExeVersion();

// An AES key schedule guarded by a lock.
class TAESLocked {
 public:
  TAESLocked() = default;
  virtual ~TAESLocked();  // wipes the schedule
  TAESLocked(const TAESLocked&) = delete;
  TAESLocked& operator=(const TAESLocked&) = delete;

 protected:
  TAES fAES;
  mutable std::mutex fLock;
};

class TAESPRNG : public TAESLocked {
 public:
  // What seeding draws on. Unset members keep the real sources: Entropy (given the length
  // asked for) stands in for GetEntropy, Salt for the logon user's name. Tests give fixed
  // ones to a generator of their own.
  struct TSeedSources {
    std::function<RawByteString(int32_t Len)> Entropy;
    std::optional<RawByteString> Salt;
  };

  // PBKDF2Rounds below 2 are raised to 2. Seeds at once, from the real sources or from
  // Sources. Raises ECrypto for an AESKeySize other than 128, 192 or 256.
  explicit TAESPRNG(int32_t PBKDF2Rounds = 16, int32_t ReseedAfterBytes = 1048576, int32_t AESKeySize = 256);
  TAESPRNG(TSeedSources Sources, int32_t PBKDF2Rounds, int32_t ReseedAfterBytes, int32_t AESKeySize);
  ~TAESPRNG() override;

  // One 16-byte block.
  virtual void FillRandom(THash128& Block);
  // Len bytes; nothing for Len <= 0.
  virtual void FillRandom(void* Buffer, int32_t Len);
  void FillRandom(THash256& Buffer) { FillRandom(Buffer.data(), 32); }
  RawByteString FillRandom(int32_t Len);

  // Gathers fresh entropy and replaces key and counter.
  virtual void Seed();

  // Len bytes of entropy: the system source XORed, unless SystemOnly, with a SHAKE256
  // stream over the other sources. Raises ECrypto when the system source fails (there is
  // no fallback to a weaker source).
  static RawByteString GetEntropy(int32_t Len, bool SystemOnly = false);

  // The process-wide generator (16 rounds, re-key after 1 MiB, AES-256), made on first use.
  static TAESPRNG& Main();
  static void Fill(void* Buffer, int32_t Len) { Main().FillRandom(Buffer, Len); }
  static void Fill(THash128& Block) { Main().FillRandom(Block); }
  static void Fill(THash256& Block) { Main().FillRandom(Block); }
  static RawByteString Fill(int32_t Len) { return Main().FillRandom(Len); }
  static std::vector<uint8_t> Bytes(int32_t Len);

  // (StripesCount + 1) * BufferBytes bytes: StripesCount random stripes, then Buffer XOR
  // their diffusion chain. Empty for BufferBytes <= 0, StripesCount < 0 or a size beyond
  // 2 GiB.
  RawByteString AFSplit(const void* Buffer, int32_t BufferBytes, int32_t StripesCount);
  RawByteString AFSplit(const RawByteString& Buffer, int32_t StripesCount);
  // False (Buffer untouched) unless Split is non-empty and a multiple of BufferBytes > 0.
  static bool AFUnsplit(const RawByteString& Split, void* Buffer, int32_t BufferBytes);
  // Empty unless Split is non-empty and a multiple of StripesCount + 1 (StripesCount >= 0).
  static RawByteString AFUnsplit(const RawByteString& Split, int32_t StripesCount);

  int32_t SeedAfterBytes() const { return fSeedAfterBytes.load(std::memory_order_relaxed); }
  void SetSeedAfterBytes(int32_t Value) { fSeedAfterBytes.store(Value, std::memory_order_relaxed); }
  int32_t AESKeySize() const { return fAESKeySize; }
  uint32_t SeedPBKDF2Rounds() const { return fSeedPBKDF2Rounds; }
  uint64_t TotalBytes() const { return fTotalBytes.load(std::memory_order_relaxed); }
  int64_t BytesSinceSeed() const { return fBytesSinceSeed.load(std::memory_order_relaxed); }

  // ---- test seams

  // Replaces key and counter as a seeding would (the count since seeding restarts at 0).
  void SetKeyAndCounterForTests(const void* Key, const THash128& Counter);
  // The counter: bytes 0..7 the low half, 8..15 the high half, both little-endian.
  THash128 CounterForTests() const;
  // The key schedule in use.
  TAES AESForTests() const;

  // Used by the fork handlers only: the main generator's lock is held across fork().
  void LockForFork();
  void UnlockAfterFork();

 private:
  friend class TAESPRNGDeterministicScope;

  void ReseedIfNeeded();
  void NextBlocks(uint8_t* out, size_t blocks);  // under fLock
  // Replaces the seed sources (under fLock); for TAESPRNGDeterministicScope on Main().
  void SetSeedSources(TSeedSources Sources);

  TSeedSources fSources;  // under fLock

  THash128 fCTR{};
  std::atomic<int64_t> fBytesSinceSeed{0};
  std::atomic<int32_t> fSeedAfterBytes;
  int32_t fAESKeySize;
  uint32_t fSeedPBKDF2Rounds;
  std::atomic<uint64_t> fTotalBytes{0};
  std::atomic<uint64_t> fForkGeneration{0};  // process generation at the last seeding
};

// Test seam for reproducible output (golden files): while an instance lives,
// TAESPRNG::Main() draws the entropy of every seeding from a stream fixed by SeedText and
// salts with a fixed text, and it is re-seeded at once. The same calls in the same order
// then give the same bytes on any machine. Main() goes back to the real sources and is
// re-seeded from them at the end. Not for production use; one instance at a time.
class TAESPRNGDeterministicScope {
 public:
  explicit TAESPRNGDeterministicScope(const std::string& SeedText);
  ~TAESPRNGDeterministicScope();
  TAESPRNGDeterministicScope(const TAESPRNGDeterministicScope&) = delete;
  TAESPRNGDeterministicScope& operator=(const TAESPRNGDeterministicScope&) = delete;
};

// The diffusion step of the splitter, in place on buf: buf ^= rnd, then each whole 32-byte
// chunk k becomes SHA-256(k as big-endian 32 bits || chunk), and a last partial chunk of r
// bytes the first r bytes of SHA-256(size div 32 || those bytes).
void AFDiffusion(uint8_t* buf, const uint8_t* rnd, uint32_t size);

}  // namespace engine
