/*
 * Checks what the main window shows when it opens, how its title follows the save path, and what
 * the File and Help commands reach. Each test declares its AppContext before the window, so the
 * window is destroyed first and the context outlives it. The Help test also passes in a scripted
 * host, which records the addresses opened and answers alerts in the user's place.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>

#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;

TEST(MainWindow, OpensUntitledAndNeverSmallerThanMinimum)
{
    AppContext context;
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), "Vantor (Untitled)");
    EXPECT_EQ(window.minimumSize(), QSize(1000, 600));
    // Qt holds resize() to the minimum size, so asking for 400 x 300 must still give at least 1000
    // x 600.
    window.resize(400, 300);
    EXPECT_GE(window.width(), 1000);
    EXPECT_GE(window.height(), 600);
    EXPECT_NE(window.findChild<QSplitter*>(QStringLiteral("mainSplitter")), nullptr);
}

TEST(MainWindow, TitleFollowsTheWorkspaceFile)
{
    AppContext context;
    MainWindow window;
    // The space in the path shows that the title and the stored default keep it as it is, not
    // percent-encoded.
    window.controller().setSaveURL(std::string("/tmp/a b/work.vantor"));
    window.controller().resetTitle();
    EXPECT_EQ(window.windowTitle().toStdString(), "Vantor (/tmp/a b/work.vantor)");
    EXPECT_EQ(context.userDefaults().string("QEFILE_LASTSAVED_PATH_KEY"), "/tmp/a b/work.vantor");
}

TEST(MainWindow, FirstStartShowsTheExampleProjectAndHasTheFileCommands)
{
    AppContext context;
    MainWindow window;
    ASSERT_EQ(window.controller().projects().projects().size(), 1u);
    EXPECT_EQ(window.controller().projects().projects()[0]->name(), "Helloworld");
    EXPECT_EQ(context.userDefaults().string("VANTOR_ALREADY_EXECUTED"), "1");
    QMenu* file = window.findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_NE(file, nullptr);
    for (const char* name : {"newAction", "openAction", "saveAction", "saveAsAction"}) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        // findChild searches the whole window, so finding the action does not yet prove that it
        // sits in the File menu.
        EXPECT_TRUE(file->actions().contains(action)) << name;
    }
}

// Help: the user guide in a window, every menu command with its shortcut in a list, and the
// home page in the browser at the address the settings hold.
TEST(MainWindow, HelpShowsTheGuideTheShortcutsAndTheHomePage)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    test::ScriptedUiHost host;
    MainWindow window(std::nullopt, &host);
    host.attach(&window);
    window.show();

    // A failed ASSERT in here leaves only the lambda; the test itself goes on.
    auto trigger = [&](const char* name) {
        QAction* action = window.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(action->isEnabled()) << name;
        action->trigger();
    };
    trigger("userGuideAction");
    auto* guide = window.findChild<QTextBrowser*>(QStringLiteral("userGuideText"));
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->toPlainText().contains(QStringLiteral("Command line")));
    EXPECT_FALSE(guide->toPlainText().contains(QStringLiteral("docs/screenshot")));

    trigger("shortcutsAction");
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("shortcutsTable"));
    ASSERT_NE(table, nullptr);
    QStringList lines;
    // Joins columns 1 and 2 as "text: shortcut". Both cells need an item in every row, because
    // item() returns null for a cell never set.
    for (int r = 0; r < table->rowCount(); ++r)
        lines << table->item(r, 1)->text() + QStringLiteral(": ") + table->item(r, 2)->text();
    for (QAction* a : window.findChildren<QAction*>()) {
        if (a->shortcut().isEmpty() || a->text().isEmpty())
            continue;
        // Built like the table's lines: "&Save" with Ctrl+S becomes "Save: Ctrl+S", with the keys
        // spelled as the platform shows them.
        const QString line = a->text().remove(QLatin1Char('&')) + QStringLiteral(": ") +
                             a->shortcut().toString(QKeySequence::NativeText);
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Rename the selected row: F2")));

    trigger("homePageAction");
    // Set between the two triggers, so the first opens the default and the second must read the
    // new address.
    ctx.userDefaults().setString(QEWindowController::kHomePageKey, "https://example.net/vantor");
    trigger("homePageAction");
    EXPECT_EQ(host.opened,
              (std::vector<std::string>{QEWindowController::kDefaultHomePage, "https://example.net/vantor"}));
    host.alertAnswers = {1};
    window.close();
}
