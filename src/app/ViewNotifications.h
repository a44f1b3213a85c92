#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Notifications that views exchange among themselves, over the same notification centre as the
// model's (runtime/Notifications.h); the core neither posts nor reads them.

namespace vantor {

class QEObject;
class QEApi;

// The navigator's selection changed.
struct ProjectPanelChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_PROJECTPANEL_CHANGED";
    std::optional<std::vector<std::shared_ptr<QEObject>>> selection;  // none when nothing is selected
};

// The navigator selected one Api (it is the primary row).
struct ApiSelectionChangedNotification {
    static constexpr std::string_view name = "QENOTIFICATION_APISELECTION_CHANGED";
    std::shared_ptr<QEApi> api;
};

}  // namespace vantor
