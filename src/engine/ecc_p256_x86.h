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

// Builds of the constant-time check that must fail (tests/ct.cmake) plant a branch on a
// secret bit, the low bit of the result in `reg`, at the end of one family of BMI2/ADX
// routines; every other build gets an empty string.
#define ECC_CT_PLANTED_ASM(reg) "  test $1, " reg "\n  jz 1f\n  nop\n1:\n"
#if defined(SENTRAVALE_CT_PLANT_FIELD_ADX)
#define ECC_CT_PLANT_FIELD_ADX(reg) ECC_CT_PLANTED_ASM(reg)
#else
#define ECC_CT_PLANT_FIELD_ADX(reg) ""
#endif
#if defined(SENTRAVALE_CT_PLANT_SCALAR_ADX)
#define ECC_CT_PLANT_SCALAR_ADX(reg) ECC_CT_PLANTED_ASM(reg)
#else
#define ECC_CT_PLANT_SCALAR_ADX(reg) ""
#endif
