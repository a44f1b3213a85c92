#include <gtest/gtest.h>

#include <chrono>

#include "FakeUiHost.h"
#include "QEWindowController.h"
#include "TestHttpServer.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace std::chrono_literals;
using vantor::test::TestHttpServer;

namespace {

// The main window's logic over a workspace of two projects, one of them with Apis that go to
// the suite's in-process server.
struct Window {
    TestHttpServer server;  // last to go, after the client closed its connections
    AppContext ctx;
    FakeUiHost host;
    QEWindowController window{host};
    ProjectPanelViewController& nav = window.projectPanelController();

    Window()
    {
        ctx.log().setSink([](std::string_view) {});
        ctx.userDefaults().setString(QEWindowController::kAlreadyExecutedKey, "1");
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(300ms);
            res.set_content("{\"ok\":true}", "application/json");
        });
        auto shop = std::make_shared<QEProject>();
        shop->setName("Shop");
        std::string base = server.url("/");
        base.pop_back();
        shop->setBaseUrl(base);
        for (const char* name : {"slow", "status/200", "status/500"}) {
            auto api = std::make_shared<QEApi>();
            api->setName(name);
            api->setUrl("${PROJECT_BASEURL}");
            api->setPath(std::string("/") + name);
            api->setProject(shop.get());
            shop->apis()->allChildren().push_back(api);
        }
        auto bean = std::make_shared<QEBean>();
        bean->setName("Order");
        bean->setBeanName("Order");
        bean->setProject(shop.get());
        shop->beans()->allChildren().push_back(bean);
        shop->apis()->refilterChildren();
        shop->beans()->refilterChildren();
        auto admin = std::make_shared<QEProject>();
        admin->setName("Admin");
        window.projects().reloadProjects({shop, admin});
        window.windowDidLoad(std::nullopt);
    }

    std::shared_ptr<QEProject> p(std::size_t i) { return window.projects().projects().at(i); }
    std::shared_ptr<QEApi> api(std::size_t i) { return p(0)->apis()->allChildren().at(i); }
    void select(std::vector<NavigatorItem> items)
    {
        for (auto& item : items)
            if (auto project = ProjectPanelViewController::projectOf(item)) {
                nav.itemExpansionChanged(project, true);
                nav.itemExpansionChanged(project->apis(), true);
                nav.itemExpansionChanged(project->beans(), true);
            }
        nav.selectionProposed({items.front()}, items.front());
        for (std::size_t i = 1; i < items.size(); ++i) {
            auto proposed = nav.selection();
            proposed.push_back(items[i]);
            nav.selectionProposed(proposed, items[i]);
        }
    }
    std::string enabled()
    {
        std::string out;
        const std::pair<WindowCommand, const char*> names[] = {
            {WindowCommand::StartApi, "start "},    {WindowCommand::StopApi, "stop "},
            {WindowCommand::StartAllApi, "all "},   {WindowCommand::AddMapping, "map "},
            {WindowCommand::Smart, "smart "},       {WindowCommand::CreateObject, "create "},
            {WindowCommand::RemoveProperty, "rm "}, {WindowCommand::Export, "export "},
        };
        for (const auto& [c, name] : names)
            if (window.isEnabled(c))
                out += name;
        return out;
    }
    // Marks every request sent from now on with a common GET parameter "phase", so that
    // requests of an earlier phase (a cancelled one may reach the server any time later) are
    // never counted with this one's.
    void phase(const std::string& name)
    {
        auto project = p(0);
        ParamList old = project->commonGetParams();
        if (!old.empty())
            project->removeParams(old, false);
        auto param = project->defaultGetParam();
        param->setParamKey("phase");
        param->setParamValue(name);
        project->insertParams({param}, false);
    }
    std::size_t requestsOf(const std::string& name)
    {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            n += r.query == "phase=" + name ? 1 : 0;
        return n;
    }
    bool waitIdle()
    {
        return ctx.runLoop()->runUntil(
            [&] {
                const auto& apis = p(0)->apis()->allChildren();
                return std::none_of(apis.begin(), apis.end(), [](auto& a) { return a->status() == QEApi::kRunning; });
            },
            10s);
    }
};

}  // namespace

