/*
 * Folds text for comparisons that ignore case, leaving Unicode to utf8proc. Pure ASCII takes a
 * shorter path that needs no library call, and the same path serves as the fallback when utf8proc
 * refuses the text.
 */
#include "util/CaseFold.h"

#include <utf8proc.h>

#include <cstdlib>

namespace vantor {

std::string caseFolded(std::string_view text)
{
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        utf8proc_uint8_t* out = nullptr;
        const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
        const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                                static_cast<utf8proc_ssize_t>(text.size()), &out, options);
        // A negative count is an error, such as invalid UTF-8, and control falls through to the
        // ASCII loop.
        if (n >= 0) {
            std::string folded(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
            // utf8proc_map allocates its result with malloc, so it is released with free once
            // copied.
            std::free(out);
            return folded;
        }
        std::free(out);
    }
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool containsFolded(std::string_view text, std::string_view foldedNeedle)
{
    if (foldedNeedle.empty())
        return true;
    return caseFolded(text).find(foldedNeedle) != std::string::npos;
}

}  // namespace vantor
