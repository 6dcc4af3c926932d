/*
 * Exercises the server's identity and account endpoints over HTTP against one TestServer, started
 * in initTestCase and kept for every test, so accounts and settings changed by one test are still
 * there for the next. The checks fix which status each failure gets: 403 for a missing, stale or
 * wrong API token or signature, 401 only when a session is presented and not valid, and 422 for
 * refused input. Data-driven tests pair a _data function that adds named rows with a test that
 * reads them through QFETCH, and QtTest runs the slots in declaration order.
 */
#include "support/server_fixture.h"

#include <QDateTime>
#include <QtTest>

// Identity (token endpoint, API tokens, signatures, sessions) and accounts.
class AccountsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;

    // Starts from a complete registration and lets fields add or override keys, so each test
    // states only what it changes. Each call sends a fresh API token, with extra headers appended
    // after it.
    HttpResult registerWith(const QJsonObject &fields, const Headers &extra = {})
    {
        QJsonObject body{{QStringLiteral("name"), QStringLiteral("Li Lei")},
                         {QStringLiteral("password"), QStringLiteral("abc123")},
                         {QStringLiteral("store_id"), QStringLiteral("1")},
                         {QStringLiteral("avatar"), QStringLiteral("appicon_1738392458.png")}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body.insert(it.key(), it.value());
        return s->http().post(QStringLiteral("/api/auth/register"), body,
                              TestServer::tokenOnly(s->apiToken()) + extra);
    }

private slots:
    // QtTest calls this once before the first test, so every test shares this server.
    void initTestCase() { s = std::make_unique<TestServer>(); }

    // Signs the current time, so the request falls inside the accepted window. The expiry is only
    // required to lie between 50 and 70 minutes ahead, roughly an hour.
    void tokenEndpointIssuesTokensForFreshSignatures()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const HttpResult r = s->http().get(
            QStringLiteral("/api/token/%1/%2").arg(now).arg(QString::fromLatin1(TestServer::sign(now))));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(true));
        QVERIFY(r.data().value(QStringLiteral("token")).toString().size() >= 32);
        const QDateTime expires =
            QDateTime::fromString(r.data().value(QStringLiteral("expires_at")).toString(), Qt::ISODate);
        QVERIFY(expires.isValid());
        QVERIFY(expires > QDateTime::currentDateTimeUtc().addSecs(50 * 60));
        QVERIFY(expires < QDateTime::currentDateTimeUtc().addSecs(70 * 60));
        // Two tokens are never the same.
        QVERIFY(s->apiToken() != s->apiToken());
    }

    // Four minutes off passes and six fails in either direction, so the accepted age lies between
    // the two. The signature must match exactly, letter case included.
    void tokenEndpointRefusals_data()
    {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<QString>("signature"); // "" = the right one, "UPPER" = right one upper-cased
        QTest::addColumn<int>("status");
        // Refused with 403: 401 would tell the app its session is over.
        QTest::newRow("six minutes old") << qint64(-6 * 60 * 1000) << "" << 403;
        QTest::newRow("six minutes ahead") << qint64(6 * 60 * 1000) << "" << 403;
        QTest::newRow("four minutes old is fine") << qint64(-4 * 60 * 1000) << "" << 200;
        QTest::newRow("wrong signature") << qint64(0) << "0123456789abcdef0123456789abcdef" << 403;
        QTest::newRow("upper-case hex") << qint64(0) << "UPPER" << 403;
    }
    void tokenEndpointRefusals()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(QString, signature);
        QFETCH(int, status);
        // The timestamp is shifted before signing, so the signature matches it and only the age is
        // tested, except where a row replaces the signature.
        const qint64 ts = QDateTime::currentMSecsSinceEpoch() + offsetMs;
        QString sig = QString::fromLatin1(TestServer::sign(ts));
        if (signature == QLatin1String("UPPER"))
            sig = sig.toUpper();
        else if (!signature.isEmpty())
            sig = signature;
        const HttpResult r = s->http().get(QStringLiteral("/api/token/%1/%2").arg(ts).arg(sig));
        QCOMPARE(r.status, status);
        // The JSON status flag must agree with the HTTP status.
        QCOMPARE(r.json().value(QStringLiteral("status")).toBool(), status == 200);
    }

    // A timestamp that is not a number is a malformed request, 400, even with a signature made for
    // time 0 attached.
    void tokenEndpointRefusesNonNumericTimestamps()
    {
        QCOMPARE(s->http()
                     .get(QStringLiteral("/api/token/abc/") + QString::fromLatin1(TestServer::sign(0)))
                     .status,
                 400);
    }

    // Only an issued API token opens login and registration; a bare request signature, a session
    // token or an arbitrary string are all refused.
    void loginAndRegistrationNeedAFreshApiToken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("none") << "none";
        QTest::newRow("request signature") << "signature";
        QTest::newRow("session token") << "session";
        QTest::newRow("made up") << "made up";
    }
    void loginAndRegistrationNeedAFreshApiToken()
    {
        QFETCH(QString, kind);
        // Kind "none" leaves the headers empty, so no token is sent at all.
        Headers headers;
        if (kind == QLatin1String("signature"))
            headers = TestServer::tokenOnly(
                QString::fromLatin1(TestServer::sign(QDateTime::currentMSecsSinceEpoch())));
        else if (kind == QLatin1String("session"))
            headers = TestServer::tokenOnly(s->demoSession());
        else if (kind == QLatin1String("made up"))
            headers = TestServer::tokenOnly(QStringLiteral("0000"));
        // The body carries the demo account's login, which demoAccountLogsIn shows is accepted
        // with a real API token, so the refusal here comes from the token.
        for (const QString &path :
             {QStringLiteral("/api/auth/login"), QStringLiteral("/api/auth/register")}) {
            const HttpResult r =
                s->http().post(path,
                               {{QStringLiteral("email"), QStringLiteral("demo@lumora.local")},
                                {QStringLiteral("password"), QStringLiteral("lumora2025")},
                                {QStringLiteral("name"), QStringLiteral("x")}},
                               headers);
            // Not 401: registration reads its reply like any other, and a 401 there would
            // end a session the user does not have.
            QCOMPARE(r.status, 403);
            QCOMPARE(r.message(), QStringLiteral("Token is invalid or expired"));
        }
    }

    // The e-mail is sent in mixed case and comes back lower-cased, so login matches e-mail without
    // regard to case.
    void demoAccountLogsIn()
    {
        const HttpResult r = s->http().post(QStringLiteral("/api/auth/login"),
                                            {{QStringLiteral("email"), QStringLiteral("Demo@Lumora.local")},
                                             {QStringLiteral("password"), QStringLiteral("lumora2025")},
                                             {QStringLiteral("store_id"), QStringLiteral("1")}},
                                            TestServer::tokenOnly(s->apiToken()));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(true));
        QVERIFY(r.data().value(QStringLiteral("access_token")).toString().size() >= 32);
        const QJsonObject user = r.data().value(QStringLiteral("user")).toObject();
        QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("demo@lumora.local"));
        QVERIFY(user.value(QStringLiteral("username")).isString());
        QVERIFY(user.value(QStringLiteral("integral")).isDouble());
        QVERIFY(!user.value(QStringLiteral("membership_level")).toString().isEmpty());
        // The three flags must be JSON booleans, not numbers.
        for (const char *flag : {"has_unlimited_chat", "has_advanced_features", "has_priority_support"})
            QVERIFY(user.value(QLatin1String(flag)).isBool());
    }

    // Each row fails for its own reason, but all must look the same to the client: 422, a message
    // and no access token.
    void wrongCredentialsFailWithAMessage_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "demo@lumora.local"
                                        << "lumora2026";
        QTest::newRow("unknown e-mail") << "nobody@lumora.local"
                                        << "lumora2025";
        QTest::newRow("empty password") << "demo@lumora.local"
                                        << "";
    }
    void wrongCredentialsFailWithAMessage()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        const HttpResult r =
            s->http().post(QStringLiteral("/api/auth/login"),
                           {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
                           TestServer::tokenOnly(s->apiToken()));
        // Refused input; never 401, which the app reads as an ended session.
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(false));
        QVERIFY(!r.message().isEmpty());
        QVERIFY(!r.data().contains(QStringLiteral("access_token")));
    }

    // The e-mail is stored lower-cased and the phone number as sent; logging in with the default
    // password from registerWith shows the new account works.
    void registrationCreatesAnAccountThatLogsIn()
    {
        const HttpResult r =
            registerWith({{QStringLiteral("email"), QStringLiteral("New.User@Example.com")},
                          {QStringLiteral("phone_number"), QStringLiteral("+8613800138000")}});
        QCOMPARE(r.status, 200);
        const QJsonObject user = r.data().value(QStringLiteral("user")).toObject();
        QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("new.user@example.com"));
        QCOMPARE(user.value(QStringLiteral("phone_number")).toString(), QStringLiteral("+8613800138000"));
        QVERIFY(!s->login(QStringLiteral("new.user@example.com"), QStringLiteral("abc123")).isEmpty());
    }

    // Each Accept-Language value gets its own message text. Rows with an empty message only
    // require that some message is present.
    void registrationRefusals_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("message");
        // Differs in case from the stored demo e-mail, so the duplicate check must ignore case.
        const QJsonObject taken{{QStringLiteral("email"), QStringLiteral("DEMO@lumora.local")}};
        QTest::newRow("e-mail taken") << taken << QByteArray("en-US") << "Email already registered";
        QTest::newRow("e-mail taken, zh") << taken << QByteArray("zh-CN") << "该邮箱已被注册";
        QTest::newRow("e-mail taken, zh-TW") << taken << QByteArray("zh-TW") << "該郵箱已被註冊";
        // These rows require a phone number to begin with + and then a digit other than 0.
        const QJsonObject badPhone{{QStringLiteral("email"), QStringLiteral("p1@example.com")},
                                   {QStringLiteral("phone_number"), QStringLiteral("13800138000")}};
        QTest::newRow("phone without +") << badPhone << QByteArray("en") << "Invalid phone number format";
        QTest::newRow("phone without +, zh") << badPhone << QByteArray("zh") << "手机号格式无效";
        QTest::newRow("phone +0") << QJsonObject{{QStringLiteral("email"), QStringLiteral("p2@example.com")},
                                                 {QStringLiteral("phone_number"), QStringLiteral("+0123")}}
                                  << QByteArray("en") << "Invalid phone number format";
        // The default abc123 is accepted while abcdef is refused, so letters alone are not enough.
        QTest::newRow("weak password")
            << QJsonObject{{QStringLiteral("email"), QStringLiteral("p3@example.com")},
                           {QStringLiteral("password"), QStringLiteral("abcdef")}}
            << QByteArray("en") << "";
        QTest::newRow("e-mail without dot")
            << QJsonObject{{QStringLiteral("email"), QStringLiteral("p4@example")}} << QByteArray("en") << "";
    }
    void registrationRefusals()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QByteArray, language);
        QFETCH(QString, message);
        const HttpResult r = registerWith(fields, {{"Accept-Language", language}});
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(false));
        if (!message.isEmpty())
            QCOMPARE(r.message(), message);
        else
            QVERIFY(!r.message().isEmpty());
    }

    // One row per endpoint and token kind: 14 endpoints times 4 kinds give 56 rows, named like
    // "GET /api/user/profile, none".
    void sessionEndpointsNeedAValidSession_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token"); // "", "unknown", "expired", "api token"
        const QList<QPair<QByteArray, QString>> endpoints{
            {"GET", QStringLiteral("/api/user/profile")},
            {"DELETE", QStringLiteral("/api/auth/delete-user")},
            {"GET", QStringLiteral("/api/check-in/status")},
            {"GET", QStringLiteral("/api/check-in/settings")},
            {"POST", QStringLiteral("/api/check-in")},
            {"POST", QStringLiteral("/api/bazi/analysis")},
            {"POST", QStringLiteral("/api/ai/submit")},
            {"GET", QStringLiteral("/api/ai/status/ai_1")},
            {"POST", QStringLiteral("/api/dream/analyze")},
            {"GET", QStringLiteral("/api/dream/status/dream_1")},
            {"POST", QStringLiteral("/api/v1/contents")},
            {"POST", QStringLiteral("/api/v1/categories")},
            {"POST", QStringLiteral("/api/v1/contents/1/view")},
            {"POST", QStringLiteral("/api/v1/contents/1/like")},
        };
        for (const auto &[method, path] : endpoints) {
            for (const char *token : {"", "unknown", "expired", "api token"})
                QTest::addRow("%s %s, %s", method.constData(), qPrintable(path), token[0] ? token : "none")
                    << method << path << QString::fromLatin1(token);
        }
    }
    void sessionEndpointsNeedAValidSession()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        // "unknown" is a well-formed 64-character token that no session has; "expired" takes a
        // real demo session and sets every session's expiry to 1 ms after the epoch; "api token"
        // presents an API token where a session is expected; an empty token sends no header.
        Headers headers;
        if (token == QLatin1String("unknown")) {
            headers = TestServer::session(QStringLiteral("f").repeated(64));
        } else if (token == QLatin1String("expired")) {
            const QString session = s->demoSession();
            // The update must touch at least one row, or the session was not stored and the test
            // would prove nothing.
            QVERIFY(s->sql(QStringLiteral("UPDATE sessions SET expires_ms = 1")) >= 1);
            headers = TestServer::session(session);
        } else if (token == QLatin1String("api token")) {
            headers = TestServer::session(s->apiToken());
        }
        const HttpResult r =
            s->http().send(method, path, method == "GET" ? QByteArray() : QByteArray("{}"), headers);
        // Every way of lacking a session gives 401 with the same message.
        QCOMPARE(r.status, 401);
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(false));
        QCOMPARE(r.message(), QStringLiteral("Token is invalid or expired"));
    }

    // A session is accepted as a Bearer Authorization header, through tokenOnly and through
    // TestServer::session; the last reply also shows the profile is the demo account's.
    void sessionTokenMayComeEitherWay()
    {
        const QString session = s->demoSession();
        const Headers bearer{{"Authorization", "Bearer " + session.toLatin1()}};
        QCOMPARE(s->http().get(QStringLiteral("/api/user/profile"), bearer).status, 200);
        QCOMPARE(s->http().get(QStringLiteral("/api/user/profile"), TestServer::tokenOnly(session)).status,
                 200);
        const HttpResult profile =
            s->http().get(QStringLiteral("/api/user/profile"), TestServer::session(session));
        QCOMPARE(profile.data().value(QStringLiteral("email")).toString(),
                 QStringLiteral("demo@lumora.local"));
        QVERIFY(profile.data().value(QStringLiteral("integral")).isDouble());
    }

    // Any valid identification may read the balance, but only a session yields a number for
    // integral. Unlike the token endpoint, where four minutes passed, a signature three minutes
    // old is refused here.
    void balanceWithAndWithoutSession_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasBalance");
        QTest::newRow("session") << "session" << 200 << true;
        QTest::newRow("fresh signature") << "signature" << 200 << false;
        QTest::newRow("api token") << "api token" << 200 << false;
        // Without a session there is none to lose: a bad signature is 403, a lost session 401.
        QTest::newRow("signature three minutes old") << "old signature" << 403 << false;
        QTest::newRow("wrong signature") << "wrong signature" << 403 << false;
        QTest::newRow("nothing") << "none" << 403 << false;
        QTest::newRow("unknown session, bearer") << "unknown session" << 401 << false;
        QTest::newRow("unknown token in X-API-TOKEN") << "unknown token" << 401 << false;
    }
    void balanceWithAndWithoutSession()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(bool, hasBalance);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        Headers headers;
        if (kind == QLatin1String("session"))
            headers = TestServer::session(s->demoSession());
        else if (kind == QLatin1String("signature"))
            headers = TestServer::tokenOnly(QString::fromLatin1(TestServer::sign(now)));
        else if (kind == QLatin1String("old signature"))
            headers = TestServer::tokenOnly(QString::fromLatin1(TestServer::sign(now - 3 * 60 * 1000)));
        else if (kind == QLatin1String("wrong signature"))
            headers = TestServer::tokenOnly(QStringLiteral("0123456789abcdef0123456789abcdef"));
        else if (kind == QLatin1String("api token"))
            headers = TestServer::tokenOnly(s->apiToken());
        else if (kind == QLatin1String("unknown session"))
            headers = TestServer::session(QStringLiteral("f").repeated(64));
        else if (kind == QLatin1String("unknown token"))
            headers = TestServer::tokenOnly(QStringLiteral("f").repeated(64));
        const HttpResult r = s->http().get(QStringLiteral("/api/bazi/integral"), headers);
        QCOMPARE(r.status, status);
        // Refusals need only the false status flag; the data checks apply to successes.
        if (status != 200) {
            QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(false));
            return;
        }
        QCOMPARE(r.json().value(QStringLiteral("status")), QJsonValue(true));
        QVERIFY(r.data().contains(QStringLiteral("integral")));
        // integral is always present; hasBalance says whether it must be a number.
        QCOMPARE(r.data().value(QStringLiteral("integral")).isDouble(), hasBalance);
        // The setting needs the same identification, not a session.
        const HttpResult setting = s->http().get(QStringLiteral("/api/setting/deluser"), headers);
        // "2" is the setting in force at this point; accountDeletionFollowsTheSetting runs later
        // and ends by setting it back to "2".
        QCOMPARE(setting.data().value(QStringLiteral("value")).toString(), QStringLiteral("2"));
    }

    // Value "1" blocks deletion with 403 and leaves the session working; value "2" lets it through
    // with code 0, after which the session gives 401 and login gives 422. Because the account is
    // gone, the same e-mail registers again.
    void accountDeletionFollowsTheSetting()
    {
        const QString email = QStringLiteral("leaving@example.com");
        const QString session = s->newUserSession(email);
        s->control(QStringLiteral("/__test/setting"), {{QStringLiteral("name"), QStringLiteral("deluser")},
                                                       {QStringLiteral("value"), QStringLiteral("1")}});
        HttpResult r =
            s->http().del(QStringLiteral("/api/auth/delete-user?language=en"), TestServer::session(session));
        QCOMPARE(r.status, 403);
        QCOMPARE(s->http().get(QStringLiteral("/api/user/profile"), TestServer::session(session)).status,
                 200);

        s->control(QStringLiteral("/__test/setting"), {{QStringLiteral("name"), QStringLiteral("deluser")},
                                                       {QStringLiteral("value"), QStringLiteral("2")}});
        r = s->http().del(QStringLiteral("/api/auth/delete-user?language=zh"), TestServer::session(session));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value(QStringLiteral("code")).toInt(-1), 0);
        QCOMPARE(s->http().get(QStringLiteral("/api/user/profile"), TestServer::session(session)).status,
                 401);
        const HttpResult login = s->http().post(
            QStringLiteral("/api/auth/login"),
            {{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("secret123")}},
            TestServer::tokenOnly(s->apiToken()));
        QCOMPARE(login.status, 422);
        // The e-mail can be registered again.
        QCOMPARE(registerWith({{QStringLiteral("email"), email}}).status, 200);
    }
};

QTEST_MAIN(AccountsTest)
#include "tst_accounts.moc"
