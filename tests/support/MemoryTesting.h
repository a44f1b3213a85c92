#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vantor::test {

// Whether the tests run under AddressSanitizer, whose shadow memory does not mix with an
// address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Runs `body` in a child process whose address space may grow by `headroom` bytes past what it
// holds when the limit is set (RLIMIT_AS), and gives its exit code, or 128 + the signal that
// ended it (125 when the body threw). Threads the body starts share the arenas the process already has, so that the
// arena each new thread would otherwise reserve does not eat the headroom. The child never
// returns into the test: it ends with _exit.
int runWithAddressSpaceHeadroom(std::size_t headroom, const std::function<int()>& body);

// Bytes the program holds on the heap now, from every thread's arena: what it allocated and has
// not freed, not what the system lends it (which glibc gives back late and in steps).
std::size_t liveHeapBytes();

// A JSON array of `bytes` bytes ("[0,0,...,0]"): a valid document with as many values as such a
// text can hold, so that reading it needs far more memory than the text itself.
std::string denseJsonArray(std::size_t bytes);

}  // namespace vantor::test
