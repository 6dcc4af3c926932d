/*
 * Runs an HTTP server inside the test process and answers it from scripts. Every incoming request
 * is recorded, matched to a reply and answered by writing a raw HTTP/1.1 response straight onto
 * the socket. Replies are looked up by a key made of the upper-cased method, a space and the path.
 * The lookup checks three stores in order: per-route queues used once each, per-route defaults,
 * then the longest matching prefix; anything else gets a JSON 404. Delayed replies go out from a
 * single-shot timer that checks the socket still exists, and waitForRequest turns the event loop
 * until the request log shows a match.
 */
#include "support/fake_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Only these seven methods get a name; any other is recorded and keyed as OTHER.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// For example ("get", "/api/x") gives "GET /api/x", so scripts written in lower case still match
// recorded methods.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

// Text for the status line only; codes not listed get a generic word while the number still
// carries the status.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

FakeReply FakeReply::json(const QJsonObject &body, int status, int delayMs)
{
    // Compact JSON, with the Content-Type header as the only scripted header.
    return {.status = status,
            .body = QJsonDocument(body).toJson(QJsonDocument::Compact),
            .headers = {{"Content-Type", "application/json"}},
            .delayMs = delayMs};
}

FakeReply FakeReply::text(const QByteArray &body, int status)
{
    // No delay is set, so text replies are always sent at once.
    return {.status = status, .body = body, .headers = {{"Content-Type", "text/plain; charset=utf-8"}}};
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Linear scan; when a header repeats, the first one wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString RecordedRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QJsonObject RecordedRequest::json() const
{
    // A body that is not a JSON object yields an empty object.
    return QJsonDocument::fromJson(body).object();
}

FakeBackend::FakeBackend(QObject *parent) : QAbstractHttpServer(parent)
{
    // Port 0 lets the system choose a free port; listen returns it, or 0 on failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    // Only checked in debug builds; in release a failed listen leaves the port at 0.
    Q_ASSERT_X(m_port != 0, "FakeBackend", "cannot listen on 127.0.0.1");
}

QString FakeBackend::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeBackend::script(const QByteArray &method, const QString &path, FakeReply reply)
{
    // operator[] creates the route's queue on first use; replies are consumed first in, first out.
    m_queues[routeKey(method, path)].enqueue(std::move(reply));
}

void FakeBackend::setDefault(const QByteArray &method, const QString &path, FakeReply reply)
{
    // Replaces any earlier default for the same route.
    m_defaults.insert(routeKey(method, path), std::move(reply));
}

void FakeBackend::scriptPrefix(const QByteArray &method, const QString &prefix, FakeReply reply)
{
    const QString key = routeKey(method, prefix);
    // Re-scripting an existing prefix overwrites it in place, so each key appears only once.
    for (auto &entry : m_prefixes) {
        if (entry.first == key) {
            entry.second = std::move(reply);
            return;
        }
    }
    m_prefixes.append({key, std::move(reply)});
}

void FakeBackend::clearScripts()
{
    m_queues.clear();
    m_defaults.clear();
    m_prefixes.clear();
}

void FakeBackend::serveIp(const QString &ip, const QString &path)
{
    setDefault("GET", path, FakeReply::text(ip.toUtf8()));
}

void FakeBackend::serveToken(const QString &token, const QString &expiresAt)
{
    // A prefix, so any path under /api/token/ gets the same token.
    scriptPrefix(
        "GET", QStringLiteral("/api/token/"),
        FakeReply::json({{QStringLiteral("status"), true},
                         {QStringLiteral("data"), QJsonObject{{QStringLiteral("token"), token},
                                                              {QStringLiteral("expires_at"), expiresAt}}}}));
}

QList<RecordedRequest> FakeBackend::takeRequests()
{
    // Hands back the log and leaves it empty, so later checks see only new requests.
    return std::exchange(m_requests, {});
}

QList<RecordedRequest> FakeBackend::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : m_requests) {
        // For example "/api/items/" matches "/api/items/7", while "/api/items" matches only
        // itself.
        if (r.path == path || (path.endsWith(QLatin1Char('/')) && r.path.startsWith(path)))
            out << r;
    }
    return out;
}

bool FakeBackend::waitForRequest(const QByteArray &method, const QString &path, int timeoutMs)
{
    auto seen = [&] {
        for (const auto &r : m_requests) {
            if ((method.isEmpty() || r.method == method.toUpper()) && r.path == path)
                return true;
        }
        return false;
    };
    // Not QTest::qWaitFor: forcing pending deletions ahead of queued calls would drop
    // the queued resumption of coroutines awaiting signals.
    QDeadlineTimer deadline(timeoutMs);
    while (!seen()) {
        if (deadline.hasExpired())
            return false;
        // Processes events for at most 10 ms per pass, so the deadline is checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

FakeReply FakeBackend::replyFor(const QByteArray &method, const QString &path)
{
    const QString key = routeKey(method, path);
    // An empty queue falls through to the default, so a route can run out of queued answers and go
    // on with its default.
    if (auto it = m_queues.find(key); it != m_queues.end() && !it->isEmpty())
        return it->dequeue();
    if (auto it = m_defaults.constFind(key); it != m_defaults.constEnd())
        return *it;
    // Prefix keys include the method, so a GET prefix never matches a POST; "GET /api/token/"
    // beats "GET /api/" for "GET /api/token/abc" because it is longer.
    const FakeReply *best = nullptr;
    qsizetype bestLength = -1;
    for (const auto &[prefix, reply] : m_prefixes) {
        if (key.startsWith(prefix) && prefix.size() > bestLength) {
            best = &reply;
            bestLength = prefix.size();
        }
    }
    if (best)
        return *best;
    return FakeReply::json(
        {{QStringLiteral("status"), false}, {QStringLiteral("message"), QStringLiteral("Not found")}}, 404);
}

bool FakeBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded{.method = methodName(request.method()),
                             .path = request.url().path(),
                             .query = request.query(),
                             .headers = request.headers(),
                             .body = request.body()};
    // The reply is chosen before the request is logged, and the signal fires after it, so
    // listeners already find it in requests().
    const FakeReply reply = replyFor(recorded.method, recorded.path);
    m_requests.append(recorded);
    Q_EMIT requestReceived(QString::fromLatin1(recorded.method), recorded.path);

    if (reply.delayMs <= 0) {
        answer(socket, reply);
        return true;
    }
    // The QPointer turns null if the socket is destroyed before the timer fires; with this as
    // context, the timer's functor is also dropped if the server goes away.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
        if (guard)
            answer(guard, reply);
    });
    return true;
}

void FakeBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // Answers with an empty 404 and records nothing.
    answer(socket, FakeReply{.status = 404});
}

void FakeBackend::answer(QTcpSocket *socket, const FakeReply &reply)
{
    // A socket already closed gets no answer.
    if (!socket->isOpen())
        return;
    if (reply.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[key, value] : reply.headers)
        out += key + ": " + value + "\r\n";
    // One request per connection keeps delayed and dropped answers independent.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    // Content-Length still announces the full body. For example, with a 100-byte body and cutAfter
    // 10, the header says 100 but only 10 bytes arrive. The flush comes before abort because abort
    // discards unsent data.
    if (reply.cutAfter >= 0) {
        out += reply.body.left(reply.cutAfter);
        socket->write(out);
        socket->flush();
        socket->abort();
        return;
    }
    out += reply.body;
    socket->write(out);
    // disconnectFromHost closes only after the written response has drained.
    socket->disconnectFromHost();
}
