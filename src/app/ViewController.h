#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "UiHost.h"
#include "runtime/AppContext.h"

namespace vantor {

// A list of listeners for one kind of change. Listeners may connect or disconnect while a
// change is being delivered: a removed one gets nothing more, an added one gets the next.
template <class Change>
class ChangeSignal final {
public:
    using Slot = std::function<void(const Change&)>;
    using Connection = std::uint64_t;

    Connection connect(Slot slot)
    {
        const Connection id = m_next++;
        m_slots.push_back({id, std::make_shared<Slot>(std::move(slot))});
        return id;
    }
    void disconnect(Connection id)
    {
        std::erase_if(m_slots, [id](const Entry& e) { return e.id == id; });
    }

    void send(const Change& change) const
    {
        // A snapshot, so that a listener that disconnects (itself or another) during the
        // delivery does not invalidate the walk.
        const std::vector<Entry> snapshot = m_slots;
        for (const Entry& e : snapshot) {
            const bool stillConnected =
                std::any_of(m_slots.begin(), m_slots.end(), [&](const Entry& live) { return live.id == e.id; });
            if (stillConnected)
                (*e.slot)(change);
        }
    }

private:
    struct Entry {
        Connection id;
        std::shared_ptr<Slot> slot;
    };
    std::vector<Entry> m_slots;
    Connection m_next = 1;
};

// The one shape of every view's logic: plain state (read through accessors), commands
// (methods the widget forwards clicks and keys to) and one change signal the widget listens to
// and redraws from. The logic reaches the screen only through the UiHost (alerts, file choosers,
// the clipboard); the widget never reaches into the model behind it.
//
// `Change` is the controller's own description of what changed (usually a small struct with a
// kind and the items concerned). Observers of the model's notifications registered through
// observe() go away with the controller.
template <class Change>
class ViewController {
public:
    explicit ViewController(UiHost& host) : m_host(host), m_center(&AppContext::current().notifications()) {}
    virtual ~ViewController() { m_center->removeObserver(this); }
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    ChangeSignal<Change>& changed() { return m_changed; }
    UiHost& host() const { return m_host; }

protected:
    void notifyChanged(const Change& change) { m_changed.send(change); }

    template <class N>
    void observe(std::function<void(const N&)> handler)
    {
        m_center->observe<N>(this, std::move(handler));
    }
    template <class N>
    void post(const N& notification)
    {
        m_center->post(notification);
    }

private:
    UiHost& m_host;
    NotificationCenter* m_center;
    ChangeSignal<Change> m_changed;
};

}  // namespace vantor
