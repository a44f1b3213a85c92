#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FakeUiHost.h"
#include "MemoryTesting.h"
#include "QEWindowController.h"
#include "SlowNameLookup.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

// A long session of the window as a user has it: selections, runs, undo and redo, Apis added
// and removed, renames, saves. Memory must level off once the session has warmed up, and
// quitting must not wait for anything under way.

using namespace vantor;
using namespace std::chrono_literals;
using vantor::test::SlowNameLookup;
using vantor::test::TempDir;
using vantor::test::TestHttpServer;

namespace {

// A response of the size and shape APIs commonly give: a page of records.
std::string usersPage(int seed)
{
    std::string body = "{\"page\":" + std::to_string(seed) + ",\"users\":[";
    for (int i = 0; i < 60; ++i) {
        if (i > 0)
            body += ',';
        body += "{\"id\":" + std::to_string(seed * 100 + i) + ",\"name\":\"user" + std::to_string(i) +
                "\",\"email\":\"u" + std::to_string(i) +
                "@example.org\",\"tags\":[\"a\",\"b\"],\"address\":{\"city\":"
                "\"Oslo\",\"zip\":\"0150\"}}";
    }
    body += "]}";
    return body;
}

// The window over a workspace file with two projects whose Apis ask the suite's server.
struct Session {
    TestHttpServer server;  // last to go, after the client closed its connections
    TempDir dir;
    std::optional<AppContext> ctx;
    FakeUiHost host;
    std::optional<QEWindowController> window;
    std::mt19937 random{20240611};
    std::size_t actions = 0;

    Session()
    {
        server.Get("/users/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(usersPage(std::stoi(req.matches[1])), "application/json");
        });
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            server.pause(150ms);
            res.set_content("{\"ok\":true}", "application/json");
        });
        ctx.emplace();
        ctx->log().setSink([](std::string_view) {});
        ctx->userDefaults().setString(QEWindowController::kAlreadyExecutedKey, "1");
        window.emplace(host);
        std::string base = server.url("/");
        base.pop_back();
        ProjectList projects;
        for (const char* name : {"Shop", "Admin"}) {
            auto project = std::make_shared<QEProject>();
            project->setName(name);
            project->setBaseUrl(base);
            ApiList apis;
            for (const char* path : {"/users/1", "/users/2", "/status/404", "/slow", "/users/3"}) {
                auto api = std::make_shared<QEApi>();
                api->setName(std::string("api") + path);
                api->setUrl("${PROJECT_BASEURL}");
                api->setPath(path);
                apis.push_back(api);
            }
            project->insertApis(apis);
            auto bean = std::make_shared<QEBean>();
            bean->setName("User");
            bean->setBeanName("User");
            project->insertBeans({bean});
            projects.push_back(project);
        }
        window->projects().reloadProjects(projects);
        window->windowDidLoad(std::nullopt);
        window->setSaveURL(dir.file("soak.vantor"));
        ctx->undoManager().removeAllActions();
    }

    ProjectPanelViewController& nav() { return window->projectPanelController(); }
    std::shared_ptr<QEProject> project(std::size_t i) { return window->projects().projects().at(i); }
    template <class T>
    const T& pick(const std::vector<T>& items)
    {
        return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
    }
    void select(const NavigatorItem& item)
    {
        if (auto p = ProjectPanelViewController::projectOf(item)) {
            nav().itemExpansionChanged(p, true);
            nav().itemExpansionChanged(p->apis(), true);
            nav().itemExpansionChanged(p->beans(), true);
        }
        nav().selectionProposed({item}, item);
    }
    std::shared_ptr<QEApi> anyApi()
    {
        auto p = project(std::uniform_int_distribution<std::size_t>(0, 1)(random));
        const auto& apis = p->apis()->allChildren();
        return apis.empty() ? nullptr : pick(apis);
    }
    // Lets what is under way land: responses, the mapping view's trees, the end of the event.
    void settle(std::chrono::milliseconds limit = 5s)
    {
        ctx->runLoop()->runUntil(
            [&] {
                for (std::size_t i = 0; i < 2; ++i)
                    for (const auto& api : project(i)->apis()->allChildren())
                        if (api->status() == QEApi::kRunning)
                            return false;
                return true;
            },
            limit);
        window->dataMappingController().waitForBackgroundWork();
        ctx->undoManager().endEventGroup();
    }

    // One user action, drawn from the mix a working session has.
    void act()
    {
        ++actions;
        const int roll = std::uniform_int_distribution<int>(0, 99)(random);
        if (roll < 30) {
            if (auto api = anyApi())
                select(api);
            else
                select(project(0));
        } else if (roll < 55) {
            if (auto api = anyApi()) {
                select(api);
                window->startApi();
            }
        } else if (roll < 65) {
            window->undo();
        } else if (roll < 72) {
            window->redo();
        } else if (roll < 86) {
            // An Api added, or one of those added removed again: the workspace keeps its size.
            auto p = project(std::uniform_int_distribution<std::size_t>(0, 1)(random));
            ApiList extra;
            for (const auto& api : p->apis()->allChildren())
                if (api->path().empty())
                    extra.push_back(api);
            if (extra.size() < 3) {
                select(p);
                nav().addApiFromTopMenu();
            } else {
                select(pick(extra));
                nav().deleteSelection();
            }
        } else if (roll < 93) {
            if (auto api = anyApi())
                api->setValue("api" + api->path() + "_" + std::to_string(actions % 7), "name");
        } else if (roll < 97) {
            window->saveDocument();
        } else {
            // The log of the Api shown is cleared now and then, as users do with long logs.
            window->dataMappingController().clearLog();
        }
        settle();
        // The server keeps a record of every request; it is not the program's.
        server.clearRequests();
    }
};

}  // namespace