TEST(WindowRouting, CommandsAndDetailViewFollowTheSelection)
{
    Window w;
    EXPECT_EQ(w.enabled(), "");  // nothing selected at start
    const struct {
        const char* what;
        NavigatorItem item;
        const char* enabled;
        DetailView detail;
        bool mapping;
    } cases[] = {
        {"an Api", w.api(1), "start export ", DetailView::Api, true},
        {"a project", w.p(0), "all export ", DetailView::Project, false},
        {"an Api folder", w.p(0)->apis(), "all export ", DetailView::None, false},
        {"an empty project", w.p(1), "all export ", DetailView::Project, false},
        {"a Bean folder", w.p(0)->beans(), "export ", DetailView::None, false},
        {"a Bean", w.p(0)->beans()->allChildren()[0], "export ", DetailView::Bean, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& item = c.item;
        w.select({item});
        EXPECT_EQ(w.window.currentItem(), item);
        EXPECT_EQ(w.enabled(), c.enabled);
        EXPECT_EQ(w.window.detailView(), c.detail);
        EXPECT_EQ(w.window.mappingApi() != nullptr, c.mapping);
        EXPECT_EQ(w.window.validateMenuItem(QEWindowController::kStartApiTag),
                  w.window.isEnabled(WindowCommand::StartApi));
        EXPECT_EQ(w.window.validateMenuItem(QEWindowController::kExportTag), true);
        EXPECT_FALSE(w.window.validateMenuItem(QEWindowController::kSmartTag));  // no mapping rows yet
    }
    // The navigator's Add commands are validated by the navigator.
    EXPECT_FALSE(w.window.validateMenuItem(ProjectPanelViewController::kMenuAddApi));
    EXPECT_TRUE(w.window.validateMenuItem(ProjectPanelViewController::kMenuAddBean));
    EXPECT_TRUE(w.window.validateMenuItem(ProjectPanelViewController::kMenuAddProject));
    EXPECT_TRUE(w.window.validateMenuItem(99999));

    // Deselecting a project (an empty selection) keeps what is shown.
    w.select({w.p(0)});
    w.nav.selectionProposed({}, nullptr);
    EXPECT_EQ(w.window.currentItem(), w.p(0));
    EXPECT_EQ(w.window.detailView(), DetailView::Project);
}

TEST(WindowRouting, RunCommandsAgainstTheServer)
{
    Window w;
    w.select({w.api(0)});
    EXPECT_EQ(w.enabled(), "start export ");
    w.window.startApi();
    EXPECT_EQ(w.api(0)->status(), QEApi::kRunning);
    EXPECT_EQ(w.enabled(), "stop export ");  // the status notification updates the commands at once
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(w.api(0)->status(), QEApi::kSucceeded);
    EXPECT_EQ(w.enabled(), "start export ");

    // Stop on a running Api cancels it.
    w.window.startApi();
    w.window.stopApi();
    EXPECT_NE(w.api(0)->status(), QEApi::kRunning);
    EXPECT_EQ(w.enabled(), "start export ");

    // Start all from the folder skips the Api that already runs, then stop ends the rest.
    w.window.startApi();
    w.select({w.p(0)->apis()});
    EXPECT_EQ(w.enabled(), "stop export ");  // an Api of the folder is running
    w.window.stopApi();
    EXPECT_EQ(w.enabled(), "all export ");
    w.phase("all");
    w.window.startAllApi();
    EXPECT_EQ(w.enabled(), "stop export ");
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(w.requestsOf("all"), 3u);
    EXPECT_EQ(w.api(1)->status(), QEApi::kSucceeded);
    EXPECT_EQ(w.api(2)->status(), QEApi::kSucceeded);  // any HTTP status is a finished run

    // Several Apis at once; only Apis are started.
    w.select({w.api(1), w.api(2)});
    w.phase("two");
    w.window.startApi();
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(w.requestsOf("two"), 2u);
}

TEST(WindowRouting, RemovingWhatIsShown)
{
    Window w;
    // The last Api of a project: nothing is left to select, and the removed Api is no longer
    // shown or startable.
    w.select({w.p(0)});
    w.nav.addApiFromTopMenu();
    w.select({w.p(1)});
    w.nav.addApiFromTopMenu();
    auto only = w.p(1)->apis()->allChildren().at(0);
    EXPECT_EQ(w.window.currentItem(), only);
    w.nav.deleteSelection();
    EXPECT_EQ(w.window.currentItem(), nullptr);
    EXPECT_EQ(w.window.detailView(), DetailView::None);
    EXPECT_EQ(w.enabled(), "");

    // Deleting every project empties the window and disables every command.
    w.select({w.p(0), w.p(1)});
    EXPECT_EQ(w.window.detailView(), DetailView::Project);
    w.nav.deleteSelection();
    EXPECT_TRUE(w.window.projects().projects().empty());
    EXPECT_EQ(w.enabled(), "");
    EXPECT_EQ(w.window.detailView(), DetailView::None);

    // Undo brings them back; New asks, then starts empty with no history.
    w.window.undo();
    EXPECT_EQ(w.window.projects().projects().size(), 2u);
    EXPECT_TRUE(w.window.canRedo());
    w.select({w.api(0)});
    w.host.alertAnswers = {0, 1};  // Yes, then Don't save
    w.window.newDocument();
    EXPECT_TRUE(w.window.projects().projects().empty());
    EXPECT_EQ(w.window.currentItem(), nullptr);
    EXPECT_EQ(w.enabled(), "");
    EXPECT_FALSE(w.window.canUndo());
}

TEST(WindowRouting, PanelsAndTheirMenuTitles)
{
    Window w;
    std::vector<WindowChange::Kind> changes;
    w.window.changed().connect([&](const WindowChange& c) { changes.push_back(c.kind); });
    EXPECT_EQ(w.window.panelMenuTitle(QEWindowController::kInspectorTag), "Hide Inspector");
    w.window.menuExpandInspector();
    EXPECT_FALSE(w.window.inspectorExpanded());
    EXPECT_EQ(w.window.panelMenuTitle(QEWindowController::kInspectorTag), "Show Inspector");
    EXPECT_EQ(changes.back(), WindowChange::Kind::Panels);
    w.window.setSegmentSelected(0, false);
    EXPECT_FALSE(w.window.outlineExpanded());
    EXPECT_EQ(w.window.panelMenuTitle(QEWindowController::kProjectNavigatorTag), "Show Project Navigator");
    w.window.menuExpandLog();
    EXPECT_EQ(w.window.panelMenuTitle(QEWindowController::kLogPanelTag), "Show Log Panel");
    w.window.menuExpandNavigator();
    w.window.menuExpandLog();
    w.window.menuExpandInspector();
    EXPECT_TRUE(w.window.outlineExpanded() && w.window.logExpanded() && w.window.inspectorExpanded());
    EXPECT_EQ(w.window.panelMenuTitle(QEWindowController::kExportTag), "");
    EXPECT_TRUE(w.window.validateMenuItem(QEWindowController::kLogPanelTag));
}

// The mapping view's Run button is the window's Run command: enabled exactly when it is, in
// every selection and run state, told when that changes, and starting the same Apis.
TEST(WindowRouting, TheMappingViewsRunIsTheWindowsRun)
{
    Window w;
    DataMappingViewController& mapping = w.window.dataMappingController();
    int told = 0;
    mapping.changed().connect([&](const DataMappingChange& c) { told += c.kind == DataMappingChange::Kind::Run; });
    auto same = [&](const char* where) {
        EXPECT_EQ(mapping.canStartApi(), w.window.isEnabled(WindowCommand::StartApi)) << where;
        return mapping.canStartApi();
    };
    EXPECT_FALSE(same("nothing selected"));
    w.select({w.api(0)});
    EXPECT_TRUE(same("an Api"));
    EXPECT_GT(told, 0);

    told = 0;
    w.phase("button");
    mapping.startApi();
    EXPECT_EQ(w.api(0)->status(), QEApi::kRunning);
    EXPECT_FALSE(same("while it runs"));
    EXPECT_EQ(told, 1);
    mapping.startApi();  // refused, as the toolbar's Run is off
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(same("after the run"));
    EXPECT_EQ(w.requestsOf("button"), 1u);

    // Two Apis selected: the button starts both, as the toolbar does.
    w.select({w.api(1), w.api(2)});
    EXPECT_EQ(mapping.api(), w.api(2));
    w.phase("both");
    mapping.startApi();
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(w.requestsOf("both"), 2u);

    // The mapping view keeps the last Api while a Bean, the folder or a project is selected;
    // Run is off there.
    for (const NavigatorItem& item :
         {NavigatorItem(w.p(0)->beans()->allChildren().at(0)), NavigatorItem(w.p(0)->apis()), NavigatorItem(w.p(0))}) {
        w.select({item});
        EXPECT_EQ(mapping.api(), w.api(2));
        EXPECT_FALSE(same("not an Api"));
    }
    w.phase("off");
    mapping.startApi();
    EXPECT_EQ(w.api(2)->status(), QEApi::kSucceeded);
    EXPECT_EQ(w.requestsOf("off"), 0u);
}

// The panes come back at the size the user gave them, also in the next run of the program; a
// pane dragged shut is hidden as by its switch.
TEST(WindowRouting, PaneSizesAreKeptAndAFoldedPaneIsHidden)
{
    Window w;
    EXPECT_EQ(w.window.paneSize(0), QEWindowController::kNavigatorWidth);
    EXPECT_EQ(w.window.paneSize(1), QEWindowController::kLogHeight);
    EXPECT_EQ(w.window.paneSize(2), QEWindowController::kInspectorWidth);

    w.window.paneResized(0, 310);
    w.window.paneResized(2, 9999);  // as wide as it may be
    w.window.paneResized(1, 150);
    EXPECT_EQ(w.window.paneSize(0), 310);
    EXPECT_EQ(w.window.paneSize(2), QEWindowController::kInspectorMaxWidth);
    w.window.paneResized(0, 0);
    EXPECT_FALSE(w.window.outlineExpanded());
    EXPECT_FALSE(w.window.isSegmentSelected(0));
    EXPECT_EQ(w.window.panelMenuTitle(QEWindowController::kProjectNavigatorTag), "Show Project Navigator");
    EXPECT_EQ(w.window.paneSize(0), 310);
    w.window.menuExpandNavigator();
    EXPECT_TRUE(w.window.outlineExpanded());
    EXPECT_EQ(w.window.paneSize(0), 310);

    // The next window of the program, with the same settings.
    QEWindowController next(w.host);
    EXPECT_EQ(next.paneSize(0), 310);
    EXPECT_EQ(next.paneSize(1), 150);
    EXPECT_EQ(next.paneSize(2), QEWindowController::kInspectorMaxWidth);
    EXPECT_TRUE(next.outlineExpanded());  // every panel shows at start

    // Settings no build wrote are passed over.
    const std::pair<const char*, int> stored[] = {{"12", QEWindowController::kNavigatorWidth},
                                                  {"abc", QEWindowController::kNavigatorWidth},
                                                  {"300px", QEWindowController::kNavigatorWidth},
                                                  {"", QEWindowController::kNavigatorWidth},
                                                  {"399", 399}};
    for (const auto& [text, width] : stored) {
        w.ctx.userDefaults().setString(QEWindowController::kNavigatorWidthKey, text);
        EXPECT_EQ(QEWindowController(w.host).paneSize(0), width) << text;
    }
}

TEST(WindowRouting, ExportPreselection)
{
    Window w;
    auto names = [](const auto& list) {
        std::vector<std::string> out;
        for (const auto& o : list)
            out.push_back(o->name());
        return out;
    };
    const auto bean = w.p(0)->beans()->allChildren()[0];
    const struct {
        const char* what;
        std::vector<NavigatorItem> selection;
        std::vector<std::string> apis;
        std::vector<std::string> beans;
    } cases[] = {
        {"project", {w.p(0)}, {"slow", "status/200", "status/500"}, {"Order"}},
        {"Api folder", {w.p(0)->apis()}, {"slow", "status/200", "status/500"}, {}},
        {"Bean folder", {w.p(0)->beans()}, {}, {"Order"}},
        {"Apis", {w.api(2), w.api(0)}, {"slow", "status/500"}, {}},
        {"Bean", {bean}, {}, {"Order"}},
    };
    std::optional<ExportPreselection> opened;
    w.window.onOpenExportDialog = [&](const ExportPreselection& pre) { opened = pre; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.select(c.selection);
        opened.reset();
        w.window.exportAction();
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->selectedProject, w.p(0));
        EXPECT_EQ(names(opened->apis), c.apis);
        EXPECT_EQ(names(opened->beans), c.beans);
        EXPECT_EQ(names(opened->projects), (std::vector<std::string>{"Shop", "Admin"}));
    }
}

