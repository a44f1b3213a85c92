#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "DataMappingView.h"
#include "FieldTreeModel.h"
#include "GuiTestSupport.h"
#include "LongTextView.h"
#include "MainWindow.h"
#include "ProjectPanelView.h"
#include "ProjectTreeModel.h"
#include "QtDispatcher.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "mapping/ApiFieldTrees.h"
#include "model/QEApiResult.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// The main window with the example project and the mapping view on one of its Apis; the item
// model tester watches both trees' models throughout.
struct MappingGui {
    AppContext ctx;
    ScriptedUiHost host;
    TesterWarnings warnings;
    std::unique_ptr<MainWindow> window;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    DataMappingView* view = nullptr;
    std::shared_ptr<QEApi> api;

    explicit MappingGui(const std::string& apiName = "users")
    {
        ctx.log().setSink([](std::string_view) {});
        // Rebuilds and finds come back through the Qt event loop, as in the application.
        ctx.setDispatcher(std::make_shared<QtDispatcher>(qApp));
        window = std::make_unique<MainWindow>(std::nullopt, &host);
        host.attach(window.get());
        window->resize(1400, 860);
        window->show();
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = window->dataMappingView();
        for (QAbstractItemModel* model :
             {static_cast<QAbstractItemModel*>(view->jsonModel()), static_cast<QAbstractItemModel*>(view->beanModel())})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Warning));
        for (const auto& a : project()->apis()->allChildren())
            if (a->name() == apiName)
                api = a;
        select(api);
    }
    ~MappingGui()
    {
        testers.clear();
        EXPECT_TRUE(TesterWarnings::messages.empty()) << TesterWarnings::messages.front();
    }
    std::shared_ptr<QEProject> project() { return window->controller().projects().projects().at(0); }
    DataMappingViewController& controller() { return view->controller(); }
    void select(const std::shared_ptr<QEApi>& item)
    {
        clickNavigatorRow(*window->projectPanel(), item);
        settle();
    }
    // Until the trees shown are those of the Api's current revision.
    void settle()
    {
        ctx.undoManager().endEventGroup();
        ASSERT_TRUE(waitFor([&] {
            return !controller().isBuilding() && controller().api() &&
                   controller().trees()->revision() == ApiFieldTrees::of(*controller().api()).revision();
        }));
        QTest::qWait(1);
    }
    // A new result with `body`, picked as the Api view picks it.
    std::shared_ptr<QEApiResult> showBody(const std::string& body)
    {
        auto result = api->defaultApiResult();
        result->setResponseJsonString(body);
        api->insertResults({result});
        api->switchResult(result);
        ctx.notifications().post(ApiResultSelectionChangedNotification{api, std::nullopt, std::nullopt});
        return result;
    }
    // Clicks the JSON tree's row of `row`, opening its parents first.
    void clickJsonRow(FieldRow row)
    {
        QTreeView* tree = view->jsonTree();
        const QModelIndex index = view->jsonModel()->indexOfRow(row);
        ASSERT_TRUE(index.isValid());
        for (QModelIndex i = index.parent(); i.isValid(); i = i.parent())
            tree->expand(i);
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    }
    FieldRow rowNamed(const std::string& name)
    {
        const FieldTrees& t = *controller().trees();
        for (FieldRow r = 0; r < t.rowCount(); ++r)
            if (t.hasField(r, FieldSide::Json) && t.fieldName(r, FieldSide::Json).str() == name)
                return r;
        ADD_FAILURE() << "no row " << name;
        return kNoFieldRow;
    }
    void trigger(const char* actionName)
    {
        QAction* action = window->findChild<QAction*>(QString::fromLatin1(actionName));
        ASSERT_NE(action, nullptr) << actionName;
        ASSERT_TRUE(action->isEnabled()) << actionName;
        action->trigger();
        settle();
    }
    // A row's JSON type, "Element" for the scalar element of an array.
    std::string typeOf(FieldRow row)
    {
        const FieldTrees& t = *controller().trees();
        const FieldRow parent = t.parentRow(row);
        if (parent != kNoFieldRow && t.fieldType(parent, FieldSide::Json) == "Array" &&
            t.childCount(row, FieldSide::Json) == 0)
            return "Element";
        return std::string(t.fieldType(row, FieldSide::Json));
    }
    // What each bean-side row shows in the Matching column (its icon's name, or its text), with
    // the row's JSON type.
    std::vector<std::pair<std::string, std::string>> matchingColumn()
    {
        std::vector<std::pair<std::string, std::string>> out;
        const FieldTreeModel* model = view->beanModel();
        const int column = model->columnOf(MappingColumn::Matching);
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, column, parent);
                const FieldRow row = FieldTreeModel::rowOf(index);
                if (controller().trees()->hasField(row, FieldSide::Bean))
                    out.emplace_back(controller().cell(row, FieldSide::Bean, MappingColumn::Matching).icon +
                                         index.data().toString().toStdString(),
                                     typeOf(row));
                walk(model->index(r, 0, parent));
            }
        };
        walk({});
        return out;
    }
};

}  // namespace

