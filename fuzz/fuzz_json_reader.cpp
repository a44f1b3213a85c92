// Feeds arbitrary bytes to the JSON reader. Whatever it accepts must write back to text that
// reads as the same value, and writing that value again must give the same text. The plain check
// and the field trees read through the same walk and must accept exactly the same texts; the
// trees of an accepted text must hold together. The one-pass scan of the HTTP client may leave a
// text to the reader but must never accept one the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/JsonReader.h"
#include "json/JsonScan.h"
#include "json/JsonWriter.h"
#include "mapping/MappingRows.h"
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
    if (vantor::isJsonDocument(input) != value.has_value())
        mismatch("the check and the reader disagree", input);
    if (vantor::scanJsonDocument(input) && !value)
        mismatch("the scan accepted a text the reader refuses", input);
    std::string sample(input);
    if (vantor::parseJsonMergedElements(sample).has_value() != value.has_value())
        mismatch("the folding reader and the reader disagree", input);
    const auto trees = vantor::FieldTrees::build(vantor::SharedText(input), "api", nullptr, 1);
    if (trees->isJson() != value.has_value())
        mismatch("the field trees and the reader disagree", input);
    // Every row is reached once from the top, and every field reads.
    std::size_t rows = 0;
    std::string text;
    vantor::forEachMappingRow(*trees, [&](vantor::FieldRow row, int) {
        ++rows;
        for (auto side : {vantor::FieldSide::Json, vantor::FieldSide::Bean}) {
            text.clear();
            trees->appendName(row, side, text);
            trees->appendValue(row, side, text);
            trees->appendMappingKey(row, side, text);
        }
    });
    if (rows != trees->rowCount())
        mismatch("rows of the field trees do not hold together", input);
    if (!value)
        return 0;
    auto written = vantor::toJsonText(*value);
    if (!written)
        mismatch("accepted value could not be written", input);
    auto again = vantor::parseJson(*written);
    if (!again)
        mismatch("written text was not accepted", input);
    if (!(*again == *value))
        mismatch("value changed on the way through text", input);
    auto textAgain = vantor::toJsonText(*again);
    if (!textAgain || *textAgain != *written)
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
