/*
 * Runs test code in a forked child whose address space is capped, and reads how much heap is in
 * use. The child measures its own size before setting the cap, so the headroom starts from what it
 * inherited.
 */
#include "MemoryTesting.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

// The sanitizer's allocator keeps its own count; glibc's figures are empty under it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace vantor::test {

namespace {

std::size_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

}  // namespace

int runWithAddressSpaceHeadroom(std::size_t headroom, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::mallopt(M_ARENA_MAX, 1);
        const rlim_t limit = static_cast<rlim_t>(addressSpaceInUse() + headroom);
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_AS, &rl) != 0)
            ::_exit(120);
        // Nothing may unwind into the test runner, which would go on running tests here.
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    // A child ended by signal 9 gives 128 + 9 = 137, the way a shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::size_t liveHeapBytes()
{
    if (kAddressSanitizer && __sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    // uordblks covers blocks inside the arenas, hblkhd the large ones mapped on their own; neither
    // includes the other.
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string denseJsonArray(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 64);
    text += '[';
    // Stops while the last "0]" still fits: for 7 bytes the text grows 1, 3, 5 and ends as
    // [0,0,0].
    while (text.size() + 2 < bytes)
        text += "0,";
    text += '0';
    text += ']';
    return text;
}

}  // namespace vantor::test