TEST(DataMappingViewGui, TheTwoTreesMoveTogether)
{
    MappingGui g;
    EXPECT_EQ(child<QStackedWidget>(*g.window, "dataMappingArea")->currentIndex(), 1);
    QTreeView* json = g.view->jsonTree();
    QTreeView* bean = g.view->beanTree();
    ASSERT_EQ(g.view->jsonModel()->rowCount(), g.view->beanModel()->rowCount());
    ASSERT_GT(g.view->jsonModel()->rowCount(), 0);

    // Expanding a row in one tree expands its twin; collapsing too.
    const QModelIndex root = g.view->jsonModel()->index(0, 0);
    json->expand(root);
    EXPECT_TRUE(bean->isExpanded(g.view->beanModel()->index(0, 0)));
    const FieldRow data = g.rowNamed("data");
    bean->expand(g.view->beanModel()->indexOfRow(data));
    EXPECT_TRUE(json->isExpanded(g.view->jsonModel()->indexOfRow(data)));
    EXPECT_EQ(g.view->jsonModel()->rowCount(g.view->jsonModel()->indexOfRow(data)),
              g.view->beanModel()->rowCount(g.view->beanModel()->indexOfRow(data)));
    json->collapse(g.view->jsonModel()->indexOfRow(data));
    EXPECT_FALSE(bean->isExpanded(g.view->beanModel()->indexOfRow(data)));
    EXPECT_EQ(g.api->selectedResult()->expandedItems(), std::vector<std::string>{"0"});

    // Selecting a row of one selects its twin.
    const FieldRow code = g.rowNamed("code");
    QTest::mouseClick(bean->viewport(), Qt::LeftButton, {},
                      bean->visualRect(g.view->beanModel()->indexOfRow(code)).center());
    EXPECT_EQ(FieldTreeModel::rowOf(json->currentIndex()), code);
    EXPECT_EQ(g.controller().selectedRow(), code);

    // Scrolling one scrolls the other to the same height, and the result keeps the place.
    json->expand(g.view->jsonModel()->indexOfRow(data));
    for (int r = 0; r < g.view->jsonModel()->rowCount(g.view->jsonModel()->indexOfRow(data)); ++r)
        json->expand(g.view->jsonModel()->index(r, 0, g.view->jsonModel()->indexOfRow(data)));
    g.window->resize(1100, 500);
    QTest::qWait(20);
    ASSERT_GT(bean->verticalScrollBar()->maximum(), 40);
    bean->verticalScrollBar()->setValue(40);
    EXPECT_EQ(json->verticalScrollBar()->value(), 40);
    EXPECT_EQ(*g.api->selectedResult()->lastResultYOffset(), "40.000000");
}

