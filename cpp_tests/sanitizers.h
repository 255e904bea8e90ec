// sanitizers.h: LUMARIS_UNDER_ASAN is defined under AddressSanitizer, whose
// shadow memory distorts resident sizes and cannot live under a small
// address-space limit (GCC and clang spell the test differently).
#ifndef LUMARIS_SANITIZERS_H
#define LUMARIS_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define LUMARIS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARIS_UNDER_ASAN 1
#endif
#endif

#endif  // LUMARIS_SANITIZERS_H
