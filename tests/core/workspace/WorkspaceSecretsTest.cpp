#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "TempDir.h"
#include "model/QEProject.h"
#include "model/WorkspaceProjectList.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceArchive.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::TempDir;

namespace {

constexpr const char* kSecret = "tok-5f1e9a-very-secret";

// Project "Shop" with environment "dev": HOST (plain) and TOKEN (secret), dev selected.
std::shared_ptr<QEProject> shop()
{
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    auto dev = std::make_shared<QEEnvironment>();
    dev->setName("dev");
    dev->appendVariable(QEVariable::make("HOST", "dev.example.com"));
    dev->appendVariable(QEVariable::make("TOKEN", kSecret, true));
    project->appendEnvironment(dev);
    project->selectEnvironment(dev);
    return project;
}

// Every entry of a zip file, inflated: what anyone who opens the file can read.
std::vector<std::string> entries(const std::string& path)
{
    std::vector<std::string> contents;
    unzFile zip = unzOpen64(path.c_str());
    EXPECT_NE(zip, nullptr);
    if (!zip)
        return contents;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        std::string content;
        char buffer[4096];
        int n;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            content.append(buffer, static_cast<std::size_t>(n));
        unzCloseCurrentFile(zip);
        contents.push_back(std::move(content));
    }
    unzClose(zip);
    return contents;
}

bool save(WorkspaceDocument& doc, const std::string& path)
{
    doc.setSaveURL(path);
    AppContext::current().setModified(true);
    return doc.autoSaveAll();
}

std::shared_ptr<QEVariable> token(const WorkspaceDocument& doc)
{
    return doc.projects().projects().at(0)->environmentNamed("dev")->variableNamed("TOKEN");
}

}  // namespace

TEST(WorkspaceSecrets, SecretValuesLiveInTheStoreNotInTheFile)
{
    AppContext ctx;
    TempDir dir;
    auto store = std::make_shared<MemorySecretStore>();
    const std::string path = dir.file("shop.vantor");
    {
        WorkspaceDocument doc;
        doc.secrets().setStore(store);
        doc.projects().reloadProjects({shop()});
        ASSERT_TRUE(save(doc, path));
        EXPECT_TRUE(doc.secretProblems().empty());
        ASSERT_TRUE(doc.secrets().workspaceId());
        EXPECT_EQ(doc.secrets().workspaceId()->size(), 36u);
        EXPECT_EQ(store->get({*doc.secrets().workspaceId(), "Shop", "dev", "TOKEN"}), kSecret);
    }
    const auto contents = entries(path);
    ASSERT_EQ(contents.size(), 1u);
    for (const auto& content : contents) {
        EXPECT_EQ(content.find(kSecret), std::string::npos);
        EXPECT_NE(content.find("\"TOKEN\""), std::string::npos);  // its name and that it is secret stay
        EXPECT_NE(content.find("dev.example.com"), std::string::npos);
    }
    EXPECT_EQ(vantor::test::readFile(path).find(kSecret), std::string::npos);

    WorkspaceDocument reopened;
    reopened.secrets().setStore(store);
    ASSERT_TRUE(reopened.loadFile(path));
    EXPECT_TRUE(reopened.loadWarnings().empty());
    EXPECT_EQ(token(reopened)->value(), kSecret);
    EXPECT_TRUE(token(reopened)->isSecret());

    // Without the value in the store the workspace still opens, and says what is missing.
    WorkspaceDocument elsewhere;
    elsewhere.secrets().setStore(std::make_shared<MemorySecretStore>());
    ASSERT_TRUE(elsewhere.loadFile(path));
    EXPECT_EQ(token(elsewhere)->value(), "");
    EXPECT_EQ(elsewhere.loadWarnings(), std::vector<std::string>{"The value of the secret 'TOKEN' of environment "
                                                                 "'dev' in project 'Shop' was not found in the "
                                                                 "secrets of this session"});
}