TEST(DataMappingViewGui, MapAFieldUndoItAndSmartMapTheResponse)
{
    MappingGui g;
    auto beans = g.project()->beans()->allChildren();
    g.project()->removeBeans(beans);
    g.settle();
    // Start from no Beans at all: no row is linked (scalar elements of an array have nothing to
    // link and pass as they are).
    for (const auto& [status, type] : g.matchingColumn())
        EXPECT_EQ(status, type == "Element" ? "symbol_ok" : "Undefined") << type;

    // Smart mapping from the root row: every row turns to linked.
    g.clickJsonRow(0);
    g.trigger("smartAction");
    const auto linked = g.matchingColumn();
    ASSERT_FALSE(linked.empty());
    // A null value (one user has no avatar) fails the String property made for it.
    for (const auto& [status, type] : linked)
        EXPECT_EQ(status, type == "Null" ? "symbol_fail" : "symbol_ok");
    EXPECT_FALSE(g.project()->beans()->allChildren().empty());

    // Remove a property, map it again, undo the mapping.
    const FieldRow total = g.rowNamed("total");
    g.clickJsonRow(total);
    g.trigger("removePropertyAction");
    EXPECT_EQ(g.controller().trees()->linkStatus(g.rowNamed("total"), FieldSide::Bean), QEField::kUnlinked);
    // Dragging the JSON row onto its twin maps it; onto another row it is refused.
    {
        const FieldRow row = g.rowNamed("total");
        std::unique_ptr<QMimeData> drag(g.view->jsonModel()->mimeData({g.view->jsonModel()->indexOfRow(row)}));
        ASSERT_TRUE(drag);
        FieldTreeModel* beanSide = g.view->beanModel();
        EXPECT_FALSE(
            beanSide->canDropMimeData(drag.get(), Qt::LinkAction, -1, -1, beanSide->indexOfRow(g.rowNamed("code"))));
        EXPECT_TRUE(beanSide->canDropMimeData(drag.get(), Qt::LinkAction, -1, -1, beanSide->indexOfRow(row)));
        beanSide->dropMimeData(drag.get(), Qt::LinkAction, -1, -1, beanSide->indexOfRow(row));
        g.settle();
        EXPECT_EQ(g.controller().trees()->linkStatus(g.rowNamed("total"), FieldSide::Bean), QEField::kLinked);
        g.trigger("undoAction");
        EXPECT_EQ(g.controller().trees()->linkStatus(g.rowNamed("total"), FieldSide::Bean), QEField::kUnlinked);
    }
    // The same through the Mapping menu.
    g.clickJsonRow(g.rowNamed("total"));
    g.trigger("addMappingAction");
    EXPECT_EQ(g.controller().trees()->linkStatus(g.rowNamed("total"), FieldSide::Bean), QEField::kLinked);
    g.trigger("undoAction");
    EXPECT_EQ(g.controller().trees()->linkStatus(g.rowNamed("total"), FieldSide::Bean), QEField::kUnlinked);
    // The expanded rows and the selection survived the rebuilds.
    EXPECT_TRUE(g.view->jsonTree()->isExpanded(g.view->jsonModel()->index(0, 0)));
    EXPECT_EQ(FieldTreeModel::rowOf(g.view->beanTree()->currentIndex()), g.rowNamed("total"));
}

