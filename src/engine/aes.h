#pragma once
// The AES block cipher (128-, 192- and 256-bit keys) with a table path and an AES-NI path.
// Both paths give the same results and share one key-schedule layout, so a schedule built
// by either can be compared byte for byte.
#include <array>
#include <cstdint>
#include <string>

#include "engine/hash_types.h"

namespace engine {

// The AES block and a pointer to one.
using TAESBlock = THash128;
using PAESBlock = TAESBlock*;

// Lookup tables, computed at compile time from the GF(2^8) arithmetic and only read.
// Entry x of Te0 holds, in memory order, 2*S[x], S[x], S[x], 3*S[x]; entry x of Td0 holds
// 0E*I[x], 09*I[x], 0D*I[x], 0B*I[x]. Te1..Te3 and Td1..Td3 are rotations left by 8, 16 and
// 24 bits. The words are the little-endian reading of those four bytes.
extern const std::array<uint8_t, 256> SBox;
extern const std::array<uint8_t, 256> InvSBox;
extern const std::array<uint32_t, 256> Te0, Te1, Te2, Te3;
extern const std::array<uint32_t, 256> Td0, Td1, Td2, Td3;

struct TAESContext;

// One block through a key schedule; the AES-NI routines chosen at EncryptInit.
using TAESBlockRoutine = void (*)(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo);

struct TAESContext {
  // Rounds + 1 round keys, FIPS-197 key-schedule words in memory order. After DecryptInit
  // round keys 1 .. Rounds-1 hold their InvMixColumns transform (equivalent inverse cipher).
  alignas(16) uint8_t RoundKeys[15][16];
  // AESNIEncrypt128/192/256, or nullptr for the table path.
  TAESBlockRoutine BlockRoutine;
  bool Initialized;
  uint8_t Rounds;   // 10, 12 or 14
  uint8_t KeyBits;  // 128, 192, and 0 for 256 (the size kept in 8 bits)
};

// A key schedule with single-block operations. A plain value type: copying copies the
// schedule. Done wipes it; nothing else does.
struct TAES {
  TAESContext Context{};

  // Build the encryption (or decryption) schedule from KeySize / 8 bytes of Key; false
  // (and Initialized false) for a size other than 128, 192 or 256.
  bool EncryptInit(const void* Key, uint32_t KeySize);
  bool DecryptInit(const void* Key, uint32_t KeySize);

  // One block forwards with an encryption schedule; BI and BO may be the same block.
  void Encrypt(const TAESBlock& BI, TAESBlock& BO) const { Encrypt(BI.data(), BO.data()); }
  void Encrypt(TAESBlock& B) const { Encrypt(B.data(), B.data()); }
  void Encrypt(const uint8_t* bi, uint8_t* bo) const;

  // One block backwards with a decryption schedule.
  void Decrypt(const TAESBlock& BI, TAESBlock& BO) const { Decrypt(BI.data(), BO.data()); }
  void Decrypt(TAESBlock& B) const { Decrypt(B.data(), B.data()); }
  void Decrypt(const uint8_t* bi, uint8_t* bo) const;

  // Overwrites the whole context with zeros.
  void Done();
};

// 32 upper-case hexadecimal digits, two per byte in byte order.
std::string Hash128ToHex(const THash128& Value);

}  // namespace engine
