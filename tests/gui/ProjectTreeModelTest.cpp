/*
 * Drives a project panel through one long chain of edits and checks after each that its tree model
 * still shows what the controller's own tree holds. The commands go through the controller, the
 * search field, the undo manager or the project objects, while signal spies count the runs of rows
 * inserted and removed. Helpers print both trees as indented text and check that rows, items and
 * parents agree. The steps depend on one another: each starts from the rows, filter and undo
 * history left by the one before.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeView>

#include "../app/FakeUiHost.h"
#include "GuiTestSupport.h"
#include "ProjectPanelView.h"
#include "ProjectTreeModel.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// The Apis are pushed straight into allChildren(), past insertApis(), so refilterChildren() is
// called once after the last push. Each Api is given a plain pointer to its project.
std::shared_ptr<QEProject> project(const std::string& name, std::vector<std::string> apis)
{
    auto p = std::make_shared<QEProject>();
    p->setName(name);
    for (const auto& n : apis) {
        auto a = std::make_shared<QEApi>();
        a->setName(n);
        a->setProject(p.get());
        p->apis()->allChildren().push_back(a);
    }
    p->apis()->refilterChildren();
    return p;
}

// The rows the model shows, as text: the same walk over the navigator's own tree must match.
std::string modelRows(const QAbstractItemModel& model, const QModelIndex& parent = {}, int depth = 0)
{
    std::string out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + i.data().toString().toStdString() + "\n";
        out += modelRows(model, i, depth + 1);
    }
    return out;
}

// The expected text, in the format of modelRows(): two spaces per level, one line per row. The
// root flag picks rootItems() over childItems(), so the first call can pass nullptr. A null child
// gets its line but is not descended into.
std::string controllerRows(const ProjectPanelViewController& c, const NavigatorItem& item, bool root, int depth = 0)
{
    std::string out;
    for (const auto& child : root ? c.rootItems() : c.childItems(item)) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + ProjectPanelViewController::displayText(child) +
               "\n";
        if (child)
            out += controllerRows(c, child, false, depth + 1);
    }
    return out;
}

// Every row found by position is the row found by its item, and its children name it as their
// parent: the model's own bookkeeping of row numbers holds after each change.
void expectConsistent(const ProjectTreeModel& model, const QModelIndex& parent = {})
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        EXPECT_EQ(model.parent(i), parent);
        if (model.itemAt(i)) {
            EXPECT_EQ(model.indexOf(model.itemAt(i)), i) << i.data().toString().toStdString();
        }
        expectConsistent(model, i);
    }
}

}  // namespace

TEST(ProjectTreeModel, FollowsEveryCommandRowByRow)
{
    AppContext ctx;
    TesterWarnings warnings;
    FakeUiHost host;
    WorkspaceProjectList list;
    list.reloadProjects({project("Shop", {"GetUser", "ListOrders"}), project("Admin", {"Stats"})});
    ProjectPanelViewController controller(host, list);
    ProjectPanelView view(controller);
    ProjectTreeModel& model = *view.model();
    // In Warning mode the tester logs a broken model rule instead of failing the test, so the
    // checks that warnings.messages is empty have to catch it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    view.resize(300, 500);
    view.show();

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    auto& undo = ctx.undoManager();
    auto shop = list.projects()[0];
    // Runs one command and checks the model after it. The spies are cleared first, so the counts
    // belong to this command alone, while reset adds up over the whole test. Ending the event
    // group keeps commands apart as undo steps, so a later undo.undo() takes back just one of
    // them. Signals are counted, not rows: removing Apis 0 and 1 together is one run and expects
    // 1.
    auto step = [&](const char* what, const std::function<void()>& command, int expectInserted, int expectRemoved) {
        SCOPED_TRACE(what);
        inserted.clear();
        removed.clear();
        command();
        undo.endEventGroup();
        EXPECT_EQ(modelRows(model), controllerRows(controller, nullptr, true));
        expectConsistent(model);
        // -1: as many runs of rows as the change makes; otherwise exactly so many.
        if (expectInserted >= 0) {
            EXPECT_EQ(inserted.count(), expectInserted);
        }
        if (expectRemoved >= 0) {
            EXPECT_EQ(removed.count(), expectRemoved);
        }
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(warnings.messages, std::vector<std::string>{});
    };

    EXPECT_EQ(modelRows(model), controllerRows(controller, nullptr, true));
    step(
        "add a project", [&] { controller.addProjectFromMenu(); }, 1, 0);
    step(
        "add an Api",
        [&] {
            controller.selectItems({shop});
            controller.addApiFromTopMenu();
        },
        1, 0);
    // Shop started with two Apis in rows 0 and 1, so the new one must be row 2 of its folder.
    const QModelIndex added = model.indexOf(shop->apis()->allChildren().back());
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(added.row(), 2);
    EXPECT_EQ(added.parent(), model.indexOf(shop->apis()));
    step(
        "remove two Apis",
        [&] {
            controller.selectItems({shop->apis()->allChildren()[0], shop->apis()->allChildren()[1]});
            controller.deleteSelection();
        },
        0, 1);
    step(
        "undo the removal", [&] { undo.undo(); }, 1, 0);
    step(
        "redo the removal", [&] { undo.redo(); }, 0, 1);
    step(
        "undo again", [&] { undo.undo(); }, 1, 0);
    step(
        "copy Apis and paste them into the other project",
        [&] {
            // The undo has brought GetUser and ListOrders back as entries 0 and 1. The selection
            // is the source of the copy and then the target of the paste, so it must move in
            // between.
            controller.selectItems({shop->apis()->allChildren()[0], shop->apis()->allChildren()[1]});
            controller.copySelection();
            controller.selectItems({list.projects()[1]});
            controller.pasteFromClipboard();
        },
        1, 0);
    step(
        "filter", [&] { view.searchField()->setText("user"); }, 0, -1);
    // The project added from the menu has nothing that matches and drops out. GetUser stays for
    // "user", so case does not count; ListOrders goes but remains in allChildren().
    EXPECT_FALSE(model.indexOf(list.projects()[2]).isValid());
    EXPECT_TRUE(model.indexOf(shop->apis()->allChildren()[0]).isValid());
    EXPECT_FALSE(model.indexOf(shop->apis()->allChildren()[1]).isValid());
    // Changes under the filter: only rows that pass it come or go, numbered among those shown.
    auto newApi = [](const std::string& name) {
        auto a = std::make_shared<QEApi>();
        a->setName(name);
        return a;
    };
    step(
        "a matching Api comes under the filter", [&] { shop->insertApis({newApi("UserAgain")}); }, 1, 0);
    step(
        "an Api that does not match comes: no row", [&] { shop->insertApis({newApi("Orders2")}); }, 0, 0);
    auto hidden = list.projects()[2];
    step(
        "a hidden project comes into view with a matching Api", [&] { hidden->insertApis({newApi("UserThing")}); }, 1,
        0);
    EXPECT_TRUE(model.indexOf(hidden).isValid());
    step(
        "and goes again when it is undone", [&] { undo.undo(); }, 0, 1);
    EXPECT_FALSE(model.indexOf(hidden).isValid());
    step(
        "a matching Api goes among rows that are not shown",
        [&] {
            // This refers to the live list, but the braces copy the three pointers before
            // removeApis() changes it. GetUser is shown and ListOrders is not, so one run of rows
            // goes.
            auto& apis = shop->apis()->allChildren();
            shop->removeApis({apis[0], apis[1], apis.back()});
        },
        0, 1);
    step(
        "and comes back", [&] { undo.undo(); }, 1, 0);
    step(
        "clear the filter", [&] { view.searchField()->clear(); }, -1, 0);
    step(
        "remove a project",
        [&] {
            controller.selectItems({list.projects()[2]});
            controller.deleteSelection();
        },
        0, 1);

    // A status change redraws the Api's row only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto api = shop->apis()->allChildren()[0];
    api->switchStatus(QEApi::kFailed);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.indexOf(api));
    EXPECT_EQ(model.indexOf(api).data(ProjectTreeModel::StatusRole).toString(), "icon_fail");
    // GetUser, ListOrders, the Api from the menu, UserAgain and Orders2: the removals were undone,
    // so five are left.
    EXPECT_EQ(model.indexOf(shop->apis()).data(ProjectTreeModel::BadgeRole).toString(), "5");

    // A new workspace is the one reset.
    list.reloadProjects({project("Other", {})});
    controller.reloadProjects();
    // The steps do not clear this spy, so 1 means a single reset in the whole test, both reload
    // calls included.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(modelRows(model), "PROJECTS\nOther\n  Apis\n  Beans\n");
    EXPECT_EQ(warnings.messages, std::vector<std::string>{});
}
