#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DataMappingViewController.h"
#include "FakeUiHost.h"
#include "MemoryTesting.h"
#include "TempDir.h"
#include "TextDisplay.h"
#include "json/JsonWriter.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEApiResult.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "util/Format.h"

using namespace vantor;

namespace {

constexpr const char* kBody =
    R"({"user":{"id":7,"name":"Ann","address":{"city":"Oslo"}},"items":[{"sku":"a1","qty":2},{"sku":"b2","qty":1}],"note":null})";

// A project with an Api "shop" whose selected result holds `body`, and the mapping view on it.
struct MappingView {
    AppContext ctx;
    FakeUiHost host;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api = std::make_shared<QEApi>();
    DataMappingViewController view{host};
    std::vector<DataMappingChange::Kind> changes;

    explicit MappingView(const std::string& body = kBody)
    {
        ctx.log().setSink([](std::string_view) {});
        project->setName("Shop");
        api->setName("shop");
        api->setUrl("http://127.0.0.1:1/shop");
        project->insertApis({api});
        addResult(body);
        ctx.undoManager().endEventGroup();
        view.changed().connect([this](const DataMappingChange& c) { changes.push_back(c.kind); });
        ctx.notifications().post(ApiSelectionChangedNotification{api});
        settle();
    }
    std::shared_ptr<QEApiResult> addResult(const std::string& body)
    {
        auto result = api->defaultApiResult();
        result->setResponseJsonString(body);
        api->insertResults({result});
        api->switchResult(result);
        return result;
    }
    // What the Api view does when the user picks a result.
    void pickResult(const std::shared_ptr<QEApiResult>& result)
    {
        api->switchResult(result);
        ctx.notifications().post(ApiResultSelectionChangedNotification{api, std::nullopt, std::nullopt});
        settle();
    }
    void settle()
    {
        ctx.undoManager().endEventGroup();
        view.waitForBackgroundWork();
    }
    // The row whose JSON field is named `name` (the first in row order).
    FieldRow row(const std::string& name) const
    {
        const FieldTrees& t = *view.trees();
        for (FieldRow r = 0; r < t.rowCount(); ++r)
            if (t.hasField(r, FieldSide::Json) && t.fieldName(r, FieldSide::Json).str() == name)
                return r;
        ADD_FAILURE() << "no row " << name;
        return kNoFieldRow;
    }
    std::int64_t status(const std::string& name) const { return view.trees()->linkStatus(row(name), FieldSide::Bean); }
    void expand(const std::string& name) { view.rowExpansionChanged(row(name), true); }
    std::vector<std::string> expandedNames() const
    {
        std::vector<std::string> out;
        for (FieldRow r : view.expandedRows())
            out.push_back(view.trees()->fieldName(r, FieldSide::Json).str());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST(DataMappingView, ShowsTheSelectedApisTreesRowAgainstRow)
{
    MappingView m;
    ASSERT_EQ(m.view.api(), m.api);
    EXPECT_EQ(m.view.trees(), ApiFieldTrees::of(*m.api).trees());
    EXPECT_EQ(m.view.trees()->topCount(), 1u);
    EXPECT_FALSE(m.view.isBuilding());

    // Cells by the display rules.
    const FieldRow user = m.row("user"), id = m.row("id"), items = m.row("items");
    EXPECT_EQ(m.view.cell(user, FieldSide::Json, MappingColumn::Name),
              (MappingCell{"user", {33, 33, 33}, false, "", false}));
    EXPECT_EQ(m.view.cell(id, FieldSide::Json, MappingColumn::Type).icon, "symbol_number");
    EXPECT_EQ(m.view.cell(id, FieldSide::Json, MappingColumn::Value).text, "7");
    EXPECT_EQ(m.view.cell(user, FieldSide::Bean, MappingColumn::Name).color, (RgbColor{100, 100, 100}));
    EXPECT_TRUE(m.view.cell(user, FieldSide::Bean, MappingColumn::Type).chooser);
    EXPECT_FALSE(m.view.cell(id, FieldSide::Bean, MappingColumn::Type).chooser);
    EXPECT_EQ(m.view.cell(items, FieldSide::Bean, MappingColumn::Type).text, "Array(Object)");
    const MappingCell unlinked = m.view.cell(id, FieldSide::Bean, MappingColumn::Matching);
    EXPECT_EQ(unlinked.text, "Undefined");
    EXPECT_EQ(unlinked.color, (RgbColor{188, 188, 188}));

    // Renaming the Api redraws the bar that names it.
    m.changes.clear();
    m.api->setValue("shop2", "name");
    EXPECT_NE(std::find(m.changes.begin(), m.changes.end(), DataMappingChange::Kind::Title), m.changes.end());

    // Another Api selected in the navigator; removing it empties the view.
    auto other = std::make_shared<QEApi>();
    other->setName("other");
    m.project->insertApis({other});
    m.ctx.notifications().post(ApiSelectionChangedNotification{other});
    EXPECT_EQ(m.view.api(), other);
    EXPECT_TRUE(m.view.trees()->isEmpty());
    m.ctx.notifications().post(ApiSelectionChangedNotification{nullptr});  // no object: nothing
    EXPECT_EQ(m.view.api(), other);
    m.project->removeApis({other});
    EXPECT_EQ(m.view.api(), nullptr);
}

TEST(DataMappingView, CommandsActOnTheSelectedRowPairInOneUndoStep)
{
    MappingView m;
    QEUndoManager& undo = m.ctx.undoManager();

    // Nothing selected: nothing enabled, nothing done.
    EXPECT_FALSE(m.view.mappingCommandEnabling().createObject);
    m.view.createBeanObject();
    EXPECT_TRUE(m.project->beans()->allChildren().empty());

    struct Case {
        const char* row;
        bool addMapping, smart, createObject, removeProperty;
    };
    // Before any Bean: objects can be made and smart-mapped; a scalar of an unmapped object
    // can be neither.
    for (const Case& c : {Case{"user", false, true, true, false}, Case{"id", false, false, false, false},
                          Case{"items[0]", false, true, true, false}}) {
        m.view.selectRow(m.row(c.row));
        const auto e = m.view.mappingCommandEnabling();
        EXPECT_EQ(e.addMapping, c.addMapping) << c.row;
        EXPECT_EQ(e.smart, c.smart) << c.row;
        EXPECT_EQ(e.createObject, c.createObject) << c.row;
        EXPECT_EQ(e.removeProperty, c.removeProperty) << c.row;
    }

    // An element row makes a Bean named after its array.
    m.view.selectRow(m.row("items[0]"));
    m.view.createBeanObject();
    m.settle();
    ASSERT_EQ(m.project->beans()->allChildren().size(), 1u);
    EXPECT_EQ(m.project->beans()->allChildren()[0]->beanName(), "items");
    EXPECT_EQ(m.status("items[0]"), QEField::kLinked);
    undo.undo();
    m.settle();
    EXPECT_TRUE(m.project->beans()->allChildren().empty());

    // Smart mapping of the root links every row (a null value becomes a String property, which
    // the null itself then fails); one Undo takes all of it back.
    m.view.selectRow(m.row("_root_"));
    ASSERT_TRUE(m.view.mappingCommandEnabling().smart);
    m.view.smartAction();
    m.settle();
    const FieldTrees& t = *m.view.trees();
    for (FieldRow r = 0; r < t.rowCount(); ++r) {
        if (t.hasField(r, FieldSide::Bean)) {
            const std::string name = t.fieldName(r, FieldSide::Bean).str();
            EXPECT_EQ(t.linkStatus(r, FieldSide::Bean), name == "note" ? QEField::kFailed : QEField::kLinked) << name;
        }
    }
    const auto user = m.project->beanFormName("user");
    ASSERT_TRUE(user);
    const std::size_t properties = user->properties().size();

    // Remove Property on a linked scalar row.
    m.view.selectRow(m.row("name"));
    ASSERT_TRUE(m.view.mappingCommandEnabling().removeProperty);
    m.view.removeProperty();
    m.settle();
    EXPECT_EQ(user->properties().size(), properties - 1);
    EXPECT_EQ(m.status("name"), QEField::kUnlinked);
    // Add Mapping maps it again.
    m.view.selectRow(m.row("name"));
    ASSERT_TRUE(m.view.mappingCommandEnabling().addMapping);
    m.view.mappingField();
    m.settle();
    EXPECT_EQ(user->properties().size(), properties);
    EXPECT_EQ(m.status("name"), QEField::kLinked);

    undo.undo();
    undo.undo();
    undo.undo();
    m.settle();
    EXPECT_TRUE(m.project->beans()->allChildren().empty());
    EXPECT_EQ(m.status("user"), QEField::kUnlinked);
}

TEST(DataMappingView, TheBeanChooser)
{
    MappingView m;
    auto order = std::make_shared<QEBean>();
    order->setName("Order");
    order->setBeanName("Order");
    order->setBeanType("Object");
    m.project->insertBeans({order});
    m.settle();
    EXPECT_EQ(m.view.chooserItems(), (std::vector<std::string>{"Undefined", "Order"}));

    const FieldRow user = m.row("user");
    ASSERT_TRUE(m.view.showsChooser(user));
    // An object row without a Bean takes the choice without asking.
    EXPECT_EQ(m.view.beanTypeChosen(user, "Order", "Object"), "Order");
    m.settle();
    EXPECT_TRUE(m.host.alerts.empty());
    EXPECT_EQ(m.project->beanForMappingKey("shop/_root_/user"), order);
    EXPECT_EQ(m.view.cell(m.row("user"), FieldSide::Bean, MappingColumn::Type).text, "Order");

    struct Case {
        const char* chosen;
        int answer;  // 0 Yes, 1 No; -1 no alert
        const char* shownAfter;
        bool stillLinked;
    };
    for (const Case& c : {Case{"Order", -1, "Order", true},  // the title it shows already: nothing
                          Case{"Undefined", 1, "Order", true}, Case{"Undefined", 0, "Undefined", false}}) {
        m.host.alerts.clear();
        if (c.answer >= 0)
            m.host.alertAnswers.push_back(c.answer);
        EXPECT_EQ(m.view.beanTypeChosen(m.row("user"), c.chosen, "Order"), c.shownAfter) << c.chosen;
        m.settle();
        if (c.answer < 0) {
            EXPECT_TRUE(m.host.alerts.empty());
        } else {
            ASSERT_EQ(m.host.alerts.size(), 1u);
            EXPECT_EQ(m.host.alerts[0].message, "Are you sure to unlink the Bean Order?");
            EXPECT_EQ(m.host.alerts[0].buttons, (std::vector<std::string>{"Yes", "No"}));
        }
        EXPECT_EQ(m.project->beanForMappingKey("shop/_root_/user") != nullptr, c.stillLinked) << c.chosen;
    }
    // "Undefined" on a row without a Bean records nothing.
    EXPECT_EQ(m.view.beanTypeChosen(m.row("user"), "Undefined", "Object"), "Undefined");
    EXPECT_EQ(m.project->beanForMappingKey("shop/_root_/user"), nullptr);
    EXPECT_FALSE(m.project->isBeanName("Undefined"));
}

TEST(DataMappingView, PagesResponseAndValueWindow)
{
    MappingView m;
    const auto first = m.api->selectedResult();
    EXPECT_EQ(m.view.currentTabIndex(), DataMappingViewController::kMappingPage);
    EXPECT_EQ(m.view.tabButtonTitle(), "Response");
    m.view.tabAction(true);
    EXPECT_EQ(m.view.currentTabIndex(), DataMappingViewController::kResponsePage);
    EXPECT_EQ(m.view.tabButtonTitle(), "Mapping");
    m.view.tabAction(false);  // no sender: always the response page
    EXPECT_EQ(m.view.currentTabIndex(), DataMappingViewController::kResponsePage);
    m.view.segmentAction(0);
    EXPECT_EQ(m.view.currentTabIndex(), DataMappingViewController::kMappingPage);
    m.ctx.notifications().post(ApiParseFailedNotification{});
    EXPECT_EQ(m.view.currentTabIndex(), DataMappingViewController::kResponsePage);
    m.view.segmentAction(0);

    // The response page: body in blue under its heading, then the headers.
    m.api->selectedResult()->setResponseHeaders("Content-Type:  application/json\n");
    m.view.reloadResponseString();
    const auto& runs = m.view.responseText().runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "\nResponse Body:\n\n");
    EXPECT_TRUE(runs[0].bold);
    EXPECT_EQ(runs[0].fontSize, 17);
    EXPECT_EQ(runs[1].text, prettyJsonText(kBody, 1000).text);
    EXPECT_EQ(runs[1].color, (RgbColor{0, 0, 255}));
    EXPECT_EQ(runs[2].text, "\n\nResponse Headers:\n\n");
    EXPECT_EQ(runs[3].text, "Content-Type:  application/json\n");

    // A result that is not JSON: empty trees, the response page.
    auto plain = m.addResult("<html>oops</html>");
    m.pickResult(plain);
    EXPECT_TRUE(m.view.trees()->isEmpty());
    EXPECT_EQ(m.view.currentTabIndex(), DataMappingViewController::kResponsePage);
    EXPECT_EQ(m.view.responseText().runs()[1].text, "<html>oops</html>");

    // The value window: strings and numbers only.
    m.view.segmentAction(0);
    m.pickResult(first);
    EXPECT_FALSE(m.view.viewFieldAction(m.row("user")));
    EXPECT_TRUE(m.view.viewFieldAction(m.row("name")));
    EXPECT_TRUE(m.view.viewFieldAction(m.row("id")));
    EXPECT_FALSE(m.view.viewFieldAction(m.row("note")));
    EXPECT_EQ(m.host.fieldWindows, (std::vector<std::pair<std::string, std::string>>{{"name", "Ann"}, {"id", "7"}}));
}

TEST(DataMappingView, ExpandedRowsAndScrollPositionStayWithTheResult)
{
    MappingView m;
    auto first = m.api->selectedResult();
    // Row numbers as shown: _root_ 0, items 1 (then its two elements), note, user.
    m.expand("_root_");
    m.expand("items");
    m.expand("user");
    EXPECT_EQ(first->expandedItems(), (std::vector<std::string>{"0", "1", "5"}));
    EXPECT_EQ(m.view.visibleRowCount(), 9u);
    for (std::size_t n = 0; n < m.view.visibleRowCount(); ++n)
        EXPECT_EQ(m.view.visibleNumberOfRow(m.view.rowAtVisibleNumber(n)), n);
    EXPECT_EQ(m.view.rowAtVisibleNumber(5), m.row("user"));
    EXPECT_EQ(m.view.rowAtVisibleNumber(9), kNoFieldRow);
    // Collapsing a parent keeps what is open below it, but only shown rows are recorded.
    m.view.rowExpansionChanged(m.row("items"), false);
    EXPECT_EQ(first->expandedItems(), (std::vector<std::string>{"0", "3"}));
    m.expand("items");

    // Scrolling: moves under a point change nothing.
    m.view.scrolled(0.4);
    EXPECT_EQ(m.view.yOffset(), 0);
    m.view.scrolled(120);
    EXPECT_EQ(*first->lastResultYOffset(), "120.000000");

    // Another result and back: the same rows open, the same position.
    auto second = m.addResult(R"({"other":{"x":1}})");
    m.pickResult(second);
    EXPECT_EQ(m.expandedNames(), std::vector<std::string>{});
    EXPECT_EQ(m.view.yOffset(), 0);
    m.pickResult(first);
    EXPECT_EQ(m.expandedNames(), (std::vector<std::string>{"_root_", "items", "user"}));
    EXPECT_EQ(m.view.yOffset(), 120);
    EXPECT_EQ(first->expandedItems(), (std::vector<std::string>{"0", "1", "5"}));

    // Rebuilt trees (a Bean changed) come back with the same rows open; a stored number past
    // the rows is skipped.
    first->expandedItems().push_back("400");
    m.view.selectRow(m.row("user"));
    m.view.createBeanObject();
    m.settle();
    EXPECT_EQ(m.expandedNames(), (std::vector<std::string>{"_root_", "items", "user"}));
    EXPECT_EQ(m.view.selectedRow(), m.row("user"));
}

TEST(DataMappingView, FindWalksTheMatchesInTreeOrderAndOpensTheirParents)
{
    MappingView m;
    // Names or values holding an a, either case: sku "a1", address, name "Ann".
    m.view.find("A");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m.view.findMatchCount(); ++i) {
        names.push_back(m.view.trees()->fieldName(m.view.currentMatch(), FieldSide::Json).str());
        m.view.findNext();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"sku", "address", "name"}));
    EXPECT_EQ(m.view.currentMatchIndex(), 0u);  // round again
    m.view.findPrevious();
    EXPECT_EQ(m.view.currentMatchIndex(), 2u);
    EXPECT_EQ(m.view.selectedRow(), m.row("name"));
    EXPECT_TRUE(m.view.isExpanded(m.row("user")));
    EXPECT_TRUE(m.view.isExpanded(m.row("_root_")));

    m.view.find("OSLO");
    EXPECT_EQ(m.view.findMatchCount(), 1u);
    EXPECT_EQ(m.view.currentMatch(), m.row("city"));
    m.view.find("nothing like it");
    EXPECT_EQ(m.view.findMatchCount(), 0u);
    EXPECT_EQ(m.view.currentMatchIndex(), std::nullopt);
}

