#include "main/single_instance.h"

#include "utils/app_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// Enough for the message; anything longer is not a launch of this app talking.
constexpr qint64 kMaxMessageBytes = 64;

} // namespace

SingleInstance::SingleInstance(QString socketName, QObject *parent) : QObject(parent), m_name(std::move(socketName))
{
}

SingleInstance::~SingleInstance()
{
    // The socket file goes with the copy that made it.
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketName()
{
    const QString overridden = qEnvironmentVariable("LUMORA_INSTANCE_SOCKET");
    if (!overridden.isEmpty())
        return overridden;
    // The runtime folder is the user's own (mode 0700 on Linux, the profile on Windows),
    // so the name is per user; the app id keeps it apart from other apps.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString id = QCoreApplication::organizationName().toLower() + QLatin1Char('.') +
                       QCoreApplication::applicationName() + QStringLiteral(".instance");
    return folder.isEmpty() ? id : QDir(folder).filePath(id);
}

SingleInstance::Role SingleInstance::start()
{
    // Asked first: on some systems listening on a name in use does not fail.
    if (handOver())
        return m_role = Role::Secondary;
    if (listen())
        return m_role = Role::Primary;
    // Another copy may have begun listening in between.
    if (handOver())
        return m_role = Role::Secondary;
    // Nobody answers on the name: a copy that was killed left its socket behind.
    QLocalServer::removeServer(m_name);
    if (listen())
        return m_role = Role::Primary;
    AppLogger::error(QStringLiteral("无法建立单实例通道，本副本不做检查"),
                     m_server ? m_server->errorString() : QString());
    return m_role = Role::Alone;
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    const int limit = int(handoverTimeout.count());
    if (!socket.waitForConnected(limit))
        return false;
    socket.write(activateMessage);
    const bool sent = socket.waitForBytesWritten(limit) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(limit);
    return sent;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
#ifdef Q_OS_WIN
        // Named pipes are open to every user unless told otherwise.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
#endif
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    }
    return m_server->listen(m_name);
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        onReadable(socket);
    }
}

void SingleInstance::onReadable(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxMessageBytes + 1);
        if (line == activateMessage) {
            AppLogger::info(QStringLiteral("另一次启动请求显示已运行的窗口"));
            Q_EMIT activationRequested();
        }
    }
    // A line that never ends is not the message.
    if (socket->bytesAvailable() > kMaxMessageBytes)
        socket->abort();
}
