#pragma once
// Elliptic-curve operations on secp256r1 (NIST P-256): key pairs, ECDH and ECDSA over a
// 32-byte hash, with compressed public keys.
//
// Every operation on a secret (key generation, ECDH, signing) runs in constant time: the
// work and the memory accessed do not depend on the private key, the nonce or the
// blinding value. Verification works on public data only and may take variable time.
// The operations are re-entrant and raise nothing; they answer false on failure.
#include <array>
#include <cstdint>

#include "engine/hash_types.h"

namespace engine {

// The scalar d, 32 bytes big-endian.
using TECCPrivateKey = std::array<uint8_t, 32>;
// SEC 1 compressed point: 02 (Y even) or 03 (Y odd), then X big-endian.
using TECCPublicKey = std::array<uint8_t, 33>;
// r then s, each 32 bytes big-endian.
using TECCSignature = std::array<uint8_t, 64>;

// A new key pair: d uniform in 1..n-1 (rejection-sampled from ECCRandomBytes), Q = d*G.
// False when the random source fails or 16 draws in a row are unusable.
bool ecc_make_key(TECCPublicKey& PublicKey, TECCPrivateKey& PrivateKey);

// Secret := the X coordinate (big-endian, not hashed) of PrivateKey * PublicKey.
// False when the public key is not a valid compressed point of the curve (prefix other
// than 02/03, X >= p, or no point with that X), when the random blinding cannot be
// drawn, or when the shared point is the point at infinity; Secret is then all zero.
bool ecdh_shared_secret(const TECCPublicKey& PublicKey, const TECCPrivateKey& PrivateKey,
                        THash256& Secret);

// ECDSA signature of Hash (read whole as a big-endian integer) with a fresh nonce.
// False when the random source fails or 16 nonces in a row are unusable.
bool ecdsa_sign(const TECCPrivateKey& PrivateKey, const THash256& Hash, TECCSignature& Signature);

// True when Signature is a valid ECDSA signature of Hash for PublicKey. An invalid
// public key, r or s outside 1..n-1, or a mismatch give false.
bool ecdsa_verify(const TECCPublicKey& PublicKey, const THash256& Hash,
                  const TECCSignature& Signature);

}  // namespace engine
