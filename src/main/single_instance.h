#pragma once

#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;
class QLocalSocket;

// One running copy of the app per user. Two copies would share one keyring entry, so
// a login in one would make the other send requests with that account's token. The
// first copy listens on a local socket; a later launch finds it there, asks it to come
// to the front and leaves.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this copy listens: it is the running one
        Secondary, // another copy runs and has been asked to come to the front
        Alone,     // no socket could be had; this copy runs without the check
    };

    // What a later launch sends.
    static inline const QByteArray activateMessage = QByteArrayLiteral("activate\n");
    // How long a later launch waits for the running copy to take the message.
    static constexpr std::chrono::milliseconds handoverTimeout{2000};

    explicit SingleInstance(QString socketName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The name from LUMORA_INSTANCE_SOCKET when set (tests keep their runs apart this
    // way), else a socket named after the app in the user's runtime folder.
    static QString defaultSocketName();

    // Becomes the running copy, or hands over to the one that runs. A socket left by a
    // copy that was killed is removed and taken over.
    Role start();
    Role role() const { return m_role; }
    const QString &socketName() const { return m_name; }

Q_SIGNALS:
    // A later launch asked this copy's window to come to the front.
    void activationRequested();

private:
    bool handOver();
    bool listen();
    void onConnection();
    void onReadable(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
    Role m_role = Role::Alone;
};
