#include "ParamPaste.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "clipboard/QEClipboard.h"
#include "json/JsonReader.h"
#include "runtime/AppContext.h"

namespace vantor {

const std::vector<std::string>& paramColumnTitles()
{
    static const std::vector<std::string> titles = {"Name", "Key", "Value", "Type"};
    return titles;
}

std::string paramCellText(const QEParam& param, std::size_t column, bool fileNames)
{
    switch (column) {
        case 0:
            return param.name();
        case 1:
            return param.paramKey();
        case 2:
            return fileNames && param.paramType() == "File" ? param.filename() : param.paramValue();
        case 3:
            return param.paramType();
        default:
            return {};
    }
}

namespace {

// Keys in their order, each with the value it gets (none: a key without a value).
using KeyValues = std::vector<std::pair<std::string, std::optional<std::string>>>;

KeyValues queryPairs(const std::string& text)
{
    KeyValues out;
    const QEParam::ParsedQuery parsed = QEParam::parseUrlString(text);
    if (!parsed.allKeys)
        return out;
    for (const auto& key : *parsed.allKeys) {
        auto it = parsed.values.find(key);
        out.emplace_back(key, it == parsed.values.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
    return out;
}

std::optional<KeyValues> objectMembers(const std::string& text)
{
    std::optional<JsonValue> json = parseJson(text);
    if (!json || !json->isObject())
        return std::nullopt;
    // Plain byte order of the keys: UTF-8 sorts as its code points.
    std::map<std::string, std::optional<std::string>> sorted;
    for (const JsonMember& member : json->members()) {
        std::optional<std::string> shown;
        if (member.value.isString())
            shown = member.value.string();
        else if (member.value.isNumber())
            shown = member.value.numberDisplayText();
        sorted[std::string(member.name())] = std::move(shown);
    }
    return KeyValues(sorted.begin(), sorted.end());
}

void pasteKeyValues(const ParamPasteTarget& target, const KeyValues& pairs)
{
    QEUndoManager& undo = AppContext::current().undoManager();
    undo.beginUndoGrouping();
    ParamList added;
    const auto base = static_cast<std::int64_t>(target.params.size());
    for (std::size_t j = 0; j < pairs.size(); ++j) {
        const std::string& key = pairs[j].first;
        const std::optional<std::string>& value = pairs[j].second;
        const std::string text = value.value_or(std::string());
        auto existing = std::find_if(target.params.begin(), target.params.end(), [&](const auto& p) {
            return p->paramKey() == key && (!target.isPost || p->carriesValue());
        });
        if (existing != target.params.end()) {
            (*existing)->setValue(text, "paramValue");
            continue;
        }
        auto param = target.makeDefault();
        param->setName(target.uniqueValue(key, "name"));
        param->setParamKey(target.uniqueValue(key, "paramKey"));
        param->setParamValue(text);
        param->setRowIndex(base + static_cast<std::int64_t>(j));
        added.push_back(std::move(param));
    }
    if (!added.empty())
        target.insert(added);
    undo.endUndoGrouping();
}

void pasteParams(const ParamPasteTarget& target, const std::string& text, ClipboardKind kind)
{
    const ParamList pasted = QEClipboard::objectsForJsonString<QEParam>(text, kind);
    ParamList taken;
    const auto base = static_cast<std::int64_t>(target.params.size());
    for (std::size_t i = 0; i < pasted.size(); ++i) {
        const auto& param = pasted[i];
        if (param->paramType() == "File" && !target.acceptsFileParams)
            continue;
        param->setName(target.uniqueValue(param->name(), "name"));
        param->setParamKey(target.uniqueValue(param->paramKey(), "paramKey"));
        param->setMethod(target.isPost ? "Post" : "Get");
        param->setRowIndex(base + static_cast<std::int64_t>(i));
        taken.push_back(param);
    }
    if (!taken.empty())
        target.insert(taken);
}

}  // namespace

bool pasteIntoParamList(const ParamPasteTarget& target, std::string_view textView)
{
    if (textView.empty())
        return false;
    const std::string text(textView);
    const std::optional<ClipboardKind> kind = QEClipboard::objectTypeForJsonString(text);
    if (!kind)
        return false;
    switch (*kind) {
        case ClipboardKind::NewParam:
        case ClipboardKind::NewApi: {
            const KeyValues pairs = queryPairs(text);
            if (pairs.empty())
                return false;
            pasteKeyValues(target, pairs);
            return true;
        }
        case ClipboardKind::NewBean: {
            const auto members = objectMembers(text);
            if (!members || members->empty())
                return false;
            pasteKeyValues(target, *members);
            return true;
        }
        case ClipboardKind::Param:
        case ClipboardKind::ParamArray:
            pasteParams(target, text, *kind);
            return true;
        default:
            return false;
    }
}

}  // namespace vantor
