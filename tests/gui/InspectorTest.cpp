/*
 * Tests the detail views of Apis, Beans and projects by driving a real MainWindow with mouse and
 * keys, then comparing model objects, tables and the request preview. Gui sets up the window over
 * the example project; a test picks an item by name, clicks its navigator row and works in the
 * view that this brings up. Editor dialogs run for real: their script is queued on the host before
 * the click that opens them and runs while that click is still being handled. Undo groups are
 * closed by hand with endEventGroup, and complaints about watched table models are checked when
 * Gui is destroyed.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "ApiDetailView.h"
#include "BeanDetailView.h"
#include "GuiTestSupport.h"
#include "InspectorWidgets.h"
#include "MainWindow.h"
#include "ProjectDetailView.h"
#include "ProjectPanelView.h"
#include "ProjectTreeModel.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// The main window with the example project, shown and active, its dialogs answered by script.
struct Gui {
    // Members are destroyed from last to first, so the order here matters: the window goes before
    // the message handler is restored, and before the host and the context it was built on.
    AppContext ctx;
    ScriptedUiHost host;
    TesterWarnings warnings;
    std::unique_ptr<MainWindow> window;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

    Gui()
    {
        ctx.log().setSink([](std::string_view) {});
        window = std::make_unique<MainWindow>(std::nullopt, &host);
        // The window needs the host in its constructor, so the host can learn of the window only
        // afterwards. attach() also applies a title that was set in between.
        host.attach(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        // Focus changes and shortcuts need an active window, so the constructor waits for that
        // before a test sends its first key.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~Gui()
    {
        // The testers go before the window that owns the models' views; the destructor body runs
        // ahead of the members' own destruction.
        testers.clear();
        // The streamed part of a gtest expectation is evaluated only on failure, so front() is not
        // called on an empty list.
        EXPECT_TRUE(TesterWarnings::messages.empty()) << TesterWarnings::messages.front();
    }
    std::shared_ptr<QEProject> project() { return window->controller().projects().projects().at(0); }
    template <class T>
    std::shared_ptr<T> named(const std::vector<std::shared_ptr<T>>& list, const std::string& name)
    {
        // The first item with the name wins if several share it.
        for (const auto& item : list)
            if (item->name() == name)
                return item;
        // ADD_FAILURE is used because the ASSERT macros return without a value and so do not fit a
        // function that returns a pointer.
        ADD_FAILURE() << "no " << name;
        return nullptr;
    }
    void watch(QAbstractItemModel* model)
    {
        // Warning mode makes the tester log its findings under qt.modeltest instead of aborting.
        // TesterWarnings collects them, and the tester keeps checking each later change of the
        // model until Gui is destroyed.
        testers.push_back(
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    void clickRow(const NavigatorItem& item)
    {
        clickNavigatorRow(*window->projectPanel(), item);
        // Closes the undo group, so that what the test does next becomes an undo step of its own
        // and is not joined to the click.
        AppContext::current().undoManager().endEventGroup();
    }
    void trigger(const char* actionName)
    {
        QAction* action = window->findChild<QAction*>(QString::fromLatin1(actionName));
        ASSERT_NE(action, nullptr) << actionName;
        // Brings the enabled states up to date with the latest selection and undo stack before
        // they are checked; a disabled action would ignore trigger().
        window->refreshActions();
        ASSERT_TRUE(action->isEnabled()) << actionName;
        action->trigger();
        AppContext::current().undoManager().endEventGroup();
    }
};

QPoint rowCenter(QTableView* table, int row)
{
    // visualRect() gives viewport coordinates, which is why the clicks below go to the viewport
    // and not to the table.
    return table->visualRect(table->model()->index(row, 0)).center();
}

void doubleClickRow(QTableView* table, int row)
{
    // A plain click comes first, as with a real mouse, so the row is already selected when the
    // double click arrives.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCenter(table, row));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rowCenter(table, row));
}

// Replaces a field's text as the user does: select all, type.
void retype(QWidget* field, const QString& text)
{
    field->setFocus();
    // Selecting everything first makes the typed text replace the old one; without it "5" would be
    // added to the "1" already there.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// Makes an editor's window the active one, so that focus moves (and ends editing) as on screen.
void activate(QDialog& dialog)
{
    // The main window was active until now. Without this switch the dialog's fields would not get
    // the focus changes that end their editing.
    QApplication::setActiveWindow(&dialog);
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

std::string previewText(ApiDetailView* view)
{
    return view->preview()->toPlainText().toStdString();
}

}  // namespace

TEST(Inspector, EditingAParameterInTheEditorChangesThePreview)
{
    Gui g;
    auto users = g.named(g.project()->apis()->allChildren(), "users");
    g.clickRow(users);
    ApiDetailView* view = g.window->apiDetailView();
    ASSERT_NE(view, nullptr);
    for (ApiTable t : {ApiTable::GetParams, ApiTable::PostDatas, ApiTable::Results, ApiTable::ParamGroups})
        g.watch(view->model(t));
    // The query joins the Api's own page and per_page with the project's common parameters
    // app_version and platform.
    EXPECT_NE(previewText(view).find("/users?page=1&per_page=2&app_version=1.0.0&platform=linux"), std::string::npos)
        << previewText(view);

    // Typing in the value changes the preview while the editor is open; Enter commits.
    std::string whileOpen;
    // Queued before the double click, because that call returns only after the dialog has closed.
    // For the same reason the script may capture the test's locals by reference.
    g.host.editorScripts.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "ParamEditController");
        activate(dialog);
        retype(child<QPlainTextEdit>(dialog, "paramValueField"), "5");
        retype(child<QLineEdit>(dialog, "paramKeyField"), "pg");
        // Tab takes the focus off the key field and so ends its editing; the preview is read right
        // after, while the dialog is still open.
        QTest::keyClick(child<QLineEdit>(dialog, "paramKeyField"), Qt::Key_Tab);
        whileOpen = previewText(view);
        QTest::keyClick(child<QLineEdit>(dialog, "paramNameField"), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    });
    QTableView* get = view->table(ApiTable::GetParams);
    doubleClickRow(get, 0);
    // An empty queue proves that the double click really opened an editor and used up the script.
    EXPECT_TRUE(g.host.editorScripts.empty());
    // Row 0 went from page=1 to pg=5, while per_page=2 behind it stays as it was.
    EXPECT_NE(whileOpen.find("/users?pg=5&per_page=2&"), std::string::npos) << whileOpen;
    const auto param = users->selectedParamGroup()->getParams().at(0);
    EXPECT_EQ(param->paramKey(), "pg");
    EXPECT_EQ(param->paramValue(), "5");
    EXPECT_EQ(get->model()->index(0, 1).data().toString(), "pg");
    EXPECT_NE(previewText(view).find("/users?pg=5&per_page=2&"), std::string::npos);

    // Escape puts the parameter back as it was when the editor opened.
    g.host.editorScripts.push_back([&](QDialog& dialog) {
        activate(dialog);
        retype(child<QPlainTextEdit>(dialog, "paramValueField"), "9");
        // Read without leaving the field first: the value reaches the preview as it is typed,
        // unlike the key above, which is followed by a Tab.
        EXPECT_NE(previewText(view).find("pg=9"), std::string::npos);
        QTest::keyClick(child<QLineEdit>(dialog, "paramNameField"), Qt::Key_Escape);
    });
    doubleClickRow(get, 0);
    // Escape goes back to 5, the value at the opening of this second session, not to the 1 of the
    // example project.
    EXPECT_EQ(param->paramValue(), "5");
    EXPECT_NE(previewText(view).find("/users?pg=5&"), std::string::npos);

    // Copy as cURL from the Edit menu; Undo takes the edit back.
    g.trigger("copyAsCurlAction");
    // rfind with position 0 matches at the start only, so this checks that the clipboard text
    // begins with the command.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString().rfind("curl --globoff", 0), 0u);
    // One undo restores both key and value, so the first editor session is a single step, and
    // neither the cancelled session nor the copying has put another on top.
    g.trigger("undoAction");
    EXPECT_EQ(param->paramKey(), "page");
    EXPECT_EQ(param->paramValue(), "1");
    EXPECT_NE(previewText(view).find("/users?page=1&per_page=2&"), std::string::npos);
}

TEST(Inspector, AddingAHeaderThroughTheHeaderEditor)
{
    Gui g;
    auto status = g.named(g.project()->apis()->allChildren(), "status");
    g.clickRow(status);
    ApiDetailView* view = g.window->apiDetailView();
    g.host.editorScripts.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "HeaderEditorWindowController");
        activate(dialog);
        // The cast gives access to the dialog's model and table; the object name checked above
        // tells which dialog this is.
        auto* dialogView = static_cast<HeaderEditorDialog*>(&dialog);
        g.watch(dialogView->model());
        QTableView* table = dialogView->table();
        EXPECT_EQ(table->model()->rowCount(), 2);
        QTest::mouseClick(child<QToolButton>(dialog, "addHeaderButton"), Qt::LeftButton);
        ASSERT_EQ(table->model()->rowCount(), 3);
        // The new header's key is open for typing.
        QWidget* editor = QApplication::focusWidget();
        // The cell editor is found through the focus, since the add button has opened it and put
        // the keyboard there.
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "X-Token");
        QTest::keyClick(editor, Qt::Key_Return);
        // Column 0 holds the key and column 1 the value. Return has closed the key's editor, so
        // the value cell is opened explicitly and its editor fetched anew.
        table->setCurrentIndex(table->model()->index(2, 1));
        table->edit(table->model()->index(2, 1));
        editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "abc 123");
        QTest::keyClick(editor, Qt::Key_Return);
        // The table stores what was typed once the key press has been handled.
        ASSERT_TRUE(waitFor([&] { return table->model()->index(2, 1).data().toString() == "abc 123"; }));
        // The preview already shows the header before Ok is clicked, so the editor works on the
        // Api directly and not on a copy.
        EXPECT_NE(previewText(view).find("X-Token: abc 123"), std::string::npos) << previewText(view);
        QTest::mouseClick(child<QDialogButtonBox>(dialog, "headerEditButtons")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    // This click returns only when the script has closed the dialog, so the checks below see the
    // finished session.
    QTest::mouseClick(child<QPushButton>(*view, "editHeadersButton"), Qt::LeftButton);
    ASSERT_EQ(status->apiHeaders().size(), 3u);
    EXPECT_EQ(status->apiHeaders()[2]->headerKey(), "X-Token");
    EXPECT_EQ(status->apiHeaders()[2]->headerValue(), "abc 123");
    EXPECT_EQ(child<QLabel>(*view, "headersSummary")->text(), "Headers (3)");
    EXPECT_NE(previewText(view).find("Accept-Language: en-US\nX-Token: abc 123"), std::string::npos);
    // The whole session is one undo step.
    g.trigger("undoAction");
    EXPECT_EQ(status->apiHeaders().size(), 2u);
    EXPECT_EQ(previewText(view).find("X-Token"), std::string::npos);
}

TEST(Inspector, RenamingAPropertyInThePropertyEditorAndUndoingIt)
{
    Gui g;
    auto user = g.named(g.project()->beans()->allChildren(), "User");
    g.clickRow(user);
    BeanDetailView* view = g.window->beanDetailView();
    ASSERT_NE(view, nullptr);
    g.watch(view->model(BeanTable::Properties));
    g.watch(view->model(BeanTable::ConnectedApis));
    // The properties table sits on a page of its own, which must be showing before its rows can be
    // clicked.
    QTest::mouseClick(child<QToolButton>(*view, "beanPageSwitch1"), Qt::LeftButton);
    QTableView* table = view->table(BeanTable::Properties);
    ASSERT_TRUE(table->isVisible());
    EXPECT_EQ(view->model(BeanTable::ConnectedApis)->rowCount(), 2);
    // The property object is kept across edit, undo and redo, so the checks also show that these
    // change it in place and do not replace it.
    const auto email = user->properties().at(1);
    ASSERT_EQ(email->name(), "email");

    g.host.editorScripts.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "PropertyWindowController");
        activate(dialog);
        retype(child<QLineEdit>(dialog, "propertyNameField"), "mail");
        retype(child<QLineEdit>(dialog, "propertyKeyField"), "mail");
        // Return in the field commits the dialog, name and key together.
        QTest::keyClick(child<QLineEdit>(dialog, "propertyKeyField"), Qt::Key_Return);
    });
    doubleClickRow(table, 1);
    EXPECT_EQ(email->name(), "mail");
    EXPECT_EQ(email->fieldName().str(), "mail");
    EXPECT_EQ(table->model()->index(1, 0).data().toString(), "mail");

    // Name and key were edited in two fields, yet one undo has to bring back both.
    g.trigger("undoAction");
    EXPECT_EQ(email->name(), "email");
    EXPECT_EQ(email->fieldName().str(), "email");
    // Column 1 shows the key; column 0, checked before the undo, shows the name.
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), "email");
    g.trigger("redoAction");
    EXPECT_EQ(email->name(), "mail");
}

TEST(Inspector, PastingAJsonObjectIntoTheBeanViewMakesProperties)
{
    Gui g;
    auto session = g.named(g.project()->beans()->allChildren(), "Session");
    g.clickRow(session);
    BeanDetailView* view = g.window->beanDetailView();
    g.watch(view->model(BeanTable::Properties));
    QTest::mouseClick(child<QToolButton>(*view, "beanPageSwitch1"), Qt::LeftButton);
    QTableView* table = view->table(BeanTable::Properties);
    const int before = table->model()->rowCount();

    QApplication::clipboard()->setText(R"({"user_id":42,"token":"t","device":"phone","roles":["a"]})");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
    // Closes the group, so the undo below takes back the whole paste at once.
    AppContext::current().undoManager().endEventGroup();
    // token is known; roles is no text or number.
    ASSERT_EQ(table->model()->rowCount(), before + 2);
    // The new properties are appended in alphabetical order and not in that of the JSON text:
    // device comes before user_id. Their types follow the values, "phone" giving String and 42
    // giving Number.
    EXPECT_EQ(table->model()->index(before, 0).data().toString(), "device");
    EXPECT_EQ(table->model()->index(before, 2).data().toString(), "String");
    EXPECT_EQ(table->model()->index(before + 1, 0).data().toString(), "user_id");
    EXPECT_EQ(table->model()->index(before + 1, 2).data().toString(), "Number");

    g.trigger("undoAction");
    EXPECT_EQ(table->model()->rowCount(), before);

    // The project view's common parameters take pasted query text the same way.
    g.clickRow(g.project());
    ProjectDetailView* projectView = g.window->projectDetailView();
    ASSERT_NE(projectView, nullptr);
    for (ProjectTable t : {ProjectTable::GetParams, ProjectTable::PostDatas, ProjectTable::Apis, ProjectTable::Beans})
        g.watch(projectView->model(t));
    QTest::mouseClick(child<QToolButton>(*projectView, "projectPageSwitch1"), Qt::LeftButton);
    QTableView* common = projectView->table(ProjectTable::GetParams);
    QApplication::clipboard()->setText("platform=mac&locale=de");
    common->setFocus();
    QTest::keyClick(common, Qt::Key_V, Qt::ControlModifier);
    // platform is already a common parameter, so its row 1 takes the value mac; locale is new and
    // becomes row 2. That makes three rows, not four. Column 1 is the key, column 2 the value.
    EXPECT_EQ(common->model()->rowCount(), 3);
    EXPECT_EQ(common->model()->index(1, 2).data().toString(), "mac");
    EXPECT_EQ(common->model()->index(2, 1).data().toString(), "locale");
}

// Each change of a list reaches its table as the rows that came or went, one signal, never a
// reset (unless the rows are apart); a change of a list the table does not show reaches it not
// at all.
TEST(Inspector, TablesFollowTheirListsRowByRow)
{
    Gui g;
    auto& undo = AppContext::current().undoManager();
    // Records the row signals of one model. Create it after the view shows its item, so that
    // filling the table is not counted.
    struct Spy {
        QSignalSpy inserted, removed, reset;
        explicit Spy(QAbstractItemModel* m)
            : inserted(m, &QAbstractItemModel::rowsInserted),
              removed(m, &QAbstractItemModel::rowsRemoved),
              reset(m, &QAbstractItemModel::modelReset)
        {
        }
        // Inserted and removed runs as "+row", "-first-last".
        std::vector<std::string> take()
        {
            // Argument 0 of the row signals is the parent, 1 the first row and 2 the last, so rows
            // 1 to 2 inserted give "+1-2". Insertions are listed before removals, whatever order
            // they came in.
            std::vector<std::string> out;
            for (const auto& args : inserted)
                out.push_back("+" + std::to_string(args.at(1).toInt()) + "-" + std::to_string(args.at(2).toInt()));
            for (const auto& args : removed)
                out.push_back("-" + std::to_string(args.at(1).toInt()) + "-" + std::to_string(args.at(2).toInt()));
            // take() itself demands that no reset happened, so a test that expects one must check
            // and clear the reset spy before calling it.
            EXPECT_EQ(reset.count(), 0);
            // Emptying the spies makes the next take() report just the changes made after this
            // one.
            inserted.clear();
            removed.clear();
            reset.clear();
            return out;
        }
    };
    using Runs = std::vector<std::string>;

    auto users = g.named(g.project()->apis()->allChildren(), "users");
    g.clickRow(users);
    ApiDetailView* apiView = g.window->apiDetailView();
    ASSERT_NE(apiView, nullptr);
    for (ApiTable t : {ApiTable::GetParams, ApiTable::PostDatas, ApiTable::Results, ApiTable::ParamGroups})
        g.watch(apiView->model(t));
    Spy gets(apiView->model(ApiTable::GetParams));
    auto group = users->selectedParamGroup();
    const std::size_t before = group->getParams().size();
    // With at least two parameters, row 1 lies inside the list, and the inserted run is not merely
    // an append.
    ASSERT_GE(before, 2u);

    // Both new parameters ask for row 1; they have to arrive as one block, rows 1 and 2, in a
    // single signal.
    auto first = group->defaultGetParam();
    first->setRowIndex(1);
    auto second = group->defaultGetParam();
    second->setRowIndex(1);
    group->insertParams({first, second}, false);
    undo.endEventGroup();
    EXPECT_EQ(gets.take(), (Runs{"+1-2"}));
    // Takes out the original first row and one of the two new ones. They are neighbours, so one
    // signal "-0-1" covers them, and undoing it gives "+0-1".
    group->removeParams({group->getParams()[0], group->getParams()[1]}, false);
    undo.endEventGroup();
    EXPECT_EQ(gets.take(), (Runs{"-0-1"}));
    undo.undo();
    EXPECT_EQ(gets.take(), (Runs{"+0-1"}));
    EXPECT_EQ(apiView->model(ApiTable::GetParams)->rowCount(), static_cast<int>(before) + 2);
    // Rows apart from each other go in one reset: the table's texts are already the new ones.
    group->removeParams({group->getParams()[0], group->getParams()[2]}, false);
    undo.endEventGroup();
    // Rows 0 and 2 leave row 1 standing between them, so no single run describes the removal. The
    // reset is counted and cleared here, because take() would report it as a failure.
    EXPECT_EQ(gets.reset.count(), 1);
    gets.reset.clear();
    EXPECT_EQ(gets.take(), Runs{});
    // A group that is not shown changes no row.
    auto other = users->defaultParamGroup(false);
    users->insertParamGroups({other});
    undo.endEventGroup();
    // Inserting a group may change which one is shown, and with it the table; whatever that
    // signalled is thrown away before the real check.
    gets.reset.clear();
    gets.take();
    // Picks whichever group is not selected now, so the test holds whether or not the insertion
    // moved the selection.
    auto hidden = users->selectedParamGroup() == other ? group : other;
    hidden->insertParams({hidden->defaultGetParam()}, false);
    EXPECT_EQ(gets.take(), Runs{});

    // The project's Apis, seen from the project view, and a Bean's properties.
    g.clickRow(g.project());
    ProjectDetailView* projectView = g.window->projectDetailView();
    ASSERT_NE(projectView, nullptr);
    g.watch(projectView->model(ProjectTable::Beans));
    Spy beans(projectView->model(ProjectTable::Beans));
    auto newBean = g.project()->beans()->defaultBean();
    // Row 0 puts the Bean at the top, so both the insertion and the removal concern exactly row 0.
    newBean->setRowIndex(0);
    g.project()->insertBeans({newBean});
    EXPECT_EQ(beans.take(), (Runs{"+0-0"}));
    g.project()->removeBeans({newBean});
    EXPECT_EQ(beans.take(), (Runs{"-0-0"}));

    auto bean = g.project()->beans()->allChildren().at(0);
    g.clickRow(bean);
    BeanDetailView* beanView = g.window->beanDetailView();
    ASSERT_NE(beanView, nullptr);
    g.watch(beanView->model(BeanTable::Properties));
    Spy properties(beanView->model(BeanTable::Properties));
    auto property = bean->defaultProperty();
    // An index equal to the current size appends. With 3 properties the new one gets row 3, and
    // the size of 4 read afterwards, less one, gives the expected "+3-3".
    property->setRowIndex(static_cast<std::int64_t>(bean->properties().size()));
    bean->insertProperties({property});
    EXPECT_EQ(properties.take(), (Runs{"+" + std::to_string(bean->properties().size() - 1) + "-" +
                                       std::to_string(bean->properties().size() - 1)}));
}