// JSON pasted into the results table becomes the selected result, so the mapping view shows it,
// however the navigator reacts to the insertion (one Api, several Apis, a filtered list).
TEST(WindowRouting, APastedResultIsSelectedWhateverTheNavigatorShows)
{
    Window w;
    // A result that is there and selected before the paste, on every Api.
    for (std::size_t i = 0; i < 3; ++i) {
        auto before = w.api(i)->defaultApiResult();
        before->setResponseJsonString(R"({"before":true})");
        w.api(i)->insertResults({before});
        w.api(i)->switchResult(before);
    }
    const std::vector<std::function<void()>> selections = {
        [&] { w.select({w.api(0)}); },
        // Two Apis: the inspector shows the one lower in the list, the navigator's primary row is
        // the other.
        [&] {
            w.select({w.api(1), w.api(0)});
        },
        // The filter hid the selected Api and was cleared again: the navigator selects nothing
        // while the inspector still shows the Api.
        [&] {
            w.select({w.api(2)});
            w.nav.setSearchText("slow");
            w.nav.setSearchText("");
        },
    };
    int n = 0;
    for (const auto& select : selections) {
        SCOPED_TRACE(n++);
        select();
        ApiDetailViewController* view = w.window.apiDetailController();
        ASSERT_NE(view, nullptr);
        const auto shown = view->api();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->selectedResult(), shown->results().front());

        w.host.clipboard = R"({"pasted":)" + std::to_string(n) + "}";
        view->editCommand(EditCommand::Paste, ApiTable::Results);
        ASSERT_GE(shown->results().size(), 2u);
        EXPECT_EQ(shown->selectedResult(), shown->results().back());
        EXPECT_EQ(shown->selectedResult()->responseJsonString(), w.host.clipboard);
        EXPECT_EQ(view->selectedRows(ApiTable::Results), (IndexSet{shown->results().size() - 1}));
        EXPECT_EQ(w.window.dataMappingController().api(), shown);
    }
}

