#include <gtest/gtest.h>

#include "FakeUiHost.h"
#include "ProjectPanelViewController.h"
#include "clipboard/QEClipboard.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

std::shared_ptr<QEApi> api(const std::string& name)
{
    auto a = std::make_shared<QEApi>();
    a->setName(name);
    a->setUrl("${PROJECT_BASEURL}");
    return a;
}

std::shared_ptr<QEBean> bean(const std::string& name)
{
    auto b = std::make_shared<QEBean>();
    b->setName(name);
    b->setBeanName(name);
    b->setBeanType("Object");
    return b;
}

std::shared_ptr<QEProject> project(const std::string& name, std::vector<std::string> apis = {},
                                   std::vector<std::string> beans = {})
{
    auto p = std::make_shared<QEProject>();
    p->setName(name);
    for (std::size_t i = 0; i < apis.size(); ++i) {
        auto a = api(apis[i]);
        a->setRowIndex(static_cast<std::int64_t>(i));
        a->setProject(p.get());
        p->apis()->allChildren().push_back(a);
    }
    for (std::size_t i = 0; i < beans.size(); ++i) {
        auto b = bean(beans[i]);
        b->setRowIndex(static_cast<std::int64_t>(i));
        b->setProject(p.get());
        p->beans()->allChildren().push_back(b);
    }
    p->apis()->refilterChildren();
    p->beans()->refilterChildren();
    return p;
}

std::vector<std::string> texts(const std::vector<NavigatorItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(ProjectPanelViewController::displayText(i));
    return out;
}

// A navigator over a workspace list, with what it posted and asked for the widget recorded.
struct Navigator {
    AppContext ctx;
    FakeUiHost host;
    WorkspaceProjectList list;
    ProjectPanelViewController panel{host, list};
    std::vector<NavigatorChange> changes;
    std::vector<std::string> posted;  // notification names, in order
    std::optional<std::vector<NavigatorItem>> lastPanelSelection;

    explicit Navigator(ProjectList projects = {})
    {
        ctx.userDefaults().setString("VANTOR_ALREADY_EXECUTED", "1");
        list.reloadProjects(projects);
        panel.changed().connect([this](const NavigatorChange& c) { changes.push_back(c); });
        ctx.notifications().observe<ProjectPanelChangedNotification>(this, [this](const auto& n) {
            posted.emplace_back("panel");
            lastPanelSelection = n.selection;
        });
        ctx.notifications().observe<ApiSelectionChangedNotification>(
            this, [this](const auto&) { posted.emplace_back("api"); });
        panel.viewDidLoad();
        changes.clear();
        posted.clear();
    }
    ~Navigator() { ctx.notifications().removeObserver(this); }

    std::shared_ptr<QEProject> p(std::size_t i) { return list.projects().at(i); }
    NavigatorItem apiOf(std::size_t project, std::size_t i) { return p(project)->apis()->allChildren().at(i); }
    NavigatorItem beanOf(std::size_t project, std::size_t i) { return p(project)->beans()->allChildren().at(i); }
    // Clicks one row, as the tree does after expanding its parents.
    void click(const NavigatorItem& item)
    {
        if (auto project = ProjectPanelViewController::projectOf(item)) {
            panel.itemExpansionChanged(project, true);
            panel.itemExpansionChanged(project->apis(), true);
            panel.itemExpansionChanged(project->beans(), true);
        }
        panel.selectionProposed({item}, item);
    }
    // Extends the selection by a row (Ctrl+click).
    void extend(const NavigatorItem& item)
    {
        auto proposed = panel.selection();
        proposed.push_back(item);
        panel.selectionProposed(proposed, item);
    }
    bool saw(NavigatorChange::Kind kind, const NavigatorItem& item) const
    {
        return std::any_of(changes.begin(), changes.end(),
                           [&](const NavigatorChange& c) { return c.kind == kind && c.item == item; });
    }
    void endEvent() { ctx.undoManager().endEventGroup(); }
};

}  // namespace