TEST(WorkspaceSecrets, SavesFollowRenamesAndRemovalsAndSaveAsKeepsTheOldFilesSecrets)
{
    AppContext ctx;
    TempDir dir;
    auto store = std::make_shared<MemorySecretStore>();
    WorkspaceDocument doc;
    doc.secrets().setStore(store);
    doc.projects().reloadProjects({shop()});
    ASSERT_TRUE(save(doc, dir.file("a.vantor")));
    const std::string id = doc.secrets().workspaceId().value();
    EXPECT_EQ(store->size(), 1u);

    // A renamed variable is stored under its new name; the old key goes.
    EXPECT_FALSE(token(doc)->setValue("API_TOKEN", "name"));
    ASSERT_TRUE(save(doc, dir.file("a.vantor")));
    EXPECT_FALSE(store->get({id, "Shop", "dev", "TOKEN"}));
    EXPECT_EQ(store->get({id, "Shop", "dev", "API_TOKEN"}), kSecret);
    EXPECT_EQ(store->size(), 1u);

    // Save As: the new file gets its own id and its own copy; the first file's secret stays.
    auto apiToken = doc.projects().projects()[0]->environmentNamed("dev")->variableNamed("API_TOKEN");
    EXPECT_FALSE(apiToken->setValue("changed", "value"));
    ASSERT_TRUE(save(doc, dir.file("b.vantor")));
    const std::string newId = doc.secrets().workspaceId().value();
    EXPECT_NE(newId, id);
    EXPECT_EQ(store->get({id, "Shop", "dev", "API_TOKEN"}), kSecret);
    EXPECT_EQ(store->get({newId, "Shop", "dev", "API_TOKEN"}), "changed");

    // No longer secret: the value goes into the file and out of the store.
    EXPECT_FALSE(apiToken->setValue("0", "secret"));
    ASSERT_TRUE(save(doc, dir.file("b.vantor")));
    EXPECT_FALSE(store->get({newId, "Shop", "dev", "API_TOKEN"}));
    EXPECT_NE(entries(dir.file("b.vantor")).at(0).find("changed"), std::string::npos);

    WorkspaceDocument first;
    first.secrets().setStore(store);
    ASSERT_TRUE(first.loadFile(dir.file("a.vantor")));
    EXPECT_EQ(first.projects().projects()[0]->environmentNamed("dev")->variableNamed("API_TOKEN")->value(), kSecret);
}

TEST(WorkspaceSecrets, AWorkspaceWithoutSecretsIsSavedAsBefore)
{
    AppContext ctx;
    TempDir dir;
    auto project = std::make_shared<QEProject>();
    project->setName("Plain");
    project->setBaseUrl("https://example.com");
    auto api = std::make_shared<QEApi>();
    api->setName("users");
    api->setUrl("${PROJECT_BASEURL}/users");
    project->insertApis({api});
    WorkspaceDocument made;
    made.projects().reloadProjects({project});
    ASSERT_TRUE(save(made, dir.file("old.vantor")));
    // A file that has been opened and saved once is saved again byte for byte (before that, a
    // fresh Api's unset texts are written as "" once they are read back).
    WorkspaceDocument once;
    ASSERT_TRUE(once.loadFile(dir.file("old.vantor")));
    ASSERT_TRUE(save(once, dir.file("old.vantor")));
    const auto before = entries(dir.file("old.vantor"));
    ASSERT_EQ(before.size(), 1u);
    // None of the new keys: no id, no environments.
    for (const char* key : {"workspace_id", "environments", "selectedEnvironment"})
        EXPECT_EQ(before[0].find(key), std::string::npos) << key;

    WorkspaceDocument reopened;
    ASSERT_TRUE(reopened.loadFile(dir.file("old.vantor")));
    EXPECT_TRUE(reopened.loadWarnings().empty());
    ASSERT_TRUE(save(reopened, dir.file("old.vantor")));
    EXPECT_FALSE(reopened.secrets().workspaceId());
    EXPECT_EQ(entries(dir.file("old.vantor")), before);
}

TEST(WorkspaceSecrets, LoadReportsRepeatedNames)
{
    AppContext ctx;
    TempDir dir;
    auto project = shop();
    project->environmentNamed("dev")->appendVariable(QEVariable::make("HOST", "second"));
    project->environmentNamed("dev")->appendVariable(QEVariable::make("TOKEN", "again", true));
    WorkspaceProjectList list;
    list.reloadProjects({project});
    ASSERT_TRUE(writeWorkspaceFile(dir.file("w.vantor"), list.workspaceDictionary(JsonValue::object())));

    WorkspaceDocument doc;
    ASSERT_TRUE(doc.loadFile(dir.file("w.vantor")));
    // The file has a secret but no id (it was written by hand): each problem is told once.
    EXPECT_EQ(doc.loadWarnings(),
              (std::vector<std::string>{
                  "The value of the secret 'TOKEN' of environment 'dev' in project 'Shop' was not "
                  "found: the workspace has no id to find it by",
                  "Environment 'dev' defines 'HOST' twice", "Environment 'dev' defines 'TOKEN' twice"}));
    EXPECT_EQ(doc.projects().projects()[0]->environmentNamed("dev")->variables().size(), 4u);
}
