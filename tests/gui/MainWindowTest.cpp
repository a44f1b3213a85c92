#include <gtest/gtest.h>

#include <QMenu>
#include <QSplitter>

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
    window.resize(400, 300);
    EXPECT_GE(window.width(), 1000);
    EXPECT_GE(window.height(), 600);
    EXPECT_NE(window.findChild<QSplitter*>(QStringLiteral("mainSplitter")), nullptr);
}

TEST(MainWindow, TitleFollowsTheWorkspaceFile)
{
    AppContext context;
    MainWindow window;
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
        EXPECT_TRUE(file->actions().contains(action)) << name;
    }
}
