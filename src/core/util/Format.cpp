/*
 * Fills printf-style patterns from typed arguments, and words byte counts for messages.
 * formatPattern walks the pattern, copies plain text, and hands each numeric directive to
 * printfOne, which rebuilds it for snprintf. The argument's own kind decides how it is read, so a
 * length modifier in the pattern cannot cause a mismatch. Arguments are used up strictly from left
 * to right.
 */
#include "util/Format.h"

#include <cstdio>
#include <string>

namespace vantor {

namespace {

bool isLengthModifier(char c)
{
    return c == 'l' || c == 'h' || c == 'q' || c == 'z' || c == 'j' || c == 't' || c == 'L';
}

// Formats one value. `directive` is the '%' with its flags, width and precision, without length
// modifier or conversion; an unknown conversion gives an empty text.
std::string printfOne(const std::string& directive, const FormatArg& arg, char conversion)
{
    char buf[512];
    int n = 0;
    switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c': {
            // Integers are held as long long, hence the "ll": "%02ld" arrives as "%02" and 'd',
            // becomes "%02lld", and prints 7 as "07". A real number loses its fraction.
            long long v = arg.kind() == FormatArg::Kind::Real ? static_cast<long long>(arg.real()) : arg.integer();
            std::string s = directive + (conversion == 'c' ? "" : "ll") + conversion;
            n = std::snprintf(buf, sizeof buf, s.c_str(), v);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            double v = arg.kind() == FormatArg::Kind::Integer ? static_cast<double>(arg.integer()) : arg.real();
            n = std::snprintf(buf, sizeof buf, (directive + conversion).c_str(), v);
            break;
        }
        case 'p':
            n = std::snprintf(buf, sizeof buf, "%p", arg.pointer());
            break;
        default:
            return {};
    }
    if (n < 0)
        return {};
    // snprintf returns the length it needed, not what it wrote, so a longer result is cut to the
    // 511 characters in the buffer.
    if (static_cast<std::size_t>(n) >= sizeof buf)
        n = static_cast<int>(sizeof buf) - 1;
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string formatPattern(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A '%' as the very last character is copied as it is.
        if (c != '%' || i + 1 >= pattern.size()) {
            out.push_back(c);
            continue;
        }
        if (pattern[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Collect flags, width and precision; drop length modifiers (the argument carries its type).
        std::string directive = "%";
        std::size_t j = i + 1;
        while (j < pattern.size() && std::string_view("-+ #0123456789.").find(pattern[j]) != std::string_view::npos)
            directive.push_back(pattern[j++]);
        while (j < pattern.size() && isLengthModifier(pattern[j]))
            ++j;
        // The pattern ended inside a directive, so its text is copied unchanged: "%5" stays "%5".
        if (j >= pattern.size()) {
            out.append(pattern.substr(i));
            break;
        }
        const char conversion = pattern[j];
        i = j;
        // With no arguments left, a directive leaves nothing in the output.
        if (next == args.end())
            continue;
        const FormatArg& arg = *next++;
        // Text is appended directly, so printfOne's buffer does not limit it, and width and
        // precision have no effect. Other kinds are written in their natural form, so "%@" accepts
        // a number too.
        if (conversion == '@' || conversion == 's') {
            switch (arg.kind()) {
                case FormatArg::Kind::Text:
                    out.append(arg.text());
                    break;
                case FormatArg::Kind::Absent:
                    out.append("(null)");
                    break;
                case FormatArg::Kind::Integer:
                    out.append(std::to_string(arg.integer()));
                    break;
                case FormatArg::Kind::Real:
                    out.append(printfOne("%", arg, 'g'));
                    break;
                case FormatArg::Kind::Pointer:
                    out.append(printfOne("%", arg, 'p'));
                    break;
            }
            continue;
        }
        out.append(printfOne(directive, arg, conversion));
    }
    return out;
}

}  // namespace vantor

namespace vantor {

std::string byteCountText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    // A unit is used only when it divides the count exactly, so nothing is rounded: 1610612736
    // bytes are "1536 MiB", and one byte more is written out in bytes.
    if (bytes >= kGiB && bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace vantor
