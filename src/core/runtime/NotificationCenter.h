#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>
#include <vector>

namespace vantor {

// Synchronous, typed change notifications. Each notification is a payload struct with a
// static `name` (the system's notification name); observers register for a payload type with
// an owner token and get every post of that type, on the posting thread, before post() returns.
// Observers may be added or removed while a post is being delivered: a removed observer gets
// nothing more, an added one gets the next post.
class NotificationCenter final {
public:
    using Token = std::uint64_t;

    template <class N>
    Token observe(const void* owner, std::function<void(const N&)> handler)
    {
        return add(owner, std::type_index(typeid(N)),
                   [h = std::move(handler)](const void* payload) { h(*static_cast<const N*>(payload)); });
    }

    // Every notification, by name, after its typed observers (for logging and ordering checks).
    Token observeAll(const void* owner, std::function<void(std::string_view name)> handler);

    template <class N>
    void post(const N& notification)
    {
        deliver(std::type_index(typeid(N)), N::name, &notification);
    }

    void removeObserver(Token token);
    // Removes every observer registered with this owner.
    void removeObserver(const void* owner);
    std::size_t observerCount() const;

private:
    struct Entry {
        Token token;
        const void* owner;
        std::type_index type;
        bool all;
        std::shared_ptr<const std::function<void(const void*)>> handler;
        std::shared_ptr<const std::function<void(std::string_view)>> allHandler;
        bool alive;
    };

    Token add(const void* owner, std::type_index type, std::function<void(const void*)> handler);
    void deliver(std::type_index type, std::string_view name, const void* payload);
    void compact();

    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
    int m_delivering = 0;
    bool m_needsCompaction = false;
};

}  // namespace vantor
