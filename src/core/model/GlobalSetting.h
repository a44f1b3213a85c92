#pragma once

#include <memory>
#include <optional>
#include <string>

#include "json/JsonValue.h"

namespace vantor {

class QEProject;
class QEUndoManager;

// The process-wide settings saved with the workspace ("workspace_setting"), the shared undo
// manager and the example project shipped with the application.
class GlobalSetting final {
public:
    // The instance of the current context, made on first use.
    static GlobalSetting& shared();
    static QEUndoManager& undoManager();

    // Carried through save and load; no view uses it.
    const JsonValue& expandedItems() const { return m_expandedItems; }
    // The navigator's vertical scroll offset ("%f").
    const std::optional<std::string>& lastResultYOffset() const { return m_lastResultYOffset; }
    void setLastResultYOffset(std::optional<std::string> v) { m_lastResultYOffset = std::move(v); }

    JsonValue toDict() const;
    // "lastResultYOffset" as text ("" when missing); "expandedItems" replaces the list only
    // when it is an array.
    void reloadWithDict(const JsonValue& dict);

    // The example project resource: UTF-16 text with a byte order mark.
    static std::optional<std::string> helloworldProjectString();
    // The example project, or nothing when the resource is missing or not a JSON object.
    static std::shared_ptr<QEProject> helloworldProject();

private:
    JsonValue m_expandedItems = JsonValue::array();
    std::optional<std::string> m_lastResultYOffset = "0";
};

}  // namespace vantor
