/*
 * Checks a secret store against a real keyring: first alone, with one value written, replaced,
 * read and erased, then through a workspace document that is saved and reopened. The reading side
 * uses new store and document objects, so that a value has to come back by way of the keyring.
 * Keys are made of a workspace id and the names of project, environment and variable, and both
 * tests look values up by these four parts.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TempDir.h"
#include "runtime/AppContext.h"
#include "secrets/KeyringSecretStore.h"
#include "util/Uuid.h"
#include "workspace/WorkspaceDocument.h"

// These tests write into the keyring, so they run only in the session that
// tests/keyring/run-in-keyring-session.sh makes (ctest runs them there), never in a user's own.

using namespace vantor;

namespace {

// Both checks keep the test body from running: GTEST_SKIP() returns from SetUp() before the
// keyring is contacted, and a failed ASSERT here is fatal for the test.
class KeyringSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("VANTOR_KEYRING_SESSION"))
            GTEST_SKIP() << "runs only inside its own keyring session: ctest -R keyring_secret_store, or "
                            "sh tests/keyring/run-in-keyring-session.sh <this binary>";
        std::string reason;
        ASSERT_TRUE(KeyringSecretStore::isReachable(&reason)) << "the session's keyring does not answer: " << reason;
    }
};

}  // namespace

TEST_F(KeyringSession, StoresReadsBackInAFreshStoreAndErases)
{
    // A fresh workspace id: nothing from an earlier run can answer for this key.
    const SecretKey key{makeUuid(), "Shop", "dev", "TOKEN"};
    // Holds a two-byte UTF-8 character, a line break and a NUL, to show that the store keeps the
    // bytes as they are.
    static const char kValue[] =
        "s3cr3t \xc3\xbc"
        "nicode\nsecond line\0after a NUL";
    // The length is given because a string made from the pointer alone would end at the NUL
    // inside; minus one drops just the terminator.
    const std::string value(kValue, sizeof kValue - 1);
    {
        KeyringSecretStore store;
        EXPECT_TRUE(store.persistent());
        // Filled beforehand, so the empty text expected below shows that get() clears it when the
        // key is missing.
        std::string error = "unset";
        EXPECT_FALSE(store.get(key, &error));
        EXPECT_EQ(error, "");  // simply not there
        ASSERT_TRUE(store.put(key, "first", &error)) << error;
        ASSERT_TRUE(store.put(key, value, &error)) << error;  // replaces
    }
    KeyringSecretStore fresh;
    std::string error;
    EXPECT_EQ(fresh.get(key, &error), value) << error;
    // Every attribute takes part in the key.
    for (const SecretKey& other :
         {SecretKey{makeUuid(), "Shop", "dev", "TOKEN"}, SecretKey{key.workspace, "Shop2", "dev", "TOKEN"},
          SecretKey{key.workspace, "Shop", "prod", "TOKEN"}, SecretKey{key.workspace, "Shop", "dev", "TOKEN2"}})
        EXPECT_FALSE(fresh.get(other)) << other.workspace << " " << other.project << " " << other.environment << " "
                                       << other.name;
    ASSERT_TRUE(fresh.erase(key, &error)) << error;
    EXPECT_FALSE(fresh.get(key));
    EXPECT_TRUE(fresh.erase(key, &error)) << error;  // nothing left to remove is no failure

    auto choice = chooseSecretStore();
    ASSERT_TRUE(choice.store);
    EXPECT_TRUE(choice.store->persistent());
    EXPECT_EQ(choice.notice, "");
}

TEST_F(KeyringSession, AWorkspaceGetsItsSecretBackFromTheKeyring)
{
    AppContext ctx;
    vantor::test::TempDir dir;
    const std::string path = dir.file("shop.vantor");
    {
        auto project = std::make_shared<QEProject>();
        project->setName("Shop");
        auto dev = std::make_shared<QEEnvironment>();
        dev->setName("dev");
        dev->appendVariable(QEVariable::make("TOKEN", "kept-in-the-keyring", true));
        project->appendEnvironment(dev);
        WorkspaceDocument doc;
        doc.secrets().setStore(std::make_shared<KeyringSecretStore>());
        doc.projects().reloadProjects({project});
        doc.setSaveURL(path);
        ctx.setModified(true);
        ASSERT_TRUE(doc.autoSaveAll());
        EXPECT_TRUE(doc.secretProblems().empty()) << doc.secretProblems().front();
    }
    // The value must not stand in the file as plain text, so the reopened document below has to
    // get it from the keyring.
    EXPECT_EQ(vantor::test::readFile(path).find("kept-in-the-keyring"), std::string::npos);

    WorkspaceDocument reopened;
    reopened.secrets().setStore(std::make_shared<KeyringSecretStore>());
    ASSERT_TRUE(reopened.loadFile(path));
    EXPECT_TRUE(reopened.loadWarnings().empty());
    auto project = reopened.projects().projects().at(0);
    EXPECT_EQ(project->environmentNamed("dev")->variableNamed("TOKEN")->value(), "kept-in-the-keyring");

    // Removing the variable and saving takes the value out of the keyring too.
    auto dev = project->environmentNamed("dev");
    dev->removeVariables({dev->variableNamed("TOKEN")});
    reopened.setSaveURL(path);
    ctx.setModified(true);
    ASSERT_TRUE(reopened.autoSaveAll());
    // A store apart from the document's own, asked with the id of the reopened workspace and the
    // names the value was saved under.
    KeyringSecretStore store;
    EXPECT_FALSE(store.get({reopened.secrets().workspaceId().value(), "Shop", "dev", "TOKEN"}));
}
