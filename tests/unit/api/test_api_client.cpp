/*
 * Drives ApiService and ApiTokenManager against a FakeBackend, and against hand-written
 * QTcpServers where exact socket behaviour matters, to check header signing, API token caching and
 * storage, the device-IP lookup, transport rules (plain http, redirects, no resent POST, reply
 * caps, timeouts) and the error texts and log lines that failures leave. Every test builds its own
 * ApiFixture first, which resets the ApiService, ApiTokenManager and logger singletons and opens a
 * fresh log, so no state carries over between tests or data rows. Coroutine calls are finished
 * with runTask, or with thrownText and thrownFailure when a throw is expected. The log is read
 * with logText only after the action under test, because that call flushes the logger first.
 */
#include "api_fixture.h"
#include "config/api_config.h"
#include "utils/error_formatter.h"
#include "utils/session_events.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// Needed so ErrorKind can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ErrorKind)

namespace {
// The exact text _checkToken raises when neither memory nor credential storage holds a session
// token.
const QString kLoginNeeded = QStringLiteral("未登录，无法进行操作");

QJsonObject ok()
{
    // Smallest success envelope; getSendsTheQueryAsWritten also compares the received body against
    // it.
    return {{QStringLiteral("status"), true}};
}

// A port nothing listens on.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; the probe stops listening when it is destroyed on
    // return, so a later connect to that port is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The token endpoint asked through the backend client, as login does.
QCoro::Task<QString> fetchApiToken()
{
    // Passing the singleton means the fixture's context and fake backend decide where the token
    // request goes and which checks apply to it.
    return ApiTokenManager::getValidToken(ApiService::instance());
}

FakeReply tokenReply(const QJsonObject &data)
{
    // Wraps only the data object in a successful envelope, so each data row varies only the token
    // fields.
    return FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("data"), data}});
}
} // namespace

