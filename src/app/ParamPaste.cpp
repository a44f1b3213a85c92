/*
 * Turns clipboard text into changes of one parameter list. pasteIntoParamList() asks the clipboard
 * code what the text is and takes one of two routes: query texts and plain JSON objects become key
 * and value pairs that update or add parameters, while copied parameters are adapted to the list
 * and inserted. Both routes count the additions and ask before changing anything, then hand new
 * rows to the target's insert callback in a single call. The list in the target serves for lookups
 * and unique names; new rows reach the real one through the callback.
 */
#include "ParamPaste.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "LargePaste.h"
#include "clipboard/QEClipboard.h"
#include "json/JsonReader.h"
#include "model/UniqueNames.h"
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
    // A key written twice ("c=1&c=2") is one parameter, with the last value, at the place it
    // first appeared; the navigator's paste of an address does the same.
    std::unordered_map<std::string_view, bool> seen;
    for (const auto& key : *parsed.allKeys) {
        if (!seen.emplace(key, true).second)
            continue;
        auto it = parsed.values.find(key);
        // A key without an entry in the values map is kept with no value, so it still makes or
        // updates a parameter, with empty text.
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
    // Starting from no value leaves true, null, arrays and nested objects as bare keys. A name met
    // twice keeps its later value but takes one place in the map.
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

bool confirmAdding(const ParamPasteTarget& target, std::size_t count)
{
    return !target.host || confirmLargePaste(*target.host, count, "parameters");
}

bool pasteKeyValues(const ParamPasteTarget& target, const KeyValues& pairs)
{
    // The parameter each key gives its value to: the first of the list with that key (for POST
    // data only one that carries a value).
    std::unordered_map<std::string_view, QEParam*> byKey;
    byKey.reserve(target.params.size());
    // try_emplace keeps the first entry for a key, so with two parameters keyed c a pasted c=5
    // goes to the upper one and the lower stays as it is.
    for (const auto& p : target.params)
        if (!target.isPost || p->carriesValue())
            byKey.try_emplace(p->paramKey(), p.get());
    // Updates are not counted: 10,050 pairs of which 100 match existing keys make 9,950 additions
    // and raise no question.
    const auto adds = static_cast<std::size_t>(
        std::count_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return !byKey.count(pair.first); }));
    if (!confirmAdding(target, adds))
        return false;

    // Opened after the question, so that a No leaves no empty group behind; from here on each path
    // must reach endUndoGrouping().
    QEUndoManager& undo = AppContext::current().undoManager();
    undo.beginUndoGrouping();
    // New parameters are named against the list as it is; the insert then keeps them apart.
    UniqueNames names(target.params, "name"), keys(target.params, "paramKey");
    ParamList added;
    added.reserve(adds);
    const auto base = static_cast<std::int64_t>(target.params.size());
    for (std::size_t j = 0; j < pairs.size(); ++j) {
        const std::string& key = pairs[j].first;
        const std::optional<std::string>& value = pairs[j].second;
        const std::string text = value.value_or(std::string());
        if (auto existing = byKey.find(key); existing != byKey.end()) {
            existing->second->setValue(text, "paramValue");
            continue;
        }
        auto param = QEParam::makeUnnamed(target.isPost);
        param->setName(names.unique(key));
        param->setParamKey(keys.unique(key));
        param->setParamValue(text);
        // j counts updated pairs too, so indexes may skip but keep the pasted order: in a list of
        // 3, a match at j = 0 and a new key at j = 1 give the new row index 4.
        param->setRowIndex(base + static_cast<std::int64_t>(j));
        added.push_back(std::move(param));
    }
    if (!added.empty())
        target.insert(added);
    undo.endUndoGrouping();
    return true;
}

bool pasteParams(const ParamPasteTarget& target, const std::string& text, ClipboardKind kind)
{
    const ParamList pasted = QEClipboard::objectsForJsonString<QEParam>(text, kind);
    // The same test as the skip in the loop below, so the number in the question is the number
    // inserted.
    const auto accepted = static_cast<std::size_t>(std::count_if(pasted.begin(), pasted.end(), [&](const auto& p) {
        return p->paramType() != "File" || target.acceptsFileParams;
    }));
    if (!confirmAdding(target, accepted))
        return false;
    UniqueNames names(target.params, "name"), keys(target.params, "paramKey");
    ParamList taken;
    taken.reserve(accepted);
    const auto base = static_cast<std::int64_t>(target.params.size());
    for (std::size_t i = 0; i < pasted.size(); ++i) {
        const auto& param = pasted[i];
        if (param->paramType() == "File" && !target.acceptsFileParams)
            continue;
        param->setName(names.unique(param->name()));
        param->setParamKey(keys.unique(param->paramKey()));
        // A parameter copied from a GET list and pasted into POST data changes sides here.
        param->setMethod(target.isPost ? "Post" : "Get");
        param->setRowIndex(base + static_cast<std::int64_t>(i));
        taken.push_back(param);
    }
    if (!taken.empty())
        target.insert(taken);
    return true;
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
            // An address goes through the same query parser as a bare query, so what counts is its
            // pairs; a text without keys changes nothing.
            const KeyValues pairs = queryPairs(text);
            if (pairs.empty())
                return false;
            return pasteKeyValues(target, pairs);
        }
        case ClipboardKind::NewBean: {
            const auto members = objectMembers(text);
            if (!members || members->empty())
                return false;
            return pasteKeyValues(target, *members);
        }
        case ClipboardKind::Param:
        case ClipboardKind::ParamArray:
            return pasteParams(target, text, *kind);
        default:
            return false;
    }
}

}  // namespace vantor
