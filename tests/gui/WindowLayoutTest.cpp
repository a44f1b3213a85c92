#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include "BeanDetailViewController.h"
#include "DataMappingView.h"
#include "FieldTreeModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "ProjectDetailViewController.h"
#include "ProjectPanelView.h"
#include "QtDispatcher.h"
#include "TestHttpServer.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// The main window with the example project at a given size; the item model tester watches the
// navigator's and both mapping trees' models while it is open.
struct LayoutGui {
    AppContext ctx;
    std::unique_ptr<ScriptedUiHost> host;  // one per window: it holds the window it titles
    TesterWarnings warnings;
    std::unique_ptr<MainWindow> window;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

    explicit LayoutGui(QSize size = {1280, 800})
    {
        ctx.log().setSink([](std::string_view) {});
        ctx.setDispatcher(std::make_shared<QtDispatcher>(qApp));
        open(size);
    }
    ~LayoutGui()
    {
        close();
        EXPECT_TRUE(TesterWarnings::messages.empty()) << TesterWarnings::messages.front();
    }
    // Without a size, the window opens as large as the settings say.
    void open(std::optional<QSize> size)
    {
        host = std::make_unique<ScriptedUiHost>();
        window = std::make_unique<MainWindow>(std::nullopt, host.get());
        host->attach(window.get());
        if (size)
            window->resize(*size);
        window->show();
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        DataMappingView* view = window->dataMappingView();
        for (QAbstractItemModel* model :
             {static_cast<QAbstractItemModel*>(view->jsonModel()), static_cast<QAbstractItemModel*>(view->beanModel()),
              window->projectPanel()->tree()->model()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Warning));
        QTest::qWait(1);
    }
    // Closes the window as the user does, without saving the example project.
    void close()
    {
        if (!window)
            return;
        testers.clear();
        host->alertAnswers = {1};
        window->close();
        window.reset();
        host.reset();
    }
    void resize(QSize size)
    {
        window->resize(size);
        QTest::qWait(1);
        ASSERT_EQ(window->size(), size);
    }
    QSplitter* panes() { return child<QSplitter>(*window, "mainSplitter"); }
    QWidget* navigator() { return child<QWidget>(*window, "projectPanel"); }
    QWidget* inspector() { return child<QWidget>(*window, "inspectorPane"); }
    QWidget* log() { return child<QWidget>(*window, "logPanel"); }
    std::shared_ptr<QEProject> project() { return window->controller().projects().projects().at(0); }
    std::shared_ptr<QEApi> api(const std::string& name)
    {
        for (const auto& a : project()->apis()->allChildren())
            if (a->name() == name)
                return a;
        ADD_FAILURE() << "no Api " << name;
        return nullptr;
    }
    void select(const NavigatorItem& item)
    {
        clickNavigatorRow(*window->projectPanel(), item);
        ctx.undoManager().endEventGroup();
        DataMappingViewController& c = window->dataMappingView()->controller();
        ASSERT_TRUE(waitFor(
            [&] { return !c.isBuilding() && (!c.api() || c.trees()->revision() == c.api()->fieldTreesRevision()); }));
        QTest::qWait(1);
    }
    bool enabled(const char* actionName)
    {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(actionName));
        EXPECT_NE(action, nullptr) << actionName;
        return action && action->isEnabled();
    }
    void trigger(const char* actionName)
    {
        auto* action = window->findChild<QAction*>(QString::fromLatin1(actionName));
        ASSERT_NE(action, nullptr) << actionName;
        action->trigger();
        QTest::qWait(1);
    }
};

// Drags the handle before widget `index` of a splitter by `delta` pixels, as a mouse does.
void dragHandle(QSplitter* splitter, int index, int delta)
{
    QSplitterHandle* handle = splitter->handle(index);
    ASSERT_NE(handle, nullptr);
    const QPoint from = handle->rect().center();
    const QPoint to = from + (splitter->orientation() == Qt::Horizontal ? QPoint(delta, 0) : QPoint(0, delta));
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + (to - from) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QTest::qWait(1);
}

// Opens every row of the shown Api's trees (through the view's logic, as a user's clicks do).
void openAllRows(DataMappingView* view)
{
    DataMappingViewController& c = view->controller();
    const FieldTreesPtr trees = c.trees();
    for (FieldRow row = 0; row < trees->rowCount(); ++row)
        if (trees->childRowCount(row) > 0)
            c.rowExpansionChanged(row, true);
    QTest::qWait(1);
}

