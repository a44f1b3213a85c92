/*
 * Puts request addresses together from text: percent-encodes whole addresses or single query
 * parts, joins a path and picks the separator for a further parameter. Escaping works on bytes, so
 * a UTF-8 character becomes several escapes.
 */
#include "util/UrlAddress.h"

namespace vantor::urladdress {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The byte must be unsigned for the shift to stay within the table; C3 gives %C3.
void percent(std::string& out, unsigned char c)
{
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

}  // namespace

std::string escapeUrl(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // The percent sign is escaped too, so text already encoded is encoded again: %20 becomes
        // %2520.
        if (c <= 0x20 || c >= 0x7F ||
            std::string_view("\"<>%{}|\\^`").find(static_cast<char>(c)) != std::string_view::npos)
            percent(out, c);
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string escapeQueryPart(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Leaves out & = + and #, which would otherwise split or change the query; "a&b" becomes
        // "a%26b".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~!$'()*,;:@/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain)
            out.push_back(static_cast<char>(c));
        else
            percent(out, c);
    }
    return out;
}

std::string joinPath(std::string_view url, std::string_view path)
{
    std::string out(url);
    // Drops one doubled slash but adds none: "a/" and "/b" give "a/b", "a" and "b" give "ab".
    if (!out.empty() && out.back() == '/' && !path.empty() && path.front() == '/')
        path.remove_prefix(1);
    out += path;
    return out;
}

std::string_view querySeparator(std::string_view address)
{
    if (address.find('?') == std::string_view::npos)
        return "?";
    // A question mark was found, so the address is not empty and back() is valid.
    if (address.back() == '?' || address.back() == '&')
        return "";
    return "&";
}

}  // namespace vantor::urladdress
