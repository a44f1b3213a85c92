#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace vantor {

class AppContext;

// Where a secret (a token, a password, an API key) is kept: never in the workspace file, never
// in a log. The key names the workspace, the project, the environment and the secret's name
// within them; a part that does not apply is "".
struct SecretKey {
    std::string workspace;
    std::string project;
    std::string environment;
    std::string name;

    friend bool operator<(const SecretKey& a, const SecretKey& b)
    {
        return std::tie(a.workspace, a.project, a.environment, a.name) <
               std::tie(b.workspace, b.project, b.environment, b.name);
    }
};

// The hook for the desktop's keyring: the window installs an implementation backed by it;
// everything else works with whatever store the context has.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> get(const SecretKey& key) const = 0;
    // Stores the value; an empty value removes the secret.
    virtual void put(const SecretKey& key, const std::string& value) = 0;
};

// Secrets for the life of the process only: the default store, and the one the command line
// and the tests use.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<std::string> get(const SecretKey& key) const override;
    void put(const SecretKey& key, const std::string& value) override;

private:
    std::map<SecretKey, std::string> m_values;
};

// The context's secret store: an InMemorySecretStore until another is installed.
SecretStore& secretStore(AppContext& context);
void installSecretStore(AppContext& context, std::unique_ptr<SecretStore> store);

}  // namespace vantor
