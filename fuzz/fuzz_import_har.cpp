// Feeds arbitrary text to the HAR importer. It must refuse or import without failing; what it
// imports must keep to its limits (no response body over the limit) and survive the dictionary
// form a workspace is saved in.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/Import.h"
#include "model/QEApi.h"
#include "runtime/AppContext.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view input)
{
    std::fprintf(stderr, "fuzz_import_har: %s for input of %zu bytes\n", what, input.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    vantor::ImportOptions options;
    options.maxBodyBytes = 256;
    const vantor::ImportResult result = vantor::importHar(input, options);
    if (!result.ok()) {
        if (!result.error || result.error->message.empty())
            mismatch("a refusal without a reason", input);
        return 0;
    }
    for (const auto& project : result.outcome->projects) {
        for (const auto& api : project->apis()->allChildren())
            for (const auto& r : api->results())
                if (r->responseJsonString().size() > options.maxBodyBytes)
                    mismatch("a response body over the limit was kept", input);
        const auto again = vantor::QEProject::fromDict(project->toDict());
        if (!again || again->apis()->allChildren().size() != project->apis()->allChildren().size())
            mismatch("a project did not survive its dictionary form", input);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Objects post and undo through the current context; its log goes nowhere.
    static vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    return 0;
}
