// strict_fp.h: forbids floating-point contraction for the translation unit
// that includes it.
//
// Every number this library produces is defined by a fixed order of IEEE
// double operations. A fused multiply-add rounds once where the plain
// expression rounds twice, so a compiler that contracts `a*b + c` (GCC does
// by default in GNU mode as soon as the target has FMA, e.g. with -mfma,
// -mavx512f or on ARM) silently changes results. CMake also passes
// -ffp-contract=off; this header makes the sources safe under any build
// system, R's included, where that flag cannot be set.
//
// Include it first in every .cpp file of the library, before any other
// header, so that inline code from the standard library instantiated in the
// file is covered too. It is internal and never installed: a public header
// must not change how a user's code is compiled.
#ifndef LUMARIS_STRICT_FP_H
#define LUMARIS_STRICT_FP_H

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif  // LUMARIS_STRICT_FP_H
