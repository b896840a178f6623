/*
 * Produces random bytes from AES in counter mode. The key and counter are derived from a stretched
 * mix of system randomness and process and machine details. Seed gathers 128 bytes of entropy,
 * stretches them with PBKDF2-HMAC-SHA512, keys AES from the digest and folds more of the digest
 * into the counter. FillRandom encrypts successive counter blocks under fLock and counts the bytes
 * it hands out. Before each fill, ReseedIfNeeded calls Seed again once the count passes its
 * threshold or a fork has happened. Main is the process-wide instance that the fork handlers lock.
 * The deterministic scope swaps in fixed seed sources for tests.
 */
#include "engine/prng.h"

#include <errno.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>

#include "engine/aes_ni.h"
#include "engine/crc32c.h"
#include "engine/engine_exception.h"
#include "engine/pbkdf2.h"
#include "engine/secure_wipe.h"
#include "engine/sha256.h"
#include "engine/sha3.h"

namespace engine {

namespace {

// ---- process record

std::string ReadExePath() {
  char buf[PATH_MAX];
  // readlink does not write a terminating zero, so the string is built from the returned length;
  // an error gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string LogonUserName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  // sysconf may answer -1 when there is no limit, so a fixed 16384-byte buffer is used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0])
    return found->pw_name;
  return "unknown";
}

// For example, /usr/bin/tool.bin gives file name tool.bin, path /usr/bin/ and program name tool. A
// name starting with its only dot, such as .cfg, is kept whole. Hash is the first 16 bytes of
// SHA-256 over the path, plus size, modification time, inode and device when stat succeeds.
TExeVersion GatherExeVersion() {
  TExeVersion v;
  v.ProgramFullSpec = ReadExePath();
  auto slash = v.ProgramFullSpec.rfind('/');
  v.ProgramFileName = slash == std::string::npos ? v.ProgramFullSpec : v.ProgramFullSpec.substr(slash + 1);
  v.ProgramFilePath = slash == std::string::npos ? std::string() : v.ProgramFullSpec.substr(0, slash + 1);
  auto dot = v.ProgramFileName.rfind('.');
  v.ProgramName = dot == std::string::npos || dot == 0 ? v.ProgramFileName : v.ProgramFileName.substr(0, dot);
  v.InstanceFileName = v.ProgramFullSpec;
  v.Version = "1.0";
  struct utsname u;
  if (uname(&u) == 0) v.Host = u.nodename;
  v.User = LogonUserName();
  TSHA256Context c;
  c.Init();
  c.Update(v.ProgramFullSpec);
  struct stat st;
  if (!v.ProgramFullSpec.empty() && stat(v.ProgramFullSpec.c_str(), &st) == 0) {
    int64_t meta[5] = {static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                       static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ino),
                       static_cast<int64_t>(st.st_dev)};
    c.Update(meta, sizeof(meta));
  }
  THash256 h = c.Final();
  std::memcpy(v.Hash.data(), h.data(), 16);
  return v;
}

void AppendString(std::string& out, const std::string& s) {
  // A 4-byte little-endian length goes before each string, so "ab","c" and "a","bc" serialize
  // differently.
  uint32_t n = static_cast<uint32_t>(s.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  out += s;
}

// ---- entropy sources

uint64_t MonotonicNanos() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The system source: getrandom(2), retried on interruption. Any other failure raises:
// the generator never falls back to a weaker source.
void SystemRandomFill(void* buffer, size_t len) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (len) {
    // getrandom may fill fewer bytes than asked, so the loop advances by what it got until len
    // reaches zero.
    ssize_t r = getrandom(p, len, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw ECrypto("%.GetEntropy: system random source failed (errno %)", {"TAESPRNG", std::to_string(errno)});
    }
    p += r;
    len -= static_cast<size_t>(r);
  }
}

// A fast, non-cryptographic per-thread word generator; each batch also mixes in a CRC-32C
// of the monotonic clock. It only adds unpredictability to the sponge.
void FastRandomWords(uint32_t* out, int count) {
  thread_local uint64_t state = 0;
  // Each thread seeds its state once, from the clock, its thread id and a stack address.
  if (state == 0) {
    uint64_t local = 0;
    state = MonotonicNanos() ^ (uint64_t(gettid()) << 32) ^ reinterpret_cast<uintptr_t>(&local) ^
            0x9E3779B97F4A7C15ull;
  }
  uint64_t now = MonotonicNanos();
  // One CRC of the clock per batch is XORed into every word of that batch.
  uint32_t mix = crc32c(0, &now, sizeof(now));
  for (int i = 0; i < count; ++i) {
    state += 0x9E3779B97F4A7C15ull;  // splitmix64
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    out[i] = static_cast<uint32_t>(z) ^ mix;
  }
}

// A random (version 4) GUID.
void NewGuid(uint8_t guid[16]) {
  SystemRandomFill(guid, 16);
  // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10.
  guid[6] = static_cast<uint8_t>((guid[6] & 0x0F) | 0x40);
  guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);
}

