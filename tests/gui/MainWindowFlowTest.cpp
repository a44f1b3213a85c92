#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "ApiDetailView.h"
#include "EnvironmentsDialog.h"
#include "GuiTestSupport.h"
#include "InspectorWidgets.h"
#include "LongTextView.h"
#include "MainWindow.h"
#include "ProjectPanelView.h"
#include "ProjectTreeModel.h"
#include "QtDispatcher.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "json/JsonWriter.h"
#include "model/QEProject.h"
#include "model/RequestSettings.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Clicks a navigator row and leaves the keyboard focus in the navigator.
void clickRow(MainWindow& window, const NavigatorItem& item)
{
    clickNavigatorRow(*window.projectPanel(), item);
    window.projectPanel()->tree()->setFocus();
}

void trigger(MainWindow& window, const char* actionName)
{
    QAction* action = window.findChild<QAction*>(QString::fromLatin1(actionName));
    ASSERT_NE(action, nullptr) << actionName;
    ASSERT_TRUE(action->isEnabled()) << actionName;
    action->trigger();
    AppContext::current().undoManager().endEventGroup();
}

bool enabled(MainWindow& window, const char* actionName)
{
    QAction* action = window.findChild<QAction*>(QString::fromLatin1(actionName));
    return action && action->isEnabled();
}

// Replaces a line edit's text as the user does and ends its editing.
void retypeField(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    AppContext::current().undoManager().endEventGroup();
}

// Shows the window and makes it the active one, so its shortcuts take keys.
void showActive(MainWindow& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

struct Gui {
    AppContext ctx;
    ScriptedUiHost host;
    Gui()
    {
        ctx.log().setSink([](std::string_view) {});
        // Runs finish through the Qt event loop, as in the application.
        ctx.setDispatcher(std::make_shared<QtDispatcher>(qApp));
    }
};

}  // namespace

TEST(MainWindowFlow, RunAnApiFromTheToolbarAndWatchItsStatusIcon)
{
    TestHttpServer server;
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    auto project = window.controller().projects().projects().at(0);
    std::string base = server.url("/");
    base.pop_back();
    project->setBaseUrl(base);
    server.Get("/users", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        res.set_content(R"({"users":[]})", "application/json");
    });
    auto api = project->apis()->allChildren().at(0);
    api->setStatus(QEApi::kIdle);

    EXPECT_FALSE(enabled(window, "startApiAction"));
    clickRow(window, api);
    EXPECT_EQ(window.controller().currentItem(), api);
    EXPECT_TRUE(enabled(window, "startApiAction"));
    EXPECT_FALSE(enabled(window, "stopApiAction"));
    EXPECT_FALSE(enabled(window, "smartAction"));
    EXPECT_TRUE(enabled(window, "exportAction"));
    EXPECT_EQ(child<QWidget>(window, "dataMappingArea")->property("currentIndex").toInt(), 1);

    ProjectTreeModel* model = window.projectPanel()->model();
    const QModelIndex row = model->indexOf(api);
    EXPECT_EQ(row.data(ProjectTreeModel::StatusRole).toString(), "");
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);  // Run
    EXPECT_EQ(row.data(ProjectTreeModel::StatusRole).toString(), "icon_running");
    EXPECT_TRUE(enabled(window, "stopApiAction"));
    EXPECT_FALSE(enabled(window, "startApiAction"));
    ASSERT_TRUE(waitFor([&] { return api->status() != QEApi::kRunning; }));
    EXPECT_EQ(row.data(ProjectTreeModel::StatusRole).toString(), "icon_ok");
    EXPECT_TRUE(enabled(window, "startApiAction"));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_NE(child<QWidget>(window, "logPanel")->property("plainText").toString().indexOf("200 OK"), -1);

    // A Bean: no run commands, export stays.
    clickRow(window, project->beans()->allChildren().at(0));
    EXPECT_FALSE(enabled(window, "startApiAction"));
    EXPECT_FALSE(enabled(window, "startAllApiAction"));
    EXPECT_TRUE(enabled(window, "exportAction"));
    EXPECT_TRUE(enabled(window, "addBeanAction"));
    EXPECT_FALSE(enabled(window, "addApiAction"));
    g.host.alertAnswers = {1};  // Don't save
    window.close();
}

