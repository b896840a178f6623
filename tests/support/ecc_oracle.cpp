/*
 * Gives the tests reference results from OpenSSL's libcrypto, with every byte buffer passed as a
 * std::string. The suppress macro lets the deprecated low-level EC_KEY, ECDSA and ECDH calls
 * compile without deprecation warnings. Each EC function builds a temporary secp256r1 EC_KEY
 * through KeyOf and frees it before returning, so calls share no state. The AES pair runs the
 * cipher with OpenSSL's padding off and adds or checks PKCS#7 padding itself, while CRC-32C and
 * the anti-forensic split are computed directly.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "support/ecc_oracle.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace ecc_oracle {

namespace {

// Views a string's bytes as the unsigned char pointer OpenSSL expects; no copy is made.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A 32-byte key selects AES-256 and any other length selects AES-128; CFB uses the 128-bit
// feedback variant. An unknown mode throws std::invalid_argument.
const EVP_CIPHER* Cipher(const std::string& mode, size_t keyLen) {
  const bool k256 = keyLen == 32;
  if (mode == "cfb") return k256 ? EVP_aes_256_cfb128() : EVP_aes_128_cfb128();
  if (mode == "cbc") return k256 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
  if (mode == "ofb") return k256 ? EVP_aes_256_ofb() : EVP_aes_128_ofb();
  throw std::invalid_argument("mode");
}

// Runs the raw cipher (no padding) over data.
std::string Raw(const std::string& mode, const std::string& key, const std::string& iv, const std::string& data,
                bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, Cipher(mode, key.size()), nullptr, U(key), U(iv), encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  // The output gets 32 bytes of headroom beyond the input, then is cut to the n + m bytes that the
  // update and final calls wrote.
  std::string out(data.size() + 32, '\0');
  int n = 0, m = 0;
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, U(data), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + m));
  return out;
}


// Builds a secp256r1 key either from a 32-byte big-endian private key, deriving its public point
// d*G so Compressed can encode it, or from an encoded public point. Returns null, after freeing
// what it allocated, when the public encoding does not parse; with neither argument the key holds
// no key material.
EC_KEY* KeyOf(const std::string* priv, const std::string* pub) {
  EC_KEY* k = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
  const EC_GROUP* g = EC_KEY_get0_group(k);
  if (priv) {
    BIGNUM* d = BN_bin2bn(U(*priv), 32, nullptr);
    EC_KEY_set_private_key(k, d);
    EC_POINT* q = EC_POINT_new(g);
    EC_POINT_mul(g, q, d, nullptr, nullptr, nullptr);
    EC_KEY_set_public_key(k, q);
    EC_POINT_free(q);
    BN_free(d);
  } else if (pub) {
    EC_POINT* q = EC_POINT_new(g);
    if (EC_POINT_oct2point(g, q, U(*pub), pub->size(), nullptr) != 1) {
      EC_POINT_free(q);
      EC_KEY_free(k);
      return nullptr;
    }
    EC_KEY_set_public_key(k, q);
    EC_POINT_free(q);
  }
  return k;
}

std::string Compressed(const EC_KEY* k) {
  std::string out(33, '\0');
  EC_POINT_point2oct(EC_KEY_get0_group(k), EC_KEY_get0_public_key(k), POINT_CONVERSION_COMPRESSED,
                     reinterpret_cast<unsigned char*>(out.data()), 33, nullptr);
  return out;
}

// Left-pads with zero bytes, so a value with leading zero bytes still fills exactly 32 bytes, as
// keys and r and s must.
std::string Bn32(const BIGNUM* b) {
  std::string out(32, '\0');
  BN_bn2binpad(b, reinterpret_cast<unsigned char*>(out.data()), 32);
  return out;
}

}  // namespace

std::string Sha256(const std::string& data) {
  std::string out(32, '\0');
  SHA256(U(data), data.size(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string HmacSha256(const std::string& key, const std::string& data) {
  std::string out(32, '\0');
  unsigned len = 32;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), U(data), data.size(),
       reinterpret_cast<unsigned char*>(out.data()), &len);
  return out;
}

std::string Pbkdf2Sha256(const std::string& password, const std::string& salt, int rounds) {
  std::string out(32, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), U(salt), static_cast<int>(salt.size()),
                    rounds, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

bool AesDecrypt(const std::string& mode, const std::string& key, const std::string& iv, const std::string& cipher,
                std::string& plain) {
  plain = Raw(mode, key, iv, cipher, false);
  // An empty result cannot carry padding, so it is rejected.
  if (plain.empty()) return false;
  const unsigned pad = static_cast<unsigned char>(plain.back());
  // The last byte gives the pad length, 1 to 16 and no longer than the text; for example, a final
  // byte 0x03 requires the last three bytes all to be 0x03 and removes them.
  if (pad < 1 || pad > 16 || pad > plain.size()) return false;
  for (size_t i = plain.size() - pad; i < plain.size(); ++i)
    if (static_cast<unsigned char>(plain[i]) != pad) return false;
  plain.resize(plain.size() - pad);
  return true;
}

std::string AesEncrypt(const std::string& mode, const std::string& key, const std::string& iv,
                       const std::string& plain, bool pad) {
  std::string padded = plain;
  if (pad) {
    // Always adds 1 to 16 bytes: a 20-byte plaintext gets 12 bytes of value 12, and a 32-byte one
    // a full block of sixteen 16s, so the decoder always has padding to strip.
    const size_t n = 16 - plain.size() % 16;
    padded.append(n, static_cast<char>(n));
  }
  return Raw(mode, key, iv, padded, true);
}

uint32_t Crc32c(uint32_t crc, const std::string& data) {
  // Inverting on entry undoes the final inversion of a finished CRC, so Crc32c(Crc32c(0, a), b)
  // equals Crc32c(0, a + b); start from 0 for new data.
  crc = ~crc;
  for (unsigned char c : data) {
    crc ^= c;
    // Reflected bitwise step: 0u - (crc & 1) is all ones when the low bit is set and zero
    // otherwise, so the polynomial is XORed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1)));
  }
  return ~crc;
}

namespace {
std::string Diffuse(const std::string& block) {
  return Sha256(std::string(4, '\0') + block);  // one 32-byte chunk, number 0
}
std::string Xor(const std::string& a, const std::string& b) {
  // The result has a's length; b must be at least as long.
  std::string r = a;
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>(r[i] ^ b[i]);
  return r;
}
}  // namespace

// Expects whole 32-byte stripes, at least one. With stripes s0, s1, s2: d = H(0 || s0), then d =
// H(0 || (d XOR s1)), and the secret is d XOR s2. A single stripe is returned as it is, since d
// stays zero.
std::string AFUnsplit32(const std::string& split) {
  const size_t stripes = split.size() / 32;
  std::string d(32, '\0');
  for (size_t i = 0; i + 1 < stripes; ++i) d = Diffuse(Xor(d, split.substr(32 * i, 32)));
  return Xor(d, split.substr(32 * (stripes - 1), 32));
}

std::string AFSplit32(const std::string& secret, const std::string& randomStripes) {
  std::string d(32, '\0');
  for (size_t i = 0; i < randomStripes.size() / 32; ++i) d = Diffuse(Xor(d, randomStripes.substr(32 * i, 32)));
  // Runs the same chain over the random stripes and appends the final stripe that makes
  // AFUnsplit32 return the secret.
  return randomStripes + Xor(d, secret);
}

void NewKeyPair(std::string& priv, std::string& pub) {
  EC_KEY* k = EC_KEY_new_by_curve_name(NID_X9_62_prime256v1);
  // A fresh random key on each call.
  EC_KEY_generate_key(k);
  priv = Bn32(EC_KEY_get0_private_key(k));
  pub = Compressed(k);
  EC_KEY_free(k);
}

std::string PublicFromPrivate(const std::string& priv) {
  EC_KEY* k = KeyOf(&priv, nullptr);
  std::string pub = Compressed(k);
  EC_KEY_free(k);
  return pub;
}

std::string Sign(const std::string& priv, const std::string& digest) {
  EC_KEY* k = KeyOf(&priv, nullptr);
  // ECDSA_do_sign picks its own nonce, so repeated calls need not give the same signature; the
  // digest must be 32 bytes.
  ECDSA_SIG* s = ECDSA_do_sign(U(digest), 32, k);
  const BIGNUM *r, *ss;
  ECDSA_SIG_get0(s, &r, &ss);
  std::string out = Bn32(r) + Bn32(ss);
  ECDSA_SIG_free(s);
  EC_KEY_free(k);
  return out;
}

bool Verify(const std::string& pub, const std::string& digest, const std::string& sig) {
  EC_KEY* k = KeyOf(nullptr, &pub);
  if (!k) return false;
  ECDSA_SIG* s = ECDSA_SIG_new();
  // The first 32 bytes are r and the next 32 are s; set0 hands both to the signature object, which
  // frees them with itself.
  ECDSA_SIG_set0(s, BN_bin2bn(U(sig), 32, nullptr), BN_bin2bn(U(sig) + 32, 32, nullptr));
  // Only 1 counts as valid: ECDSA_do_verify returns 0 for a bad signature and -1 on error.
  const bool ok = ECDSA_do_verify(U(digest), 32, s, k) == 1;
  ECDSA_SIG_free(s);
  EC_KEY_free(k);
  return ok;
}

std::string Ecdh(const std::string& priv, const std::string& pub) {
  EC_KEY* mine = KeyOf(&priv, nullptr);
  EC_KEY* theirs = KeyOf(nullptr, &pub);
  std::string out(32, '\0');
  // A peer key that does not parse gives an empty string, after the private key is freed.
  if (!theirs) {
    EC_KEY_free(mine);
    return std::string();
  }
  // Writes the shared point's 32-byte X coordinate.
  ECDH_compute_key(out.data(), 32, EC_KEY_get0_public_key(theirs), mine, nullptr);
  EC_KEY_free(mine);
  EC_KEY_free(theirs);
  return out;
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n));
  return out;
}

}  // namespace ecc_oracle