// Every index of a tree's open rows, parents first.
QModelIndexList shownIndexes(QTreeView* tree, int column)
{
    QModelIndexList out;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
            const QModelIndex index = tree->model()->index(r, 0, parent);
            out << index.siblingAtColumn(column);
            if (tree->isExpanded(index))
                walk(index);
        }
    };
    walk({});
    return out;
}

// The width the cells of a column need (the views' own measure, public only on the base class).
int contentWidth(const QAbstractItemView* view, int column)
{
    return view->sizeHintForColumn(column);
}

// What a pop-up button needs to show `title` with a small icon in full, measured on a real one.
int popupWidthFor(const QString& title, const QFont& font)
{
    QComboBox combo;
    combo.setFont(font);
    combo.setIconSize(QSize(14, 14));
    combo.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QPixmap icon(14, 14);
    icon.fill(Qt::gray);
    combo.addItem(QIcon(icon), title);
    return combo.sizeHint().width();
}

}  // namespace

// The navigator and the inspector fold away when their edge is dragged to the window's side,
// the panel commands say so, and bring them back at the width they had.
TEST(WindowLayout, PanesCollapseAtTheirEdgesAndComeBackAtTheirWidth)
{
    LayoutGui g;
    QSplitter* panes = g.panes();
    EXPECT_TRUE(panes->isCollapsible(0));
    EXPECT_TRUE(panes->isCollapsible(2));
    EXPECT_FALSE(panes->isCollapsible(1));  // the middle stays
    const int navigatorWidth = g.navigator()->width();
    const int inspectorWidth = g.inspector()->width();

    dragHandle(panes, 1, -navigatorWidth - 20);
    EXPECT_EQ(panes->sizes().at(0), 0);
    EXPECT_FALSE(g.navigator()->isVisible() && g.navigator()->width() > 0);
    EXPECT_EQ(child<QAction>(*g.window, "projectNavigatorItem")->text().toStdString(), "Show Project Navigator");
    EXPECT_FALSE(child<QToolButton>(*g.window, "panelSwitch0")->isChecked());
    g.trigger("projectNavigatorItem");
    EXPECT_TRUE(g.navigator()->isVisible());
    EXPECT_EQ(g.navigator()->width(), navigatorWidth);
    EXPECT_EQ(child<QAction>(*g.window, "projectNavigatorItem")->text().toStdString(), "Hide Project Navigator");

    dragHandle(panes, 2, inspectorWidth + 20);
    EXPECT_EQ(panes->sizes().at(2), 0);
    EXPECT_EQ(child<QAction>(*g.window, "inspectorItem")->text().toStdString(), "Show Inspector");
    EXPECT_FALSE(child<QToolButton>(*g.window, "panelSwitch2")->isChecked());
    QTest::mouseClick(child<QToolButton>(*g.window, "panelSwitch2"), Qt::LeftButton);
    EXPECT_TRUE(g.inspector()->isVisible());
    EXPECT_EQ(g.inspector()->width(), inspectorWidth);

    // The log panel folds into the bottom edge the same way.
    auto* mapping = child<QSplitter>(*g.window, "mappingPane");
    const int logHeight = g.log()->height();
    dragHandle(mapping, 1, logHeight + 20);
    EXPECT_EQ(mapping->sizes().at(1), 0);
    EXPECT_EQ(child<QAction>(*g.window, "logPanelItem")->text().toStdString(), "Show Log Panel");
    g.trigger("logPanelItem");
    EXPECT_EQ(g.log()->height(), logHeight);
}

// The navigator keeps the width the user gave it: through hiding and showing, a window made
// smaller and larger again, and a restart.
TEST(WindowLayout, TheNavigatorComesBackAtTheWidthItHad)
{
    LayoutGui g;
    dragHandle(g.panes(), 1, 70);
    const int width = g.navigator()->width();
    EXPECT_GT(width, 290);
    EXPECT_LE(width, 400);

    g.trigger("projectNavigatorItem");
    EXPECT_FALSE(g.navigator()->isVisible());
    g.trigger("inspectorItem");
    g.resize({1400, 900});
    g.trigger("projectNavigatorItem");
    EXPECT_EQ(g.navigator()->width(), width);
    g.trigger("inspectorItem");
    EXPECT_EQ(g.navigator()->width(), width);

    // A small window squeezes it for the trees' sake; it widens again with the window.
    g.resize({1000, 700});
    EXPECT_LT(g.navigator()->width(), width);
    EXPECT_GE(g.navigator()->width(), 200);
    g.resize({1400, 900});
    EXPECT_EQ(g.navigator()->width(), width);

    // The next window reads what this one left in the settings: its size and the navigator's
    // width.
    g.close();
    g.open(std::nullopt);
    EXPECT_EQ(g.window->size(), QSize(1400, 900));
    EXPECT_EQ(g.navigator()->width(), width);
}