// What came back shows at a glance: an error status and a body that is no JSON have icons of
// their own, the results table colours the error status, and an image is shown as the image.
TEST(MainWindowFlow, ErrorStatusesAndImagesLookLikeWhatTheyAre)
{
    TestHttpServer server;
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    auto project = window.controller().projects().projects().at(0);
    std::string base = server.url("/");
    base.pop_back();
    project->setBaseUrl(base);
    QImage picture(24, 12, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    server.Get("/picture", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(png.constData(), static_cast<std::size_t>(png.size())), "image/png");
    });
    auto api = project->apis()->allChildren().at(0);
    ProjectTreeModel* model = window.projectPanel()->model();

    api->setUrl("${PROJECT_BASEURL}/status/404");
    api->setPath("");
    clickRow(window, api);
    trigger(window, "startApiAction");
    ASSERT_TRUE(waitFor([&] { return api->status() != QEApi::kRunning; }));
    EXPECT_EQ(model->indexOf(api).data(ProjectTreeModel::StatusRole).toString(), "icon_httperror");
    EXPECT_NE(model->indexOf(api).data(Qt::ToolTipRole).toString().indexOf("404 Not Found"), -1);
    auto* results = child<QTableView>(window, "resultsTable");
    const QModelIndex status = results->model()->index(static_cast<int>(api->results().size()) - 1, 3);
    EXPECT_EQ(status.data().toString(), "404 Not Found");
    EXPECT_EQ(status.data(Qt::ForegroundRole).value<QColor>(), QColor(160, 20, 35));

    api->setUrl("${PROJECT_BASEURL}/picture");
    trigger(window, "startApiAction");
    ASSERT_TRUE(waitFor([&] { return api->status() != QEApi::kRunning; }));
    EXPECT_EQ(model->indexOf(api).data(ProjectTreeModel::StatusRole).toString(), "icon_notjson");
    QTest::mouseClick(child<QToolButton>(window, "responseSegment"), Qt::LeftButton);
    auto* page = child<LongTextView>(window, "responseText");
    EXPECT_NE(page->text().indexOf(QString("[An image: image/png, %1 bytes]").arg(png.size())), -1)
        << page->text().left(300).toStdString();
    ASSERT_EQ(page->imageCount(), 1);
    EXPECT_EQ(page->imageSize(0), QSize(24, 12));
    // No byte of the picture is printed as text.
    EXPECT_EQ(page->text().indexOf("PNG"), -1);
    g.host.alertAnswers = {1};  // Don't save
    window.close();
}

