// The mapping view on a 100 MB API-like response, in the real widgets (offscreen): how long until
// its first rows show against the core's rebuild alone, how long the event loop is kept busy
// meanwhile, expanding a node of 100,000 children and scrolling to its end, and find.
//
//   build-rel/bench/bench_mapping_view [--benchmark_filter=...]
//   VANTOR_BENCH_MB=20 ...   a smaller response (the node keeps 100,000 children)
//
// Times are wall-clock milliseconds per operation (manual time), medians of three repetitions
// among the aggregates printed. The event loop's longest
// pause while the trees were being built is the counter max_loop_pause_ms: a 2 ms timer runs
// throughout, and the counter is the longest gap between two of its ticks.

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <memory>

#include "../BenchResponses.h"
#include "DataMappingView.h"
#include "FieldTreeModel.h"
#include "QtDispatcher.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEApiResult.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

constexpr std::size_t kItems = 100000;

// Dialogs never come up here.
class QuietHost final : public UiHost {
public:
    int runAlert(const Alert& alert) override { return alert.defaultButton; }
    std::optional<std::string> chooseSaveFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> chooseOpenFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
    std::string clipboardText() override { return {}; }
    void setClipboardText(const std::string&) override {}
    void setWindowTitle(const std::string&) override {}
    void addRecentFile(const std::string&) override {}
    void revealFolder(const std::string&) override {}
    void openUrl(const std::string&) override {}
    void runParamEditor(ParamEditController&) override {}
    void runHeaderEditor(HeaderEditorWindowController&) override {}
    void runPropertyEditor(PropertyWindowController&) override {}
    void runFieldWindow(FieldWindowController&) override {}
};

double ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Runs the event loop until `done`, idle in between as in the application (a loop that polls
// without pause would take a core from the worker).
template <class Done>
void spinUntil(Done done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    loop.exec();
}

// An Api whose project was smart-mapped from a small sample of the same shape, with the large
// response as its selected result, and the mapping view on it in a shown window.
struct Scene {
    AppContext context;
    QuietHost host;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api = std::make_shared<QEApi>();
    std::string body;
    std::unique_ptr<DataMappingViewController> controller;
    std::unique_ptr<QWidget> window;
    DataMappingView* view = nullptr;
    QTextEdit* log = nullptr;

    Scene()
    {
        context.log().setSink([](std::string_view) {});
        context.setDispatcher(std::make_shared<QtDispatcher>(qApp));
        const char* mb = std::getenv("VANTOR_BENCH_MB");
        const std::size_t megabytes = mb ? std::strtoul(mb, nullptr, 10) : 100;
        api->setName("users");
        api->setUrl("http://127.0.0.1:1/users");
        project->insertApis({api});
        auto result = api->defaultApiResult();
        result->setResponseJsonString(bench::apiResponseOfItems(20, 20 * 1000));
        api->insertResults({result});
        api->switchResult(result);
        const FieldTreesPtr sample = ApiFieldTrees::of(*api).trees();
        QEMappingEngine::smartMapJsonField(sample->field(0, FieldSide::Json), sample->field(0, FieldSide::Bean),
                                           *project);
        context.undoManager().removeAllActions();
        body = bench::apiResponseOfItems(kItems, megabytes << 20);
        result->setResponseJsonString(body);
        api->reloadMappingFields();

        controller = std::make_unique<DataMappingViewController>(host);
        window = std::make_unique<QWidget>();
        log = new QTextEdit(window.get());
        view = new DataMappingView(*controller, log, window.get());
        view->setGeometry(0, 0, 1400, 820);
        log->setGeometry(0, 820, 1400, 80);
        window->resize(1400, 900);
        window->show();
        QCoreApplication::processEvents();
    }
    ~Scene()
    {
        delete view;
        view = nullptr;
        controller.reset();
    }
    QModelIndex jsonIndex(const char* name) const
    {
        const FieldTrees& t = *controller->trees();
        for (FieldRow r = 0; r < t.rowCount(); ++r)
            if (t.hasField(r, FieldSide::Json) && t.fieldName(r, FieldSide::Json).str() == name)
                return view->jsonModel()->indexOfRow(r);
        return {};
    }
    void paint()
    {
        view->jsonTree()->viewport()->repaint();
        view->beanTree()->viewport()->repaint();
    }
    // The items node open (root and data above it), the view at the top.
    void openItems()
    {
        QTreeView* tree = view->jsonTree();
        tree->expand(view->jsonModel()->index(0, 0));
        tree->expand(jsonIndex("data"));
        tree->expand(jsonIndex("items"));
        QCoreApplication::processEvents();
    }
};

Scene& scene()
{
    static Scene* s = new Scene();  // left to the process's end: the widgets need the application
    return *s;
}

void BM_CoreRebuild(benchmark::State& state)
{
    Scene& s = scene();
    std::size_t rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const FieldTreesPtr trees = FieldTrees::build(s.api->selectedResult()->responseBody(), "users", s.project.get(),
                                                      s.api->fieldTreesRevision());
        state.SetIterationTime(ms(timer) / 1e3);
        rows = trees->rowCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["body_mb"] = static_cast<double>(s.body.size()) / 1e6;
}

// From the Api's selection to the first rows painted, with the trees built on the worker; the
// event loop's longest pause meanwhile.
void BM_FirstRows(benchmark::State& state)
{
    Scene& s = scene();
    double worstPause = 0;
    for (auto _ : state) {
        s.controller->showApi(nullptr);
        s.api->reloadMappingFields();
        QCoreApplication::processEvents();

        QElapsedTimer since;
        qint64 lastTick = 0;
        double pause = 0;
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = since.nsecsElapsed();
            pause = std::max(pause, static_cast<double>(now - lastTick) / 1e6);
            lastTick = now;
        });
        QElapsedTimer timer;
        timer.start();
        since.start();
        ticker.start();
        s.controller->showApi(s.api);
        spinUntil([&] { return !s.controller->isBuilding() && s.view->jsonModel()->rowCount() > 0; });
        s.paint();
        state.SetIterationTime(ms(timer) / 1e3);
        ticker.stop();
        const qint64 now = since.nsecsElapsed();
        pause = std::max(pause, static_cast<double>(now - lastTick) / 1e6);
        worstPause = std::max(worstPause, pause);
    }
    state.counters["max_loop_pause_ms"] = worstPause;
}

