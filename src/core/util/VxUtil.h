#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vantor {

// Small stateless helpers shared by the model and the views: date texts for the request log and
// the exported file headers, and the check that decides whether a text is taken as an address.
class VxUtil final {
public:
    VxUtil() = delete;

    // Formats the instant `secondsSince1970` (fractions are dropped toward the earlier second)
    // in the process's local time zone with a Unicode date pattern. Understood letters:
    // y yy yyyy (year; yy is the last two digits), M MM (month), d dd (day), H HH (hour 0-23),
    // m mm (minute), s ss (second); a single letter is unpadded, a longer run is zero-padded to
    // its length. Text in single quotes is copied literally ('' is one quote); every other
    // character is copied unchanged. An instant the C library cannot convert gives "".
    static std::string timeIntervalSince1970Format(double secondsSince1970, std::string_view pattern);

    // The same for a clock instant.
    static std::string dateStringSinceDate(std::chrono::system_clock::time_point t, std::string_view pattern);

    // True when the text starts with "http" (case-sensitive); only those four characters count,
    // so "https://x" and "httpfoo" pass while "HTTP://x" and " http://x" do not.
    static bool isHttpURL(std::string_view text);
};

}  // namespace vantor