TEST(MainWindowFlow, CopyAnApiAndPasteItIntoAnotherProject)
{
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    auto& projects = window.controller().projects();
    auto helloworld = projects.projects().at(0);
    auto api = helloworld->apis()->allChildren().at(1);

    clickRow(window, api);
    QTest::keyClick(window.projectPanel()->tree(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_NE(QApplication::clipboard()->text().indexOf("\"QEOBJECT_SOURCE_TYPE\":\"Api\""), -1);

    // Another state of the window: a new project, selected.
    trigger(window, "addProjectAction");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // leave the name as it is
    auto added = projects.projects().at(1);
    EXPECT_EQ(added->name(), "NewProject");
    clickRow(window, added);
    QTest::keyClick(window.projectPanel()->tree(), Qt::Key_V, Qt::ControlModifier);
    AppContext::current().undoManager().endEventGroup();
    ASSERT_EQ(added->apis()->allChildren().size(), 1u);
    auto pasted = added->apis()->allChildren()[0];
    EXPECT_EQ(pasted->name(), api->name());
    EXPECT_NE(pasted.get(), api.get());
    // Its row is there, inside the folder, which stays closed: the project stays selected.
    EXPECT_EQ(window.projectPanel()->model()->indexOf(pasted).parent(),
              window.projectPanel()->model()->indexOf(added->apis()));
    EXPECT_EQ(window.controller().currentItem(), added);

    // Edit > Undo takes the paste back.
    trigger(window, "undoAction");
    EXPECT_TRUE(added->apis()->allChildren().empty());
    g.host.alertAnswers = {1};
    window.close();
}

TEST(MainWindowFlow, TitlePanelSwitchAndMenuTitles)
{
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    EXPECT_EQ(window.windowTitle().toStdString(), "Vantor (Untitled)");
    QAction* inspectorItem = child<QAction>(window, "inspectorItem");
    EXPECT_EQ(inspectorItem->text(), "Hide Inspector");
    QWidget* inspector = child<QWidget>(window, "inspectorPane");
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->width(), 320);

    QTest::mouseClick(child<QToolButton>(window, "panelSwitch2"), Qt::LeftButton);
    EXPECT_FALSE(inspector->isVisible());
    EXPECT_EQ(inspectorItem->text(), "Show Inspector");
    inspectorItem->trigger();
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_TRUE(child<QToolButton>(window, "panelSwitch2")->isChecked());

    trigger(window, "projectNavigatorItem");
    EXPECT_FALSE(child<QWidget>(window, "projectPanel")->isVisible());
    EXPECT_EQ(child<QAction>(window, "projectNavigatorItem")->text(), "Show Project Navigator");
    trigger(window, "projectNavigatorItem");
    EXPECT_TRUE(child<QWidget>(window, "projectPanel")->isVisible());

    // Ctrl+F goes to the filter.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(window, "projectSearchField"));
    g.host.alertAnswers = {1};
    window.close();
}

TEST(MainWindowFlow, ContextMenuOfACollapsedProjectOpensItAndOffersItsCommands)
{
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    QTreeView* tree = window.projectPanel()->tree();
    auto project = window.controller().projects().projects().at(0);
    const QModelIndex row = window.projectPanel()->model()->indexOf(project);
    tree->collapse(row);
    std::unique_ptr<QMenu> menu(window.projectPanel()->buildContextMenu(tree->visualRect(row).center(), &window));
    QStringList titles;
    for (QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(titles, (QStringList{"Add Project", "Add Api", "Add Bean", "-", "Remove Project"}));
    EXPECT_TRUE(tree->isExpanded(row));

    // "Add Api" from it adds an Api and opens its name for editing.
    const std::size_t apis = project->apis()->allChildren().size();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(project->apis()->allChildren().size(), apis + 1);
    auto* editor = window.findChild<QLineEdit*>(QStringLiteral("projectNameEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), project->apis()->allChildren().back()->name());
    g.host.alertAnswers = {1};
    window.close();
}

// A click on the selected row only selects it, so Delete then removes the row; F2 renames, and
// Return on an emptied name ends the editing with the model's alert, the old name kept.
TEST(MainWindowFlow, RenameStartsOnlyWhenAskedAndAnEmptyNameIsRefused)
{
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    QTreeView* tree = window.projectPanel()->tree();
    auto project = window.controller().projects().projects().at(0);
    auto api = project->apis()->allChildren().at(0);
    const std::string name = api->name();

    clickRow(window, api);
    const QModelIndex row = window.projectPanel()->model()->indexOf(api);
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // a second click, not a double-click
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    auto* opened = window.findChild<QLineEdit*>(QStringLiteral("projectNameEditor"));
    EXPECT_TRUE(opened == nullptr || !opened->isVisible());

    QTest::keyClick(tree, Qt::Key_F2);
    auto* editor = window.findChild<QLineEdit*>(QStringLiteral("projectNameEditor"));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    g.host.alerts.clear();
    g.host.alertAnswers = {0};  // OK
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
    auto* still = window.findChild<QLineEdit*>(QStringLiteral("projectNameEditor"));
    EXPECT_TRUE(still == nullptr || !still->isVisible());
    ASSERT_EQ(g.host.alerts.size(), 1u);
    EXPECT_EQ(g.host.alerts[0].message, "Api name can not be empty!");
    EXPECT_EQ(api->name(), name);
    EXPECT_EQ(window.projectPanel()->model()->indexOf(api).data().toString().toStdString(), name);
    g.host.alertAnswers = {1};
    window.close();
}

// What a new user tries first: start (the example project), rename an Api, add a Bean, undo
// both, quit (saving the workspace when asked), start again with that file: all as left.
TEST(MainWindowFlow, RenameAddUndoQuitAndStartAgain)
{
    TempDir dir;
    const std::string file = dir.file("first.vantor");
    Gui g;
    std::string asLeft;
    {
        MainWindow window(std::nullopt, &g.host);
        g.host.attach(&window);
        showActive(window);
        auto project = window.controller().projects().projects().at(0);
        auto api = project->apis()->allChildren().at(0);
        const std::string apiName = api->name();

        // Rename in place: F2 on the row, type, Return.
        clickRow(window, api);
        QTest::keyClick(window.projectPanel()->tree(), Qt::Key_F2);
        auto* editor = window.findChild<QLineEdit*>(QStringLiteral("projectNameEditor"));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "listUsers");
        QTest::keyClick(editor, Qt::Key_Return);  // the delegate commits from the event loop
        QApplication::processEvents();
        AppContext::current().undoManager().endEventGroup();
        EXPECT_EQ(api->name(), "listUsers");
        EXPECT_EQ(window.projectPanel()->model()->indexOf(api).data().toString(), "listUsers");

        // Add a Bean from the menu with the project selected.
        clickRow(window, project);
        const std::size_t beans = project->beans()->allChildren().size();
        trigger(window, "addBeanAction");
        if (QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_EQ(project->beans()->allChildren().size(), beans + 1);
        EXPECT_EQ(window.controller().currentItem(), project->beans()->allChildren().back());

        // Undo both, newest first.
        trigger(window, "undoAction");
        EXPECT_EQ(project->beans()->allChildren().size(), beans);
        trigger(window, "undoAction");
        EXPECT_EQ(api->name(), apiName);
        EXPECT_TRUE(enabled(window, "redoAction"));
        asLeft = *toJsonText(window.controller().document().workspaceDictionary().find("project_datas")->elements()[0]);

        // Quit: the untitled, changed workspace asks; Save, and choose where.
        g.host.alertAnswers = {0};
        g.host.fileAnswers = {file};
        EXPECT_TRUE(window.close());
        EXPECT_EQ(g.host.alerts.back().message, "You haven't save your workspace yet, save before quit?");
    }
    // Start again with the file: the workspace is as left.
    {
        MainWindow window(file, &g.host);
        g.host.attach(&window);
        showActive(window);
        EXPECT_EQ(window.windowTitle().toStdString(), "Vantor (" + file + ")");
        auto& projects = window.controller().projects().projects();
        ASSERT_EQ(projects.size(), 1u);
        EXPECT_EQ(*toJsonText(projects[0]->toDict()), asLeft);
        // The tree shows it, expanded as it was.
        EXPECT_TRUE(window.projectPanel()->tree()->isExpanded(window.projectPanel()->model()->indexOf(projects[0])));
        EXPECT_TRUE(window.close());
    }
}

// A request as APIs are called today: an environment made in its editor and chosen in the
// toolbar, a PUT with a JSON body and a Bearer token that come from its variables, seen at the
// server as sent, with the secret masked in the preview; undo takes the choices back.
TEST(MainWindowFlow, AnEnvironmentAPutWithAJsonBodyAndABearerToken)
{
    TestHttpServer server;
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    auto project = window.controller().projects().projects().at(0);
    auto api = project->apis()->allChildren().at(0);
    clickRow(window, api);

    // The editor: an environment "dev" with the server's address and a secret token.
    std::string base = server.url("/");
    base.pop_back();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<EnvironmentsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(child<QToolButton>(*dialog, "addEnvironmentButton"), Qt::LeftButton);
        dialog->environmentsModel()->setData(dialog->environmentsModel()->index(0, 0), "dev");
        for (const auto& [name, value] : {std::pair{"HOST", base}, std::pair{"TOKEN", std::string("s3cr3t")}}) {
            QTest::mouseClick(child<QToolButton>(*dialog, "addVariableButton"), Qt::LeftButton);
            const int row = dialog->variablesModel()->rowCount() - 1;
            dialog->variablesModel()->setData(dialog->variablesModel()->index(row, 0), QString::fromUtf8(name));
            dialog->variablesModel()->setData(dialog->variablesModel()->index(row, 1), QString::fromStdString(value));
        }
        dialog->variablesTable()->selectRow(1);
        child<QCheckBox>(*dialog, "variableSecretCheck")->setChecked(true);
        EXPECT_EQ(dialog->variablesModel()->index(1, 1).data().toString(),
                  QString::fromUtf8("\u2022\u2022\u2022\u2022"));
        dialog->reject();
    });
    trigger(window, "manageEnvironmentsAction");
    ASSERT_EQ(project->environments().size(), 1u);
    auto* combo = child<QComboBox>(window, "environmentCombo");
    EXPECT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(project->selectedEnvironment(), project->environments().at(0));

    // The Api: its address from the environment, PUT, a raw JSON body, a Bearer token.
    retypeField(child<QLineEdit>(window, "apiUrlField"), "${HOST}");
    retypeField(child<QLineEdit>(window, "apiPathField"), "/echo");
    auto choose = [&](const char* name, int index) {
        auto* box = child<QComboBox>(window, name);
        box->setCurrentIndex(index);
        emit box->activated(index);
        AppContext::current().undoManager().endEventGroup();
    };
    choose("requestMethodCombo", 3);  // PUT
    choose("bodyKindCombo", 1);       // Raw
    auto* body = child<QPlainTextEdit>(window, "rawBodyEdit");
    body->setFocus();
    body->setPlainText("{\"name\": \"Ada\", \"where\": \"${HOST}\"");
    EXPECT_NE(child<QLabel>(window, "rawBodyProblem")->text().indexOf("Line 1"), -1);
    body->setPlainText("{\"name\": \"Ada\", \"where\": \"${HOST}\"}");
    EXPECT_EQ(child<QLabel>(window, "rawBodyProblem")->text(), "");
    // Kept once the typing pauses.
    ASSERT_TRUE(waitFor([&] { return !api->selectedParamGroup()->bodyText().view().empty(); }));
    AppContext::current().undoManager().endEventGroup();
    choose("authKindCombo", 2);  // Bearer
    retypeField(child<QLineEdit>(window, "authTokenField"), "${TOKEN}");
    AppContext::current().undoManager().endEventGroup();

    const QString preview = window.apiDetailView()->preview()->toPlainText();
    EXPECT_NE(preview.indexOf("PUT"), -1) << preview.toStdString();
    EXPECT_EQ(preview.indexOf("s3cr3t"), -1) << preview.toStdString();

    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);  // Run
    ASSERT_TRUE(waitFor([&] { return api->status() != QEApi::kRunning && server.requestCount() > 0; }))
        << child<QWidget>(window, "logPanel")->property("plainText").toString().toStdString() << "\n"
        << preview.toStdString();
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.path, "/echo");
    EXPECT_EQ(sent.header("Authorization"), "Bearer s3cr3t");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, "{\"name\": \"Ada\", \"where\": \"" + base + "\"}");
    EXPECT_EQ(child<QWidget>(window, "logPanel")->property("plainText").toString().indexOf("s3cr3t"), -1);

    // Undo: the token, then the Bearer choice, the body, its kind and the method.
    auto& undo = AppContext::current().undoManager();
    while (api->requestMethod() != RequestMethod::Automatic && undo.canUndo())
        undo.undo();
    EXPECT_EQ(api->requestMethod(), RequestMethod::Automatic);
    EXPECT_EQ(api->auth().kind(), AuthKind::Inherit);
    EXPECT_EQ(child<QComboBox>(window, "requestMethodCombo")->currentText(), "Automatic");
    g.host.alertAnswers = {1};  // Don't save
    window.close();
}

