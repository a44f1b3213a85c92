// Feeds arbitrary bytes to the JSON reader. Whatever it accepts must write back to text that
// reads as the same value, and writing that value again must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "runtime/AppContext.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view input)
{
    std::fprintf(stderr, "fuzz_json_reader: %s for input of %zu bytes\n", what, input.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto value = vantor::parseJson(input);
    if (!value)
        return 0;
    auto text = vantor::toJsonText(*value);
    if (!text)
        mismatch("accepted value could not be written", input);
    auto again = vantor::parseJson(*text);
    if (!again)
        mismatch("written text was not accepted", input);
    if (!(*again == *value))
        mismatch("value changed on the way through text", input);
    auto textAgain = vantor::toJsonText(*again);
    if (!textAgain || *textAgain != *text)
        mismatch("writing is not stable", input);
    // The display form must not fail or crash either.
    (void)vantor::toPrettyJson(*value);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader logs every refused input; a context whose log goes nowhere keeps the fuzzer's
    // own output readable.
    static vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    return 0;
}
