/*
 * Turns a suite of results into JUnit XML and puts text on disk in one step. Building the report
 * and writing it are separate: the XML is assembled in memory, with names, messages and logs
 * passing through the escaping, and the writer takes any bytes. Escaping decodes UTF-8 one code
 * point at a time, drops what XML cannot hold and encodes the rest again.
 */
#include "JUnitReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "util/Utf8.h"

namespace vantor::cli {

namespace {

// allowedInXml accepts this character, so malformed bytes stay visible in the report instead of
// vanishing.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i` and advances past it; a malformed sequence (bad lead byte,
// missing continuation, overlong form, surrogate, beyond U+10FFFF) gives U+FFFD and consumes
// one byte, so decoding always moves on.
char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest value that needs this length; a lower result is an overlong form. C0 80 decodes
    // to 0, below 0x80, and is refused.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // never reads past it.
    if (i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + static_cast<std::size_t>(k));
        if ((c & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 0x29 gives 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

bool allowedInXml(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Seconds with three decimals, independent of the process locale.
std::string seconds(double value)
{
    char buffer[64];
    // Negative times become zero. A number too long for the buffer makes to_chars fail and is
    // written as 0.000.
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? 0.0 : value, std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0.000");
}

}  // namespace

std::string xmlEscape(std::string_view text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    // The loop has no increment because nextCodePoint moves i forward by at least one byte.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        if (!allowedInXml(cp))
            continue;
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                break;
            case '\r':
                // A bare CR in content would be read back as a line feed.
                out += "&#13;";
                break;
            default:
                appendUtf8(out, cp);
        }
    }
    return out;
}

std::string junitXml(const JUnitSuite& suite)
{
    // Totals come first because they are attributes of the opening testsuite tag, written before
    // any case.
    double total = 0;
    std::size_t failures = 0;
    for (const auto& c : suite.cases) {
        total += c.seconds;
        if (c.failure)
            ++failures;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuite name=\"" + xmlEscape(suite.name, true) + "\" tests=\"" + std::to_string(suite.cases.size()) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" time=\"" + seconds(total) + "\">\n";
    for (const auto& c : suite.cases) {
        xml += "  <testcase name=\"" + xmlEscape(c.name, true) + "\" classname=\"" + xmlEscape(c.className, true) +
               "\" time=\"" + seconds(c.seconds) + "\"";
        if (!c.failure) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n    <failure message=\"" + xmlEscape(c.failure->message, true) + "\">" + xmlEscape(c.failure->text) +
               "</failure>\n  </testcase>\n";
    }
    xml += "</testsuite>\n";
    return xml;
}

bool writeFileAtomically(const std::string& path, std::string_view content, std::string* error)
{
    // Reads errno when called, so each caller must restore the original error after cleaning up;
    // close and unlink can overwrite it.
    const auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::filesystem::path target(path);
    std::filesystem::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For "out/report.xml" the template is "out/.report.xml.XXXXXX".
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X's in place, so from here temp holds the real name used by unlink and
    // rename.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail("cannot create a temporary file in " + dir.string());
    // mkstemp makes the file private; a report is for everybody who reads the build.
    ::fchmod(fd, 0644);
    // write may accept only part of the data, so the loop continues from the count so far; an
    // interrupted call is repeated.
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = saved;
            return fail("cannot write " + temp);
        }
        written += static_cast<std::size_t>(n);
    }
    // The file is closed even if the sync failed, and the sync error is the one reported. Both
    // must succeed before the rename, or an incomplete file could replace a good report.
    const int syncError = ::fsync(fd) == 0 ? 0 : errno;
    const int closeError = ::close(fd) == 0 ? 0 : errno;
    if (syncError != 0 || closeError != 0) {
        ::unlink(temp.c_str());
        errno = syncError != 0 ? syncError : closeError;
        return fail("cannot write " + temp);
    }
    // Until this succeeds an existing file at path is untouched; on failure only the temporary
    // file is removed.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return fail("cannot replace " + path);
    }
    return true;
}

}  // namespace vantor::cli