// Each private slot runs as one test, and a slot ending in _data supplies the rows for the slot of
// the same name.
class ApiClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headersWithoutSessionCarryASignaturePerMillisecond()
    {
        // Without a session token, X-API-TOKEN is sign(nowMs) on the fake clock; for a clock at N
        // ms it is the MD5 hex of the digits of N followed by the suffix.
        ApiFixture f;
        const HttpHeaders first = ApiService::instance()._headers();
        QCOMPARE(first.value("Content-Type"), QByteArray("application/json"));
        QCOMPARE(first.value("Accept"), QByteArray("application/json"));
        QVERIFY(!first.contains("Authorization"));
        const QByteArray signature = first.value("X-API-TOKEN");
        // 32 lowercase hex digits is the length and alphabet of an MD5 hex digest.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromLatin1(signature))
                    .hasMatch());
        QCOMPARE(signature, ApiFixture::sign(QString::number(f.ctx.clock.nowMs())).toLatin1());

        // A second call at the same clock time gives the same value, so nothing random goes into
        // the signature.
        QCOMPARE(ApiService::instance()._headers().value("X-API-TOKEN"), signature);
        // One millisecond is enough to change the signature, because the timestamp is signed at
        // millisecond resolution.
        f.ctx.clock.advanceMs(1);
        QVERIFY(ApiService::instance()._headers().value("X-API-TOKEN") != signature);
    }

    void headersWithoutSuffixLeaveTheTokenOut()
    {
        ApiFixture f;
        // With an empty suffix no signature can be made, so the token header is left out instead
        // of being sent empty.
        f.ctx.settings.signatureSuffix.clear();
        QVERIFY(!ApiService::instance()._headers().contains("X-API-TOKEN"));
        // The failure is logged while _headers() runs, so the log has to be read after that call.
        QVERIFY(f.logText().contains(QStringLiteral("获取临时令牌时出错")));
        // Token fetching also needs the suffix, so it throws before anything reaches the backend.
        QVERIFY_THROWS_EXCEPTION(GeneralError, runTask(fetchApiToken()));
        QVERIFY(f.backend.requests().isEmpty());
    }

    void headersWithSessionAndTokenOnly()
    {
        ApiFixture f;
        ApiService::instance().setSessionToken(QStringLiteral("sess-1"));
        const HttpHeaders withSession = ApiService::instance()._headers();
        // A session token replaces the signature in X-API-TOKEN and also goes out as a Bearer
        // Authorization header.
        QCOMPARE(withSession.value("X-API-TOKEN"), QByteArray("sess-1"));
        QCOMPARE(withSession.value("Authorization"), QByteArray("Bearer sess-1"));
        // The four are Accept, Content-Type, X-API-TOKEN and Authorization.
        QCOMPARE(withSession.size(), 4);

        const HttpHeaders tokenOnly = ApiService::tokenOnlyHeaders(QStringLiteral("api-9"));
        // tokenOnlyHeaders carries no Authorization, whatever session is set.
        QCOMPARE(tokenOnly.keys(), (QList<QByteArray>{"Accept", "Content-Type", "X-API-TOKEN"}));
        QCOMPARE(tokenOnly.value("X-API-TOKEN"), QByteArray("api-9"));

        // Clearing the session drops Authorization and brings back the signature path.
        ApiService::instance().clearSessionToken();
        QVERIFY(!ApiService::instance()._headers().contains("Authorization"));
    }

    void sessionTokenNeverReachesTheLog()
    {
        ApiFixture f;
        // The token has to be known to the service before the logger can mask it in a message that
        // quotes it.
        ApiService::instance().setSessionToken(QStringLiteral("sess-secret-4711"));
        AppLogger::error(QStringLiteral("request failed for sess-secret-4711"));
        const QString log = f.logText();
        QVERIFY(log.contains(QStringLiteral("request failed for")));
        QVERIFY(!log.contains(QStringLiteral("sess-secret-4711")));
    }

    void cachedApiTokenUsedUntilExpiry_data()
    {
        // Rows cover four ways of writing expires_at and both sides of the boundary; an expiry
        // equal to now already counts as stale.
        QTest::addColumn<int>("expiryOffsetMs");
        QTest::addColumn<QString>("format"); // how the server writes "expires_at"
        QTest::addColumn<bool>("used");
        const QString utc = QStringLiteral("utc");
        const QString local = QStringLiteral("local");
        const QString micros = QStringLiteral("micros");
        const QString offset = QStringLiteral("offset");
        QTest::newRow("a minute ahead, UTC") << 60000 << utc << true;
        QTest::newRow("a second ahead, local") << 1000 << local << true;
        QTest::newRow("a minute ahead, microseconds") << 60000 << micros << true;
        QTest::newRow("a minute ahead, +08:00") << 60000 << offset << true;
        QTest::newRow("equal to now") << 0 << utc << false;
        QTest::newRow("equal to now, local") << 0 << local << false;
        QTest::newRow("past, microseconds") << -1000 << micros << false;
        QTest::newRow("past") << -1000 << utc << false;
    }
    void cachedApiTokenUsedUntilExpiry()
    {
        QFETCH(int, expiryOffsetMs);
        QFETCH(QString, format);
        QFETCH(bool, used);
        ApiFixture f;
        // The expiry comes from the fake clock, so "now" is the same value every time the test
        // reads it.
        const QDateTime expiry = f.ctx.clock.now().addMSecs(expiryOffsetMs);
        QString text;
        // The local form drops milliseconds: with now at 12:00:00.500, an offset of 0 is written
        // as 12:00:00, which lies before now, while an offset of 1000 is written as 12:00:01,
        // which is still ahead.
        if (format == QLatin1String("local"))
            text = expiry.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (format == QLatin1String("micros")) // as many backends serialise dates
            text = expiry.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'000Z'"));
        else if (format == QLatin1String("offset"))
            text = expiry.toOffsetFromUtc(8 * 3600).toString(Qt::ISODateWithMs);
        else
            text = expiry.toUTC().toString(Qt::ISODateWithMs);
        // serveToken makes the fake backend answer the token endpoint with this token and this
        // expiry text.
        f.backend.serveToken(QStringLiteral("api-tok-1"), text);
        // The fetch returns the received token in every row; only whether it is kept for later
        // requests depends on the expiry.
        QCOMPARE(runTask(fetchApiToken()), QStringLiteral("api-tok-1"));

        f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), FakeReply::json(ok()));
        // A useip value is supplied so no IP-echo request is mixed into the recorded requests.
        runTask(ApiService::instance().get(QStringLiteral("/bazi/integral"),
                                           {{QStringLiteral("useip"), QStringLiteral("1.2.3.4")}}));
        const QByteArray sent =
            f.backend.requestsTo(QStringLiteral("/api/bazi/integral")).value(0).header("X-API-TOKEN");
        // A still-valid cached token is sent as it is; otherwise the header falls back to the
        // per-millisecond signature.
        QCOMPARE(sent, used ? QByteArray("api-tok-1")
                            : ApiFixture::sign(QString::number(f.ctx.clock.nowMs())).toLatin1());

        // The cached token stops counting once the clock passes its expiry.
        f.ctx.clock.advanceMs(qMax(expiryOffsetMs, 0) + 1);
        // The advance moves the clock past the expiry in every row, for example 60001 ms for the
        // rows a minute ahead.
        QVERIFY(ApiTokenManager::getSyncToken() != QStringLiteral("api-tok-1"));
    }

    void getValidTokenSendsTimestampAndSignatureOnly()
    {
        ApiFixture f;
        // An expiry far ahead keeps the token valid whatever the fake clock reads.
        f.backend.serveToken(QStringLiteral("api-tok-2"), QStringLiteral("2030-01-01T00:00:00Z"));
        QCOMPARE(runTask(fetchApiToken()), QStringLiteral("api-tok-2"));

        // Exactly one request: the token fetch itself, with no IP lookup and no retry.
        QCOMPARE(f.backend.requests().size(), 1);
        const RecordedRequest r = f.backend.requests().first();
        const QString t = QString::number(f.ctx.clock.nowMs());
        QCOMPARE(r.method, QByteArray("GET"));
        // Timestamp and signature travel in the path as /api/token/<ms>/<sign(ms)>, not in
        // headers.
        QCOMPARE(r.path, QStringLiteral("/api/token/%1/%2").arg(t, ApiFixture::sign(t)));
        QVERIFY(!r.hasHeader("X-API-TOKEN"));
        QVERIFY(!r.hasHeader("Authorization"));
        // getTokenEndpoint only joins the two parts under the base URL, here "1" and "ab".
        QCOMPARE(ApiConfig::getTokenEndpoint(QStringLiteral("1"), QStringLiteral("ab")).toString(),
                 f.backend.url() + QStringLiteral("/api/token/1/ab"));
    }

    void getValidTokenFailures_data()
    {
        // Rows cover refusals by the server, HTTP statuses, broken transports and bodies that are
        // not the expected JSON.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<ErrorKind>("kind");
        QTest::addColumn<QString>("message"); // the raised text, logged first; empty: not checked
        const QJsonObject expiry{{QStringLiteral("token"), QStringLiteral("t")},
                                 {QStringLiteral("expires_at"), QStringLiteral("2030-01-01T00:00:00Z")}};
        const QString refused = QStringLiteral("Failed to get API token: ");
        // Status 500 is classed as Server, while 403 stays Unknown.
        const ErrorKind unknown = ErrorKind::Unknown, format = ErrorKind::Format;

        QTest::newRow("status false")
            << FakeReply::json({{QStringLiteral("status"), false},
                                {QStringLiteral("message"), QStringLiteral("签名无效")}})
            << unknown << refused + QStringLiteral("签名无效");
        // A non-text message is still turned into text, so 42 arrives as "42".
        QTest::newRow("message of another type")
            << FakeReply::json({{QStringLiteral("status"), false}, {QStringLiteral("message"), 42}})
            << unknown << refused + QStringLiteral("42");
        QTest::newRow("http 500") << FakeReply::json(ok(), 500) << ErrorKind::Server
                                  << refused + QStringLiteral("HTTP 500");
        QTest::newRow("http 403") << FakeReply::json(ok(), 403) << unknown
                                  << refused + QStringLiteral("HTTP 403");
        // A dropped connection and a reply cut after 4 bytes both count as Connection failures,
        // not as Format.
        QTest::newRow("network error")
            << FakeReply{.dropConnection = true} << ErrorKind::Connection << QString();
        QTest::newRow("reply cut")
            << FakeReply{.body = "{\"status\":true,\"data\":{}}", .cutAfter = 4} << ErrorKind::Connection
            << QString();
        QTest::newRow("html page") << FakeReply::text("<html><body>Bad gateway</body></html>") << format
                                   << QString();
        QTest::newRow("empty body") << FakeReply::text("") << format << QString();
        // Valid JSON that is not an object fails as Format, the same as HTML or an empty body.
        QTest::newRow("json array") << FakeReply::text("[1,2]") << format << QString();
        QTest::newRow("truncated") << FakeReply::text("{\"status\":true,\"data\":{\"token\":\"t") << format
                                   << QString();
        // Over the JSON cap: cut off as it arrives, a broken answer like any other.
        QTest::newRow("5 MB body") << FakeReply::text(QByteArray(5 * 1024 * 1024, 'x'))
                                   << ErrorKind::Connection << QString();
        // A success envelope whose data lacks a token, or is not an object, is a Format failure
        // rather than an empty token.
        QTest::newRow("no token") << tokenReply({{QStringLiteral("expires_at"),
                                                  QStringLiteral("2030-01-01T00:00:00Z")}})
                                  << format << QString();
        QTest::newRow("data not an object")
            << FakeReply::json(
                   {{QStringLiteral("status"), true}, {QStringLiteral("data"), QStringLiteral("t")}})
            << format << QString();
        QJsonObject badExpiry = expiry;
        // An expiry that cannot be parsed fails the fetch as Format, so a token with no usable
        // expiry is never taken.
        badExpiry.insert(QStringLiteral("expires_at"), QStringLiteral("tomorrow"));
        QTest::newRow("bad expiry") << tokenReply(badExpiry) << format << QString();
    }
    void getValidTokenFailures()
    {
        QFETCH(FakeReply, reply);
        QFETCH(ErrorKind, kind);
        QFETCH(QString, message);
        ApiFixture f;
        // A prefix script is used because the full path contains the timestamp and signature,
        // which change with the clock.
        f.backend.scriptPrefix("GET", QStringLiteral("/api/token/"), reply);

        const std::optional<ErrorClassifier::Failure> thrown = thrownFailure(fetchApiToken());
        QVERIFY(thrown);
        QCOMPARE(thrown->kind, kind);
        const QString log = f.logText();
        // Every failure is logged under the same heading, followed by the thrown text.
        QVERIFY(log.contains(QStringLiteral("Error getting API token\nError: ") + thrown->text));
        if (!message.isEmpty()) {
            // In the message rows the raised text is the message with an "Exception: " prefix, and
            // the message also appears in the log as a line of its own.
            QCOMPARE(thrown->text, QStringLiteral("Exception: ") + message);
            QVERIFY(log.contains(message + QLatin1Char('\n')));
        }
        // Nothing half-parsed is cached: requests go on with a signature.
        QCOMPARE(ApiTokenManager::getSyncToken(), ApiFixture::sign(QString::number(f.ctx.clock.nowMs())));
    }

    // How the local backend refuses a wrong password, a bad signature and a stale API
    // token: each fails the call with its message and none ends the session.
    void refusalsAtLoginNeverEndTheSession_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("prefix"); // scripted path prefix
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        // Each refusal is a status-false envelope with the server's message and the given HTTP
        // status.
        const auto refusal = [](int status, const char *message) {
            return FakeReply::json({{QStringLiteral("status"), false}, {QStringLiteral("message"), message}},
                                   status);
        };
        QTest::newRow("wrong password") << "login"
                                        << "/api/auth/login" << refusal(422, "Incorrect email or password")
                                        << "Exception: Incorrect email or password";
        // A refused signature at the token step surfaces as the text errorServer, not as the
        // server's message.
        QTest::newRow("bad signature") << "login"
                                       << "/api/token/" << refusal(403, "Invalid signature")
                                       << "Exception: errorServer";
        // A stale-token refusal at registration surfaces as errorTokenExpired.
        QTest::newRow("api token refused at registration")
            << "register"
            << "/api/auth/register" << refusal(403, "Token is invalid or expired")
            << "Exception: errorTokenExpired";
    }
    void refusalsAtLoginNeverEndTheSession()
    {
        QFETCH(QString, call);
        QFETCH(QString, prefix);
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        ApiFixture f;
        f.backend.serveToken(QStringLiteral("api-tok-3"), QStringLiteral("2030-01-01T00:00:00Z"));
        // Both methods are scripted so the prefix is answered whichever method the call uses on
        // it.
        f.backend.scriptPrefix("POST", prefix, reply);
        f.backend.scriptPrefix("GET", prefix, reply);
        int announced = 0;
        QObject listener;
        // The listener object scopes the connection, so it is dropped when the test returns and
        // cannot touch the local counter afterwards.
        QObject::connect(&SessionEvents::instance(), &SessionEvents::sessionExpired, &listener,
                         [&] { ++announced; });
        ApiService &api = ApiService::instance();
        const QString thrown =
            call == QLatin1String("login")
                ? thrownText(api.login(QStringLiteral("a@b.c"), QStringLiteral("pw123456")))
                : thrownText(api.registerUser(QStringLiteral("n"), QStringLiteral("a@b.c"),
                                              QStringLiteral("pw123456"), std::nullopt));
        QCOMPARE(thrown, error);
        bool settled = false;
        // The zero-delay timer is queued after the failure, so by the time it fires any signal or
        // dialog queued during the failure has already been delivered.
        QTimer::singleShot(0, [&] { settled = true; });
        QVERIFY(waitUntil([&] { return settled; }));
        QCOMPARE(announced, 0);
        // No dialog was opened, which is the other visible sign of an ended session.
        QVERIFY(f.ctx.navigator.dialogs.isEmpty());
    }

    void checkTokenAdoptsTheSavedTokenWithoutARequest()
    {
        ApiFixture f;
        // _checkToken reads the session token saved under the "api_token" key.
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("saved-1"));
        runTask(ApiService::instance()._checkToken());
        // The saved token is adopted as the session token without any check against the server.
        QCOMPARE(ApiService::instance().sessionToken(), QStringLiteral("saved-1"));
        QCOMPARE(ApiService::instance()._headers().value("Authorization"), QByteArray("Bearer saved-1"));
        QVERIFY(f.backend.requests().isEmpty());

        // With a token in memory the storage is not asked again.
        f.credentials.calls.clear();
        runTask(ApiService::instance()._checkToken());
        // Once a token is held in memory, _checkToken returns before reading storage.
        QVERIFY(f.credentials.calls.isEmpty());
    }

    void checkTokenWithoutAnyToken_data()
    {
        // A locked keyring is treated like an empty one: both end in the same login-needed text.
        QTest::addColumn<bool>("storageFails");
        QTest::newRow("nothing saved") << false;
        QTest::newRow("storage fails") << true;
    }
    void checkTokenWithoutAnyToken()
    {
        QFETCH(bool, storageFails);
        ApiFixture f;
        if (storageFails)
            f.credentials.failEveryCall(lockedKeyring());
        // The storage error is not what gets thrown; only the login-needed text is.
        QCOMPARE(thrownText(ApiService::instance()._checkToken()), kLoginNeeded);
        QVERIFY(!ApiService::instance().sessionToken());
        QVERIFY(f.backend.requests().isEmpty());
        // The keyring failure shows up in the log only in the storage-fails row.
        QCOMPARE(f.logText().contains(QStringLiteral("获取API令牌时出错\nError: keyring locked")),
                 storageFails);
    }

    void tokenStore()
    {
        ApiFixture f;
        // saveToken writes under the same "api_token" key that _checkToken reads.
        runTask(ApiTokenManager::saveToken(QStringLiteral("s-2")));
        QCOMPARE(f.credentials.entries.value(QStringLiteral("api_token")), QStringLiteral("s-2"));
        QCOMPARE(runTask(ApiTokenManager::getToken()), QStringLiteral("s-2"));
        runTask(ApiTokenManager::clearToken());
        // After clearToken, getToken gives nullopt rather than an empty string.
        QCOMPARE(runTask(ApiTokenManager::getToken()), std::nullopt);

        f.credentials.failEveryCall(lockedKeyring());
        // Storage failures in save and clear are rethrown with the store's own text and also
        // logged under separate headings.
        QCOMPARE(thrownText(ApiTokenManager::saveToken(QStringLiteral("s-3"))),
                 QStringLiteral("keyring locked"));
        QCOMPARE(thrownText(ApiTokenManager::clearToken()), QStringLiteral("keyring locked"));
        const QString log = f.logText();
        QVERIFY(log.contains(QStringLiteral("保存API令牌时出错\nError: keyring locked")));
        QVERIFY(log.contains(QStringLiteral("清除API令牌时出错\nError: keyring locked")));
    }

    void getAddsTheDeviceIp_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<FakeReply>("echo");
        QTest::addColumn<QString>("sent");
        // Counted after two get calls, so a remembered address shows up as 1 and a lookup repeated
        // each time as 2.
        QTest::addColumn<int>("echoCalls"); // after two calls of get
        const FakeReply good = FakeReply::text(" 203.0.113.7\n");
        QTest::newRow("echo answers, remembered") << QString() << good << QStringLiteral("203.0.113.7") << 1;
        QTest::newRow("caller's useip kept")
            << QStringLiteral("198.51.100.1") << good << QStringLiteral("198.51.100.1") << 0;
        QTest::newRow("echo unreachable, retried")
            << QString() << FakeReply{.status = 0} << QStringLiteral("0.0.0.0") << 2;
        QTest::newRow("echo 503, retried")
            << QString() << FakeReply::text("busy", 503) << QStringLiteral("0.0.0.0") << 2;
        // A body that is not an address counts as a failure, the same as an error status.
        QTest::newRow("echo page not an address")
            << QString() << FakeReply::text("<html>Sign in to the hotel wifi</html>")
            << QStringLiteral("0.0.0.0") << 2;
    }
    void getAddsTheDeviceIp()
    {
        QFETCH(QString, preset);
        QFETCH(FakeReply, echo);
        QFETCH(QString, sent);
        QFETCH(int, echoCalls);
        ApiFixture f;
        f.backend.setDefault("GET", QStringLiteral("/ip"), echo);
        // In the status-0 row the echo URL points at a closed port, so its attempts never reach
        // the backend and are counted from the log instead.
        const bool unreachable = echo.status == 0;
        if (unreachable)
            f.ctx.settings.ipEchoUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/ip").arg(closedPort()));
        f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), FakeReply::json(ok()));
        QMap<QString, QString> parameters{{QStringLiteral("language"), QStringLiteral("zh")}};
        if (!preset.isEmpty())
            parameters.insert(QStringLiteral("useip"), preset);

        // Two calls show whether the looked-up address is remembered between requests.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(
                runTask(ApiService::instance().get(QStringLiteral("/bazi/integral"), parameters)).statusCode,
                200);

        const auto calls = f.backend.requestsTo(QStringLiteral("/api/bazi/integral"));
        QCOMPARE(calls.size(), 2);
        for (const auto &r : calls) {
            // A useip supplied by the caller is sent unchanged and no lookup happens.
            QCOMPARE(r.queryValue(QStringLiteral("useip")), sent);
            QCOMPARE(r.queryValue(QStringLiteral("language")), QStringLiteral("zh"));
        }
        if (unreachable)
            QCOMPARE(f.logText().count(QStringLiteral("【API请求】获取IP地址失败\nError: ClientException: ")),
                     echoCalls);
        else
            QCOMPARE(f.backend.requestsTo(QStringLiteral("/ip")).size(), echoCalls);
    }

    void getSendsTheQueryAsWritten()
    {
        ApiFixture f;
        f.backend.setDefault("GET", QStringLiteral("/api/v1/search"), FakeReply::json(ok(), 200));
        // Characters that are special in a URL, plus a non-ASCII letter, must come through
        // unchanged once decoded.
        const QString awkward = QStringLiteral("a+b c&d=é/?#");
        const HttpReply reply = runTask(ApiService::instance().get(
            QStringLiteral("/v1/search"),
            {{QStringLiteral("q"), awkward}, {QStringLiteral("useip"), QStringLiteral("::1")}}));
        QCOMPARE(reply.statusCode, 200);
        // Reply header names are looked up in lower case here, while the server sends
        // Content-Type.
        QCOMPARE(reply.header("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(reply.body).object(), ok());
        const RecordedRequest r = f.backend.requests().value(0);
        // The service puts /api in front of the given path.
        QCOMPARE(r.path, QStringLiteral("/api/v1/search"));
        QCOMPARE(r.queryValue(QStringLiteral("q")), awkward);
        QCOMPARE(r.queryValue(QStringLiteral("useip")), QStringLiteral("::1"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
    }

    void plainHttpRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("get") << QStringLiteral("get");
        QTest::newRow("token endpoint") << QStringLiteral("token");
        QTest::newRow("ip echo") << QStringLiteral("ip");
    }
    void plainHttpRefusedBeforeSending()
    {
        QFETCH(QString, call);
        ApiFixture f;
        // Both URLs use plain http to hosts other than the loopback addresses the other tests use,
        // and each call refuses them before sending.
        f.ctx.settings.baseUrl = QUrl(QStringLiteral("http://backend.example.com/api"));
        f.ctx.settings.ipEchoUrl = QUrl(QStringLiteral("http://203.0.113.9/ip"));
        std::optional<ErrorClassifier::Failure> thrown;
        if (call == QLatin1String("get")) {
            thrown = thrownFailure(ApiService::instance().get(
                QStringLiteral("/bazi/integral"), {{QStringLiteral("useip"), QStringLiteral("1.1.1.1")}}));
        } else if (call == QLatin1String("token")) {
            thrown = thrownFailure(fetchApiToken());
        } else {
            // The lookup never raises; its log line tells why it fell back.
            QCOMPARE(runTask(ApiService::instance()._getDeviceIp()), QStringLiteral("0.0.0.0"));
            QVERIFY(
                f.logText().contains(QStringLiteral("【API请求】获取IP地址失败\nError: Request not sent: ")));
        }
        // Only the IP lookup swallows the refusal; get and the token fetch throw NotSent.
        QCOMPARE(thrown.has_value(), call != QLatin1String("ip"));
        if (thrown) {
            QCOMPARE(thrown->kind, ErrorKind::NotSent);
            QVERIFY2(thrown->text.contains(QStringLiteral("plain http")), qPrintable(thrown->text));
        }
        // The fake backend never sees a request, so the refusal happens before any connection is
        // made.
        QVERIFY(f.backend.requests().isEmpty());
    }

    void redirects_data()
    {
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("same host: followed") << false;
        QTest::newRow("other host: not followed") << true;
    }
    void redirects()
    {
        QFETCH(bool, otherHost);
        ApiFixture f;
        FakeBackend other;
        other.setDefault("GET", QStringLiteral("/api/final"), FakeReply::json(ok()));
        f.backend.setDefault("GET", QStringLiteral("/api/final"), FakeReply::json(ok()));
        // The second backend listens on its own port, so a redirect there leaves the original host
        // and port.
        const QString target = otherHost ? QStringLiteral("http://localhost:%1/api/final").arg(other.port())
                                         : f.backend.url() + QStringLiteral("/api/final");
        f.backend.setDefault("GET", QStringLiteral("/api/start"),
                             FakeReply{.status = 302, .headers = {{"Location", target.toLatin1()}}});

        auto start = [] {
            return ApiService::instance().get(QStringLiteral("/start"),
                                              {{QStringLiteral("useip"), QStringLiteral("x")}});
        };
        if (otherHost) {
            // A redirect off the original host fails as Connection and the second backend is never
            // contacted.
            QCOMPARE(thrownFailure(start()).value().kind, ErrorKind::Connection);
            QVERIFY(other.requests().isEmpty());
        } else {
            QCOMPARE(runTask(start()).statusCode, 200);
            // A same-host redirect is followed and the final path is requested once.
            QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/final")).size(), 1);
        }
    }

    // The user's public IP rides in the query and the token endpoint's path holds a
    // signature: neither may reach an error text or the log when a request fails.
    // A request that changes something (a charge) goes out once: when a kept-alive
    // connection closes before any answer, Qt would quietly send it again; it must
    // fail instead. A GET may still be sent again.
    void aPostIsNeverSentTwiceByTheTransport_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        // The number of /charge arrivals the server should see: once for POST and DELETE, twice
        // for GET, which the transport may resend.
        QTest::addColumn<int>("sent");
        QTest::newRow("POST") << QByteArray("POST") << QByteArray(R"({"name":"Lin"})") << 1;
        QTest::newRow("POST without a body") << QByteArray("POST") << QByteArray() << 1;
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray() << 1;
        QTest::newRow("GET") << QByteArray("GET") << QByteArray() << 2;
    }
    void aPostIsNeverSentTwiceByTheTransport()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(int, sent);
        ApiFixture f;
        // Answers "/warm" and keeps the connection; closes on "/charge" without a word.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // Counts how many times the charge request reached the server.
        int charges = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket, &charges] {
                    const QByteArray data = socket->readAll();
                    // Matching the path between spaces matches it in the HTTP request line only.
                    if (data.contains(" /api/warm ")) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Content-Length: 2\r\n\r\n{}");
                    } else if (data.contains(" /api/charge ")) {
                        ++charges;
                        socket->close();
                    }
                });
            }
        });
        // pointAt moves the context's base URL to this server, so ApiConfig::endpoint builds URLs
        // against it.
        f.ctx.pointAt(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        HttpRequest warm{.url = ApiConfig::endpoint(QStringLiteral("/warm"))};
        // The warm-up call leaves a kept-alive connection open, so the charge goes over a reused
        // connection, the case in which Qt would resend.
        QCOMPARE(runTask(ApiService::instance().send(std::move(warm))).statusCode, 200);

        HttpRequest request{.method = method, .url = ApiConfig::endpoint(QStringLiteral("/charge")), .body = body};
        const auto failed = thrownFailure(ApiService::instance().send(std::move(request)));
        QVERIFY(failed);
        QCOMPARE(failed->kind, ErrorKind::Connection);
        // The short wait gives any resend time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(charges, sent);
    }

    void failedRequestsLogNeitherQueryNorSignature()
    {
        ApiFixture f;
        // Nothing listens on this port, so the connection is refused before anything is sent.
        f.ctx.pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        const auto failed = thrownFailure(ApiService::instance().get(
            QStringLiteral("/bazi/integral"), {{QStringLiteral("useip"), QStringLiteral("203.0.113.77")}}));
        QVERIFY(failed);
        QCOMPARE(failed->kind, ErrorKind::Unreachable); // a refused connection: nothing was sent
        // The path may appear in the error text; the query may not.
        QVERIFY2(failed->text.contains(QStringLiteral("/api/bazi/integral")), qPrintable(failed->text));
        QVERIFY(thrownFailure(fetchApiToken()));

        const QString signature = ApiFixture::sign(QString::number(f.ctx.clock.nowMs()));
        const QString log = f.logText();
        QVERIFY2(log.contains(QStringLiteral("/api/token/%1/***").arg(f.ctx.clock.nowMs())), qPrintable(log));
        // Even the parameter name useip must be absent, not just its value.
        for (const QString &secret : {QStringLiteral("203.0.113.77"), QStringLiteral("useip"), signature})
            QVERIFY2(!log.contains(secret) && !failed->text.contains(secret), qPrintable(secret));
    }

    void transferTimeLimit()
    {
        ApiFixture f;
        // The fake delays its reply far beyond the 50 ms limit the request sets.
        f.backend.setDefault("GET", QStringLiteral("/api/slow"), FakeReply::json(ok(), 200, 10000));
        const auto thrown = thrownFailure(ApiService::instance().send(
            {.url = ApiService::url(QStringLiteral("/slow")), .timeout = std::chrono::milliseconds(50)}));
        QVERIFY(thrown);
        // Running past a request's own limit is classed as Timeout.
        QCOMPARE(thrown->kind, ErrorKind::Timeout);
        // Still a network failure to every screen.
        QVERIFY(ErrorClassifier::isNetworkFailure(*thrown));
        // Timeout also counts as both a network and a connection failure, so screens show the same
        // network error as for other transport failures.
        QVERIFY(ErrorClassifier::isConnectionFailure(*thrown));
    }

    // Every reply has a cap, the JSON one unless the request names its own: a reply
    // announced or arriving larger is cut off at once, never read whole, and fails as
    // a broken answer, which screens show as the network error. Meanwhile the app keeps
    // answering.
    void oversizedRepliesAreCutOff_data()
    {
        // Columns are the request's own cap (0 means the JSON default), the body size, whether
        // Content-Length is sent and whether the reply must fail.
        QTest::addColumn<qint64>("cap"); // the request's own; 0: the default
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announced"); // a Content-Length comes with the head
        QTest::addColumn<bool>("refused");
        const qint64 mb = 1024 * 1024;
        QTest::newRow("10 MB, announced") << qint64(0) << 10 * mb << true << true;
        QTest::newRow("10 MB, no length") << qint64(0) << 10 * mb << false << true;
        // 64 bytes under kDefaultMaxReplyBytes passes, so the default cap is not exceeded.
        QTest::newRow("just under the JSON cap") << qint64(0) << kDefaultMaxReplyBytes - 64 << true << false;
        // A 5000-byte reply fails under ipReplyMaxBytes, so that cap is smaller than 5000.
        QTest::newRow("the echo's cap passed") << ApiService::ipReplyMaxBytes << qint64(5000) << false << true;
        // A cap named by the request overrides the default: 10 MB fits under a 40 MB cap.
        QTest::newRow("a picture's cap, not passed") << 40 * mb << 10 * mb << true << false;
    }
    void oversizedRepliesAreCutOff()
    {
        QFETCH(qint64, cap);
        QFETCH(qint64, size);
        QFETCH(bool, announced);
        QFETCH(bool, refused);
        ApiFixture f;
        // A JSON envelope whose one text field fills the body; without a length the end
        // of the body is the end of the connection.
        const QByteArray head = "{\"status\":true,\"data\":{\"name\":\"", tail = "\"}}";
        // The padding makes the body exactly size bytes; the head is 31 bytes and the tail 3, so
        // 5000 gives 4966 x characters.
        const QByteArray body = head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket, &body, announced] {
                    socket->readAll();
                    // The property makes each connection answer once, even when readyRead fires
                    // again.
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    // Connection: close together with disconnectFromHost lets the client find the
                    // end of a body sent without a length.
                    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
                    if (announced)
                        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                    socket->write(out + "\r\n" + body);
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself once the client hangs up.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        f.ctx.pointAt(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));

        // The longest the event loop went without turning while the reply came.
        QElapsedTimer sinceTick;
        // The ticker fires every 5 ms; the longest gap between firings shows how long the event
        // loop was blocked while the reply came in.
        qint64 longestPause = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestPause = std::max(longestPause, sinceTick.restart());
        });
        ticker.start(5);
        sinceTick.start();
        QElapsedTimer took;
        took.start();
        HttpRequest request{.url = ApiConfig::endpoint(QStringLiteral("/status")), .maxReplyBytes = cap};
        const auto failed = thrownFailure(ApiService::instance().send(std::move(request)));
        const qint64 elapsed = took.elapsed();
        ticker.stop();

        // The rows that must fail throw, and the others complete normally.
        QCOMPARE(bool(failed), refused);
        if (!refused)
            return;
        QCOMPARE(failed->kind, ErrorKind::Connection);
        QVERIFY2(failed->text.contains(QStringLiteral("reply too large")), qPrintable(failed->text));
        // formatError turns the too-large text into the general network error text.
        QCOMPARE(ErrorFormatter::formatError(failed->text, true), ErrorClassifier::networkErrorText());
        // Finishing within a second for a 10 MB body shows the reply was cut off rather than read
        // whole.
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
        // No pause of 250 ms or more means the event loop kept running while the reply arrived.
        QVERIFY2(longestPause < 250, qPrintable(QString::number(longestPause)));
    }

    void errorMessageOfAReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The server's message is used only when it is a string; otherwise the text falls back to
        // the status code.
        QTest::newRow("message") << 422 << QByteArray(R"({"message":"Email already registered"})")
                                 << QStringLiteral("Email already registered");
        QTest::newRow("no message") << 500 << QByteArray(R"({"status":false})")
                                    << QStringLiteral("请求失败，状态码: 500");
        // A numeric message such as 7 falls back to the status-code text, here with 400.
        QTest::newRow("message not text")
            << 400 << QByteArray(R"({"message":7})") << QStringLiteral("请求失败，状态码: 400");
        QTest::newRow("html") << 502 << QByteArray("<html></html>")
                              << QStringLiteral("请求失败，状态码: 502");
        // An empty body gives the fallback too, even for status 204.
        QTest::newRow("empty") << 204 << QByteArray() << QStringLiteral("请求失败，状态码: 204");
    }
    void errorMessageOfAReply()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // _getErrorMessage is static and needs only the status and body, so no fixture is set up.
        QCOMPARE(ApiService::_getErrorMessage({.statusCode = status, .body = body}), expected);
    }
};

// Runs the tests under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "test_api_client.moc"
