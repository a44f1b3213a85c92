#include "export/ExportSupport.h"

#include <plist/plist.h>

#include <cstdio>
#include <memory>

#include "Resources.h"
#include "runtime/AppContext.h"
#include "runtime/Log.h"
#include "util/Format.h"
#include "util/TextEncoding.h"
#include "util/VxUtil.h"

namespace vantor::exportsupport {

std::optional<std::string> loadTemplate(std::string_view name)
{
    const std::string resource = std::string(name) + ".strings";
    const auto bytes = resources::find(resource);
    if (!bytes) {
        vlog(LogLevel::Error, format("Export template %@ is missing", resource));
        return std::nullopt;
    }
    auto text = utf16WithBomToUtf8(*bytes);
    if (!text)
        vlog(LogLevel::Error, format("Export template %@ is not UTF-16 text with a byte order mark", resource));
    return text;
}

std::string exportDate()
{
    AppContext* context = AppContext::currentOrNull();
    const double now = context ? context->clock().now() : SystemClock().now();
    return VxUtil::timeIntervalSince1970Format(now, "yy-MM-dd");
}

namespace {

// Text for the plist writer, which takes C strings: NUL (which would end the text there) and
// the noncharacters U+FFFE and U+FFFF, which no XML document can hold in any form, become
// U+FFFD, the replacement character.
std::string plistText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else if (c == '\xEF' && text.substr(i, 3) == "\xEF\xBF\xBE") {
            out += "\xEF\xBF\xBD";
            i += 2;
        } else if (c == '\xEF' && text.substr(i, 3) == "\xEF\xBF\xBF") {
            out += "\xEF\xBF\xBD";
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

plist_t toPlist(const JsonValue& value)
{
    if (value.isObject()) {
        plist_t dict = plist_new_dict();
        for (const JsonMember& m : value.members())
            plist_dict_set_item(dict, plistText(m.name()).c_str(), toPlist(m.value));
        return dict;
    }
    if (value.isArray()) {
        plist_t array = plist_new_array();
        for (const JsonValue& e : value.elements())
            plist_array_append_item(array, toPlist(e));
        return array;
    }
    return plist_new_string(plistText(value.stringView()).c_str());
}

// The writer puts control characters of the text into the XML as they are, which makes the
// document unreadable (XML allows none but tab, line feed and carriage return, and a reader
// turns a raw carriage return into a line feed). The document's own markup uses only line
// feeds and tabs, so every other control character comes from a text: it becomes a character
// reference, which plist readers turn back into the character.
std::string withControlReferences(std::string_view xml)
{
    std::string out;
    out.reserve(xml.size());
    for (const char ch : xml) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\n' && c != '\t') {
            char reference[8];
            std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
            out += reference;
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace

std::string xmlPropertyList(const JsonValue& root)
{
    std::unique_ptr<void, void (*)(plist_t)> plist(toPlist(root), plist_free);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(plist.get(), &xml, &length);
    std::string out = xml ? withControlReferences(std::string_view(xml, length)) : std::string();
    if (xml)
        plist_to_xml_free(xml);
    return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view p : parts) {
        if (p.empty())
            continue;
        if (!out.empty())
            out.push_back('/');
        out.append(p);
    }
    return out;
}

bool writePlanned(const std::string& destination, const ExportFiles& files)
{
    const ExportResult result = writeExportFiles(destination, files);
    for (const std::string& error : result.errors)
        vlog(LogLevel::Warning, error);
    return result.ok;
}

}  // namespace vantor::exportsupport
