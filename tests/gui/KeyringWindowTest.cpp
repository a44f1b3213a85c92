#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ApiDetailView.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "QtDispatcher.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "export/QEExportEngine.h"
#include "model/QEProject.h"
#include "network/ApiRun.h"
#include "runtime/AppContext.h"
#include "secrets/KeyringSecretStore.h"
#include "workspace/WorkspaceDocument.h"

// This test writes into the keyring, so it runs only in the session that
// tests/keyring/run-in-keyring-session.sh makes (ctest -R keyring_window), never in a user's own.

using namespace vantor;
using namespace vantor::test;

namespace {

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// A token typed into the project's authentication in the window: sent with the run, kept in the
// keyring when the workspace is saved and found there when it is opened again, and in none of
// the file, the log, the request preview or an export.
TEST(KeyringWindow, ATokenTypedInTheWindowLivesInTheKeyringOnly)
{
    if (!std::getenv("VANTOR_KEYRING_SESSION"))
        GTEST_SKIP() << "runs only inside its own keyring session: ctest -R keyring_window";
    const std::string token = "kr-window-" + std::to_string(std::rand()) + "-token";
    TestHttpServer server;
    TempDir dir;
    const std::string path = dir.file("shop.vantor");
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    ctx.setDispatcher(std::make_shared<QtDispatcher>(qApp));
    // What the program does at its start: the keyring it finds becomes the workspace's store.
    ctx.service<SecretStoreChoice>() = chooseSecretStore();
    ASSERT_TRUE(ctx.service<SecretStoreChoice>().store->persistent()) << ctx.service<SecretStoreChoice>().reason;
    ScriptedUiHost host;
    std::string base = server.url("/");
    base.pop_back();

    auto runAndSee = [&](MainWindow& window, const std::shared_ptr<QEApi>& api) {
        const std::size_t before = server.requestCount();
        clickNavigatorRow(*window.projectPanel(), api);
        auto* run = window.findChild<QAction*>(QStringLiteral("startApiAction"));
        EXPECT_TRUE(run && run->isEnabled());
        if (run)
            run->trigger();
        EXPECT_TRUE(waitFor([&] { return api->status() != QEApi::kRunning && server.requestCount() > before; }));
        const QString preview = window.apiDetailView()->preview()->toPlainText();
        EXPECT_NE(preview.indexOf("Authorization"), -1) << preview.toStdString();
        EXPECT_EQ(preview.indexOf(QString::fromStdString(token)), -1) << preview.toStdString();
        return server.requests().back().header("Authorization");
    };

    {
        MainWindow window(std::nullopt, &host);
        host.attach(&window);
        window.show();
        auto project = window.controller().projects().projects().at(0);
        project->setBaseUrl(base);
        auto api = project->apis()->allChildren().at(0);
        api->setUrl("${PROJECT_BASEURL}/echo");
        api->setValue("", "path");

        // The project's page: Bearer, and the token typed into its field.
        clickNavigatorRow(*window.projectPanel(), project);
        auto* projectView = child<QWidget>(window, "projectDetailView");
        auto* kind = child<QComboBox>(*projectView, "authKindCombo");
        ASSERT_EQ(kind->itemText(1), "Auth: Bearer");
        kind->setCurrentIndex(1);
        emit kind->activated(1);
        auto* field = child<QLineEdit>(*projectView, "authTokenField");
        field->setFocus();
        QTest::keyClicks(field, QString::fromStdString(token));
        QTest::keyClick(field, Qt::Key_Return);
        ctx.undoManager().endEventGroup();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->text(), "");  // shown as set, never read back
        EXPECT_EQ(project->valueForKey("authToken").value_or(""), token);

        EXPECT_EQ(runAndSee(window, api), "Bearer " + token);
        EXPECT_EQ(
            child<QWidget>(window, "logPanel")->property("plainText").toString().indexOf(QString::fromStdString(token)),
            -1);

        window.controller().setSaveURL(path);
        ctx.setModified(true);
        window.controller().autoSaveAll();
        const WorkspaceDocument& document = window.controller().document();
        ASSERT_TRUE(document.secretProblems().empty()) << document.secretProblems().front();
        const std::string id = document.secrets().workspaceId().value_or("");
        ASSERT_FALSE(id.empty());
        KeyringSecretStore keyring;
        std::string error;
        EXPECT_EQ(keyring.get(SecretKey{id, project->name(), "", "auth:project/authToken"}, &error).value_or(""), token)
            << error;

        TempDir out;
        ASSERT_TRUE(QEExportEngine::javaExportApis({api}, *project, out.path().string()));
        ASSERT_TRUE(QEExportEngine::iOSExportApis({api}, *project, out.path().string()));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(fileText(entry.path()).find(token), std::string::npos) << entry.path();
            }
        }
        host.alertAnswers = {1};
        window.close();
    }
    EXPECT_EQ(fileText(path).find(token), std::string::npos);

    // Opened again, by a window with a fresh connection to the keyring: the token is back.
    ctx.service<SecretStoreChoice>() = chooseSecretStore();
    ScriptedUiHost again;
    MainWindow window(path, &again);
    again.attach(&window);
    window.show();
    EXPECT_TRUE(window.controller().document().loadWarnings().empty());
    auto project = window.controller().projects().projects().at(0);
    EXPECT_EQ(project->valueForKey("authToken").value_or(""), token);
    EXPECT_EQ(runAndSee(window, project->apis()->allChildren().at(0)), "Bearer " + token);
    again.alertAnswers = {1};
    window.close();
}
