#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace vantor {

// Where a secret variable's value is kept: the workspace (its saved id), the project, the
// environment and the variable, by name. The workspace file keeps only the variable's name and
// that it is secret; the value is found again under this key.
struct SecretKey {
    std::string workspace;
    std::string project;
    std::string environment;
    std::string name;

    friend bool operator==(const SecretKey&, const SecretKey&) = default;
    friend bool operator<(const SecretKey& a, const SecretKey& b)
    {
        return std::tie(a.workspace, a.project, a.environment, a.name) <
               std::tie(b.workspace, b.project, b.environment, b.name);
    }
};

// A place for secret values. Each operation reports a failure as a text in `error` (when
// given) and never throws; error texts never hold a secret value.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Whether what is put here outlives the process (a keyring does, memory does not).
    virtual bool persistent() const = 0;

    // The value under the key; nothing when there is none or the store failed (then `error`
    // says why and is left empty for a key that simply has no value).
    std::optional<std::string> get(const SecretKey& key, std::string* error = nullptr) const;
    // Stores the value under the key, replacing any value there.
    bool put(const SecretKey& key, std::string_view value, std::string* error = nullptr);
    // Removes the value under the key; true also when there was none.
    bool erase(const SecretKey& key, std::string* error = nullptr);

protected:
    virtual std::optional<std::string> doGet(const SecretKey& key, std::string& error) const = 0;
    virtual bool doPut(const SecretKey& key, std::string_view value, std::string& error) = 0;
    virtual bool doErase(const SecretKey& key, std::string& error) = 0;
};

// The fallback when no keyring is reachable: secrets live as long as the process (so a
// workspace reopened in the same session finds them), and are gone after it.
class MemorySecretStore final : public SecretStore {
public:
    bool persistent() const override { return false; }
    std::size_t size() const;

protected:
    std::optional<std::string> doGet(const SecretKey& key, std::string& error) const override;
    bool doPut(const SecretKey& key, std::string_view value, std::string& error) override;
    bool doErase(const SecretKey& key, std::string& error) override;

private:
    mutable std::mutex m_mutex;
    std::map<SecretKey, std::string> m_values;
};

}  // namespace vantor
