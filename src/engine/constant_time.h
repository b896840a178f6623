#pragma once
// Constant-time helpers for code that handles secrets.
//
// CT_SECRET(p, n) and CT_PUBLIC(p, n) mark n bytes at p as secret or as published. They do
// nothing in normal builds. The constant-time check (tests/ct) compiles the secret-handling
// sources with SENTRAVALE_CT_CHECK and runs them under valgrind's memcheck: secrets are
// marked undefined, so any branch or memory index that depends on one is reported, and
// values that are published anyway (the validity of a draw, a signature, the outcome of a
// MAC comparison) are marked defined again.
//
// ConstantTimeEqual is the one comparison for MACs and other secrets.
#include <cstddef>

#ifdef SENTRAVALE_CT_CHECK
#include <valgrind/memcheck.h>
#define CT_SECRET(p, n) ((void)VALGRIND_MAKE_MEM_UNDEFINED((p), (n)))
#define CT_PUBLIC(p, n) ((void)VALGRIND_MAKE_MEM_DEFINED((p), (n)))
#else
#define CT_SECRET(p, n) ((void)(p), (void)(n))
#define CT_PUBLIC(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

// True when the n bytes at a and at b are equal. Every byte is read whatever the
// contents, so the time tells nothing about where they differ; only the answer is
// published (CT_PUBLIC).
bool ConstantTimeEqual(const void* a, const void* b, size_t n);

}  // namespace engine
