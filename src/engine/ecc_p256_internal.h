#pragma once
// Lower layers of the secp256r1 code, exposed for tests and benchmarks only: the field
// and scalar arithmetic on 32-byte big-endian values, point decompression, the fixed-base
// and variable-base multiplications, and signing with a given nonce (for published
// vectors). Production code uses engine/ecc_p256.h; the word-level layers these wrap are
// in engine/ecc_p256_impl.h.
#include <array>
#include <cstdint>

#include "engine/ecc_p256.h"

namespace engine::p256 {

using Bytes32 = std::array<uint8_t, 32>;

// Field arithmetic modulo p. Inputs may be any 256-bit value (they are reduced first);
// results are fully reduced.
Bytes32 FieldMul(const Bytes32& a, const Bytes32& b);
Bytes32 FieldSqr(const Bytes32& a);
Bytes32 FieldAdd(const Bytes32& a, const Bytes32& b);
Bytes32 FieldSub(const Bytes32& a, const Bytes32& b);
Bytes32 FieldInv(const Bytes32& a);  // 0 for a = 0 (mod p)

// Scalar arithmetic modulo the group order n, same conventions.
Bytes32 ScalarMul(const Bytes32& a, const Bytes32& b);
Bytes32 ScalarAdd(const Bytes32& a, const Bytes32& b);
Bytes32 ScalarInv(const Bytes32& a);  // 0 for a = 0 (mod n)

// Affine point of a compressed public key; false when the key is not a valid point.
bool ecc_point_decompress(const TECCPublicKey& key, Bytes32& x, Bytes32& y);

// k*P by the constant-time signed-window multiplication that ECDH uses, P given affine
// (assumed on the curve). k is taken modulo n; false when the result is the point at
// infinity.
bool WindowMul(const Bytes32& px, const Bytes32& py, const Bytes32& k, Bytes32& x, Bytes32& y);

// k*G by the constant-time table of G, same conventions.
bool BaseMul(const Bytes32& k, Bytes32& x, Bytes32& y);

// ECDSA with the nonce k given; false when k is 0 or >= n, or r or s comes out 0.
bool ecdsa_sign_with_nonce(const TECCPrivateKey& PrivateKey, const THash256& Hash,
                           const Bytes32& k, TECCSignature& Signature);

}  // namespace engine::p256
