// Pastes of many keys, as the window makes them: a JSON object into an Api's GET table, an
// address with as many query parameters and a JSON object into the navigator; and Bean
// generation from an object with as many keys. Every new row is named by the unique-name rule,
// which once scanned all names for every new row.
//
//   bench_paste --benchmark_filter='/20000$'
//
// bench/paste_generate.sh runs it against two builds side by side. It uses only the window
// logic's public commands, so the same file builds against older revisions too.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ApiDetailViewController.h"
#include "ProjectPanelViewController.h"
#include "UiHost.h"
#include "json/JsonReader.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "model/WorkspaceProjectList.h"
#include "runtime/AppContext.h"

using namespace vantor;

namespace {

// Answers every question with its default button (Yes) and keeps the clipboard.
class DefaultHost final : public UiHost {
public:
    std::string clipboard;
    int runAlert(const Alert& alert) override { return alert.defaultButton; }
    std::optional<std::string> chooseSaveFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> chooseOpenFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
    std::string clipboardText() override { return clipboard; }
    void setClipboardText(const std::string& text) override { clipboard = text; }
    void setWindowTitle(const std::string&) override {}
    void addRecentFile(const std::string&) override {}
    void revealFolder(const std::string&) override {}
    void openUrl(const std::string&) override {}
    void runParamEditor(ParamEditController&) override {}
    void runHeaderEditor(HeaderEditorWindowController&) override {}
    void runPropertyEditor(PropertyWindowController&) override {}
    void runFieldWindow(FieldWindowController&) override {}
};

std::string objectWithKeys(std::int64_t n)
{
    std::string text = "{";
    for (std::int64_t i = 0; i < n; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"";
    return text + "}";
}

std::string addressWithKeys(std::int64_t n)
{
    std::string text = "https://shop.test/find?";
    for (std::int64_t i = 0; i < n; ++i)
        text += (i ? "&k" : "k") + std::to_string(i) + "=v" + std::to_string(i);
    return text;
}

// A workspace of one project with one Api and one Bean.
struct Workspace {
    AppContext ctx;
    DefaultHost host;
    WorkspaceProjectList list;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api = std::make_shared<QEApi>();
    std::shared_ptr<QEBean> bean = std::make_shared<QEBean>();

    Workspace()
    {
        ctx.log().setSink([](std::string_view) {});
        ctx.userDefaults().setString("VANTOR_ALREADY_EXECUTED", "1");
        project->setName("Shop");
        api->setName("find");
        bean->setName("Order");
        bean->setBeanName("Order");
        project->insertApis({api});
        project->insertBeans({bean});
        list.reloadProjects({project});
        ctx.undoManager().endEventGroup();
    }
};

void pasteIntoGetTable(benchmark::State& state)
{
    const std::string text = objectWithKeys(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Workspace>();
        auto view = std::make_unique<ApiDetailViewController>(w->host);
        view->reloadApi(w->api);
        w->host.clipboard = text;
        state.ResumeTiming();
        view->editCommand(EditCommand::Paste, ApiTable::GetParams);
        state.PauseTiming();
        if (w->api->selectedParamGroup()->getParams().size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("not every key was pasted");
        view.reset();
        w.reset();
        state.ResumeTiming();
    }
}

// The same keys once more: each takes its new value through the keyed setter.
void pasteAgainIntoGetTable(benchmark::State& state)
{
    const std::string text = objectWithKeys(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Workspace>();
        auto view = std::make_unique<ApiDetailViewController>(w->host);
        view->reloadApi(w->api);
        w->host.clipboard = text;
        view->editCommand(EditCommand::Paste, ApiTable::GetParams);
        w->ctx.undoManager().endEventGroup();
        state.ResumeTiming();
        view->editCommand(EditCommand::Paste, ApiTable::GetParams);
        state.PauseTiming();
        if (w->api->selectedParamGroup()->getParams().size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the keys were added again");
        view.reset();
        w.reset();
        state.ResumeTiming();
    }
}

// Into the navigator: an address with the project selected, JSON with a Bean selected.
void pasteIntoNavigator(benchmark::State& state, bool address)
{
    const std::string text = address ? addressWithKeys(state.range(0)) : objectWithKeys(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Workspace>();
        auto panel = std::make_unique<ProjectPanelViewController>(w->host, w->list);
        panel->viewDidLoad();
        panel->itemExpansionChanged(w->project, true);
        panel->itemExpansionChanged(w->project->apis(), true);
        panel->itemExpansionChanged(w->project->beans(), true);
        const NavigatorItem selected = address ? NavigatorItem(w->project) : NavigatorItem(w->bean);
        panel->selectionProposed({selected}, selected);
        w->host.clipboard = text;
        state.ResumeTiming();
        panel->pasteFromClipboard();
        state.PauseTiming();
        const std::size_t rows =
            address ? w->project->apis()->allChildren().back()->selectedParamGroup()->getParams().size()
                    : w->project->beans()->allChildren().back()->properties().size();
        if (rows != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("not every key was pasted");
        panel.reset();
        w.reset();
        state.ResumeTiming();
    }
}

void pasteAddressIntoNavigator(benchmark::State& state)
{
    pasteIntoNavigator(state, true);
}

void pasteObjectIntoNavigator(benchmark::State& state)
{
    pasteIntoNavigator(state, false);
}

// The Beans of `vantor-cli generate` and of JSON pasted into the navigator.
void generateBeans(benchmark::State& state)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    const auto object = parseJson(objectWithKeys(state.range(0)));
    auto project = std::make_shared<QEProject>();
    for (auto _ : state) {
        BeanList made;
        QEMappingEngine::createBeanForDictionary(*object, std::string("Root"), *project, made);
        benchmark::DoNotOptimize(made.data());
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(20000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(pasteIntoGetTable)->Apply(sizes);
BENCHMARK(pasteAgainIntoGetTable)->Apply(sizes);
BENCHMARK(pasteAddressIntoNavigator)->Apply(sizes);
BENCHMARK(pasteObjectIntoNavigator)->Apply(sizes);
BENCHMARK(generateBeans)->Apply(sizes);

BENCHMARK_MAIN();
