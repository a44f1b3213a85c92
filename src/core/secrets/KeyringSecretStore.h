#pragma once

#include <memory>
#include <string>

#include "secrets/SecretStore.h"

namespace vantor {

// Secrets in the desktop's keyring, through the Secret Service (libsecret): each value is one
// item of the default collection under the schema "org.vantor.Secret" with the attributes
// "workspace", "project", "environment" and "name". The calls are synchronous: each is one
// round trip to the keyring over the session bus (the keyring may ask the user to unlock it).
class KeyringSecretStore final : public SecretStore {
public:
    static constexpr const char* kSchemaName = "org.vantor.Secret";

    bool persistent() const override { return true; }

    // Whether a Secret Service answers on the session bus; when not, `reason` says why (no
    // session bus, no keyring daemon, ...).
    static bool isReachable(std::string* reason = nullptr);

protected:
    std::optional<std::string> doGet(const SecretKey& key, std::string& error) const override;
    bool doPut(const SecretKey& key, std::string_view value, std::string& error) override;
    bool doErase(const SecretKey& key, std::string& error) override;
};

// The store a program should use: the keyring when one is reachable, else a store in memory.
struct SecretStoreChoice {
    static constexpr const char* kSessionOnlyNotice = "No keyring: secrets are kept for this session only";

    std::shared_ptr<SecretStore> store;
    // Empty with the keyring; kSessionOnlyNotice with the memory store, for the window to show.
    std::string notice;
    // Why the keyring was not reachable (for the diagnostics log); empty with the keyring.
    std::string reason;
};
SecretStoreChoice chooseSecretStore();

}  // namespace vantor
