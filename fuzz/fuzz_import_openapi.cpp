// Feeds arbitrary bytes, read as JSON or YAML, to the YAML reader and the description importer.
// A text the YAML reader accepts must write as JSON that reads back as the same value. An import
// either refuses with a message or makes exactly one project, whose Apis have unique names, whose
// mapping names only Beans it has, and whose dictionary form writes as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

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
    const vantor::ImportResult result = vantor::importOpenApi(input, {});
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
    for (const auto& [key, beanName] : project.mapping().beanMapping())
        if (!project.beanFormName(beanName))
            mismatch("the mapping names a Bean the project lacks", input);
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