// Removing a project while others remain: the mapping view lets go of its Api, and no mapping
// command stays enabled for (or acts on) the project that left.
TEST(WindowRouting, ARemovedProjectsApiIsShownAndActedOnNoMore)
{
    Window w;
    auto shop = w.p(0);
    auto api = w.api(0);
    auto result = api->defaultApiResult();
    result->setResponseJsonString(R"({"order":{"id":1}})");
    api->insertResults({result});
    api->switchResult(result);
    w.select({api});
    ASSERT_EQ(w.window.dataMappingController().api(), api);
    ASSERT_TRUE(w.ctx.runLoop()->runUntil([&] { return w.window.dataMappingController().visibleRowCount() > 0; }, 5s));
    w.window.dataMappingController().selectRow(w.window.dataMappingController().rowAtVisibleNumber(0));
    ASSERT_TRUE(w.window.dataMappingController().mappingCommandEnabling().smart);

    // The navigator's selection moves to the other project; the mapping view still shows the Api.
    w.select({w.p(1)});
    ASSERT_EQ(w.window.dataMappingController().api(), api);
    w.select({shop});
    w.nav.deleteSelection();
    ASSERT_EQ(w.window.projects().projects().size(), 1u);
    EXPECT_EQ(w.window.dataMappingController().api(), nullptr);
    EXPECT_EQ(w.enabled().find("smart"), std::string::npos) << w.enabled();
    EXPECT_EQ(w.enabled().find("create"), std::string::npos) << w.enabled();
    const auto enabling = w.window.dataMappingController().mappingCommandEnabling();
    EXPECT_FALSE(enabling.smart || enabling.createObject || enabling.addMapping || enabling.removeProperty);
    w.ctx.undoManager().endEventGroup();
    w.ctx.undoManager().removeAllActions();
    w.window.dataMappingController().smartAction();
    w.window.dataMappingController().createBeanObject();
    w.ctx.undoManager().endEventGroup();
    EXPECT_FALSE(w.ctx.undoManager().canUndo());  // no step for the detached project
    EXPECT_EQ(shop->beans()->allChildren().size(), 1u);
}