// The session runs for a bounded time (VANTOR_SOAK_SECONDS, 30 by default); the first quarter
// warms up (allocator pools, interned texts, the undo history of a workspace in use). After it,
// the live heap is sampled every 25 actions. What a session legitimately keeps grows slowly and
// linearly with its actions (the undo history, the request logs: a few hundred bytes an action);
// a leak grows by kilobytes per action. The criterion is the slope of a least-squares line
// through the samples, in bytes per action, which a single spike (a response in flight, a tree
// being built) cannot tip and which does not depend on how fast the machine runs the session.
TEST(SessionSoak, MemoryLevelsOffInALongSession)
{
    double seconds = 30;
    if (const char* env = std::getenv("VANTOR_SOAK_SECONDS"))
        seconds = std::max(10.0, std::strtod(env, nullptr));
    Session s;
    const auto start = std::chrono::steady_clock::now();
    const auto warmUp = start + std::chrono::duration<double>(seconds / 4);
    const auto end = start + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < warmUp)
        s.act();
    const std::size_t warmActions = s.actions;

    std::vector<std::pair<double, double>> samples;  // (actions, live heap bytes)
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 25; ++i)
            s.act();
        samples.emplace_back(static_cast<double>(s.actions), static_cast<double>(test::liveHeapBytes()));
    }
    ASSERT_GE(samples.size(), 8u) << "the session was too slow to judge";
    const double n = static_cast<double>(samples.size());
    double mx = 0, my = 0;
    for (const auto& [x, y] : samples) {
        mx += x / n;
        my += y / n;
    }
    double sxy = 0, sxx = 0;
    for (const auto& [x, y] : samples) {
        sxy += (x - mx) * (y - my);
        sxx += (x - mx) * (x - mx);
    }
    const double bytesPerAction = sxx > 0 ? sxy / sxx : 0;
    RecordProperty("actions", static_cast<int>(s.actions));
    RecordProperty("warm_up_actions", static_cast<int>(warmActions));
    RecordProperty("live_heap_kib_first", static_cast<int>(samples.front().second / 1024));
    RecordProperty("live_heap_kib_last", static_cast<int>(samples.back().second / 1024));
    RecordProperty("bytes_per_action", static_cast<int>(bytesPerAction));
    std::string trace;
    for (const auto& [x, y] : samples)
        trace += " " + std::to_string(static_cast<long>(y / 1024));
    // A response page, a tree snapshot and a log line per run are what the session may keep.
    EXPECT_LT(bytesPerAction, 1024.0) << "live heap in KiB after each 25 actions:" << trace;
}

