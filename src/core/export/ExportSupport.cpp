#include "export/ExportSupport.h"

#include <plist/plist.h>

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

plist_t toPlist(const JsonValue& value)
{
    if (value.isObject()) {
        plist_t dict = plist_new_dict();
        for (const JsonMember& m : value.members())
            plist_dict_set_item(dict, std::string(m.name()).c_str(), toPlist(m.value));
        return dict;
    }
    if (value.isArray()) {
        plist_t array = plist_new_array();
        for (const JsonValue& e : value.elements())
            plist_array_append_item(array, toPlist(e));
        return array;
    }
    return plist_new_string(std::string(value.stringView()).c_str());
}

}  // namespace

std::string xmlPropertyList(const JsonValue& root)
{
    std::unique_ptr<void, void (*)(plist_t)> plist(toPlist(root), plist_free);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(plist.get(), &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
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
