/*
 * Writes strings and flat dictionaries in the old-style property list syntax. Each key and value
 * goes through the same quoting step, which leaves simple words bare and escapes the rest.
 */
#include "util/OldStylePlist.h"

#include "util/Format.h"

namespace vantor {

namespace {

bool isBare(std::string_view text)
{
    // An empty string has to be quoted, or nothing would stand in its place.
    if (text.empty())
        return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("_$+/:.-").find(c) != std::string_view::npos;
        if (!plain)
            return false;
    }
    return true;
}

}  // namespace

std::string oldStylePlistString(std::string_view text)
{
    if (isBare(text))
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast keeps UTF-8 bytes from 0x80 up from counting as negative and being
                // escaped; 0x1B becomes \U001b.
                if (static_cast<unsigned char>(c) < 0x20)
                    out += format("\\U%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                else
                    out += c;  // UTF-8 stays readable
        }
    }
    out += '"';
    return out;
}

std::string oldStylePlistDictionary(const std::map<std::string, std::string>& entries)
{
    std::string out = "{\n";
    // The map iterates in key order, so equal dictionaries give identical text. An entry reads
    // like: name = "My App";
    for (const auto& [key, value] : entries)
        out += "    " + oldStylePlistString(key) + " = " + oldStylePlistString(value) + ";\n";
    out += "}";
    return out;
}

}  // namespace vantor
