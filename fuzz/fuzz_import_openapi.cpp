// Feeds arbitrary bytes, read as JSON or YAML, to the YAML reader and the description importer.
// A text the YAML reader accepts must write as JSON that reads back as the same value. An import
// either refuses with a message or makes exactly one project, whose Apis have unique names, whose
// mapping names only Beans it has, and whose dictionary form writes as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ImportFuzzChecks.h"
#include "import/Import.h"
#include "import/YamlReader.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "runtime/AppContext.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view input)
{
    std::fprintf(stderr, "fuzz_import_openapi: %s for input of %zu bytes\n", what, input.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Small limits keep every input quick; the limits themselves are what is under test.
    const vantor::YamlLimits limits{1 << 16, 64};
    vantor::YamlReadError yamlError;
    if (auto value = vantor::parseYaml(input, yamlError, limits)) {
        if (value->isObject() || value->isArray()) {
            auto text = vantor::toJsonText(*value);
            if (!text)
                mismatch("an accepted YAML value could not be written", input);
            auto again = vantor::parseJson(*text);
            if (!again || !(*again == *value))
                mismatch("an accepted YAML value changed on the way through JSON", input);
        }
    } else if (yamlError.message.empty()) {
        mismatch("a refused YAML text says nothing", input);
    }

    // Each input gets a context of its own, so the undo steps of one import do not pile up.
    vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    if (const char* fault = importResultFault(vantor::importOpenApi(input, {})))
        mismatch(fault, input);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    return 0;
}
