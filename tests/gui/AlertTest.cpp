/*
 * Shows each sample alert in a real message box three times, answered by Return, Escape and
 * closing, and compares the returned button index with the alert's own defaultButton or
 * cancelButton.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "QtUiHost.h"

using namespace vantor;

namespace {

// Runs the alert and, once it shows, presses `key` in it (or closes it when key is 0).
int answerWith(QtUiHost& host, const Alert& alert, int key)
{
    // Queued before runAlert, which returns only once the box is answered; the timer fires from
    // the event loop running inside that call.
    QTimer::singleShot(0, [key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (key)
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        else
            box->close();
    });
    return host.runAlert(alert);
}

}  // namespace

TEST(QtAlert, EnterTakesTheDefaultAndEscapeOrCloseTheCancelButton)
{
    QWidget window;
    QtUiHost host(&window);
    // With default 0 and cancel 2, the save question must give 0 for Return and 2 for Escape;
    // "Don't Quit" is both, so every answer there gives 0.
    const std::vector<Alert> alerts = {
        Alert::confirm("Do you really want to start a new workspace?"),
        Alert::choice("You haven't save your workspace yet, save before quit?", {"Save", "Don't save", "Cancel"}, 0, 2),
        Alert::choice("Fail to save file /x.vantor", {"Don't Quit", "Quit Anyway"}, 0, 0),
        Alert::notice("Fail to open file /x.vantor", "not a zip archive"),
    };
    for (const Alert& alert : alerts) {
        SCOPED_TRACE(alert.message);
        EXPECT_EQ(answerWith(host, alert, Qt::Key_Return), alert.defaultButton);
        EXPECT_EQ(answerWith(host, alert, Qt::Key_Escape), alert.cancelButton);
        EXPECT_EQ(answerWith(host, alert, 0), alert.cancelButton);
    }
}
