#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace vantor {

// One running Vantor per user. The first start listens on a local socket in the user's runtime
// folder; a later start hands its file (or just a wish to be shown) to it and ends.
//
// The exchange is one line each way: "open\t<absolute path>\n" or "activate\n", answered by
// "ok\n" once the running instance has taken it, so the later start exits only when its file is
// safely on its way.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // The socket for this user: $VANTOR_INSTANCE_SOCKET when set (tests), else "vantor.socket" in
    // the user's runtime folder, else a per-user name in the temporary folder.
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the file (empty: none) to a running instance. True when one took it.
    bool handOver(const QString& filePath, int timeoutMs = 3000);
    // Becomes the instance later starts hand over to. A socket left behind by a crashed run is
    // replaced. False when the socket cannot be made.
    bool listen();
    const QString& socketPath() const { return m_socketPath; }

signals:
    // Delivered from the event loop, never while the socket is being read.
    void openRequested(const QString& filePath);
    void activateRequested();

private:
    void readRequest(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

}  // namespace vantor
