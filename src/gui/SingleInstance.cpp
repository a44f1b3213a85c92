/*
 * Passes the file of a later start over a local socket to the process already listening there. A
 * start calls handOver first and goes on to listen only when that returns false, because listen
 * clears away a socket file that is in its way. On the listening side each connection's data
 * reaches readRequest, which queues a signal for the rest of the program and answers at once. Both
 * sides meet at m_socketPath.
 */
#include "SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace vantor {

QString SingleInstance::defaultSocketPath()
{
    const QString fromEnvironment = qEnvironmentVariable("VANTOR_INSTANCE_SOCKET");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // The runtime folder belongs to the user alone; the temporary folder is shared, so the
    // name there carries the user's id.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The location can be named without the folder being there, so it is checked before a socket
    // is placed in it.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("vantor.socket"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vantor-%1.socket").arg(getuid()));
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

// The timeout holds for each wait on its own, so the whole call can take several times timeoutMs.
// Any answer but "ok" counts as not handed over.
bool SingleInstance::handOver(const QString& filePath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray request;
    // The listener may have another working directory, so a relative name is made absolute before
    // it is sent.
    if (filePath.isEmpty())
        request = "activate\n";
    else
        request = "open\t" + QFileInfo(filePath).absoluteFilePath().toUtf8() + "\n";
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        // Nobody answered a moment ago, so a socket file there is left over from a run that
        // ended without removing it.
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            // A line that came in before readyRead was connected is read here, as no further
            // signal may follow for it.
            if (socket->canReadLine())
                readRequest(socket);
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    // A line can arrive in pieces; until its newline is there nothing is consumed and the next
    // readyRead tries again.
    if (!socket->canReadLine())
        return;
    const QByteArray line = socket->readLine();
    const QByteArray text = line.endsWith('\n') ? line.chopped(1) : line;
    if (text == "activate") {
        // The zero timer lets the answer below go out before any slot runs, so a slow slot does
        // not keep the sender waiting.
        QTimer::singleShot(0, this, [this] { emit activateRequested(); });
    } else if (text.startsWith("open\t")) {
        // "open\t" is five bytes, so "open\t/a b" leaves "/a b".
        const QString path = QString::fromUtf8(text.mid(5));
        QTimer::singleShot(0, this, [this, path] { emit openRequested(path); });
    } else {
        socket->write("unknown\n");
        socket->flush();
        return;
    }
    socket->write("ok\n");
    socket->flush();
}

}  // namespace vantor
