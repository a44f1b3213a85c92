/*
 * Holds the settings that travel with the workspace through toDict and reloadWithDict, and builds
 * the example project from a bundled resource. The instance and the undo manager both come from
 * the current AppContext, so a context must exist before either is asked for.
 */
#include "model/GlobalSetting.h"

#include "Resources.h"
#include "json/JsonReader.h"
#include "model/DictRead.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "util/TextEncoding.h"

namespace vantor {

GlobalSetting& GlobalSetting::shared()
{
    return AppContext::current().service<GlobalSetting>();
}

QEUndoManager& GlobalSetting::undoManager()
{
    return AppContext::current().undoManager();
}

JsonValue GlobalSetting::toDict() const
{
    JsonValue dict = JsonValue::object();
    if (m_lastResultYOffset)
        dict.set("lastResultYOffset", *m_lastResultYOffset);
    dict.set("expandedItems", m_expandedItems);
    return dict;
}

void GlobalSetting::reloadWithDict(const JsonValue& dict)
{
    // An offset that toDict left out comes back as "", not as unset, so the next save writes the
    // key.
    m_lastResultYOffset = dictText(dict, "lastResultYOffset");
    if (const JsonValue* items = dictArray(dict, "expandedItems"))
        m_expandedItems = *items;
}

std::optional<std::string> GlobalSetting::helloworldProjectString()
{
    auto bytes = resources::find("HelloworldProjectTemplate.strings");
    if (!bytes)
        return std::nullopt;
    return utf16WithBomToUtf8(*bytes);
}

std::shared_ptr<QEProject> GlobalSetting::helloworldProject()
{
    auto text = helloworldProjectString();
    if (!text)
        return nullptr;
    // Parsed anew on each call, so callers do not share one example project.
    auto dict = parseJson(*text);
    if (!dict || !dict->isObject())
        return nullptr;
    return QEProject::fromDict(*dict);
}

}  // namespace vantor
