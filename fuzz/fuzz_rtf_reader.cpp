// The request log's RTF reader takes whatever a workspace file holds: it must never crash, and
// whatever it reads must come back unchanged through the writer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/RichText.h"

namespace {

void check(std::string_view input)
{
    const vantor::RichText text = vantor::RichText::fromRtf(input);
    const std::string rtf = text.toRtf();
    for (char c : rtf) {
        if (static_cast<unsigned char>(c) >= 0x80)
            std::abort();  // the writer promises 7-bit output
    }
    if (!(vantor::RichText::fromRtf(rtf) == text))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input);
    // Most random inputs lack the header; wrapped, they exercise the body syntax too.
    check("{\\rtf1 " + std::string(input) + "}");
    return 0;
}