// File > Import... of an OpenAPI description: the dialog shows what will be made before anything
// changes, Import adds the project and selects it, the mapping view shows an imported Api's
// example response linked to the Beans made from its schema, and one undo takes it all back.
TEST(MainWindowFlow, ImportADescriptionFromTheFileMenu)
{
    Gui g;
    MainWindow window(std::nullopt, &g.host);
    g.host.attach(&window);
    showActive(window);
    const std::size_t before = window.controller().projects().projects().size();
    g.host.fileAnswers = {std::string(VANTOR_TEST_SOURCE_DIR) + "/tests/core/import/fixtures/store30.json"};
    QString summary;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "importDialog");
        summary = child<QPlainTextEdit>(*dialog, "importSummary")->toPlainText();
        // Nothing changed while the dialog shows the preview.
        EXPECT_EQ(window.controller().projects().projects().size(), before);
        auto* smart = child<QCheckBox>(*dialog, "importSmartCheck");
        smart->setChecked(true);
        QTest::mouseClick(child<QPushButton>(*dialog, "importButton"), Qt::LeftButton);
    });
    trigger(window, "importAction");
    EXPECT_NE(summary.indexOf("Project Store: 2 Apis, 2 results, 1 environment, 4 Beans"), -1) << summary.toStdString();
    const auto& projects = window.controller().projects().projects();
    ASSERT_EQ(projects.size(), before + 1);
    const auto store = projects.back();
    EXPECT_EQ(store->name(), "Store");
    EXPECT_EQ(window.controller().currentItem(), store);

    // An imported Api in the mapping view: its example's fields are linked to Beans.
    const auto api = store->apis()->allChildren().at(0);
    clickRow(window, api);
    auto linkedRows = [&] {
        const FieldTreesPtr trees = window.controller().dataMappingController().trees();
        std::size_t linked = 0;
        for (FieldRow row = 0; trees && row < trees->rowCount(); ++row)
            if (trees->hasField(row, FieldSide::Json) && trees->hasField(row, FieldSide::Bean))
                ++linked;
        return linked;
    };
    EXPECT_TRUE(waitFor([&] { return linkedRows() > 0; }));

    AppContext::current().undoManager().endEventGroup();
    while (window.controller().projects().projects().size() > before && AppContext::current().undoManager().canUndo())
        AppContext::current().undoManager().undo();
    EXPECT_EQ(window.controller().projects().projects().size(), before);
    g.host.alertAnswers = {1};
    window.close();
}

