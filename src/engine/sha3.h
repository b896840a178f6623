#pragma once
// The SHA-3 sponge (FIPS 202): SHA3-224/256/384/512 and the SHAKE128/256 extendable-output
// functions, over Keccak-f[1600].
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/hash_types.h"

namespace engine {

enum TSHA3Variant : uint8_t {
  SHA3_224 = 0,
  SHA3_256 = 1,
  SHA3_384 = 2,
  SHA3_512 = 3,
  SHAKE_128 = 4,
  SHAKE_256 = 5,
};

struct TSHA3Context {
  uint64_t Lanes[25];
  uint8_t Queue[192];  // input not yet absorbed, or output not yet handed out
  uint8_t Variant;
  bool Squeezing;
  int32_t Rate;      // bits
  int32_t Capacity;  // bits
  int32_t QueuedBits;
  int32_t SqueezableBits;

  // Raises ECrypto "Unexpected TSHA3Context.Init(%)" for a code outside 0..5.
  void Init(int Aim);
  // Absorbs DataBitLen bits; only the last piece of input may end inside a byte (its
  // low bits are the data). Raises ECrypto after squeezing has begun.
  void Absorb(const void* Data, size_t DataBitLen);
  // Byte conveniences: length in bytes.
  void Update(const void* Data, size_t DataLen) {
    if (DataLen) Absorb(Data, DataLen * 8);
  }
  void Update(const std::string& s) { Update(s.data(), s.size()); }
  // Switches to squeezing (appending the variant's suffix and padding) when still
  // absorbing, then writes DataBitLen bits (a multiple of 8) of output. NoInit false wipes
  // the context afterwards; true lets later calls continue the output stream.
  void Final(void* Data, size_t DataBitLen, bool NoInit = false);
  // The digest of the SHA3 variants at their standard size (DataBitLen = capacity / 2).
  void Final(THash256& out, bool NoInit = false) { Final(out.data(), 256, NoInit); }
  void Final(THash512& out, bool NoInit = false) { Final(out.data(), 512, NoInit); }
  // Final of DataLen bytes (NoInit true) XORed with In into Out.
  void XorOutput(const void* In, void* Out, size_t DataLen);
  RawByteString XorOutput(const RawByteString& In);
  // Wipes the whole context.
  void Done();
};

namespace sha3_detail {
// The permutation on the best path this processor has; the paths give the same result.
void KeccakF1600(uint64_t lanes[25]);
void KeccakF1600Portable(uint64_t lanes[25]);
void KeccakF1600Bmi(uint64_t lanes[25]);  // only where BmiAvailable()
bool BmiAvailable();
}

}  // namespace engine
