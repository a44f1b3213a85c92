// Feeds arbitrary text to the curl importer. It must refuse or import without failing, and the
// cURL text the system prints for an imported Api must itself import again: whatever the system
// writes, it reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/Import.h"
#include "model/QEApi.h"
#include "network/CurlCommand.h"
#include "runtime/AppContext.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view input)
{
    std::fprintf(stderr, "fuzz_import_curl: %s for input of %zu bytes\n", what, input.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const vantor::ImportResult result = vantor::importCurl(input, {});
    if (!result.ok()) {
        if (!result.error || result.error->message.empty())
            mismatch("a refusal without a reason", input);
        return 0;
    }
    if (result.outcome->projects.size() != 1)
        mismatch("an import made other than one project", input);
    for (const auto& api : result.outcome->projects.front()->apis()->allChildren()) {
        const vantor::CurlCommandResult printed = vantor::curlCommandFor(*api);
        if (!printed.command)
            continue;
        const vantor::ImportResult again = vantor::importCurl(*printed.command, {});
        if (!again.ok() || again.outcome->projects.front()->apis()->allChildren().size() != 1)
            mismatch("the printed command of an imported Api did not import again", input);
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