// The application reads a workspace handed over at start behind the window: the window is up
// with an indicator before the file is read, the workspace arrives and becomes the save location
// then; a file that cannot be read is told and never becomes the save location.
TEST(MainWindowFlow, AWorkspaceHandedOverAtStartIsReadBehindTheWindow)
{
    TempDir dir;
    const std::string file = dir.file("shop.vantor");
    Gui g;
    {
        WorkspaceDocument document;
        auto project = std::make_shared<QEProject>();
        project->setName("Shop");
        document.projects().reloadProjects({project});
        ASSERT_TRUE(writeWorkspaceFile(file, document.workspaceDictionary()));
    }
    AppContext::current().service<WindowStartOptions>().openInBackground = true;
    {
        MainWindow window(file, &g.host);
        g.host.attach(&window);
        // Made before the file is read (the read lands through the event loop): the indicator
        // is on, and nothing may be saved over the file meanwhile.
        auto* indicator = child<QWidget>(window, "openingIndicator");
        EXPECT_EQ(window.controller().openingPath().value_or(""), file);
        EXPECT_FALSE(indicator->isHidden());
        EXPECT_FALSE(window.controller().saveURL().has_value());
        EXPECT_TRUE(window.controller().projects().projects().empty() ||
                    window.controller().projects().projects()[0]->name() != "Shop");
        showActive(window);
        ASSERT_TRUE(waitFor([&] { return !window.controller().openingPath().has_value(); }));
        EXPECT_TRUE(indicator->isHidden());
        ASSERT_EQ(window.controller().projects().projects().size(), 1u);
        EXPECT_EQ(window.controller().projects().projects()[0]->name(), "Shop");
        EXPECT_EQ(window.controller().saveURL().value_or(""), file);
        EXPECT_EQ(window.windowTitle().toStdString(), "Vantor (" + file + ")");
        EXPECT_TRUE(window.close());
    }
    const std::string broken = dir.file("broken.vantor");
    writeFile(broken, "not a zip");
    {
        g.host.alerts.clear();
        MainWindow window(broken, &g.host);
        g.host.attach(&window);
        showActive(window);
        ASSERT_TRUE(waitFor([&] { return !window.controller().openingPath().has_value(); }));
        ASSERT_FALSE(g.host.alerts.empty());
        EXPECT_FALSE(window.controller().saveURL().has_value());
        g.host.alertAnswers = {1};
        window.close();
    }
    EXPECT_EQ(readFile(broken), "not a zip");
    AppContext::current().service<WindowStartOptions>().openInBackground = false;
}
