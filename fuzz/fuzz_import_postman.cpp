// Feeds arbitrary bytes to the collection importer: it either refuses with a message or makes
// exactly one project, whose Apis have unique names and whose dictionary form writes as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "import/Import.h"
#include "json/JsonWriter.h"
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
    const vantor::ImportResult result = vantor::importPostman(input, {});
    if (result.ok() == result.error.has_value())
        mismatch("an import neither made nor refused, or both", input);
    if (!result.ok()) {
        if (result.error->message.empty())
            mismatch("a refusal says nothing", input);
        return 0;
    }
    if (result.outcome->projects.size() != 1)
        mismatch("an import made other than one project", input);
    const auto& project = *result.outcome->projects.front();
    std::set<std::string> names;
    for (const auto& api : project.apis()->allChildren())
        if (api->name().empty() || !names.insert(api->name()).second)
            mismatch("Api names are empty or repeated", input);
    if (!vantor::toJsonText(project.toDict()))
        mismatch("the project's dictionary form could not be written", input);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    return 0;
}