void AddEntropyRound(TSHA3Context& sponge, uint8_t block[64]) {
  uint32_t words[8];
  FastRandomWords(words, 8);
  // Fresh words are XORed into bytes 32..63. Bytes 0..31 keep whatever the caller stored there, so
  // the same block carries state from round to round.
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) block[32 + 4 * i + b] ^= static_cast<uint8_t>(words[i] >> (8 * b));
  sponge.Update(block, 64);
  uint8_t guid[16];
  NewGuid(guid);
  sponge.Update(guid, 16);
}

std::string OsVersionText() {
  struct utsname u;
  if (uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
}

// 48 bytes describing the machine (architecture, page size, address range, processors).
struct SystemInfoRecord {
  uint16_t Architecture;
  uint16_t Reserved;
  uint32_t PageSize;
  uint64_t MinimumAddress;
  uint64_t MaximumAddress;
  uint64_t ActiveProcessorMask;
  uint32_t NumberOfProcessors;
  uint32_t ProcessorType;
  uint32_t AllocationGranularity;
  uint16_t ProcessorLevel;
  uint16_t ProcessorRevision;
};
static_assert(sizeof(SystemInfoRecord) == 48);

SystemInfoRecord SystemInfo() {
  // Fields not assigned below stay zero; Architecture is set only on x86_64.
  SystemInfoRecord r{};
#if defined(__x86_64__)
  r.Architecture = 9;
#endif
  long page = sysconf(_SC_PAGESIZE);
  r.PageSize = page > 0 ? static_cast<uint32_t>(page) : 4096;
  r.MinimumAddress = 0x10000;
  r.MaximumAddress = (uint64_t(1) << 47) - 1;
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  r.NumberOfProcessors = n > 0 ? static_cast<uint32_t>(n) : 1;
  // For example, 8 processors give mask 0xFF; 64 or more give all ones, which avoids shifting by
  // 64.
  r.ActiveProcessorMask = r.NumberOfProcessors >= 64 ? ~uint64_t(0) : (uint64_t(1) << r.NumberOfProcessors) - 1;
  r.AllocationGranularity = r.PageSize;
  return r;
}

// ---- process-wide state

std::atomic<uint64_t> gForkGeneration{0};
// Set by Main, and read by the fork handlers to find the lock they hold across fork().
std::atomic<TAESPRNG*> gMain{nullptr};

void IncrementCounter128(uint8_t* ctr) {
  // Little-endian 128-bit increment: the carry moves from byte 0 upward, so ff ff 00 ... becomes
  // 00 00 01 ....
  for (int i = 0; i < 16; ++i)
    if (++ctr[i] != 0) break;
}

}  // namespace

// ---- TExeVersion

std::string TExeVersion::Serialize() const {
  std::string out;
  for (const std::string* s : {&ProgramName, &ProgramFullSpec, &ProgramFileName, &ProgramFilePath,
                               &InstanceFileName, &Version, &Host, &User})
    AppendString(out, *s);
  // Eight length-prefixed strings followed by the 16-byte hash.
  out.append(reinterpret_cast<const char*>(Hash.data()), Hash.size());
  return out;
}

const TExeVersion& ExeVersion() {
  // Gathered once, on first use.
  static const TExeVersion v = GatherExeVersion();
  return v;
}