// The mapping view has a Run button of its own: the toolbar's Run command, with its enabling.
TEST(WindowLayout, TheMappingViewRunsItsApiLikeTheToolbar)
{
    TestHttpServer server;
    server.Get("/user", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        res.set_content(R"({"code":0,"data":{"id":7}})", "application/json");
    });
    LayoutGui g;
    std::string base = server.url("/");
    base.pop_back();
    g.project()->setBaseUrl(base);
    auto* run = child<QToolButton>(*g.window, "mappingRunButton");
    ASSERT_NE(run, nullptr);
    auto same = [&](const char* where) {
        EXPECT_EQ(run->isEnabled(), g.enabled("startApiAction")) << where;
        return run->isEnabled();
    };

    g.select(g.api("user"));
    EXPECT_TRUE(run->isVisible());
    EXPECT_TRUE(same("an Api"));
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(g.api("user")->status(), QEApi::kRunning);
    EXPECT_FALSE(same("while it runs"));
    ASSERT_TRUE(waitFor([&] { return g.api("user")->status() != QEApi::kRunning; }));
    EXPECT_EQ(g.api("user")->status(), QEApi::kSucceeded);
    EXPECT_TRUE(same("after the run"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().path, "/user");

    // The mapping view goes on showing the Api while a Bean or the folder is selected; Run is
    // off there, as in the toolbar.
    g.select(g.project()->beans()->allChildren().front());
    EXPECT_FALSE(same("a Bean"));
    g.select(g.project()->apis());
    EXPECT_FALSE(same("the Api folder"));
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(server.requests().size(), 1u);
    g.select(g.api("users"));
    EXPECT_TRUE(same("another Api"));
}

// Double-clicking a column's edge in the project and Bean views fits the column to its
// contents.
TEST(WindowLayout, DoubleClickOnAColumnEdgeFitsTheColumn)
{
    LayoutGui g;
    auto check = [&](const char* tableName) {
        auto* table = child<QTableView>(*g.window, tableName);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(table->isVisible()) << tableName;
        QHeaderView* header = table->horizontalHeader();
        const int columns = header->count();
        for (int column = 0; column + 1 < columns; ++column) {
            EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Interactive) << tableName << " " << column;
            header->resizeSection(column, 12);
            const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                              header->height() / 2);
            QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
            const int content = std::max(contentWidth(table, column), header->sectionSizeHint(column));
            EXPECT_EQ(header->sectionSize(column), content) << tableName << " " << column;
        }
    };
    g.select(g.project());
    g.window->controller().projectDetailController()->tabAction();  // to the "Project" page
    QTest::qWait(1);
    for (const char* name : {"commonGetParamsTable", "commonPostDatasTable", "projectApisTable", "projectBeansTable"})
        check(name);
    for (const auto& bean : g.project()->beans()->allChildren())
        if (bean->name() == "User")
            g.select(bean);
    g.window->controller().beanDetailController()->tabAction();  // to the "Bean" page
    QTest::qWait(1);
    for (const char* name : {"propertiesTable", "connectedApisTable"})
        check(name);
}