TEST(DataMappingViewGui, FindPagesAndTheValueWindow)
{
    MappingGui g;
    // Ctrl+F with the focus in the trees goes to the response's find field, not the navigator.
    g.view->jsonTree()->setFocus();
    QTest::keyClick(g.window.get(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* find = g.view->findField();
    EXPECT_TRUE(find->hasFocus());
    QTest::keyClicks(find, "ada");
    QTest::keyClick(find, Qt::Key_Return);
    QLabel* count = child<QLabel>(*g.window, "mappingFindCount");
    ASSERT_TRUE(waitFor([&] { return count->text().contains(QStringLiteral(" of ")); }));
    const std::size_t matches = g.controller().findMatchCount();
    ASSERT_GE(matches, 1u);
    EXPECT_EQ(count->text(), QStringLiteral("1 of %1").arg(matches));
    const FieldRow first = g.controller().currentMatch();
    EXPECT_EQ(FieldTreeModel::rowOf(g.view->jsonTree()->currentIndex()), first);
    EXPECT_TRUE(g.view->jsonTree()->isExpanded(g.view->jsonModel()->indexOfRow(first).parent()));
    QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(count->text(), QStringLiteral("%1 of %1").arg(matches));

    // A double click on a string row opens the value window.
    const FieldRow row = g.rowNamed("email");
    g.clickJsonRow(row);
    const QRect rect = g.view->jsonTree()->visualRect(g.view->jsonModel()->indexOfRow(row));
    QTest::mouseDClick(g.view->jsonTree()->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(g.host.fieldWindows.size(), 1u);
    EXPECT_EQ(g.host.fieldWindows[0], (std::pair<std::string, std::string>{"email", "ada@example.com"}));

    // The response page shows the body and the headers.
    QTest::mouseClick(child<QToolButton>(*g.window, "responseSegment"), Qt::LeftButton);
    auto* response = child<LongTextView>(*g.window, "responseText");
    EXPECT_TRUE(response->isVisible());
    EXPECT_TRUE(response->text().contains(QStringLiteral("Response Body:")));
    EXPECT_TRUE(response->text().contains(QStringLiteral("\"email\": \"ada@example.com\"")));
    EXPECT_TRUE(response->text().contains(QStringLiteral("Response Headers:")));
    QTest::mouseClick(child<QToolButton>(*g.window, "mappingSegment"), Qt::LeftButton);
    EXPECT_TRUE(g.view->jsonTree()->isVisible());
}

// A double click on a string row of 100 MB shows the start of the value at once, names its
// size and saves all of it.
TEST(DataMappingViewGui, AHugeStringValueOpensAtOnceAndSavesWhole)
{
    MappingGui g;
    constexpr std::size_t kSize = 100'000'000;
    {
        std::string body;
        body.reserve(kSize + 40);
        body += R"({"big":")";
        // Escapes along the way: the saved value is the decoded one.
        for (std::size_t i = 0; i < kSize / 100; ++i)
            body.append(99, 'v').append("\\n");
        body += R"(","small":1})";
        g.showBody(body);
    }
    g.settle();
    g.clickJsonRow(g.rowNamed("big"));
    QTest::qWait(50);
    TempDir dir;
    const std::string saved = (dir.path() / "big.txt").string();
    g.host.fileAnswers.push_back(saved);
    qint64 longest = -1;
    QString shown, size;
    EventLoopPauses pauses;
    g.host.fieldWindowScripts.push_back([&](QDialog& dialog) {
        QTest::qWait(300);
        longest = pauses.longestMs();
        shown = child<LongTextView>(dialog, "fieldValueView")->text();
        size = child<QLabel>(dialog, "fieldValueSize")->text();
        auto* save = child<QPushButton>(dialog, "fieldValueSaveButton");
        EXPECT_EQ(save->text(), QStringLiteral("Save to File..."));
        QTest::mouseClick(save, Qt::LeftButton);
    });
    const QRect rect = g.view->jsonTree()->visualRect(g.view->jsonModel()->indexOfRow(g.rowNamed("big")));
    QTest::mouseDClick(g.view->jsonTree()->viewport(), Qt::LeftButton, {}, rect.center());
    RecordProperty("longestPauseMs", static_cast<int>(longest));
    EXPECT_GE(longest, 0);
    EXPECT_LT(longest, 200);
    const QString line = QString(99, QLatin1Char('v')) + QLatin1Char('\n');
    EXPECT_TRUE(shown.startsWith(line + line));
    EXPECT_EQ(shown.size(), static_cast<qsizetype>(FieldWindowController::kShownLimit));
    EXPECT_EQ(size.toStdString(), "The value is 100.0 MB; the first " +
                                      byteSizeText(FieldWindowController::kShownLimit) +
                                      " are shown here. Save to File... writes all of it.");
    // The file holds the whole value, decoded.
    ASSERT_EQ(std::filesystem::file_size(saved), kSize);
    std::ifstream in(saved, std::ios::binary);
    std::string head(300, '\0');
    in.read(head.data(), 300);
    EXPECT_EQ(head, (std::string(99, 'v') + "\n" + std::string(99, 'v') + "\n" + std::string(99, 'v') + "\n"));
    in.seekg(-100, std::ios::end);
    std::string tail(100, '\0');
    in.read(tail.data(), 100);
    EXPECT_EQ(tail, std::string(99, 'v') + "\n");
}

// A body of a megabyte on one line with nowhere to wrap shows on the response page at once:
// whether it opens the page by itself (it is no JSON) or the user opens it (a JSON string of
// that size on its line, laid out).
TEST(DataMappingViewGui, AMegabyteOnOneLineShowsWithoutAPause)
{
    struct Case {
        const char* name;
        std::string body;
        bool opensByItself;
    };
    const std::string line(std::size_t{1} << 20, 'x');
    const Case cases[] = {
        {"not JSON", line, true},
        {"a JSON string", "[\"" + line + "\"]", false},
    };
    MappingGui g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.controller().segmentAction(0);
        QTest::qWait(20);
        EventLoopPauses pauses;
        g.showBody(c.body);
        g.settle();
        if (!c.opensByItself)
            QTest::mouseClick(child<QToolButton>(*g.window, "responseSegment"), Qt::LeftButton);
        auto* page = child<LongTextView>(*g.window, "responseText");
        ASSERT_TRUE(waitFor([&] { return page->isVisible() && page->indexOf(u"xxxxxxxxxx") >= 0; }));
        // Reading on: to the end, and a narrower window.
        QTest::qWait(50);
        page->setFocus();
        QTest::keyClick(page, Qt::Key_End);
        g.window->resize(1100, 700);
        QTest::qWait(200);
        const qint64 longest = pauses.longestMs();
        RecordProperty(c.opensByItself ? "longestPauseMsNotJson" : "longestPauseMsJsonString",
                       static_cast<int>(longest));
        EXPECT_LT(longest, 200);
        EXPECT_TRUE(page->text().contains(QString::fromStdString(line)));
        // The line is cut into pieces the view lays out one by one.
        EXPECT_GT(page->lineCount(), 1000);
        g.window->resize(1400, 860);
    }
}