// Expanding the node of 100,000 children (its twin follows), laid out and painted.
void BM_ExpandLargeNode(benchmark::State& state)
{
    Scene& s = scene();
    QTreeView* tree = s.view->jsonTree();
    tree->expand(s.view->jsonModel()->index(0, 0));
    tree->expand(s.jsonIndex("data"));
    const QModelIndex items = s.jsonIndex("items");
    state.counters["children"] = s.view->jsonModel()->rowCount(items);
    for (auto _ : state) {
        tree->collapse(items);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        tree->expand(items);
        QCoreApplication::processEvents();
        s.paint();
        state.SetIterationTime(ms(timer) / 1e3);
    }
}

// Scrolling both trees from the top to the end of that node, painted.
void BM_ScrollToEnd(benchmark::State& state)
{
    Scene& s = scene();
    s.openItems();
    QTreeView* tree = s.view->jsonTree();
    for (auto _ : state) {
        tree->scrollToTop();
        QCoreApplication::processEvents();
        s.paint();
        QElapsedTimer timer;
        timer.start();
        tree->scrollToBottom();
        QCoreApplication::processEvents();
        s.paint();
        state.SetIterationTime(ms(timer) / 1e3);
    }
    state.counters["scrolled_px"] = tree->verticalScrollBar()->value();
    state.counters["twin_follows"] =
        s.view->beanTree()->verticalScrollBar()->value() == tree->verticalScrollBar()->value();
}

// Find of a member name present once per item, until its count is reported.
void BM_FindMemberName(benchmark::State& state)
{
    Scene& s = scene();
    std::size_t count = 0;
    for (auto _ : state) {
        s.controller->find("");
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        s.controller->find("email");
        spinUntil([&] { return !s.controller->isFinding(); });
        state.SetIterationTime(ms(timer) / 1e3);
        count = s.controller->findMatchCount();
    }
    state.counters["matches"] = static_cast<double>(count);
}

// Each as the median of three repetitions: the machine's noise is of the order of the effects.
BENCHMARK(BM_CoreRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_ExpandLargeNode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_ScrollToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_FindMemberName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
