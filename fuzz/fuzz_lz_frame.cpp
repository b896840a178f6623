// LZ frame: any bytes compress to a frame that decompresses to the same bytes (with and
// without the safe decoder), and any bytes taken as a frame decompress without harm.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "engine/algo_compress.h"
#include "fuzz_target.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const engine::TAlgoLz* lz = engine::AlgoLZ();
  int32_t trigger = size ? int32_t(data[0]) : 100;
  std::string frame = lz->Compress(bytes, trigger, size % 2 == 0);
  Check(bytes.empty() ? frame.empty() : frame.size() <= bytes.size() + 9);
  Check(lz->Decompress(frame, false) == bytes);
  Check(lz->Decompress(frame, true) == bytes);
  // The input itself as a frame.
  std::string out = lz->Decompress(bytes, false);
  std::string safeOut = lz->Decompress(bytes, true);
  Check(out == safeOut);
  return 0;
}
