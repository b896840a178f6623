#pragma once
// PBKDF2 (RFC 8018) over HMAC-SHA256 and HMAC-SHA512, one output block: the derived key is
// exactly one digest long. count 0 and 1 both run one HMAC.
#include <cstdint>
#include <string>

#include "engine/hash_types.h"

namespace engine {

// An empty salt is replaced by defaultSalt.
void PBKDF2_HMAC_SHA256(const RawByteString& password, const RawByteString& salt, int32_t count,
                        THash256& result, const RawByteString& defaultSalt = RawByteString());

void PBKDF2_HMAC_SHA512(const RawByteString& password, const RawByteString& salt, int32_t count,
                        THash512& result);

}  // namespace engine
