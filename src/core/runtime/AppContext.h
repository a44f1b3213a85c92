#pragma once

#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>

#include "runtime/Clock.h"
#include "runtime/Dispatcher.h"
#include "runtime/Log.h"
#include "runtime/NotificationCenter.h"
#include "runtime/QEUndoManager.h"
#include "runtime/UserDefaults.h"

namespace vantor {

// Owns the process-wide objects: the notification centre, the shared undo manager, the
// workspace modified flag, the user defaults, the main-thread dispatcher, the clock and the
// diagnostics log. main() creates one; every test creates its own. Constructing a context
// installs it as the current one; destroying it puts the previous one back.
class AppContext final {
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // The installed context. Calling current() with none installed is a programming error.
    static AppContext& current();
    static AppContext* currentOrNull();

    NotificationCenter& notifications() { return m_notifications; }
    QEUndoManager& undoManager() { return m_undoManager; }
    Log& log() { return m_log; }

    // The workspace modified flag: the workspace has unsaved changes.
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    UserDefaults& userDefaults() { return *m_userDefaults; }
    void setUserDefaults(std::unique_ptr<UserDefaults> defaults) { m_userDefaults = std::move(defaults); }

    // The main-thread dispatcher. By default a RunLoop, which the CLI and the tests drive.
    Dispatcher& dispatcher() { return *m_dispatcher; }
    // The same, for work on other threads that may outlive the context.
    const std::shared_ptr<Dispatcher>& sharedDispatcher() const { return m_dispatcher; }
    // The default RunLoop, or null when another dispatcher was installed.
    RunLoop* runLoop() { return dynamic_cast<RunLoop*>(m_dispatcher.get()); }
    void setDispatcher(std::shared_ptr<Dispatcher> dispatcher) { m_dispatcher = std::move(dispatcher); }

    Clock& clock() { return *m_clock; }
    void setClock(std::unique_ptr<Clock> clock) { m_clock = std::move(clock); }

    // Further process-wide objects of the layers above (the global settings, the request
    // manager): made on first use, with this context when they take one, kept for the life of
    // the context.
    template <class T>
    T& service()
    {
        auto& slot = m_services[std::type_index(typeid(T))];
        if (!slot) {
            if constexpr (std::is_constructible_v<T, AppContext&>)
                slot = std::make_shared<T>(*this);
            else
                slot = std::make_shared<T>();
        }
        return *static_cast<T*>(slot.get());
    }
    template <class T>
    T* serviceIfCreated()
    {
        auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    AppContext* m_previous;
    Log m_log;
    NotificationCenter m_notifications;
    QEUndoManager m_undoManager;
    bool m_modified = false;
    std::unique_ptr<UserDefaults> m_userDefaults;
    std::shared_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<Clock> m_clock;
    std::map<std::type_index, std::shared_ptr<void>> m_services;
};

}  // namespace vantor
