#include "auth/password_hasher.h"
#include "support/server_fixture.h"

#include <QNetworkAccessManager>
#include <QTcpSocket>
#include <QtTest>

// Logins under attack: failures slow down per account and per address, and
// password checks run off the server's thread so that other requests keep
// their pace. Waits are passed with the security clock, not in real time.
class LoginThrottleTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;
    int m_users = 0;
    QString m_token; // an API token for the whole test: it lasts an hour on the security clock

    HttpResult login(const QString &email, const QString &password,
                     const QString &language = QStringLiteral("en"))
    {
        return s->http().post(QStringLiteral("/api/auth/login"),
                              {{QStringLiteral("email"), email},
                               {QStringLiteral("password"), password},
                               {QStringLiteral("language"), language}},
                              TestServer::tokenOnly(m_token));
    }
    static QByteArray loginBody(const QString &email, const QString &password)
    {
        return QJsonDocument(
                   QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
            .toJson(QJsonDocument::Compact);
    }
    void setHash(const QString &email, const QString &hash)
    {
        QCOMPARE(s->sql(QStringLiteral("UPDATE users SET password_hash = ? WHERE email = ?"), {hash, email}),
                 1);
    }
    void advance(qint64 ms)
    {
        s->control(QStringLiteral("/__test/clock"), {{QStringLiteral("security_advance_ms"), ms}});
    }
    // A new account with the password "secret123".
    QString newAccount()
    {
        const QString email = QStringLiteral("throttle%1@example.com").arg(++m_users);
        s->newUserSession(email);
        return email;
    }
    static qint64 retryAfter(const HttpResult &r)
    {
        return qint64(r.json().value(QStringLiteral("retry_after")).toDouble());
    }

private slots:
    void initTestCase() { s = std::make_unique<TestServer>(); }
    void init()
    {
        s->control(QStringLiteral("/__test/reset"), {});
        m_token = s->apiToken();
    }

    // Five wrong passwords are answered as such; the sixth attempt waits a
    // second, the right password too, and after the wait it works.
    void sixthAttemptWaitsAndTheRightPasswordWorksAfterTheWait_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Too many failed logins. Try again in 1 second.";
        QTest::newRow("zh") << "zh"
                            << "登录失败次数过多，请1秒后再试";
        QTest::newRow("zh-TW") << "zh-TW"
                               << "登入失敗次數過多，請1秒後再試";
    }
    void sixthAttemptWaitsAndTheRightPasswordWorksAfterTheWait()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        const QString email = newAccount();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login(email, QStringLiteral("wrong123"), language).status, 422);

        const HttpResult sixth = login(email, QStringLiteral("wrong123"), language);
        QCOMPARE(sixth.status, 429);
        QCOMPARE(sixth.message(), message);
        QCOMPARE(retryAfter(sixth), 1);
        QCOMPARE(sixth.header("Retry-After"), QByteArray("1"));
        const HttpResult right = login(email, QStringLiteral("secret123"), language);
        QCOMPARE(right.status, 429);
        QCOMPARE(right.message(), message);

        advance(1000);
        QCOMPARE(login(email, QStringLiteral("secret123"), language).status, 200);
        // The success cleared the account's count: one more failure is only a failure.
        QCOMPARE(login(email, QStringLiteral("wrong123"), language).status, 422);
    }

    // Each further failure doubles the wait, up to five minutes.
    void waitsDoubleUpToFiveMinutes()
    {
        const QString email = newAccount();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login(email, QStringLiteral("wrong123")).status, 422);
        QList<qint64> waits;
        for (int i = 0; i < 11; ++i) {
            const HttpResult refused = login(email, QStringLiteral("wrong123"));
            QCOMPARE(refused.status, 429);
            waits << retryAfter(refused);
            advance(waits.last() * 1000);
            QCOMPARE(login(email, QStringLiteral("wrong123")).status, 422);
        }
        QCOMPARE(waits, (QList<qint64>{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300}));
        QCOMPARE(login(email, QStringLiteral("secret123")).message(),
                 QStringLiteral("Too many failed logins. Try again in 5 minutes."));
    }

    // Guessing across many accounts from one address: after 20 failures the
    // address waits, whatever account it tries, also an unknown e-mail.
    void manyAccountsFromOneAddressMakeTheAddressWait()
    {
        for (int i = 0; i < 20; ++i) {
            const QString email = QStringLiteral("guess%1@example.com").arg(i);
            QCOMPARE(login(email, QStringLiteral("wrong123")).status, 422);
        }
        const HttpResult demo = login(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"));
        QCOMPARE(demo.status, 429);
        QCOMPARE(retryAfter(demo), 1);
        advance(1000);
        QCOMPARE(login(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025")).status, 200);
    }

    // Four logins whose checks take long (a slow hash, most of a second each)
    // are all being checked at once while the server answers a ping; then
    // each succeeds. On the server's thread the checks would have held the
    // ping (and the test's own event loop) until they were done.
    void otherRequestsAreAnsweredWhilePasswordsAreChecked()
    {
        QElapsedTimer timer;
        timer.start();
        const QString slow = PasswordHasher::hash(QStringLiteral("secret123"), 600000);
        const qint64 oneCheckMs = timer.elapsed();
        QStringList emails;
        for (int i = 0; i < 4; ++i) {
            emails << newAccount();
            setHash(emails.last(), slow);
        }
        QNetworkAccessManager nam;
        QList<QNetworkReply *> logins;
        for (const QString &email : emails) {
            QNetworkRequest request(QUrl(s->base() + QStringLiteral("/api/auth/login")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("X-API-TOKEN", m_token.toLatin1());
            logins << nam.post(request, loginBody(email, QStringLiteral("secret123")));
        }
        QTRY_COMPARE(s->server().passwordChecksInFlight(), 4);
        timer.restart();
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200);
        const qint64 pingMs = timer.elapsed();
        for (QNetworkReply *reply : logins)
            QVERIFY2(!reply->isFinished(), "a login was answered before the ping");
        QVERIFY2(pingMs < oneCheckMs,
                 qPrintable(QStringLiteral("ping %1 ms, one check %2 ms").arg(pingMs).arg(oneCheckMs)));
        for (QNetworkReply *reply : logins) {
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            reply->deleteLater();
        }
    }

    // A client that leaves while its password is checked gets nothing; the
    // failed check still counts, and the server carries on.
    void aLoginWhoseClientLeftStillCounts()
    {
        const QString email = newAccount();
        setHash(email, PasswordHasher::hash(QStringLiteral("secret123"), 600000));
        const QByteArray body = loginBody(email, QStringLiteral("wrong123"));
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), s->server().port());
        QVERIFY(client.waitForConnected(5000));
        client.write("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     "X-API-TOKEN: " +
                     m_token.toLatin1() + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
        QTRY_COMPARE(s->server().passwordChecksInFlight(), 1);
        client.abort();
        QTRY_COMPARE_WITH_TIMEOUT(s->server().passwordChecksInFlight(), 0, 30000);
        QCOMPARE(s->http().get(QStringLiteral("/api/ping")).status, 200);

        setHash(email, PasswordHasher::hash(QStringLiteral("secret123")));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login(email, QStringLiteral("wrong123")).status, 422);
        QCOMPARE(login(email, QStringLiteral("secret123")).status, 429);
    }
};

QTEST_MAIN(LoginThrottleTest)
#include "tst_login_throttle.moc"
