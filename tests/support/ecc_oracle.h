#pragma once
// Independent decoding for the certificate, key-file and ECIES tests: OpenSSL's libcrypto
// for the primitives, and a few lines of our own for the anti-forensic split and CRC-32C.
#include <cstdint>
#include <string>

namespace ecc_oracle {

std::string Sha256(const std::string& data);
std::string HmacSha256(const std::string& key, const std::string& data);
std::string Pbkdf2Sha256(const std::string& password, const std::string& salt, int rounds);

// AES with OpenSSL's EVP ciphers: mode "cfb", "cbc" or "ofb", key of 16 or 32 bytes.
// Decrypt strips PKCS#7 padding; answers false when the padding is bad.
bool AesDecrypt(const std::string& mode, const std::string& key, const std::string& iv, const std::string& cipher,
                std::string& plain);
std::string AesEncrypt(const std::string& mode, const std::string& key, const std::string& iv,
                       const std::string& plain, bool pad = true);

// Bitwise CRC-32C continuing from a finished value.
uint32_t Crc32c(uint32_t crc, const std::string& data);

// The anti-forensic split over SHA-256 (32-byte secrets): every stripe but the last is
// random; the last is the secret XOR the chain d := H(0 || (d XOR stripe)).
std::string AFUnsplit32(const std::string& split);
std::string AFSplit32(const std::string& secret, const std::string& randomStripes);

// secp256r1 through libcrypto. Keys: private 32 bytes big-endian, public compressed 33.
void NewKeyPair(std::string& priv, std::string& pub);
std::string PublicFromPrivate(const std::string& priv);
std::string Sign(const std::string& priv, const std::string& digest);  // r || s
bool Verify(const std::string& pub, const std::string& digest, const std::string& sig);
std::string Ecdh(const std::string& priv, const std::string& pub);  // X coordinate

std::string RandomBytes(size_t n);

}  // namespace ecc_oracle
