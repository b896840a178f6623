#pragma once
// Field multiplication routines for secp256r1 on x86-64 with BMI2 and ADX (see
// ecc_p256_x86.cpp). ECC_HAVE_ADX tells whether they are built for this target; they
// may be called only when the processor reports both features.
#include <cstdint>

#if defined(__x86_64__) && defined(__ELF__)
#define ECC_HAVE_ADX 1
extern "C" {
// r = a*b*2^-256 mod p, for a, b < p.
void sentravale_p256_mul_mont_adx(uint64_t* r, const uint64_t* a, const uint64_t* b);
// r = a*a*2^-256 mod p, for a < p.
void sentravale_p256_sqr_mont_adx(uint64_t* r, const uint64_t* a);
// r = a*b*2^-256 mod m for a, b < m; m = {m0, m1, m2, m3, -m^-1 mod 2^64}, m odd.
void sentravale_p256_mont_mul_generic_adx(uint64_t* r, const uint64_t* a, const uint64_t* b,
                                          const uint64_t* m);
}
#else
#define ECC_HAVE_ADX 0
#endif
