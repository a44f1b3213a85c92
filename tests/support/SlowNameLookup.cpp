/*
 * Replaces getaddrinfo for the process: names under one test domain wait on a condition variable
 * and then fail, the rest are passed on. One mutex guards the hold time, the release generation
 * and the count of waiting lookups.
 */
#include "SlowNameLookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace vantor::test {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable released;
    std::chrono::milliseconds hold{10000};
    std::uint64_t generation = 0;
    int inProgress = 0;
};

// Never destroyed: a resolver thread that libcurl left behind may still be waiting at exit.
State& state()
{
    static State* s = new State();
    return *s;
}

bool isSlow(const char* node)
{
    if (!node)
        return false;
    const std::string_view name(node);
    const std::string_view domain = SlowNameLookup::kSlowLookupDomain;
    return name.size() > domain.size() && name.substr(name.size() - domain.size()) == domain &&
           name[name.size() - domain.size() - 1] == '.';
}

}  // namespace

std::string SlowNameLookup::host(const std::string& label)
{
    return label + "." + kSlowLookupDomain;
}

void SlowNameLookup::setHold(std::chrono::milliseconds hold)
{
    std::lock_guard lock(state().mutex);
    state().hold = hold;
}

int SlowNameLookup::inProgress()
{
    std::lock_guard lock(state().mutex);
    return state().inProgress;
}

void SlowNameLookup::releaseAll()
{
    std::lock_guard lock(state().mutex);
    ++state().generation;
    state().released.notify_all();
}

}  // namespace vantor::test

extern "C" int getaddrinfo(const char* __restrict node, const char* __restrict service,
                           const struct addrinfo* __restrict hints, struct addrinfo** __restrict result)
{
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT finds the definition after this one, so the call does not come back here.
    static const Lookup next = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!vantor::test::isSlow(node))
        return next ? next(node, service, hints, result) : EAI_FAIL;
    auto& s = vantor::test::state();
    std::unique_lock lock(s.mutex);
    ++s.inProgress;
    const std::uint64_t generation = s.generation;
    // Waiting gives up the mutex, so other lookups and releaseAll can get in. A lookup that starts
    // after a release has the new generation as its own and hangs again.
    s.released.wait_for(lock, s.hold, [&] { return s.generation != generation; });
    --s.inProgress;
    return EAI_NONAME;
}