TEST(DataMappingView, ALargeResponseIsBuiltOffTheMainThread)
{
    // Above the size that is built on a worker thread.
    std::string body = R"({"items":[)";
    for (int i = 0; body.size() < DataMappingViewController::kBackgroundBuildFrom + 4096; ++i)
        body += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"title":"item )" +
                std::to_string(i) + R"("})";
    body += "]}";
    MappingView m(body);
    const FieldTreesPtr built = m.view.trees();
    EXPECT_TRUE(built->isJson());
    EXPECT_EQ(built, ApiFieldTrees::of(*m.api).trees());  // the Api took it as its own: no second build

    // A change starts the next build; until it lands, the old trees show and nothing maps.
    m.view.selectRow(m.row("_root_"));
    m.view.createBeanObject();
    m.ctx.undoManager().endEventGroup();
    m.ctx.runLoop()->runOnce();
    EXPECT_TRUE(m.view.isBuilding());
    EXPECT_EQ(m.view.trees(), built);
    EXPECT_FALSE(m.view.mappingCommandEnabling().smart);
    m.view.waitForBackgroundWork();
    EXPECT_FALSE(m.view.isBuilding());
    EXPECT_NE(m.view.trees(), built);
    EXPECT_EQ(m.status("_root_"), QEField::kLinked);

    // Exactly the synchronous result.
    const FieldTreesPtr sync = FieldTrees::build(m.api->selectedResult()->responseBody(), "shop", m.project.get(),
                                                 ApiFieldTrees::of(*m.api).revision());
    ASSERT_EQ(sync->rowCount(), m.view.trees()->rowCount());
    for (FieldRow r = 0; r < sync->rowCount(); r += 97)
        for (FieldSide side : {FieldSide::Json, FieldSide::Bean})
            EXPECT_EQ(m.view.cell(r, side, MappingColumn::Name).text, sync->fieldName(r, side).str());

    // Switching away cancels a build in flight; nothing of it lands later.
    m.api->reloadMappingFields();
    m.ctx.runLoop()->runOnce();
    ASSERT_TRUE(m.view.isBuilding());
    auto other = std::make_shared<QEApi>();
    m.project->insertApis({other});
    m.ctx.notifications().post(ApiSelectionChangedNotification{other});
    EXPECT_FALSE(m.view.isBuilding());
    m.view.waitForBackgroundWork();
    EXPECT_EQ(m.view.api(), other);
    EXPECT_TRUE(m.view.trees()->isEmpty());
}

