#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "TempDir.h"
#include "secrets/KeyringSecretStore.h"

using namespace vantor;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(SecretStoreChoice, WithoutAKeyringSecretsStayInMemoryAndTheWindowIsTold)
{
    // A session bus address where nothing listens: what a desktop without a keyring (or a
    // terminal without a session) gives libsecret.
    vantor::test::TempDir dir;
    const std::string address = "unix:path=" + dir.file("no-bus");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    ScopedEnv display("DISPLAY", nullptr);

    std::string reason;
    EXPECT_FALSE(KeyringSecretStore::isReachable(&reason));
    EXPECT_FALSE(reason.empty());
    auto choice = chooseSecretStore();
    ASSERT_TRUE(choice.store);
    EXPECT_FALSE(choice.store->persistent());
    EXPECT_EQ(choice.notice, "No keyring: secrets are kept for this session only");
    EXPECT_FALSE(choice.reason.empty());

    // The session store does keep what is put into it, for this process.
    const SecretKey key{"w", "p", "e", "n"};
    EXPECT_TRUE(choice.store->put(key, "v"));
    EXPECT_EQ(choice.store->get(key), "v");
    EXPECT_TRUE(choice.store->erase(key));
    EXPECT_FALSE(choice.store->get(key));
}
