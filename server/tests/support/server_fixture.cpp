/*
 * Provides the in-process server fixture for tests. TestServer starts the server on a free port
 * with a temporary data folder and a fixed suffix and chat key; Http sends blocking requests to
 * its base URL. The helpers build on each other: apiToken signs the current time to fetch a token,
 * register and login send that token, and setCredits writes through sql straight into the server's
 * SQLite file. control posts to the test hook paths and fails the test on any status but 200.
 */
#include "support/server_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

// Twelve ASCII letters, the form the server requires for a suffix at start.
const QByteArray TestServer::suffix = QByteArrayLiteral("TestSuffixAb");
const QString TestServer::chatKey = QStringLiteral("testchatkeyaaaaaaaaa:testchatkeybbbbbbbbb");

QJsonObject HttpResult::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Case-insensitive linear search returning the first match, or an empty array when the header is
// absent.
QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

HttpResult Http::send(const QByteArray &method, const QString &path, const QByteArray &body,
                      const Headers &headers)
{
    QNetworkRequest request(QUrl(m_base + path));
    // A 30 s transfer timeout ends a stalled request, so the event loop below is not left waiting
    // indefinitely.
    request.setTransferTimeout(30000);
    bool hasType = false;
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name, value);
        // A caller's Content-Type wins; JSON is set only for a non-empty body without one.
        hasType |= name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!body.isEmpty() && !hasType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply =
        method == "HEAD" ? m_nam.head(request) : m_nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    // The body is read only from an open reply.
    if (reply->isOpen())
        r.body = reply->readAll();
    r.headers = reply->rawHeaderPairs();
    // Deferred deletion frees the reply on a later event loop pass, after its values have been
    // copied.
    reply->deleteLater();
    return r;
}

HttpResult Http::post(const QString &path, const QJsonObject &body, const Headers &headers)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
}

// The base URL is empty until start reports the real port, then set below.
TestServer::TestServer(const ServerOptions &options) : m_http(QString())
{
    ServerSettings settings;
    settings.port = 0;
    settings.dataDir = m_dir.path();
    settings.signatureSuffix = QString::fromLatin1(suffix);
    settings.chatApiKey = chatKey;
    m_server = std::make_unique<LumoraServer>(settings, options);
    QString error;
    // qFatal aborts the whole test run, since no test can proceed without a server.
    if (!m_server->start(&error))
        qFatal("test server did not start: %s", qPrintable(error));
    m_http.setBase(m_server->publicBase());
}

TestServer::~TestServer() = default;

// Same scheme as the token endpoint expects: MD5 hex of the decimal millisecond timestamp followed
// by the suffix.
QByteArray TestServer::sign(qint64 timestampMs)
{
    return QCryptographicHash::hash(QByteArray::number(timestampMs) + suffix, QCryptographicHash::Md5)
        .toHex();
}

QString TestServer::apiToken()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const HttpResult r =
        m_http.get(QStringLiteral("/api/token/%1/%2").arg(now).arg(QString::fromLatin1(sign(now))));
    // Yields an empty string when the answer carries no token.
    return r.data().value(QStringLiteral("token")).toString();
}

QString TestServer::login(const QString &email, const QString &password)
{
    const HttpResult r = m_http.post(QStringLiteral("/api/auth/login"),
                                     {{QStringLiteral("email"), email},
                                      {QStringLiteral("password"), password},
                                      {QStringLiteral("store_id"), QStringLiteral("1")}},
                                     tokenOnly(apiToken()));
    const QString token = r.data().value(QStringLiteral("access_token")).toString();
    // qFail records the failure at this place, but the function still returns the empty token to
    // its caller.
    if (token.isEmpty())
        QTest::qFail(
            qPrintable(QStringLiteral("login of %1 failed: %2").arg(email, QString::fromUtf8(r.body))),
            __FILE__, __LINE__);
    return token;
}

QString TestServer::newUserSession(const QString &email, qint64 credits)
{
    const QString password = QStringLiteral("secret123");
    // The registration answer is ignored; a failed registration shows up as a failed login below.
    m_http.post(QStringLiteral("/api/auth/register"),
                {{QStringLiteral("name"), QStringLiteral("Tester")},
                 {QStringLiteral("email"), email},
                 {QStringLiteral("password"), password},
                 {QStringLiteral("store_id"), QStringLiteral("1")}},
                tokenOnly(apiToken()));
    // A negative credits value leaves the account as registration created it.
    if (credits >= 0)
        setCredits(email, credits);
    return login(email, password);
}

void TestServer::setCredits(const QString &email, qint64 credits)
{
    // Matches the lowercased email and requires exactly one changed row.
    QCOMPARE(sql(QStringLiteral("UPDATE users SET integral = ? WHERE email = ?"), {credits, email.toLower()}),
             1);
}

int TestServer::sql(const QString &statement, const QVariantList &values)
{
    const QString name = QStringLiteral("test-writer");
    int changed = -1;
    {
        // A separately named connection per call; its scope closes before removeDatabase so no
        // handle to it remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("lumora.sqlite")));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(statement);
            for (const QVariant &v : values)
                q.addBindValue(v);
            if (q.exec())
                changed = q.numRowsAffected();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // -1 means the database did not open or the statement failed.
    return changed;
}

qint64 TestServer::credits(const QString &session)
{
    return qint64(m_http.get(QStringLiteral("/api/bazi/integral"), TestServer::session(session))
                      .data()
                      .value(QStringLiteral("integral"))
                      .toDouble(-1));
}

HttpResult TestServer::control(const QString &path, const QJsonObject &body)
{
    HttpResult r = m_http.post(path, body);
    if (r.status != 200)
        QTest::qFail(qPrintable(QStringLiteral("test hook %1 answered %2: %3")
                                    .arg(path)
                                    .arg(r.status)
                                    .arg(QString::fromUtf8(r.body))),
                     __FILE__, __LINE__);
    return r;
}

void TestServer::setClock(const QDateTime &now)
{
    // The time is sent as ISO text with milliseconds.
    control(QStringLiteral("/__test/clock"), {{QStringLiteral("now"), now.toString(Qt::ISODateWithMs)}});
}

void TestServer::advanceClock(qint64 ms)
{
    control(QStringLiteral("/__test/clock"), {{QStringLiteral("advance_ms"), ms}});
}

Headers TestServer::session(const QString &token)
{
    // The token goes both in X-API-TOKEN and as a bearer token.
    return {{"X-API-TOKEN", token.toLatin1()}, {"Authorization", "Bearer " + token.toLatin1()}};
}

Headers TestServer::tokenOnly(const QString &token)
{
    return {{"X-API-TOKEN", token.toLatin1()}};
}
