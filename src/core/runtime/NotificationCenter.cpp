/*
 * Keeps observers in one vector in order of registration and calls them synchronously from
 * deliver. Typed observers run first, then those registered through observeAll. Removal only marks
 * an entry dead; compact erases dead entries once no delivery is running, so indexes held by
 * deliver stay valid.
 */
#include "runtime/NotificationCenter.h"

#include <algorithm>

namespace vantor {

NotificationCenter::Token NotificationCenter::add(const void* owner, std::type_index type,
                                                  std::function<void(const void*)> handler)
{
    const Token token = m_nextToken++;
    m_entries.push_back(Entry{token,
                              owner,
                              type,
                              false,
                              std::make_shared<const std::function<void(const void*)>>(std::move(handler)),
                              {},
                              true});
    return token;
}

NotificationCenter::Token NotificationCenter::observeAll(const void* owner,
                                                         std::function<void(std::string_view)> handler)
{
    const Token token = m_nextToken++;
    // typeid(void) only fills the type field; deliver picks these entries by the `all` flag.
    m_entries.push_back(Entry{token,
                              owner,
                              std::type_index(typeid(void)),
                              true,
                              {},
                              std::make_shared<const std::function<void(std::string_view)>>(std::move(handler)),
                              true});
    return token;
}

void NotificationCenter::deliver(std::type_index type, std::string_view name, const void* payload)
{
    // A depth rather than a flag, since a handler may post again: the inner post goes from 2 back
    // to 1 and erases nothing, and the outer one compacts at 0.
    ++m_delivering;
    // Entries added during delivery land behind `count` and are left for the next post. The
    // vector may reallocate under us, so entries are reached by index and handlers copied.
    const std::size_t count = m_entries.size();
    try {
        for (std::size_t i = 0; i < count; ++i) {
            if (!m_entries[i].alive || m_entries[i].all || m_entries[i].type != type)
                continue;
            // This shared_ptr copy keeps the function alive during the call even if the handler
            // adds observers and the vector reallocates.
            auto handler = m_entries[i].handler;
            (*handler)(payload);
        }
        // The alive flag is read afresh here, so an observer removed by a typed handler above is
        // skipped.
        for (std::size_t i = 0; i < count; ++i) {
            if (!m_entries[i].alive || !m_entries[i].all)
                continue;
            auto handler = m_entries[i].allHandler;
            (*handler)(name);
        }
    } catch (...) {
        // Without this step a throwing handler would leave the depth above zero and compact()
        // would never erase again.
        --m_delivering;
        compact();
        throw;
    }
    --m_delivering;
    compact();
}

void NotificationCenter::removeObserver(Token token)
{
    for (Entry& e : m_entries)
        if (e.token == token && e.alive) {
            e.alive = false;
            m_needsCompaction = true;
        }
    compact();
}

void NotificationCenter::removeObserver(const void* owner)
{
    for (Entry& e : m_entries)
        if (e.owner == owner && e.alive) {
            e.alive = false;
            m_needsCompaction = true;
        }
    compact();
}

std::size_t NotificationCenter::observerCount() const
{
    // Entries removed during a delivery may still be in the vector, so its size would count too
    // many.
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.alive; }));
}

void NotificationCenter::compact()
{
    if (m_delivering > 0 || !m_needsCompaction)
        return;
    std::erase_if(m_entries, [](const Entry& e) { return !e.alive; });
    m_needsCompaction = false;
}

}  // namespace vantor