// A run whose body fails to parse (200 KB of "[") switches to the response page by itself,
// right after Ctrl+R; the window answers all along.
TEST(DataMappingViewGui, ABodyThatFailsToParseAfterARunShowsWithoutAPause)
{
    TestHttpServer server;
    const std::string body(200'000, '[');
    server.Get("/brackets",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    MappingGui g;
    std::string base = server.url("/");
    base.pop_back();
    g.project()->setBaseUrl(base);
    g.api->setUrl("${PROJECT_BASEURL}/brackets");
    g.api->setPath("");
    g.settle();
    EXPECT_EQ(g.controller().currentTabIndex(), DataMappingViewController::kMappingPage);
    g.window->projectPanel()->tree()->setFocus();
    EventLoopPauses pauses;
    QTest::keyClick(g.window.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return g.api->status() != QEApi::kRunning; }));
    auto* page = child<LongTextView>(*g.window, "responseText");
    ASSERT_TRUE(waitFor([&] { return page->isVisible() && page->indexOf(u"[[[[[[[[") >= 0; }));
    QTest::qWait(300);
    const qint64 longest = pauses.longestMs();
    RecordProperty("longestPauseMs", static_cast<int>(longest));
    EXPECT_LT(longest, 200);
    EXPECT_EQ(g.controller().currentTabIndex(), DataMappingViewController::kResponsePage);
    EXPECT_TRUE(page->text().contains(QString::fromStdString(body)));
    // Not JSON: shown as it came, with nothing to choose.
    EXPECT_FALSE(child<QToolButton>(*g.window, "responsePrettyButton")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(*g.window, "responseRawButton")->isChecked());
}

// The response page lays JSON out with indents and shows it as it came one click away; the
// stored body stays as it came either way.
TEST(DataMappingViewGui, PrettyAndRawResponse)
{
    MappingGui g;
    const std::string body = R"({"id":7,"tags":["a","b"],"empty":{},"price":1.50,"text":"a,b:{c}"})";
    const auto result = g.showBody(body);
    g.settle();
    QTest::mouseClick(child<QToolButton>(*g.window, "responseSegment"), Qt::LeftButton);
    auto* page = child<LongTextView>(*g.window, "responseText");
    auto* pretty = child<QToolButton>(*g.window, "responsePrettyButton");
    auto* raw = child<QToolButton>(*g.window, "responseRawButton");
    ASSERT_TRUE(page->isVisible());
    const QString laidOut = QStringLiteral(
        "{\n"
        "  \"id\": 7,\n"
        "  \"tags\": [\n"
        "    \"a\",\n"
        "    \"b\"\n"
        "  ],\n"
        "  \"empty\": {},\n"
        "  \"price\": 1.50,\n"
        "  \"text\": \"a,b:{c}\"\n"
        "}");
    EXPECT_TRUE(pretty->isEnabled());
    EXPECT_TRUE(pretty->isChecked());
    EXPECT_TRUE(page->text().contains(laidOut)) << page->text().toStdString();

    QTest::mouseClick(raw, Qt::LeftButton);
    EXPECT_TRUE(raw->isChecked());
    EXPECT_FALSE(page->text().contains(laidOut));
    EXPECT_TRUE(page->text().contains(QString::fromStdString(body)));
    // The choice holds for the next result too.
    const std::string other = R"([1,2])";
    g.showBody(other);
    g.settle();
    EXPECT_TRUE(raw->isChecked());
    EXPECT_TRUE(page->text().contains(QString::fromStdString(other)));

    g.api->switchResult(result);
    g.ctx.notifications().post(ApiResultSelectionChangedNotification{g.api, std::nullopt, std::nullopt});
    g.settle();
    QTest::mouseClick(pretty, Qt::LeftButton);
    EXPECT_TRUE(page->text().contains(laidOut));
    EXPECT_EQ(result->responseJsonString(), body);
}
