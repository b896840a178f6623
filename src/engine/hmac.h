#pragma once
// HMAC-SHA256 and HMAC-SHA512 (RFC 2104), incremental and one-shot.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/hash_types.h"
#include "engine/sha256.h"
#include "engine/sha512.h"

namespace engine {

struct THMACSHA256Context {
  uint32_t outerPad[16];  // key block XOR 0x5C (the outer pad)
  TSHA256Context hash;     // already fed with the key block XOR 0x36

  // Keys longer than 64 bytes are replaced by their SHA-256 digest.
  void Init(const void* key, size_t keylen);
  void Update(const void* msg, size_t msglen) { hash.Update(msg, msglen); }
  void Update(const std::string& s) { hash.Update(s); }
  // NoInit false also wipes the outer pad: the context is then spent.
  void Done(THash256& result, bool NoInit = false);
};

struct THMACSHA512Context {
  uint64_t outerPad[16];  // 128-byte key block XOR 0x5C
  TSHA512Context hash;

  // Keys longer than 128 bytes are replaced by their SHA-512 digest.
  void Init(const void* key, size_t keylen);
  void Update(const void* msg, size_t msglen) { hash.Update(msg, msglen); }
  void Update(const std::string& s) { hash.Update(s); }
  void Done(THash512& result, bool NoInit = false);
};

void HMAC_SHA256(const void* key, const void* msg, size_t keylen, size_t msglen, THash256& result);
void HMAC_SHA256(const std::string& key, const std::string& msg, THash256& result);
void HMAC_SHA256(const THash256& key, const std::string& msg, THash256& result);

void HMAC_SHA512(const void* key, const void* msg, size_t keylen, size_t msglen, THash512& result);
void HMAC_SHA512(const std::string& key, const std::string& msg, THash512& result);

}  // namespace engine