// A Bean's class name changed elsewhere (the Bean view) reaches the trees at once: the rows
// show the new name, and array rows keep their Bean chooser.
TEST(DataMappingView, ARenamedBeanClassShowsAtOnce)
{
    MappingView m;
    m.view.selectRow(m.view.rowAtVisibleNumber(0));
    m.view.smartAction();
    m.settle();
    auto item = m.project->beanForMappingKey("shop/_root_/items");
    ASSERT_NE(item, nullptr);
    const std::string before = item->beanName();
    // The element rows of the array are typed with the Bean and offer the chooser.
    auto element = [&] { return m.view.trees()->childRow(m.row("items"), 0); };
    auto type = [&] { return m.view.cell(element(), FieldSide::Bean, MappingColumn::Type).text; };
    ASSERT_EQ(type(), before);
    ASSERT_TRUE(m.view.showsChooser(element()));

    item->setValue("LineItem", "beanName");
    m.settle();
    EXPECT_EQ(type(), "LineItem");
    EXPECT_TRUE(m.view.showsChooser(element()));
    EXPECT_EQ(m.project->beanForMappingKey("shop/_root_/items"), item);
}

// The value window shows the start of a huge value with its size, and saves the whole of it.
TEST(DataMappingView, TheValueWindowShowsTheStartOfAHugeValueAndSavesAllOfIt)
{
    // Written with escapes; the value is the decoded text.
    std::string value, decoded;
    for (int i = 0; value.size() < 3'000'000; ++i) {
        value += "line " + std::to_string(i) + "\\n\\u00e9";
        decoded += "line " + std::to_string(i) + "\n\xC3\xA9";
    }
    MappingView m(R"({"big":")" + value + R"(","small":"s"})");
    test::TempDir dir;
    const std::string saved = dir.file("big.txt");
    int shown = 0;
    m.host.fieldWindowScript = [&](FieldWindowController& window) {
        ++shown;
        if (window.title() == "small") {
            EXPECT_TRUE(window.showsAll());
            EXPECT_EQ(window.shownText(), "s");
            EXPECT_EQ(window.sizeNote(), "");
            return;
        }
        EXPECT_FALSE(window.showsAll());
        EXPECT_EQ(window.valueSize(), decoded.size());
        EXPECT_LE(window.shownText().size(), FieldWindowController::kShownLimit);
        EXPECT_GE(window.shownText().size(), FieldWindowController::kShownLimit - 1);
        EXPECT_EQ(decoded.compare(0, window.shownText().size(), window.shownText()), 0);
        EXPECT_EQ(window.sizeNote(),
                  format("The value is %@; the first %@ are shown here. Save to File... writes all of it.",
                         byteSizeText(decoded.size()), byteSizeText(window.shownText().size())));
        // Save to File...: cancelled, refused by the file system, done.
        EXPECT_FALSE(window.saveValue());
        EXPECT_TRUE(m.host.alerts.empty());
        const std::string nowhere = dir.file("no/such/folder/big.txt");
        m.host.fileAnswers = {nowhere, saved};
        EXPECT_FALSE(window.saveValue());
        ASSERT_EQ(m.host.alerts.size(), 1u);
        EXPECT_EQ(m.host.alerts[0].message, format("The value could not be saved to %@.", nowhere));
        EXPECT_FALSE(std::filesystem::exists(nowhere));
        EXPECT_TRUE(window.saveValue());
    };
    EXPECT_TRUE(m.view.viewFieldAction(m.row("big")));
    EXPECT_TRUE(m.view.viewFieldAction(m.row("small")));
    EXPECT_EQ(shown, 2);
    std::ifstream in(saved, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), decoded);
    // The tree's cell shows the start of the value too.
    const MappingCell cell = m.view.cell(m.row("big"), FieldSide::Json, MappingColumn::Value);
    EXPECT_EQ(cell.text, std::string(utf8Prefix(decoded, 2000)) + "…");
}

