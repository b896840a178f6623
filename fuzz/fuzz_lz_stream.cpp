// LZ decoder on outside bytes: the input is taken as a raw stream and wrapped in a frame
// whose checksums are right, so the decoder itself meets whatever the stream says. Both
// decoders and partial decodes must stay inside their buffers and agree.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "engine/algo_compress.h"
#include "engine/crc32c.h"
#include "engine/lz.h"
#include "fuzz_target.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string stream(reinterpret_cast<const char*>(data), size);
  std::string frame(9, '\0');
  uint32_t d = engine::crc32c(0, stream.data(), stream.size());
  frame[4] = 1;
  for (int i = 0; i < 4; ++i) frame[5 + i] = char(d >> (8 * i));
  frame += stream;

  // The plain checksum is unknown, so decode the stream directly to learn the plain bytes,
  // then give the frame the matching checksum too.
  int32_t L = engine::AlgoLZ()->AlgoDecompressDestLen(stream.data(), int32_t(stream.size()));
  std::string plain;
  if (L > 0) {
    plain.assign(size_t(L), '\0');
    if (engine::LZdecompress(stream.data(), int32_t(stream.size()), plain.data()) != L) plain.clear();
  }
  if (!plain.empty()) {
    uint32_t c = engine::crc32c(0, plain.data(), plain.size());
    for (int i = 0; i < 4; ++i) frame[i] = char(c >> (8 * i));
  }
  for (bool safe : {false, true}) {
    std::string out;
    engine::AlgoLZ()->Decompress(frame.data(), int32_t(frame.size()), out, safe);
    Check(out == plain);
  }
  // Partial decodes: a prefix of the full result whenever the full decode succeeds.
  for (int32_t max : {1, 7, 100, 5000}) {
    std::string part(size_t(max), '\0');
    int32_t got = engine::LZdecompressPartial(stream.data(), int32_t(stream.size()), part.data(), max);
    Check(got <= max);
    if (!plain.empty() && got >= 0) Check(std::memcmp(part.data(), plain.data(), size_t(got)) == 0);
  }
  return 0;
}
