/*
 * Checks how a second start finds a running instance through a local socket and hands it a file
 * path, or just asks it to show itself. The running instance lives on the test's own thread and
 * answers from its event loop, so waiting is done with waitFor() rather than by blocking. One test
 * starts the real program; the other begins with an ordinary file where the socket should be.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <future>

#include "GuiTestSupport.h"
#include "SingleInstance.h"
#include "TempDir.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Hands over from another thread, as another process would, while this thread's event loop
// lets the running instance answer.
bool handOverFromElsewhere(const QString& socket, const QString& file, int timeoutMs = 3000)
{
    auto result = std::async(std::launch::async, [=] { return SingleInstance(socket).handOver(file, timeoutMs); });
    // Waits two seconds longer than the hand-over itself may take, 5000 ms for the default 3000,
    // so that one that times out can still return its false. get() would block this thread, so it
    // comes after the wait.
    waitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeoutMs + 2000);
    return result.get();
}

}  // namespace

TEST(SingleInstance, ASecondStartHandsItsFileOverAndExits)
{
    TempDir dir;
    const QString socket = QString::fromStdString(dir.file("vantor.socket"));
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    QSignalSpy opened(&running, &SingleInstance::openRequested);

    // The real program, started with a relative path from another folder.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTOR_INSTANCE_SOCKET"), socket);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    // The relative name below must arrive as a full path inside this folder. The test never
    // creates the file: just its path is handed over.
    second.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    second.start(QStringLiteral(VANTOR_GUI_BINARY), {QStringLiteral("work.vantor")});
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
        << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).toString().toStdString(), dir.file("work.vantor"));

    // Without a file the running instance is only asked to show itself.
    QSignalSpy activated(&running, &SingleInstance::activateRequested);
    EXPECT_TRUE(handOverFromElsewhere(socket, QString()));
    ASSERT_TRUE(waitFor([&] { return activated.count() == 1; }));
}

TEST(SingleInstance, NobodyListeningMeansThisStartRunsAndReplacesALeftOverSocket)
{
    TempDir dir;
    const QString socket = QString::fromStdString(dir.file("left-over.socket"));
    {
        QFile stale(socket);  // left behind by a run that crashed
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(socket);
    // An ordinary file at the socket's path must not count as a running instance.
    EXPECT_FALSE(first.handOver(QStringLiteral("/x.vantor"), 300));
    EXPECT_TRUE(first.listen());
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    EXPECT_TRUE(handOverFromElsewhere(socket, QStringLiteral("/x.vantor")));
    ASSERT_TRUE(waitFor([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("/x.vantor"));
}
