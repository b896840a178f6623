/*
 * Computes HMAC in two passes: Init pads the key to one hash block, starts the inner hash with the
 * key XOR 0x36 and keeps the key XOR 0x5C as the outer pad; Update streams the message; Done
 * hashes the outer pad followed by the inner digest. The one-shot functions run Init, Update and
 * Done, then wipe the whole context. Init must precede Update and Done.
 */
#include "engine/hmac.h"

#include <cstring>

#include "engine/secure_wipe.h"

namespace engine {

void THMACSHA256Context::Init(const void* key, size_t keylen) {
  // Zero-filled, so shorter keys are padded with zeros to the block size and a null or empty key
  // leaves the block all zero.
  uint8_t block[64] = {};
  if (keylen > 64) {
    THash256 k;
    TSHA256Context::Full(key, keylen, k);
    std::memcpy(block, k.data(), 32);
    SecureWipe(k);
  } else if (key && keylen) {
    std::memcpy(block, key, keylen);
  }
  uint8_t* outer = reinterpret_cast<uint8_t*>(outerPad);
  for (int i = 0; i < 64; ++i) outer[i] = block[i] ^ 0x5C;
  for (int i = 0; i < 64; ++i) block[i] ^= 0x36;
  hash.Init();
  hash.Update(block, 64);
  SecureWipe(block, sizeof(block));
}

void THMACSHA256Context::Done(THash256& result, bool NoInit) {
  THash256 inner;
  // The inner digest is finished first; the same hash object then carries the outer pass.
  hash.Final(inner, false);
  hash.Update(outerPad, 64);
  hash.Update(inner.data(), 32);
  hash.Final(result, NoInit);
  SecureWipe(inner);
  if (!NoInit) SecureWipe(outerPad, sizeof(outerPad));
}

void THMACSHA512Context::Init(const void* key, size_t keylen) {
  uint8_t block[128] = {};
  if (keylen > 128) {
    THash512 k;
    TSHA512Context::Full(key, keylen, k);
    std::memcpy(block, k.data(), 64);
    SecureWipe(k);
  } else if (key && keylen) {
    std::memcpy(block, key, keylen);
  }
  uint8_t* outer = reinterpret_cast<uint8_t*>(outerPad);
  for (int i = 0; i < 128; ++i) outer[i] = block[i] ^ 0x5C;
  for (int i = 0; i < 128; ++i) block[i] ^= 0x36;
  hash.Init();
  hash.Update(block, 128);
  SecureWipe(block, sizeof(block));
}

void THMACSHA512Context::Done(THash512& result, bool NoInit) {
  THash512 inner;
  hash.Final(inner, false);
  hash.Update(outerPad, 128);
  hash.Update(inner.data(), 64);
  hash.Final(result, NoInit);
  SecureWipe(inner);
  if (!NoInit) SecureWipe(outerPad, sizeof(outerPad));
}

void HMAC_SHA256(const void* key, const void* msg, size_t keylen, size_t msglen, THash256& result) {
  THMACSHA256Context c;
  c.Init(key, keylen);
  c.Update(msg, msglen);
  c.Done(result);
  // Wipes the hash state as well, since it was fed key-derived bytes.
  SecureWipe(&c, sizeof(c));
}

void HMAC_SHA256(const std::string& key, const std::string& msg, THash256& result) {
  HMAC_SHA256(key.data(), msg.data(), key.size(), msg.size(), result);
}

// Used by the ECIES code with the 32-byte keys from PBKDF2.
void HMAC_SHA256(const THash256& key, const std::string& msg, THash256& result) {
  HMAC_SHA256(key.data(), msg.data(), key.size(), msg.size(), result);
}

void HMAC_SHA512(const void* key, const void* msg, size_t keylen, size_t msglen, THash512& result) {
  THMACSHA512Context c;
  c.Init(key, keylen);
  c.Update(msg, msglen);
  c.Done(result);
  SecureWipe(&c, sizeof(c));
}

void HMAC_SHA512(const std::string& key, const std::string& msg, THash512& result) {
  HMAC_SHA512(key.data(), msg.data(), key.size(), msg.size(), result);
}

}  // namespace engine
