#include "runtime/SecretStore.h"

#include "runtime/AppContext.h"

namespace vantor {

namespace {

// The context's slot for the store (a service of the context, so each test has its own).
struct SecretStoreSlot {
    std::unique_ptr<SecretStore> store = std::make_unique<InMemorySecretStore>();
};

}  // namespace

std::optional<std::string> InMemorySecretStore::get(const SecretKey& key) const
{
    if (auto it = m_values.find(key); it != m_values.end())
        return it->second;
    return std::nullopt;
}

void InMemorySecretStore::put(const SecretKey& key, const std::string& value)
{
    if (value.empty())
        m_values.erase(key);
    else
        m_values[key] = value;
}

SecretStore& secretStore(AppContext& context)
{
    return *context.service<SecretStoreSlot>().store;
}

void installSecretStore(AppContext& context, std::unique_ptr<SecretStore> store)
{
    if (store)
        context.service<SecretStoreSlot>().store = std::move(store);
}

}  // namespace vantor