// At the smallest size the window allows, the trees show every name and type whole, the bar's
// address gives way in its middle, and the preview shows the request down to its headers.
TEST(WindowLayout, UsableAtTheSmallestSize)
{
    LayoutGui g({1000, 700});
    g.select(g.api("user"));
    DataMappingView* view = g.window->dataMappingView();
    openAllRows(view);
    for (QTreeView* tree : {view->jsonTree(), view->beanTree()}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        EXPECT_GE(tree->width(), 200);
        for (int column : {0, 1}) {
            EXPECT_GE(tree->columnWidth(column), contentWidth(tree, column)) << column;
            EXPECT_GE(tree->columnWidth(column), tree->header()->sectionSizeHint(column)) << column;
        }
        // Name and Type in sight together, without scrolling sideways.
        EXPECT_LE(tree->columnWidth(0) + tree->columnWidth(1), tree->viewport()->width());
    }
    // The Bean chooser shows the whole Bean name.
    QTreeView* beans = view->beanTree();
    int choosers = 0;
    for (const QModelIndex& index : shownIndexes(beans, 1)) {
        const QVariant title = index.data(FieldTreeModel::ChooserRole);
        if (!title.isValid())
            continue;
        ++choosers;
        EXPECT_GE(beans->columnWidth(1), popupWidthFor(title.toString(), beans->font()))
            << title.toString().toStdString();
    }
    EXPECT_EQ(choosers, 2);  // UserResponse and User

    // "user   http://.../user?id=1&...": the start and the end of the line stay.
    auto* title = child<QLabel>(*g.window, "mappingTitle");
    const QString full = title->toolTip();
    const QString shown = title->text();
    EXPECT_TRUE(full.startsWith(QStringLiteral("user"))) << full.toStdString();
    const qsizetype dots = shown.indexOf(QChar(0x2026));
    ASSERT_GT(dots, 4) << shown.toStdString();
    EXPECT_TRUE(full.startsWith(shown.left(dots)));
    EXPECT_TRUE(full.endsWith(shown.mid(dots + 1)));
    EXPECT_GE(shown.size() - dots - 1, 8) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());

    // The status Api's preview ends with its two headers; all of it is in sight.
    g.select(g.api("status"));
    auto* preview = child<QTextEdit>(*g.window, "requestPreview");
    ASSERT_TRUE(preview->toPlainText().contains(QStringLiteral("Accept-Language")));
    EXPECT_EQ(preview->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(preview->visibleRegion().boundingRect().height(), preview->height());
}

// From the smallest size up, every pane keeps at least its minimum, and a larger window gives
// its room to the middle.
TEST(WindowLayout, PanesKeepTheirMinimumsAtEverySize)
{
    LayoutGui g({1000, 700});
    g.select(g.api("user"));
    DataMappingView* view = g.window->dataMappingView();
    int middle = 0;
    for (const QSize size : {QSize(1000, 700), QSize(1280, 800), QSize(1920, 1080), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        g.resize(size);
        EXPECT_GE(g.navigator()->width(), 200);
        EXPECT_LE(g.navigator()->width(), 400);
        EXPECT_GE(g.inspector()->width(), 320);
        EXPECT_GE(view->jsonTree()->width(), 200);
        EXPECT_GE(view->beanTree()->width(), 200);
        EXPECT_GE(g.log()->height(), 60);
        EXPECT_GE(view->jsonTree()->height(), 200);
        if (size.width() > 1000) {
            EXPECT_GT(view->width(), middle);
        }
        middle = view->width();
    }
}

// A cell whose text is cut shows all of it in a tooltip; a whole one shows none.
TEST(WindowLayout, ACutCellShowsItsWholeTextInATooltip)
{
    LayoutGui g({1000, 700});
    g.select(g.api("user"));
    DataMappingView* view = g.window->dataMappingView();
    openAllRows(view);
    QTreeView* tree = view->jsonTree();
    const int valueColumn = view->jsonModel()->columnOf(MappingColumn::Value);
    QModelIndex cut, whole;
    for (const QModelIndex& index : shownIndexes(tree, valueColumn)) {
        const QString text = index.data().toString();
        if (text.startsWith(QStringLiteral("https://")))
            cut = index;
        else if (text == QStringLiteral("ok"))
            whole = index;
    }
    ASSERT_TRUE(cut.isValid() && whole.isValid());
    tree->scrollTo(cut);
    const QRect cell = tree->visualRect(cut);
    ASSERT_LT(cell.width(), tree->fontMetrics().horizontalAdvance(cut.data().toString()));
    auto tipAt = [&](const QModelIndex& index) {
        QToolTip::hideText();  // goes after a moment
        EXPECT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, 3000));
        const QPoint at = tree->visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        // A tooltip may fade in.
        waitFor([] { return QToolTip::isVisible(); }, 600);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(cut).toStdString(), cut.data().toString().toStdString());
    EXPECT_EQ(tipAt(whole).toStdString(), "");
    QToolTip::hideText();
}
