/*
 * Turns instants into local date texts after a pattern, and tests a text for an address prefix.
 * Both public formatters round down to whole seconds and pass them to formatSeconds, which walks
 * the pattern once and writes its number fields through appendNumber. Nothing is kept between
 * calls, but the result depends on the process's time zone.
 */
#include "util/VxUtil.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace vantor {

namespace {

// The sign precedes the padding and does not count toward minDigits: -5 with 3 gives "-005".
void appendNumber(std::string& out, long long value, size_t minDigits)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0)
        out += '-';
    if (digits.size() < minDigits)
        out.append(minDigits - digits.size(), '0');
    out += digits;
}

std::string formatSeconds(std::int64_t seconds, std::string_view pattern)
{
    // time_t is 64-bit here; localtime_r refuses years that do not fit tm_year.
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};

    // Widened before 1900 is added, so a tm_year near the top of int cannot overflow.
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    std::string out;
    out.reserve(pattern.size() + 8);
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // '' is a quote, 'text' is literal; an unterminated quote runs to the end.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            ++i;
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }

        // A run of one letter forms one field whose length is the padding: in March "MM" gives
        // "03" and "M" gives "3".
        size_t count = 1;
        while (i + count < pattern.size() && pattern[i + count] == c)
            ++count;
        switch (c) {
            case 'y':
                // The second remainder keeps the two digits from going negative: year -5 gives -5,
                // then 95.
                if (count == 2)
                    appendNumber(out, ((year % 100) + 100) % 100, 2);
                else
                    appendNumber(out, year, count);
                break;
            case 'M':
                appendNumber(out, tm.tm_mon + 1, count);
                break;
            case 'd':
                appendNumber(out, tm.tm_mday, count);
                break;
            case 'H':
                appendNumber(out, tm.tm_hour, count);
                break;
            case 'm':
                appendNumber(out, tm.tm_min, count);
                break;
            case 's':
                appendNumber(out, tm.tm_sec, count);
                break;
            default:
                out.append(count, c);
                break;
        }
        i += count;
    }
    return out;
}

}  // namespace

std::string VxUtil::timeIntervalSince1970Format(double secondsSince1970, std::string_view pattern)
{
    // A plain cast would round toward zero; floor takes -0.5 to -1, the last second before 1970.
    const double whole = std::floor(secondsSince1970);
    // Outside this range (and for NaN) the conversion to an integer would be undefined.
    if (!(whole >= -9.0e18 && whole <= 9.0e18))
        return {};
    return formatSeconds(static_cast<std::int64_t>(whole), pattern);
}

std::string VxUtil::dateStringSinceDate(std::chrono::system_clock::time_point t, std::string_view pattern)
{
    // Floors as well, so instants before 1970 agree with the double version.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch());
    return formatSeconds(static_cast<std::int64_t>(seconds.count()), pattern);
}

bool VxUtil::isHttpURL(std::string_view text)
{
    // substr shortens its count to the text's length, so a text under four characters compares
    // unequal instead of throwing.
    return text.substr(0, 4) == "http";
}

}  // namespace vantor
