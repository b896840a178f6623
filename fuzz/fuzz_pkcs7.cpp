// Decrypting and unpadding arbitrary cipher text never crashes: every bad input ends as an
// ECrypto error or an empty result. The first byte picks the mode, key size and IV place.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/aes_modes.h"
#include "engine/engine_exception.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t sel = data[0];
  const engine::TAESAbstractClass classes[] = {engine::TAESCBC::Class(), engine::TAESCFB::Class(),
                                               engine::TAESOFB::Class(), engine::TAESCTR::Class()};
  const uint32_t bits[] = {128, 192, 256, 256};
  uint8_t key[32] = {};
  std::memcpy(key, data + 1, size - 1 < 32 ? size - 1 : 32);
  const bool ivFront = sel & 0x10;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto cipher = classes[sel & 3].Create(key, bits[(sel >> 2) & 3]);
  try {
    std::string plain = cipher->DecryptPKCS7(input, ivFront, true);
    if (plain.size() > input.size()) __builtin_trap();
  } catch (const engine::ECrypto&) {
  }
  std::string quiet = cipher->DecryptPKCS7(input, ivFront, false);
  if (quiet.size() > input.size()) __builtin_trap();
  return 0;
}
