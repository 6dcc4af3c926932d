#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

class QTcpServer;
class QTcpSocket;

// Lets the platform's video player stream a network address by the app's rules. The
// player's own HTTP stack follows a redirect to any host; through the relay it talks
// to this computer only, and the relay fetches the video with the app's network
// manager: plain http refused except locally, a redirect followed only within the
// same scheme, host and port (any other answers the player 502). Seeking works: the
// player's Range goes upstream and the answer's range comes back.
class MediaRelay : public QObject
{
public:
    static MediaRelay &instance();

    // "http://127.0.0.1:<port>/<key>/<file name>" standing for `address`, the same for
    // the same address; the key is random, so no other program can guess what it may
    // fetch. None when the address breaks the transport rules or the relay cannot listen.
    std::optional<QUrl> localAddress(const QUrl &address);

    // Addresses remembered at most; the oldest goes first.
    static constexpr int maxAddresses = 64;

private:
    explicit MediaRelay(QObject *parent);
    bool ensureListening();
    void serve(QTcpSocket *socket);
    std::optional<QUrl> addressFor(const QString &path) const;

    QPointer<QTcpServer> m_server;
    QHash<QString, QUrl> m_byKey;
    QHash<QUrl, QString> m_keyOf;
    QList<QString> m_order;
};