TEST(ProjectPanel, TreeRowsBadgesAndTheKeywordFilter)
{
    Navigator n({project("Shop", {"GetUser", "ListOrders"}, {"Order"}), project("Userland"),
                 project("Übersicht", {"Ping"}), project("Admin", {"Stats"})});
    EXPECT_EQ(texts(n.panel.rootItems()),
              (std::vector<std::string>{"PROJECTS", "Shop", "Userland", "Übersicht", "Admin"}));
    EXPECT_EQ(texts(n.panel.childItems(n.p(0))), (std::vector<std::string>{"Apis", "Beans"}));
    EXPECT_EQ(ProjectPanelViewController::badgeCount(n.p(0)->apis()), 2u);
    EXPECT_TRUE(n.panel.isExpandable(n.p(0)->apis()));
    EXPECT_FALSE(n.panel.isExpandable(n.p(1)->apis()));  // an empty folder has nothing to open
    EXPECT_FALSE(ProjectPanelViewController::isNameEditable(n.p(0)->apis()));
    EXPECT_FALSE(ProjectPanelViewController::isNameEditable(nullptr));

    // A project stays for its name or for one matching Api or Bean; its folders show only the
    // matches, while the badge still counts every child.
    n.panel.setSearchText("USER");
    EXPECT_EQ(texts(n.panel.rootItems()), (std::vector<std::string>{"PROJECTS", "Shop", "Userland"}));
    EXPECT_EQ(texts(n.panel.childItems(n.p(0)->apis())), std::vector<std::string>{"GetUser"});
    EXPECT_TRUE(n.panel.childItems(n.p(0)->beans()).empty());
    EXPECT_EQ(ProjectPanelViewController::badgeCount(n.p(0)->apis()), 2u);
    // Every row is opened so each match is in sight.
    EXPECT_TRUE(n.panel.hasRow(n.apiOf(0, 0)));
    EXPECT_FALSE(n.panel.isShown(n.apiOf(0, 1)));

    n.panel.setSearchText("übers");  // case-folded beyond ASCII
    EXPECT_EQ(texts(n.panel.rootItems()), (std::vector<std::string>{"PROJECTS", "Übersicht"}));
    n.panel.setSearchText("");
    EXPECT_EQ(n.panel.projects().size(), 4u);
    EXPECT_EQ(n.panel.childItems(n.p(0)->apis()).size(), 2u);
}

