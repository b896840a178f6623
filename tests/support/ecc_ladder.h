#pragma once
// A second k*P for secp256r1, held against the engine's multiplication and OpenSSL in the
// tests: the constant-time co-Z Montgomery ladder.
#include "engine/ecc_p256_internal.h"

namespace ecc_oracle {

// k*P, P given affine (assumed on the curve), k taken modulo n; false when the result is
// the point at infinity.
bool LadderMul(const engine::p256::Bytes32& px, const engine::p256::Bytes32& py, const engine::p256::Bytes32& k,
               engine::p256::Bytes32& x, engine::p256::Bytes32& y);

}  // namespace ecc_oracle
