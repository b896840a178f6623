#pragma once
// AES-NI routines over a TAESContext (engine-internal). Only call them when the processor
// reports AES-NI; a context gets its BlockRoutine set only then. Every routine gives the
// same bytes as the table path.
#include <cstddef>
#include <cstdint>

#include "engine/aes.h"

namespace engine::aesni {

// True when this build contains the AES-NI code (x86 targets).
bool Compiled();

// Key expansion of 128- and 256-bit keys through AESKEYGENASSIST into ctx.RoundKeys.
void AESNIExpandKey(TAESContext& ctx, const uint8_t* key, uint32_t keyBits);
// InvMixColumns of round keys 1 .. Rounds-1, in place.
void AESNIInvertKey(TAESContext& ctx);

void AESNIEncrypt128(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo);
void AESNIEncrypt192(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo);
void AESNIEncrypt256(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo);
void AESNIDecrypt(const TAESContext& ctx, const uint8_t* bi, uint8_t* bo);

// Whole-block mode loops; cv is the 16-byte chaining value, updated as the modes define.
// Input and output may be the same buffer.
void CBCEncrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks);
void CBCDecrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks);
void CFBEncrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks);
void CFBDecrypt(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks);
void OFB(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks);
// Counter in bytes 0..7 (big-endian, carry out of byte 0 dropped); bytes 8..15 fixed.
void CTR(const TAESContext& ctx, uint8_t* cv, const uint8_t* in, uint8_t* out, size_t blocks);
// Counter blocks of a 128-bit little-endian counter (bytes 0..7 low half, 8..15 high
// half), each encrypted to out; ctr is advanced by blocks.
void CTRLittleEndian128(const TAESContext& ctx, uint8_t* ctr, uint8_t* out, size_t blocks);

}  // namespace engine::aesni
