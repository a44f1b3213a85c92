/*
 * Implements request params and headers: their dictionary forms, keyed access, copies, defaults,
 * and the reading of params out of a query string. Keyed reads and writes try the class's own
 * fields first and hand other keys to QEObject. For a param, setValue puts a duplicate check
 * before the base's edit path, while assignValue and the plain setters go round that check.
 */
#include "model/QEParam.h"

#include <algorithm>

#include "model/DictRead.h"
#include "model/QEParamGroup.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/VxUtil.h"

namespace vantor {

namespace {

// Keeps empty parts, so n separators always give n + 1 parts: "a=" splits into "a" and "", and an
// empty text gives one empty part. parseUrlString relies on this when it counts parts.
std::vector<std::string> splitAll(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(sep, start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

}  // namespace

std::shared_ptr<QEParam> QEParam::fromDict(const JsonValue& dict)
{
    auto param = std::make_shared<QEParam>();
    param->readBaseDict(dict);
    param->m_paramKey = dictText(dict, "paramKey");
    param->m_paramType = dictText(dict, "paramType");
    param->m_filename = dictText(dict, "filename");
    param->m_method = dictText(dict, "method");
    param->m_contentType = dictText(dict, "contentType");
    // Asked after the other fields are loaded, so that the answer concerns the loaded param and
    // not a blank one.
    if (param->carriesValue())
        param->m_paramValue = dictText(dict, "paramValue");
    return param;
}

JsonValue QEParam::toDict() const
{
    JsonValue dict = QEObject::toDict();
    dict.set("paramKey", m_paramKey);
    dict.set("paramType", m_paramType);
    dict.set("filename", m_filename);
    dict.set("method", m_method);
    dict.set("contentType", m_contentType);
    // The same condition as in fromDict; a param that fails it loses its value on a save and
    // reload.
    if (carriesValue())
        dict.set("paramValue", m_paramValue);
    return dict;
}

std::optional<std::string> QEParam::valueForKey(std::string_view key) const
{
    if (key == "paramType")
        return m_paramType;
    if (key == "paramKey")
        return m_paramKey;
    if (key == "filename")
        return m_filename;
    if (key == "paramValue")
        return m_paramValue;
    if (key == "method")
        return m_method;
    if (key == "contentType")
        return m_contentType;
    return QEObject::valueForKey(key);
}

bool QEParam::assignValue(std::string_view key, const std::string& value)
{
    if (key == "paramType")
        m_paramType = value;
    else if (key == "paramKey")
        m_paramKey = value;
    else if (key == "filename")
        m_filename = value;
    else if (key == "paramValue")
        m_paramValue = value;
    else if (key == "method")
        m_method = value;
    else if (key == "contentType")
        m_contentType = value;
    else
        return QEObject::assignValue(key, value);
    return true;
}

std::optional<EditRefusal> QEParam::setValue(const std::string& value, const std::string& key)
{
    // Only the name and the key must be unique, and only inside a group; a param without a parent
    // group skips the check. The param's own method, through isPost(), is part of the question.
    if ((key == "paramKey" || key == "name") && m_parentGroup &&
        m_parentGroup->paramValueExists(value, key, isPost())) {
        // Nothing has been assigned yet, so the value read here is the one the field keeps.
        return EditRefusal{key == "name" ? "Param name already exists!" : "Param key already exists!",
                           valueForKey(key).value_or(std::string())};
    }
    setValueUnvalidated(value, key);
    return std::nullopt;
}

// The copy points to the same parent group, but is not added to that group's list here. Row index
// and expanded state start at their defaults.
std::shared_ptr<QEParam> QEParam::copy() const
{
    auto copy = std::make_shared<QEParam>();
    copy->copyBaseFrom(*this);
    copy->m_paramType = m_paramType;
    copy->m_paramKey = m_paramKey;
    copy->m_filename = m_filename;
    copy->m_method = m_method;
    copy->m_paramValue = m_paramValue;
    copy->m_contentType = m_contentType;
    copy->m_parentGroup = m_parentGroup;
    return copy;
}

std::shared_ptr<QEParam> QEParam::makeDefault(const ParamList& siblings, bool isPost)
{
    auto param = makeUnnamed(isPost);
    // Name and key are made unique separately, so their suffixes can differ: beside a sibling
    // named "Param" with key "Id", the new param becomes "Param_1" with key "Key".
    param->setName(QEObject::objectValueByValue(nullptr, "Param", "name", siblings));
    param->setParamKey(QEObject::objectValueByValue(nullptr, "Key", "paramKey", siblings));
    return param;
}

std::shared_ptr<QEParam> QEParam::makeUnnamed(bool isPost)
{
    auto param = std::make_shared<QEParam>();
    param->setParamValue("Value");
    param->setParamType("String");
    param->setMethod(isPost ? "Post" : "Get");
    return param;
}

bool QEParam::listHasKey(const ParamList& list, std::string_view key)
{
    // Each entry is dereferenced, so the list must hold no null pointers.
    return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p->paramKey() == key; });
}

// Reads key=value pairs from a URL or from a bare query text. For "a=1&b=&c" the values are a →
// "1" and b → "", and the keys are a, b; "c" has no equals sign and is skipped. Texts are taken as
// they stand, with no percent-decoding.
QEParam::ParsedQuery QEParam::parseUrlString(const std::string& text)
{
    ParsedQuery result;
    std::string query;
    if (VxUtil::isHttpURL(text)) {
        auto pieces = splitAll(text, '?');
        // A URL without a question mark has no query, so the result stays empty.
        if (pieces.size() < 2)
            return result;
        for (std::size_t i = 1; i < pieces.size(); ++i)
            query += pieces[i];
    } else {
        query = text;
    }
    std::vector<std::string> keys;
    for (const std::string& piece : splitAll(query, '&')) {
        auto parts = splitAll(piece, '=');
        // A piece with a second equals sign splits into three parts and is skipped too.
        if (parts.size() != 2)
            continue;
        // A repeated key keeps its last value here but is listed once per occurrence in allKeys:
        // "a=1&a=2" gives one value, "2", and the keys a, a.
        result.values[parts[0]] = parts[1];
        keys.push_back(parts[0]);
    }
    result.allKeys = std::move(keys);
    return result;
}

std::shared_ptr<QEApiHeader> QEApiHeader::fromDict(const JsonValue& dict)
{
    auto header = std::make_shared<QEApiHeader>();
    header->readBaseDict(dict);
    header->m_headerKey = dictText(dict, "headerKey");
    header->m_headerValue = dictText(dict, "headerValue");
    return header;
}

JsonValue QEApiHeader::toDict() const
{
    JsonValue dict = QEObject::toDict();
    dict.set("headerKey", m_headerKey);
    dict.set("headerValue", m_headerValue);
    return dict;
}

std::optional<std::string> QEApiHeader::valueForKey(std::string_view key) const
{
    if (key == "headerKey")
        return m_headerKey;
    if (key == "headerValue")
        return m_headerValue;
    return QEObject::valueForKey(key);
}

// Returns false only when QEObject does not know the key either; setValueUnvalidated then logs it
// and records no edit.
bool QEApiHeader::assignValue(std::string_view key, const std::string& value)
{
    if (key == "headerKey")
        m_headerKey = value;
    else if (key == "headerValue")
        m_headerValue = value;
    else
        return QEObject::assignValue(key, value);
    return true;
}

std::shared_ptr<QEApiHeader> QEApiHeader::copy() const
{
    auto copy = std::make_shared<QEApiHeader>();
    copy->copyBaseFrom(*this);
    copy->m_headerKey = m_headerKey;
    copy->m_headerValue = m_headerValue;
    return copy;
}

}  // namespace vantor
