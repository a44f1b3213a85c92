#include "clipboard/QEClipboard.h"

#include <array>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "model/QEApiFolder.h"
#include "model/QEBeanFolder.h"
#include "model/QEProject.h"
#include "util/VxUtil.h"

namespace vantor {

namespace {

constexpr std::string_view kSourceTypeKey = "QEOBJECT_SOURCE_TYPE";

struct KindRow {
    ClipboardKind kind;
    std::string_view name;
};

constexpr std::array<KindRow, 23> kKinds{{
    {ClipboardKind::ProjectArray, "ProjectArray"},
    {ClipboardKind::ApiArray, "ApiArray"},
    {ClipboardKind::BeanArray, "BeanArray"},
    {ClipboardKind::ParamArray, "ParamArray"},
    {ClipboardKind::PropertyArray, "PropertyArray"},
    {ClipboardKind::ApiFolderArray, "ApiFolderArray"},
    {ClipboardKind::BeanFolderArray, "BeanFolderArray"},
    {ClipboardKind::ApiResultArray, "ApiResultArray"},
    {ClipboardKind::ParamGroupArray, "ParamGroupArray"},
    {ClipboardKind::Project, "Project"},
    {ClipboardKind::Api, "Api"},
    {ClipboardKind::Bean, "Bean"},
    {ClipboardKind::Param, "Param"},
    {ClipboardKind::Property, "Property"},
    {ClipboardKind::ApiFolder, "ApiFolder"},
    {ClipboardKind::BeanFolder, "BeanFolder"},
    {ClipboardKind::ApiResult, "ApiResult"},
    {ClipboardKind::ParamGroup, "ParamGroup"},
    {ClipboardKind::NewBeanArray, "NewBeanArray"},
    {ClipboardKind::NewBean, "NewBean"},
    {ClipboardKind::NewApi, "NewApi"},
    {ClipboardKind::NewParam, "NewParam"},
    {ClipboardKind::CurlCommand, "CurlCommand"},
}};

// The object kinds the system writes to the clipboard, by their kind tag: the single kind and
// the list kind of each.
struct ObjectRow {
    std::string_view tag;
    ClipboardKind single;
    ClipboardKind list;
};

constexpr std::array<ObjectRow, 9> kObjectKinds{{
    {"Project", ClipboardKind::Project, ClipboardKind::ProjectArray},
    {"Bean", ClipboardKind::Bean, ClipboardKind::BeanArray},
    {"Api", ClipboardKind::Api, ClipboardKind::ApiArray},
    {"Param", ClipboardKind::Param, ClipboardKind::ParamArray},
    {"Property", ClipboardKind::Property, ClipboardKind::PropertyArray},
    {"BeanFolder", ClipboardKind::BeanFolder, ClipboardKind::BeanFolderArray},
    {"ApiFolder", ClipboardKind::ApiFolder, ClipboardKind::ApiFolderArray},
    {"ApiResult", ClipboardKind::ApiResult, ClipboardKind::ApiResultArray},
    {"ParamGroup", ClipboardKind::ParamGroup, ClipboardKind::ParamGroupArray},
}};

const ObjectRow* objectRowForTag(std::string_view tag)
{
    for (const auto& row : kObjectKinds)
        if (row.tag == tag)
            return &row;
    return nullptr;
}

const ObjectRow* objectRowForKind(ClipboardKind kind, bool& isList)
{
    for (const auto& row : kObjectKinds) {
        if (row.single == kind || row.list == kind) {
            isList = row.list == kind;
            return &row;
        }
    }
    return nullptr;
}

// The kind tag of a dictionary: nothing when absent. A tag that is not text counts as a tag
// no kind has.
std::optional<std::string_view> sourceType(const JsonValue& dict)
{
    const JsonValue* tag = dict.find(kSourceTypeKey);
    if (!tag)
        return std::nullopt;
    if (!tag->isString())
        return std::string_view();
    return tag->stringView();
}

std::vector<std::string_view> splitAll(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

bool holdsKeyValuePairs(std::string_view text)
{
    for (std::string_view piece : splitAll(text, '&'))
        if (splitAll(piece, '=').size() == 2)
            return true;
    return false;
}

// Appends the objects one dictionary of the tag stands for: the object itself, or a folder's
// children.
void appendBuilt(std::string_view tag, const JsonValue& dict, std::vector<std::shared_ptr<QEObject>>& out)
{
    if (tag == "Project") {
        out.push_back(QEProject::fromDict(dict));
    } else if (tag == "Api") {
        out.push_back(QEApi::fromDict(dict));
    } else if (tag == "Bean") {
        out.push_back(QEBean::fromDict(dict));
    } else if (tag == "Param") {
        out.push_back(QEParam::fromDict(dict));
    } else if (tag == "Property") {
        out.push_back(QEProperty::fromDict(dict));
    } else if (tag == "ApiResult") {
        out.push_back(QEApiResult::fromDict(dict));
    } else if (tag == "ParamGroup") {
        out.push_back(QEParamGroup::fromDict(dict));
    } else if (tag == "ApiFolder") {
        auto folder = QEApiFolder::fromDict(dict);
        out.insert(out.end(), folder->allChildren().begin(), folder->allChildren().end());
    } else if (tag == "BeanFolder") {
        auto folder = QEBeanFolder::fromDict(dict);
        out.insert(out.end(), folder->allChildren().begin(), folder->allChildren().end());
    }
}

// The word curl and a blank first, after white space and the comment lines the cURL copy writes
// before a command that takes secrets from the environment: the light check of a cURL command
// line (what it asks for is read only when it is imported).
bool looksLikeCurlCommand(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (;;) {
        std::size_t at = 0;
        while (at < text.size() && blank(text[at]))
            ++at;
        text.remove_prefix(at);
        if (text.empty() || text[0] != '#')
            break;
        const std::size_t end = text.find('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    return text.size() > 5 && text.substr(0, 4) == "curl" && (blank(text[4]) || text[4] == '\\');
}

}  // namespace

std::string_view clipboardKindName(ClipboardKind kind)
{
    for (const auto& row : kKinds)
        if (row.kind == kind)
            return row.name;
    return {};
}

std::optional<ClipboardKind> clipboardKindFromName(std::string_view name)
{
    for (const auto& row : kKinds)
        if (row.name == name)
            return row.kind;
    return std::nullopt;
}

std::optional<ClipboardKind> QEClipboard::objectTypeForJsonString(std::string_view text)
{
    const std::optional<JsonValue> json = parseJson(text);
    if (!json) {
        if (looksLikeCurlCommand(text))
            return ClipboardKind::CurlCommand;
        if (VxUtil::isHttpURL(text))
            return ClipboardKind::NewApi;
        if (holdsKeyValuePairs(text))
            return ClipboardKind::NewParam;
        return std::nullopt;
    }
    if (json->isArray()) {
        if (json->empty() || !(*json)[0].isObject())
            return std::nullopt;
        const auto tag = sourceType((*json)[0]);
        if (!tag)
            return ClipboardKind::NewBeanArray;
        if (const ObjectRow* row = objectRowForTag(*tag))
            return row->list;
        return std::nullopt;
    }
    // The reader accepts only an object or an array as the whole text.
    const auto tag = sourceType(*json);
    if (tag)
        if (const ObjectRow* row = objectRowForTag(*tag))
            return row->single;
    return ClipboardKind::NewBean;
}

std::vector<std::shared_ptr<QEObject>> QEClipboard::arrayForJsonString(std::string_view text, ClipboardKind kind)
{
    std::vector<std::shared_ptr<QEObject>> out;
    bool isList = false;
    const ObjectRow* row = objectRowForKind(kind, isList);
    if (!row)
        return out;  // the New... kinds build nothing here; each view makes its own objects
    const std::optional<JsonValue> json = parseJson(text);
    if (!json)
        return out;
    if (isList) {
        if (!json->isArray())
            return out;
        // The first element decides the kind of the whole list; an element that is no
        // dictionary, or a dictionary of another kind, would make an object the user did not
        // copy, so it is left out and the rest still pastes.
        for (const JsonValue& element : json->elements()) {
            if (!element.isObject())
                continue;
            const auto tag = sourceType(element);
            if (!tag || *tag != row->tag)
                continue;
            appendBuilt(row->tag, element, out);
        }
        return out;
    }
    if (!json->isObject())
        return out;
    const auto tag = sourceType(*json);
    if (!tag || *tag != row->tag)
        return out;
    appendBuilt(row->tag, *json, out);
    return out;
}

std::string QEClipboard::copyText(std::vector<JsonValue> dictionaries)
{
    return toJsonText(JsonValue::array(std::move(dictionaries))).value_or("[]");
}

JsonValue QEClipboard::copyForm(const QEObject& object)
{
    if (object.kind() == ObjectKind::Bean)
        return static_cast<const QEBean&>(object).copyDict();
    return object.toDict();
}

}  // namespace vantor