TEST(ProjectPanel, SelectionRuleOneKindWithinOneProject)
{
    Navigator n({project("A", {"a1", "a2"}, {"b1"}), project("B", {"x1"})});
    n.click(n.p(1));  // opens B's rows too
    n.click(n.apiOf(0, 0));
    EXPECT_EQ(n.posted, (std::vector<std::string>{"panel", "api", "panel"}));  // the Api before the panel
    ASSERT_TRUE(n.lastPanelSelection);
    EXPECT_EQ(texts(*n.lastPanelSelection), std::vector<std::string>{"a1"});

    const struct {
        const char* what;
        NavigatorItem added;
        std::vector<std::string> expected;
    } cases[] = {
        {"another Api of the same project", n.apiOf(0, 1), {"a1", "a2"}},
        {"a Bean of the same project", n.beanOf(0, 0), {"a1", "a2"}},
        {"an Api of another project", n.apiOf(1, 0), {"a1", "a2"}},
        {"the header row", nullptr, {"a1", "a2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        n.extend(c.added);
        EXPECT_EQ(texts(n.panel.selection()), c.expected);
    }
    // Projects of any project may go together; the header alone leaves nothing selected.
    n.click(n.p(0));
    n.extend(n.p(1));
    EXPECT_EQ(texts(n.panel.selection()), (std::vector<std::string>{"A", "B"}));
    n.panel.selectionProposed({nullptr}, nullptr);
    EXPECT_TRUE(n.panel.selection().empty());
    EXPECT_EQ(n.lastPanelSelection, std::nullopt);

    // An empty proposal keeps an Api, but lets a project go.
    n.click(n.apiOf(0, 0));
    n.panel.selectionProposed({}, nullptr);
    EXPECT_EQ(texts(n.panel.selection()), std::vector<std::string>{"a1"});
    n.click(n.p(0));
    n.panel.selectionProposed({}, nullptr);
    EXPECT_TRUE(n.panel.selection().empty());

    // Buttons: a folder can be added to, not removed.
    n.click(n.p(0)->apis());
    EXPECT_TRUE(n.panel.addButtonEnabled());
    EXPECT_FALSE(n.panel.removeButtonEnabled());
    n.click(n.beanOf(0, 0));
    EXPECT_TRUE(n.panel.removeButtonEnabled());
}

TEST(ProjectPanel, AddSelectsExpandsAndOpensTheNameAndUndoTakesItBack)
{
    Navigator n({project("NewProject"), project("NewProject_1", {"Api"})});
    n.panel.addProjectFromMenu();
    n.endEvent();
    ASSERT_EQ(n.list.projects().size(), 3u);
    auto added = n.p(2);
    EXPECT_EQ(added->name(), "NewProject_2");
    EXPECT_EQ(n.panel.selection(), std::vector<NavigatorItem>{added});
    EXPECT_TRUE(n.panel.isExpanded(added));
    EXPECT_TRUE(n.saw(NavigatorChange::Kind::EditName, added));
    EXPECT_TRUE(n.saw(NavigatorChange::Kind::ScrollTo, added->beans()));

    // Add Api from the context menu of the second project's Api folder.
    n.changes.clear();
    n.panel.contextMenu(n.p(1)->apis(), true);
    n.panel.addApiFromMenu();
    n.endEvent();
    auto newApi = n.apiOf(1, 1);
    EXPECT_EQ(newApi->name(), "Api_1");
    EXPECT_EQ(static_cast<QEApi&>(*newApi).url(), "${PROJECT_BASEURL}");
    EXPECT_EQ(n.panel.selection(), std::vector<NavigatorItem>{newApi});
    EXPECT_TRUE(n.saw(NavigatorChange::Kind::EditName, newApi));
    EXPECT_TRUE(n.panel.projectMenuValidate(ProjectPanelViewController::kMenuAddApi));
    EXPECT_FALSE(n.panel.projectMenuValidate(ProjectPanelViewController::kMenuAddBean));

    // Add Bean from the main menu with the Api's project selected.
    n.click(n.p(1));
    EXPECT_TRUE(n.panel.projectMenuValidate(ProjectPanelViewController::kMenuAddBean));
    n.panel.addBeanFromTopMenu();
    n.endEvent();
    ASSERT_EQ(n.p(1)->beans()->allChildren().size(), 1u);
    EXPECT_EQ(n.panel.selection(), std::vector<NavigatorItem>{n.beanOf(1, 0)});

    // Undo, newest first: the Bean, the Api, the project; then redo brings the project back.
    n.ctx.undoManager().undo();
    EXPECT_TRUE(n.p(1)->beans()->allChildren().empty());
    n.ctx.undoManager().undo();
    EXPECT_EQ(n.p(1)->apis()->allChildren().size(), 1u);
    EXPECT_FALSE(n.panel.isShown(newApi));
    n.ctx.undoManager().undo();
    EXPECT_EQ(n.list.projects().size(), 2u);
    n.ctx.undoManager().redo();
    EXPECT_EQ(n.list.projects().size(), 3u);
    EXPECT_EQ(n.p(2)->name(), "NewProject_2");
}

TEST(ProjectPanel, RemovingSelectsTheNeighbourAndAsksFirst)
{
    Navigator n({project("P", {"a", "b", "c"}, {"x", "y"}), project("Q")});
    n.click(n.apiOf(0, 1));
    n.host.alertAnswers = {1};  // "No"
    n.panel.contextMenu(n.apiOf(0, 1), true);
    n.panel.removeFromMenu();
    EXPECT_EQ(n.host.alerts.back().message, "Are you sure to delete the item?");
    EXPECT_EQ(n.p(0)->apis()->allChildren().size(), 3u);

    n.panel.removeFromMenu();  // "Yes" by default
    n.endEvent();
    EXPECT_EQ(texts(n.panel.selection()), std::vector<std::string>{"c"});  // the Api that followed
    n.panel.deleteSelection();
    n.endEvent();
    EXPECT_EQ(texts(n.panel.selection()), std::vector<std::string>{"a"});  // the only one left
    n.panel.deleteSelection();
    n.endEvent();
    EXPECT_TRUE(n.panel.selection().empty());  // the last one: nothing
    EXPECT_EQ(n.lastPanelSelection, std::nullopt);

    n.ctx.undoManager().undo();
    n.ctx.undoManager().undo();
    n.ctx.undoManager().undo();
    EXPECT_EQ(
        texts(std::vector<NavigatorItem>(n.p(0)->apis()->allChildren().begin(), n.p(0)->apis()->allChildren().end())),
        (std::vector<std::string>{"a", "b", "c"}));

    // A right-click outside the selection removes only the clicked row; the Bean neighbour is
    // selected only for the context menu's removal.
    n.click(n.beanOf(0, 0));
    n.panel.contextMenu(n.beanOf(0, 0), true);
    n.panel.removeFromMenu();
    EXPECT_EQ(texts(n.panel.selection()), std::vector<std::string>{"y"});
    n.panel.deleteSelection();
    EXPECT_TRUE(n.panel.selection().empty());

    // Projects: the next one is selected; folders are never removed.
    n.click(n.p(0));
    n.panel.deleteSelection();
    EXPECT_EQ(texts(n.panel.selection()), std::vector<std::string>{"Q"});
    n.click(n.p(0)->apis());
    n.panel.deleteSelection();
    EXPECT_EQ(n.list.projects().size(), 1u);
}

TEST(ProjectPanel, RenamingInPlace)
{
    Navigator n({project("Shop", {"GetUser", "ListOrders"}), project("Admin")});
    n.click(n.apiOf(0, 0));
    // An empty name is refused with the model's alert; the old name stays.
    EXPECT_FALSE(n.panel.renameItem(n.apiOf(0, 0), ""));
    ASSERT_EQ(n.host.alerts.size(), 1u);
    EXPECT_EQ(n.host.alerts[0].message, "Api name can not be empty!");
    EXPECT_EQ(n.apiOf(0, 0)->name(), "GetUser");
    n.host.alerts.clear();
    EXPECT_TRUE(n.panel.renameItem(n.apiOf(0, 0), "FetchUser"));
    n.endEvent();
    EXPECT_EQ(n.apiOf(0, 0)->name(), "FetchUser");
    EXPECT_TRUE(n.host.alerts.empty());

    n.changes.clear();
    EXPECT_FALSE(n.panel.renameItem(n.p(1), "Shop"));
    ASSERT_EQ(n.host.alerts.size(), 1u);
    EXPECT_EQ(n.host.alerts[0].message, "Project name already exists!");
    EXPECT_EQ(n.host.alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(n.p(1)->name(), "Admin");
    EXPECT_TRUE(n.saw(NavigatorChange::Kind::Item, n.p(1)));  // the row shows the old name again

    n.panel.renameItem(n.apiOf(0, 0), "ListOrders");
    EXPECT_EQ(n.host.alerts.back().message, "Api name already exists!");

    n.ctx.undoManager().undo();
    EXPECT_EQ(n.apiOf(0, 0)->name(), "GetUser");
}

TEST(ProjectPanel, ContextMenuByRowKind)
{
    Navigator n({project("P", {"a"}, {"x"})});
    using C = ProjectPanelViewController::MenuCommand;
    auto titles = [](const std::vector<ProjectPanelViewController::MenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.command ? e.title : "-");
        return out;
    };
    EXPECT_FALSE(n.panel.isExpanded(n.p(0)));
    auto menu = n.panel.contextMenu(n.p(0), true);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Add Project", "Add Api", "Add Bean", "-", "Remove Project"}));
    EXPECT_EQ(n.panel.menuType(), 1);
    EXPECT_TRUE(n.panel.isExpanded(n.p(0)));  // a right-click opens the row
    EXPECT_TRUE(n.p(0)->expanded());          // and the workspace remembers it
    EXPECT_EQ(menu.back().command, C::Remove);

    const struct {
        NavigatorItem item;
        bool onRow;
        int type;
        std::vector<std::string> titles;
    } cases[] = {
        {nullptr, false, 0, {"Add Project"}},
        {n.p(0)->apis(), true, 2, {"Add Api"}},
        {n.p(0)->beans(), true, 3, {"Add Bean"}},
        {n.apiOf(0, 0), true, 4, {"Add Api", "-", "Remove Api"}},
        {n.beanOf(0, 0), true, 5, {"Add Bean", "-", "Remove Bean"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(n.panel.contextMenu(c.item, c.onRow)), c.titles);
        EXPECT_EQ(n.panel.menuType(), c.type);
    }
    n.panel.contextMenu(n.beanOf(0, 0), true);
    n.panel.runMenuCommand(C::AddBean);
    EXPECT_EQ(n.p(0)->beans()->allChildren().size(), 2u);
}

TEST(ProjectPanel, PasteByClipboardKind)
{
    Navigator n({project("A", {"GetUser"}, {"User"}), project("B", {"Ping"}, {"Order", "User"})});

    // Two copied projects named A: the first becomes A_1, the second gets a name of its own.
    n.click(n.p(0));
    n.panel.copySelection();
    const std::string oneProject = n.host.clipboard;
    EXPECT_EQ(QEClipboard::objectTypeForJsonString(oneProject), ClipboardKind::ProjectArray);
    n.panel.addObjectsFromJsonString("[" + oneProject.substr(1, oneProject.size() - 2) + "," +
                                     oneProject.substr(1, oneProject.size() - 2) + "]");
    n.endEvent();
    ASSERT_EQ(n.list.projects().size(), 4u);
    EXPECT_EQ(n.p(2)->name(), "A_1");
    EXPECT_EQ(n.p(3)->name(), "A_1_1");
    EXPECT_EQ(texts(n.panel.selection()), (std::vector<std::string>{"A_1", "A_1_1"}));
    n.ctx.undoManager().undo();
    EXPECT_EQ(n.list.projects().size(), 2u);

    // A copied Bean folder pasted onto another project's Bean: every Bean, names unique.
    n.click(n.p(0)->beans());
    n.panel.copySelection();
    n.click(n.beanOf(1, 0));
    n.panel.pasteFromClipboard();
    n.endEvent();
    const auto& beans = n.p(1)->beans()->allChildren();
    ASSERT_EQ(beans.size(), 3u);
    EXPECT_EQ(beans[2]->name(), "User_1");
    EXPECT_EQ(beans[2]->beanName(), "User_1");

    // A web address with a project selected: an Api with the query as GET parameters.
    n.click(n.p(1));
    n.panel.addObjectsFromJsonString("https://shop.example/v1/orders?a=1&b=2&a=3");
    n.endEvent();
    auto pasted = std::static_pointer_cast<QEApi>(n.apiOf(1, 1));
    EXPECT_EQ(pasted->url(), "https://shop.example/v1/orders");
    std::vector<std::string> params;
    for (const auto& p : pasted->selectedParamGroup()->getParams())
        params.push_back(p->paramKey() + "=" + p->paramValue());
    EXPECT_EQ(params, (std::vector<std::string>{"a=3", "b=2"}));
    EXPECT_EQ(n.panel.selection(), std::vector<NavigatorItem>{pasted});

    // The project's own base URL stays the placeholder.
    n.p(1)->setBaseUrl("https://shop.example/v1");
    n.panel.addObjectsFromJsonString("https://shop.example/v1?x=1");
    EXPECT_EQ(static_cast<QEApi&>(*n.apiOf(1, 2)).url(), "${PROJECT_BASEURL}");

    // A curl command: its Api, on its own address beside the project's other base URL.
    n.endEvent();
    n.panel.addObjectsFromJsonString("curl -X PUT -H 'X-A: 1' 'https://shop.example/items?a=1'");
    n.endEvent();
    ASSERT_EQ(n.p(1)->apis()->allChildren().size(), 4u);
    const auto& fromCurl = static_cast<QEApi&>(*n.apiOf(1, 3));
    EXPECT_EQ(fromCurl.name(), "items");
    EXPECT_EQ(fromCurl.requestMethodText(), "PUT");
    EXPECT_EQ(fromCurl.requestUrlString().value_or(""), "https://shop.example/items?a=1");
    ASSERT_EQ(fromCurl.apiHeaders().size(), 1u);
    n.ctx.undoManager().undo();  // one paste, one step
    EXPECT_EQ(n.p(1)->apis()->allChildren().size(), 3u);

    // Kinds that are not the navigator's, and JSON of another program with the wrong target.
    const std::size_t apisBefore = n.p(1)->apis()->allChildren().size();
    const std::size_t beansBefore = n.p(1)->beans()->allChildren().size();
    n.click(n.apiOf(1, 0));
    for (const char* text : {"a=1&b=2", "{\"id\":1,\"title\":\"x\"}", "not a thing", "[1,2]"})
        n.panel.addObjectsFromJsonString(text);
    EXPECT_EQ(n.p(1)->apis()->allChildren().size(), apisBefore);
    EXPECT_EQ(n.p(1)->beans()->allChildren().size(), beansBefore);

    // The same JSON with a Bean selected generates Beans: one per object.
    n.click(n.beanOf(1, 0));
    n.panel.addObjectsFromJsonString(R"({"id":1,"owner":{"name":"Ann"},"tags":[{"t":1}]})");
    n.endEvent();
    EXPECT_EQ(n.p(1)->beans()->allChildren().size(), beansBefore + 3);
    n.ctx.undoManager().undo();  // one paste, one step
    EXPECT_EQ(n.p(1)->beans()->allChildren().size(), beansBefore);
}

TEST(ProjectPanel, CutMovesApisToAnotherProject)
{
    Navigator n({project("A", {"GetUser", "ListOrders"}), project("B", {"GetUser"})});
    n.click(n.apiOf(0, 0));
    n.extend(n.apiOf(0, 1));
    n.panel.cutSelection();
    n.endEvent();
    EXPECT_TRUE(n.p(0)->apis()->allChildren().empty());
    EXPECT_TRUE(n.host.alerts.empty());  // a cut asks nothing
    n.click(n.p(1)->apis());
    n.panel.pasteFromClipboard();
    n.endEvent();
    const auto& apis = n.p(1)->apis()->allChildren();
    ASSERT_EQ(apis.size(), 3u);
    EXPECT_EQ(apis[1]->name(), "GetUser_1");
    EXPECT_EQ(apis[2]->name(), "ListOrders");
    EXPECT_EQ(apis[2]->project(), n.p(1).get());
    EXPECT_EQ(texts(n.panel.selection()), (std::vector<std::string>{"GetUser_1", "ListOrders"}));
}

TEST(ProjectPanel, ExpandedFlagsFollowTheTreeAndComeBackOnReload)
{
    Navigator n({project("A", {"a"}, {"x"}), project("B")});
    n.panel.itemExpansionChanged(n.p(0), true);
    n.panel.itemExpansionChanged(n.p(0)->beans(), true);
    EXPECT_TRUE(n.p(0)->expanded());
    EXPECT_TRUE(n.p(0)->beans()->expanded());
    EXPECT_FALSE(n.p(0)->apis()->expanded());
    n.panel.itemExpansionChanged(n.p(0), false);
    EXPECT_FALSE(n.p(0)->beans()->expanded());  // not shown while its project is closed
    n.panel.itemExpansionChanged(n.p(0), true);

    // A reload (an opened workspace) expands from the flags without writing them back.
    n.p(1)->setExpanded(true);
    n.changes.clear();
    n.panel.reloadProjects();
    EXPECT_EQ(n.changes.front().kind, NavigatorChange::Kind::Reset);
    EXPECT_TRUE(n.saw(NavigatorChange::Kind::Expand, n.p(0)->beans()));
    EXPECT_FALSE(n.saw(NavigatorChange::Kind::Expand, n.p(0)->apis()));
    EXPECT_TRUE(n.saw(NavigatorChange::Kind::Expand, n.p(1)));
    EXPECT_TRUE(n.p(1)->expanded());
    EXPECT_FALSE(n.p(1)->beans()->expanded());

    // The scroll offset is kept in the workspace settings as "%f".
    n.panel.scrolled(42.5);
    EXPECT_DOUBLE_EQ(n.panel.scrollOffset(), 42.5);
}