// JSON shows laid out with two-space indents, the raw text one choice away; the stored body is
// never touched. A large body is made ready off the main thread, and only its start is laid out.
TEST(DataMappingView, TheResponsePageLaysJsonOutAndKeepsTheRawText)
{
    const std::string body = R"({"a":[1,2.50,{"s":"x,y:[z]\\\"q"}],"e":[],"n":null})";
    MappingView m(body);
    const auto result = m.api->selectedResult();
    const auto bodyText = [&] { return m.view.responseText().runs().at(1).text; };
    EXPECT_TRUE(m.view.responseCanBePretty());
    EXPECT_TRUE(m.view.responseIsPretty());
    EXPECT_EQ(bodyText(),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    2.50,\n"
              "    {\n"
              "      \"s\": \"x,y:[z]\\\\\\\"q\"\n"
              "    }\n"
              "  ],\n"
              "  \"e\": [],\n"
              "  \"n\": null\n"
              "}");
    m.changes.clear();
    m.view.setPrettyResponse(false);
    EXPECT_EQ(m.changes, std::vector<DataMappingChange::Kind>{DataMappingChange::Kind::Response});
    EXPECT_FALSE(m.view.responseIsPretty());
    EXPECT_TRUE(m.view.responseCanBePretty());
    EXPECT_EQ(bodyText(), body);
    m.view.setPrettyResponse(true);
    EXPECT_TRUE(bodyText().starts_with("{\n  \"a\": [\n"));
    EXPECT_EQ(result->responseJsonString(), body);

    // A body that is no JSON shows as it came whatever the choice.
    auto plain = m.addResult("{not: json}");
    m.pickResult(plain);
    EXPECT_FALSE(m.view.responseCanBePretty());
    EXPECT_FALSE(m.view.responseIsPretty());
    EXPECT_EQ(bodyText(), "{not: json}");

    // A large body: its size shows until it is ready; beyond the page's limit only the start
    // is laid out.
    std::string large = "[";
    for (int i = 0; large.size() < DataMappingViewController::kResponseTextLimit + 1000; ++i)
        large += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
    large += "]";
    auto big = m.addResult(large);
    m.api->switchResult(big);
    m.ctx.notifications().post(ApiResultSelectionChangedNotification{m.api, std::nullopt, std::nullopt});
    EXPECT_TRUE(m.view.isPreparingResponse());
    EXPECT_EQ(bodyText(), format("[Getting %@ ready to show...]", byteSizeText(large.size())));
    m.settle();
    EXPECT_FALSE(m.view.isPreparingResponse());
    EXPECT_TRUE(m.view.responseIsPretty());
    const std::string shown = bodyText();
    EXPECT_TRUE(shown.starts_with("[\n  {\n    \"id\": 0\n  },\n  {\n    \"id\": 1\n  },")) << shown.substr(0, 100);
    const std::string note =
        format("\n\n[The response is %@; its start is shown here. The mapping page shows all of it.]",
               byteSizeText(large.size()));
    ASSERT_GT(shown.size(), note.size());
    EXPECT_EQ(shown.substr(shown.size() - note.size()), note);
    EXPECT_LE(shown.size() - note.size(), DataMappingViewController::kResponseTextLimit);
    EXPECT_EQ(m.view.responseDisplay()->text.size(), [&] {
        std::u16string all;
        appendUtf16(all, m.view.responseText().plainText());
        return all.size();
    }());
    EXPECT_EQ(big->responseJsonString(), large);
    // A page that is to show something else no longer takes what the worker made.
    m.view.setPrettyResponse(false);
    m.pickResult(plain);
    EXPECT_EQ(bodyText(), "{not: json}");
}

// A response the trees cannot be built from for lack of memory: the mapping page says so with
// the response's size and stays (a body that is not JSON would go to the response page).
TEST(DataMappingView, SaysWhenThereIsNoMemoryToReadTheResponse)
{
    if (test::kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizer's shadow memory";
    constexpr std::size_t kBytes = std::size_t{80} << 20;
    const std::string body = test::denseJsonArray(kBytes);
    const int code = test::runWithAddressSpaceHeadroom(3 * kBytes, [&] {
        MappingView v(body);
        int failures = 0;
        if (v.view.treesNotice() != "Not enough memory to read the response of 80 MB")
            failures |= 1;
        if (v.view.currentTabIndex() != DataMappingViewController::kMappingPage || v.view.trees()->rowCount() != 0)
            failures |= 2;
        if (std::find(v.changes.begin(), v.changes.end(), DataMappingChange::Kind::Trees) == v.changes.end())
            failures |= 4;
        return failures;
    });
    EXPECT_EQ(code, 0) << "1: the notice, 2: the page and rows, 4: no redraw of the trees";

    // Trees that were read say nothing.
    MappingView small;
    EXPECT_EQ(small.view.treesNotice(), "");
}