// ---- TAESLocked

TAESLocked::~TAESLocked() { fAES.Done(); }

// ---- TAESPRNG

namespace {

// In a child process the generator must not repeat its parent's stream: the child bumps
// the generation, which makes every generator re-seed before its next output. The main
// generator's lock is held across fork() so the child never inherits it locked.
void AtForkPrepare() {
  if (TAESPRNG* m = gMain.load()) m->LockForFork();
}
void AtForkParent() {
  if (TAESPRNG* m = gMain.load()) m->UnlockAfterFork();
}
void AtForkChild() {
  gForkGeneration.fetch_add(1);
  if (TAESPRNG* m = gMain.load()) m->UnlockAfterFork();
}

void RegisterForkHandlers() {
  static std::once_flag once;
  // call_once registers the handlers once per process, however many generators are made.
  std::call_once(once, [] { pthread_atfork(AtForkPrepare, AtForkParent, AtForkChild); });
}

}  // namespace

TAESPRNG::TAESPRNG(int32_t PBKDF2Rounds, int32_t ReseedAfterBytes, int32_t AESKeySize)
    : TAESPRNG(TSeedSources{}, PBKDF2Rounds, ReseedAfterBytes, AESKeySize) {}

TAESPRNG::TAESPRNG(TSeedSources Sources, int32_t PBKDF2Rounds, int32_t ReseedAfterBytes, int32_t AESKeySize)
    : fSources(std::move(Sources)),
      fSeedAfterBytes(ReseedAfterBytes),
      fAESKeySize(AESKeySize),
      fSeedPBKDF2Rounds(PBKDF2Rounds < 2 ? 2u : static_cast<uint32_t>(PBKDF2Rounds)) {
  // A key size the cipher refuses would leave the generator unkeyed: refuse it here.
  if (AESKeySize != 128 && AESKeySize != 192 && AESKeySize != 256)
    throw ECrypto("%.Create AESKeySize = %; should be either 128, 192 or 256",
                  {"TAESPRNG", std::to_string(AESKeySize)});
  RegisterForkHandlers();
  Seed();
}

TAESPRNG::~TAESPRNG() {
  TAESPRNG* self = this;
  // Clears gMain only when it still points at this generator.
  gMain.compare_exchange_strong(self, nullptr);
  SecureWipe(fCTR);
}

void TAESPRNG::LockForFork() { fLock.lock(); }
void TAESPRNG::UnlockAfterFork() { fLock.unlock(); }

void TAESPRNG::Seed() {
  TSeedSources sources;
  {
    std::lock_guard<std::mutex> g(fLock);
    // The sources are copied under the lock, then entropy gathering and PBKDF2 run without it, so
    // fills on other threads are not held up. The lock is taken again only to install the key.
    sources = fSources;
  }
  RawByteString e = sources.Entropy ? sources.Entropy(128) : GetEntropy(128, false);
  // Injected entropy and salt replace the defaults: 128 bytes from GetEntropy, and the user name
  // as salt.
  const RawByteString salt = sources.Salt ? *sources.Salt : ExeVersion().User;
  THash512 d;
  PBKDF2_HMAC_SHA512(e, salt, static_cast<int32_t>(fSeedPBKDF2Rounds), d);
  {
    std::lock_guard<std::mutex> g(fLock);
    fAES.EncryptInit(d.data(), static_cast<uint32_t>(fAESKeySize));
    // AES takes its key from the start of the digest, and the counter mixes in digest bytes 32..47
    // and 48..63 through Crc32cLaneStep. With a 256-bit key, the key bytes and the counter bytes
    // do not overlap.
    fCTR = Crc32cLaneStep(Crc32cLaneStep(fCTR, d.data() + 32), d.data() + 48);
    // Zeroing the count and recording the current fork generation stops ReseedIfNeeded from firing
    // again straight away.
    fBytesSinceSeed.store(0, std::memory_order_relaxed);
    fForkGeneration.store(gForkGeneration.load(), std::memory_order_relaxed);
  }
  SecureWipe(d);
  WipeAndClear(e);
}