// Quitting with everything a session may have under way: a request waiting for a name server
// that does not answer, requests to a server that never answers, the trees of a large response
// being built, and unsaved changes. The window saves, closes, and what is behind it goes at
// once: nothing waits for a name lookup, a response or a build to finish.
TEST(SessionSoak, QuittingWithWorkInFlightReturnsPromptly)
{
    constexpr auto kLookupHangs = 30s;
    SlowNameLookup::setHold(kLookupHangs);
    Session s;
    s.server.Get("/never", [&](const httplib::Request&, httplib::Response& res) {
        s.server.pause(60s);
        res.set_content("{}", "application/json");
    });
    std::string large = "[";
    for (int i = 0; large.size() < (std::size_t{16} << 20); ++i)
        large += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"name\":\"user" + std::to_string(i) + "\"}";
    large += "]";
    s.server.Get("/large",
                 [&](const httplib::Request&, httplib::Response& res) { res.set_content(large, "application/json"); });
    auto addApi = [&](std::size_t project, const std::string& name, const std::string& url) {
        auto api = std::make_shared<QEApi>();
        api->setName(name);
        api->setUrl(url);
        s.project(project)->insertApis({api});
        return api;
    };

    for (std::size_t i = 0; i < 2; ++i) {
        s.select(addApi(i, "never", "${PROJECT_BASEURL}/never"));
        s.window->startApi();
    }
    s.select(addApi(1, "unresolved", "http://" + SlowNameLookup::host() + "/users"));
    s.window->startApi();
    // The response of a large Api lands and its trees are being built when the quit comes.
    const auto largeApi = addApi(0, "large", "${PROJECT_BASEURL}/large");
    s.select(largeApi);
    s.window->startApi();
    ASSERT_TRUE(s.ctx->runLoop()->runUntil([&] { return largeApi->status() != QEApi::kRunning; }, 20s));
    ASSERT_EQ(largeApi->status(), QEApi::kSucceeded);
    ASSERT_TRUE(
        s.ctx->runLoop()->runUntil([&] { return s.server.inFlight() == 2 && SlowNameLookup::inProgress() == 1; }, 10s));
    const bool building = s.window->dataMappingController().isBuilding();
    s.project(0)->setValue("Shop renamed", "name");
    ASSERT_TRUE(s.ctx->isModified());

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.window->windowShouldClose());
    const auto saved = std::chrono::steady_clock::now();
    // What the program's main does once the window has closed.
    s.window.reset();
    s.ctx.reset();
    const auto end = std::chrono::steady_clock::now();
    SlowNameLookup::releaseAll();
    // The save is honest work that grows with the workspace (slow in a sanitized build); what
    // comes after it waits for nothing.
    EXPECT_LT(end - saved, 3s) << duration_cast<milliseconds>(end - saved).count() << " ms after the save";
    EXPECT_LT(end - start, kLookupHangs / 2) << duration_cast<milliseconds>(end - start).count()
                                             << " ms (a name lookup hangs for " << kLookupHangs.count() << " s)";
    EXPECT_TRUE(s.host.alerts.empty());
    RecordProperty("save_ms", static_cast<int>(duration_cast<milliseconds>(saved - start).count()));
    RecordProperty("quit_ms", static_cast<int>(duration_cast<milliseconds>(end - start).count()));
    RecordProperty("trees_were_building", building ? 1 : 0);

    // The changes were saved.
    AppContext again;
    again.log().setSink([](std::string_view) {});
    WorkspaceDocument document;
    ASSERT_TRUE(document.loadFile(s.dir.file("soak.vantor")));
    EXPECT_EQ(document.projects().projects().at(0)->name(), "Shop renamed");
}
