// Feeds arbitrary bytes to the collection importer: it either refuses with a message or makes
// exactly one project, whose Apis have unique names and whose dictionary form writes as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ImportFuzzChecks.h"
#include "import/Import.h"
#include "runtime/AppContext.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view input)
{
    std::fprintf(stderr, "fuzz_import_postman: %s for input of %zu bytes\n", what, input.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Each input gets a context of its own, so the undo steps of one import do not pile up.
    vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    if (const char* fault = importResultFault(vantor::importPostman(input, {})))
        mismatch(fault, input);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    return 0;
}