void TAESPRNG::ReseedIfNeeded() {
  // Runs before the caller takes fLock, and Seed takes the lock itself. The count must exceed the
  // threshold: Main reseeds on the first call after it has handed out more than 1048576 bytes.
  if (fForkGeneration.load(std::memory_order_relaxed) != gForkGeneration.load(std::memory_order_relaxed) ||
      fBytesSinceSeed.load(std::memory_order_relaxed) > fSeedAfterBytes.load(std::memory_order_relaxed))
    Seed();
}

// The caller holds fLock. In the fallback loop, output block i is the encryption of counter + i,
// and the counter ends advanced by blocks.
void TAESPRNG::NextBlocks(uint8_t* out, size_t blocks) {
  if (!blocks) return;
  if (fAES.Context.BlockRoutine) {
    aesni::CTRLittleEndian128(fAES.Context, fCTR.data(), out, blocks);
    return;
  }
  for (size_t i = 0; i < blocks; ++i) {
    fAES.Encrypt(fCTR.data(), out + 16 * i);
    IncrementCounter128(fCTR.data());
  }
}

void TAESPRNG::FillRandom(THash128& Block) {
  ReseedIfNeeded();
  std::lock_guard<std::mutex> g(fLock);
  NextBlocks(Block.data(), 1);
  fBytesSinceSeed.fetch_add(16, std::memory_order_relaxed);
  fTotalBytes.fetch_add(16, std::memory_order_relaxed);
}

void TAESPRNG::FillRandom(void* Buffer, int32_t Len) {
  if (Len <= 0) return;
  ReseedIfNeeded();
  auto* out = static_cast<uint8_t*>(Buffer);
  // For example, Len 37 gives 2 whole blocks and 5 spare bytes. A third block is made into last,
  // and only its first 5 bytes are copied. The counter still moves a whole block, while the byte
  // counts grow by 37.
  const size_t blocks = static_cast<size_t>(Len) / 16, rest = static_cast<size_t>(Len) % 16;
  std::lock_guard<std::mutex> g(fLock);
  NextBlocks(out, blocks);
  fBytesSinceSeed.fetch_add(Len, std::memory_order_relaxed);
  fTotalBytes.fetch_add(static_cast<uint64_t>(Len), std::memory_order_relaxed);
  if (rest) {
    uint8_t last[16];
    NextBlocks(last, 1);
    std::memcpy(out + 16 * blocks, last, rest);
    SecureWipe(last, sizeof(last));
  }
}

RawByteString TAESPRNG::FillRandom(int32_t Len) {
  if (Len <= 0) return RawByteString();
  RawByteString s(static_cast<size_t>(Len), '\0');
  FillRandom(s.data(), Len);
  return s;
}

std::vector<uint8_t> TAESPRNG::Bytes(int32_t Len) {
  if (Len <= 0) return {};
  std::vector<uint8_t> v(static_cast<size_t>(Len));
  Fill(v.data(), Len);
  return v;
}

RawByteString TAESPRNG::GetEntropy(int32_t Len, bool SystemOnly) {
  if (Len <= 0) return RawByteString();
  // Bytes 0..7 of the block start as a monotonic clock reading. Bytes 16..31 later take the exe
  // hash, and bytes 0..15 later take the ids.
  uint8_t block[64] = {};
  const uint64_t counter = MonotonicNanos();
  std::memcpy(block, &counter, 8);
  RawByteString r(static_cast<size_t>(Len), '\0');
  SystemRandomFill(r.data(), r.size());
  // With SystemOnly the raw system bytes are returned unmixed.
  if (SystemOnly) return r;

  TSHA3Context sponge;
  sponge.Init(SHAKE_256);
  AddEntropyRound(sponge, block);
  const TExeVersion& exe = ExeVersion();
  std::memcpy(block + 16, exe.Hash.data(), 16);
  sponge.Update(exe.Serialize());
  const double nowDays = static_cast<double>(time(nullptr)) / 86400.0 + 25569.0;  // days since 1899-12-30
  sponge.Update(&nowDays, sizeof(nowDays));
  AddEntropyRound(sponge, block);
  uint32_t rnd[2];
  FastRandomWords(rnd, 2);
  const double runtimeRandom = (double(rnd[0]) * 4294967296.0 + rnd[1]) / 18446744073709551616.0;
  sponge.Update(&runtimeRandom, sizeof(runtimeRandom));
  const uint32_t ids[4] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&GetEntropy)),
                           static_cast<uint32_t>(gettid()), static_cast<uint32_t>(getpid()),
                           static_cast<uint32_t>(time(nullptr))};
  std::memcpy(block, ids, 16);
  sched_yield();
  AddEntropyRound(sponge, block);
  sponge.Update(OsVersionText());
  const SystemInfoRecord info = SystemInfo();
  sponge.Update(&info, sizeof(info));
  // The sponge has absorbed three rounds of block, fast words and system-random GUIDs, plus the
  // process record, time, ids, OS text and machine record. XorOutput combines its output with the
  // system bytes r.
  RawByteString result = sponge.XorOutput(r);
  sponge.Done();
  WipeAndClear(r);
  SecureWipe(block, sizeof(block));
  return result;
}

