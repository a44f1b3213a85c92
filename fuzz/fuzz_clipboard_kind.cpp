// Feeds arbitrary clipboard text to the paste classifier and builders. Whatever kind the text
// gets, building must not fail, and objects built from it must copy back to text of the list
// kind of the same objects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "clipboard/QEClipboard.h"
#include "runtime/AppContext.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::string_view input)
{
    std::fprintf(stderr, "fuzz_clipboard_kind: %s for input of %zu bytes\n", what, input.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto kind = vantor::QEClipboard::objectTypeForJsonString(input);
    if (!kind)
        return 0;
    const auto objects = vantor::QEClipboard::arrayForJsonString(input, *kind);
    if (objects.empty())
        return 0;
    std::vector<vantor::JsonValue> forms;
    for (const auto& o : objects)
        forms.push_back(vantor::QEClipboard::copyForm(*o));
    const std::string again = vantor::QEClipboard::copyText(std::move(forms));
    const auto againKind = vantor::QEClipboard::objectTypeForJsonString(again);
    if (!againKind)
        mismatch("copied objects gave text of no kind", input);
    const auto rebuilt = vantor::QEClipboard::arrayForJsonString(again, *againKind);
    if (rebuilt.size() != objects.size())
        mismatch("copied objects did not all come back", input);
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (rebuilt[i]->type() != objects[i]->type() || rebuilt[i]->name() != objects[i]->name())
            mismatch("an object changed on the way through the clipboard", input);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Objects post and undo through the current context; its log goes nowhere.
    static vantor::AppContext context;
    context.log().setSink([](std::string_view) {});
    return 0;
}
