#pragma once

#include <chrono>
#include <string>

namespace vantor::test {

// Name lookups that hang, as they do with a name server that does not answer: a host name
// under kSlowLookupDomain takes `hold` to resolve (and is then unknown) unless released
// earlier. Every other name goes to the system's resolver as usual. The test executable that
// uses this replaces the C library's getaddrinfo for the whole process, libcurl's resolver
// threads included.
class SlowNameLookup final {
public:
    static constexpr const char* kSlowLookupDomain = "slow-lookup.test";

    // A host name that hangs: "<label>.slow-lookup.test".
    static std::string host(const std::string& label = "api");
    // How long a lookup of such a name hangs (10 s unless set).
    static void setHold(std::chrono::milliseconds hold);
    // Lookups of such names under way now.
    static int inProgress();
    // Ends the lookups under way (they come back unknown) and lets later ones hang again.
    static void releaseAll();
};

}  // namespace vantor::test
