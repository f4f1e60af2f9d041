// Whether this test program was built with AddressSanitizer: its handlers,
// shadow memory and quarantine of freed blocks change what a process dies of
// and how much memory it holds.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_TEST_ADDRESS_SANITIZER 1
#endif

namespace quorvel::test {

#ifdef QUORVEL_TEST_ADDRESS_SANITIZER
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace quorvel::test
