#include "services/video/media_relay.h"

#include "config/app_settings.h"
#include "services/video/video_files.h"
#include "utils/app_context.h"
#include "utils/app_logger.h"
#include "utils/loggable_address.h"
#include "utils/spawn.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {
// A request head longer than this is no player's.
constexpr qsizetype kMaxHead = 16 * 1024;
// Held in memory per transfer at most, on each side: the rest waits upstream.
constexpr qint64 kBuffer = 1024 * 1024;
constexpr qint64 kChunk = 64 * 1024;
// The upstream answer headers the player uses (type, length, ranges).
constexpr const char *kPassedHeaders[] = {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges",
                                          "Last-Modified", "ETag"};

void refuse(QTcpSocket *socket, const QByteArray &status)
{
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// One request of the player: fetched upstream, passed on as it arrives, never more than
// kBuffer ahead of what the player has taken.
class Transfer : public QObject
{
public:
    Transfer(QTcpSocket *socket, QNetworkReply *reply) : QObject(socket), m_socket(socket), m_reply(reply)
    {
        reply->setReadBufferSize(kBuffer);
        connect(reply, &QNetworkReply::readyRead, this, [this] { pump(); });
        connect(reply, &QNetworkReply::finished, this, [this] { pump(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        // The player went away (a seek opens a new request): the upstream one ends too.
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (m_reply)
                m_reply->abort();
        });
    }
    ~Transfer() override
    {
        if (m_reply) {
            m_reply->abort();
            m_reply->deleteLater();
        }
    }

private:
    void pump()
    {
        if (!m_reply || m_closing || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (!m_headSent) {
            // Wait for the final answer's head (redirects within the origin are followed).
            if (!m_reply->isFinished() && m_reply->bytesAvailable() == 0)
                return;
            if (!sendHead())
                return;
        }
        while (m_socket->bytesToWrite() < kBuffer && m_reply->bytesAvailable() > 0)
            m_socket->write(m_reply->read(kChunk));
        if (m_reply->isFinished() && m_reply->bytesAvailable() == 0) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
    }

    bool sendHead()
    {
        m_headSent = true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        // No answer, or a redirect that was not followed: the player gets nothing of it.
        if (code < 200 || (code >= 300 && code < 400)) {
            AppLogger::warning(QStringLiteral("视频转发失败: ") + withLoggableAddress(m_reply->errorString(), m_reply->url()));
            m_closing = true;
            m_reply->abort();
            refuse(m_socket, "502 Bad Gateway");
            return false;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(code) + ' ' +
                          m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
        for (const char *name : kPassedHeaders) {
            if (m_reply->hasRawHeader(name))
                head += QByteArray(name) + ": " + m_reply->rawHeader(name) + "\r\n";
        }
        m_socket->write(head + "Connection: close\r\n\r\n");
        return true;
    }

    QTcpSocket *m_socket;
    QPointer<QNetworkReply> m_reply;
    bool m_headSent = false;
    bool m_closing = false;
};
} // namespace

MediaRelay &MediaRelay::instance()
{
    static MediaRelay *relay = new MediaRelay(processOwner());
    return *relay;
}

MediaRelay::MediaRelay(QObject *parent) : QObject(parent) {}

bool MediaRelay::ensureListening()
{
    if (m_server && m_server->isListening())
        return true;
    delete m_server;
    m_server = new QTcpServer(this);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        AppLogger::error(QStringLiteral("视频转发无法监听"), m_server->errorString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

std::optional<QUrl> MediaRelay::localAddress(const QUrl &address)
{
    if (AppSettings::checkAddress(address, QStringLiteral("video address")) || !ensureListening())
        return std::nullopt;
    QString key = m_keyOf.value(address);
    if (key.isEmpty()) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        key = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
        if (m_order.size() >= maxAddresses)
            m_keyOf.remove(m_byKey.take(m_order.takeFirst()));
        m_byKey.insert(key, address);
        m_keyOf.insert(address, key);
        m_order.append(key);
    }
    // The file name helps the player guess the format; the key alone finds the address.
    QString name = address.fileName();
    if (!VideoFiles::isSafeName(name))
        name = QStringLiteral("video");
    QUrl local;
    local.setScheme(QStringLiteral("http"));
    local.setHost(QStringLiteral("127.0.0.1"));
    local.setPort(m_server->serverPort());
    local.setPath(u'/' + key + u'/' + name);
    return local;
}

std::optional<QUrl> MediaRelay::addressFor(const QString &path) const
{
    const QString key = path.section(u'/', 1, 1);
    const auto it = m_byKey.constFind(key);
    if (it == m_byKey.constEnd())
        return std::nullopt;
    return *it;
}

void MediaRelay::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        if (socket->property("relayed").toBool()) {
            socket->readAll();
            return;
        }
        head->append(socket->readAll());
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0 && head->size() <= kMaxHead)
            return;
        // One answer per connection, whatever comes after.
        socket->setProperty("relayed", true);
        if (end < 0)
            return refuse(socket, "431 Request Header Fields Too Large");
        const QList<QByteArray> lines = head->left(end).split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        const QByteArray method = request.value(0);
        if (method != "GET" && method != "HEAD")
            return refuse(socket, "405 Method Not Allowed");
        const std::optional<QUrl> address = addressFor(QString::fromLatin1(request.value(1)));
        QNetworkAccessManager *network = AppContext::isInstalled() ? AppContext::current().network : nullptr;
        if (!address)
            return refuse(socket, "404 Not Found");
        if (!network)
            return refuse(socket, "502 Bad Gateway");

        QNetworkRequest upstream(*address);
        upstream.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        // The bytes as the server has them, so its length and ranges stay true.
        upstream.setRawHeader("Accept-Encoding", "identity");
        const QByteArray range = headerValue(lines, "Range");
        if (!range.isEmpty())
            upstream.setRawHeader("Range", range);
        // No time limit: a paused player takes nothing for minutes, and one that gives
        // up closes its connection, which ends this request.
        QNetworkReply *reply = method == "HEAD" ? network->head(upstream) : network->get(upstream);
        new Transfer(socket, reply);
    });
}
