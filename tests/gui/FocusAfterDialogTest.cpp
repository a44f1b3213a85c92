#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "ProjectPanelView.h"
#include "TempDir.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Answers the next message box with `key` once it shows.
void answerNextMessageBox(Qt::Key key)
{
    QTimer::singleShot(0, [key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, key);
    });
}

}  // namespace

// Once a dialog over the window has been answered, the window has the keyboard again, also
// where nobody else hands it back (no window manager, as under a bare X server or here):
// its shortcuts work without a click first, Ctrl+Q included.
TEST(FocusAfterDialog, TheWindowTakesTheKeyboardBackOnceADialogIsAnswered)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    MainWindow window;  // with the real dialogs
    window.controller().setSaveURL(dir.file("focus.vantor"));
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto project = window.controller().projects().projects().at(0);
    const std::size_t apiCount = project->apis()->allChildren().size();
    clickNavigatorRow(*window.projectPanel(), project->apis()->allChildren().at(0));
    window.projectPanel()->tree()->setFocus();

    // Delete asks first; Return says yes.
    answerNextMessageBox(Qt::Key_Return);
    QTest::keyClick(window.projectPanel()->tree(), Qt::Key_Delete);
    ctx.undoManager().endEventGroup();
    ASSERT_EQ(project->apis()->allChildren().size(), apiCount - 1);

    // The window is the active one again, which its shortcuts (Quit among them) need: Undo
    // and Redo by their keys, straight away.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(project->apis()->allChildren().size(), apiCount);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(project->apis()->allChildren().size(), apiCount - 1);
    window.close();
}