// One enabling rule wherever a mapping command appears: with a Bean or a project selected in
// the navigator, the mapping view's own menu offers nothing and its commands do nothing, as
// the toolbar and the menu.
TEST(WindowRouting, MappingCommandsFollowOneRuleEverywhere)
{
    Window w;
    auto api = w.api(0);
    auto result = api->defaultApiResult();
    result->setResponseJsonString(R"({"order":{"id":1}})");
    api->insertResults({result});
    api->switchResult(result);
    w.select({api});
    DataMappingViewController& mapping = w.window.dataMappingController();
    ASSERT_TRUE(w.ctx.runLoop()->runUntil([&] { return mapping.visibleRowCount() > 0; }, 5s));
    mapping.selectRow(mapping.rowAtVisibleNumber(0));
    ASSERT_TRUE(mapping.mappingCommandEnabling().smart);
    EXPECT_NE(w.enabled().find("smart"), std::string::npos);

    for (const NavigatorItem& other : {NavigatorItem(w.p(0)->beans()->allChildren().at(0)), NavigatorItem(w.p(0))}) {
        w.select({other});
        ASSERT_EQ(mapping.api(), api);  // still on show
        EXPECT_EQ(w.enabled().find("smart"), std::string::npos);
        const auto e = mapping.mappingCommandEnabling();
        EXPECT_FALSE(e.smart || e.createObject || e.addMapping || e.removeProperty);
        mapping.selectRow(mapping.rowAtVisibleNumber(0));
        mapping.smartAction();
        mapping.createBeanObject();
        EXPECT_EQ(w.p(0)->beans()->allChildren().size(), 1u);
    }
    w.select({api});
    mapping.selectRow(mapping.rowAtVisibleNumber(0));
    EXPECT_TRUE(mapping.mappingCommandEnabling().smart);
    EXPECT_NE(w.enabled().find("smart"), std::string::npos);
}
