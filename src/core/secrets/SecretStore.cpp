/*
 * The public calls wrap the virtual ones, so that an implementation can write its error text
 * without checking whether the caller wanted it. The memory store fills in these hooks with a map,
 * and takes its mutex in each of them.
 */
#include "secrets/SecretStore.h"

namespace vantor {

std::optional<std::string> SecretStore::get(const SecretKey& key, std::string* error) const
{
    std::string reason;
    auto value = doGet(key, reason);
    // Assigned on success too, which clears any text left from an earlier call.
    if (error)
        *error = std::move(reason);
    return value;
}

bool SecretStore::put(const SecretKey& key, std::string_view value, std::string* error)
{
    std::string reason;
    const bool ok = doPut(key, value, reason);
    if (error)
        *error = std::move(reason);
    return ok;
}

bool SecretStore::erase(const SecretKey& key, std::string* error)
{
    std::string reason;
    const bool ok = doErase(key, reason);
    if (error)
        *error = std::move(reason);
    return ok;
}

std::size_t MemorySecretStore::size() const
{
    std::lock_guard lock(m_mutex);
    return m_values.size();
}

std::optional<std::string> MemorySecretStore::doGet(const SecretKey& key, std::string&) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // The copy is made while the lock is held, so a later put cannot change what the caller got.
    return it->second;
}

bool MemorySecretStore::doPut(const SecretKey& key, std::string_view value, std::string&)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = std::string(value);
    return true;
}

bool MemorySecretStore::doErase(const SecretKey& key, std::string&)
{
    std::lock_guard lock(m_mutex);
    m_values.erase(key);
    return true;
}

}  // namespace vantor