TAESPRNG& TAESPRNG::Main() {
  // 16 PBKDF2 rounds, reseed after 1048576 bytes, AES-256. The constructor's first Seed runs
  // before gMain points here.
  static TAESPRNG instance(16, 1048576, 256);
  static const bool registered = [] {
    gMain.store(&instance);
    return true;
  }();
  (void)registered;
  return instance;
}

// ---- test seams

void TAESPRNG::SetKeyAndCounterForTests(const void* Key, const THash128& Counter) {
  std::lock_guard<std::mutex> g(fLock);
  fAES.EncryptInit(Key, static_cast<uint32_t>(fAESKeySize));
  fCTR = Counter;
  fBytesSinceSeed.store(0, std::memory_order_relaxed);
  fForkGeneration.store(gForkGeneration.load(), std::memory_order_relaxed);
}

THash128 TAESPRNG::CounterForTests() const {
  std::lock_guard<std::mutex> g(fLock);
  return fCTR;
}

TAES TAESPRNG::AESForTests() const {
  std::lock_guard<std::mutex> g(fLock);
  return fAES;
}

void TAESPRNG::SetSeedSources(TSeedSources Sources) {
  std::lock_guard<std::mutex> g(fLock);
  fSources = std::move(Sources);
}

TAESPRNGDeterministicScope::TAESPRNGDeterministicScope(const std::string& SeedText) {
  // Main is made first, so its constructor seeds from the normal sources.
  TAESPRNG& m = TAESPRNG::Main();  // made (and seeded) before the fixed sources go in
  auto calls = std::make_shared<std::atomic<uint64_t>>(0);
  TAESPRNG::TSeedSources sources;
  // Each call returns SHA-256(SeedText, call number, i) for i = 0, 1, ..., cut to len. For 128
  // bytes that is four hashes. The shared call counter makes successive seeds differ while keeping
  // the whole sequence repeatable.
  sources.Entropy = [SeedText, calls](int32_t len) {
    const uint64_t call = calls->fetch_add(1);
    RawByteString out;
    for (uint32_t i = 0; out.size() < static_cast<size_t>(len); ++i) {
      TSHA256Context c;
      c.Init();
      c.Update(SeedText);
      c.Update(&call, sizeof(call));
      c.Update(&i, sizeof(i));
      THash256 h = c.Final();
      out.append(reinterpret_cast<const char*>(h.data()), h.size());
    }
    out.resize(static_cast<size_t>(len));
    return out;
  };
  // A fixed salt replaces the user name, so the output does not depend on the account.
  sources.Salt = RawByteString("deterministic test seed");
  m.SetSeedSources(std::move(sources));
  const uint8_t zeroKey[32] = {};
  // Seed folds the previous counter into the new one, so a fixed key and counter are set first to
  // make that start repeatable.
  m.SetKeyAndCounterForTests(zeroKey, THash128{});
  m.Seed();
}

TAESPRNGDeterministicScope::~TAESPRNGDeterministicScope() {
  TAESPRNG& m = TAESPRNG::Main();
  // Restoring the default sources and reseeding ends output that follows the seed text.
  m.SetSeedSources(TAESPRNG::TSeedSources{});
  m.Seed();
}

}  // namespace engine
