// Brackets for code that GCC 12 warns about falsely, only once its own standard library is inlined into it
// in an optimised build. Other compilers, and other GCC versions, see nothing.
//
// PENNET_GCC12_FALSE_RESTRICT_BEGIN / _END: "literal" + std::string, and a literal assigned to a string, reach
// basic_string::_M_replace, whose overlapping-copy branch GCC 12 reports as a memcpy of over 2^63 bytes
// (-Wrestrict) although that branch is never taken with two distinct buffers (GCC bug 105329).
//
// PENNET_GCC12_FALSE_ARRAY_BOUNDS_BEGIN / _END: std::sort over a few elements of a small std::array, where GCC
// 12 checks the branch for ranges of more than 16 elements against the array's size (-Warray-bounds), a branch
// that the range's length rules out.
//
// PENNET_GCC12_FALSE_MAYBE_UNINITIALIZED_BEGIN / _END: an array of aggregates holding strings, whose
// destruction GCC 12 reports as reading a string maybe left uninitialised (-Wmaybe-uninitialized) though
// every element is built before any is destroyed. The report points at the end of the enclosing function.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define PENNET_GCC12_FALSE_RESTRICT_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define PENNET_GCC12_FALSE_RESTRICT_END _Pragma("GCC diagnostic pop")
#define PENNET_GCC12_FALSE_ARRAY_BOUNDS_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Warray-bounds\"")
#define PENNET_GCC12_FALSE_ARRAY_BOUNDS_END _Pragma("GCC diagnostic pop")
#define PENNET_GCC12_FALSE_MAYBE_UNINITIALIZED_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define PENNET_GCC12_FALSE_MAYBE_UNINITIALIZED_END _Pragma("GCC diagnostic pop")
#else
#define PENNET_GCC12_FALSE_RESTRICT_BEGIN
#define PENNET_GCC12_FALSE_RESTRICT_END
#define PENNET_GCC12_FALSE_ARRAY_BOUNDS_BEGIN
#define PENNET_GCC12_FALSE_ARRAY_BOUNDS_END
#define PENNET_GCC12_FALSE_MAYBE_UNINITIALIZED_BEGIN
#define PENNET_GCC12_FALSE_MAYBE_UNINITIALIZED_END
#endif
