/*
 * Tests credits and secrets against one fixture server made in initTestCase and reset through
 * "/__test/reset" after every test function and data row. Each test makes its own account through
 * freshUser or by bumping m_users before calling email(), so addresses differ from test to test
 * even though the server is reset. Work is requested with session-authenticated posts, and
 * balances are read back with credits() to prove that refusals charge nothing. One test starts its
 * own LumoraServer on a temporary folder instead of the fixture, to watch file modes from a first
 * start.
 */
#include "support/server_fixture.h"

#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Credits and secrets across the server: refusals for lack of credits,
// streak bonuses, welcome credits, what the data folder holds, and how long
// an API token lasts.
class MoneySecurityTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;
    // Counts accounts made so far; email() only reads it, so a test must increment it first, and
    // every later email() call in that test gives the same address.
    int m_users = 0;

    QString email() const { return QStringLiteral("money%1@example.com").arg(m_users); }
    // Returns the session string of a new account that starts with the given balance.
    QString freshUser(qint64 credits)
    {
        ++m_users;
        return s->newUserSession(email(), credits);
    }
    HttpResult post(const QString &path, const QJsonObject &body, const QString &session)
    {
        return s->http().post(path, body, TestServer::session(session));
    }
    static QJsonObject birth(const QString &language)
    {
        return {{QStringLiteral("name"), QStringLiteral("Mei")},
                {QStringLiteral("birth_date"), QStringLiteral("1990-03-07")},
                {QStringLiteral("birth_time"), QStringLiteral("08:05")},
                {QStringLiteral("sex"), 0},
                {QStringLiteral("language"), language},
                {QStringLiteral("world"), 1}};
    }
    // Turns a chart response into an "/api/ai/submit" body: the chart's eight_characters become
    // userInfo, prompt_type is "1", and the six listed fields are copied unchanged.
    static QJsonObject analysis(const QJsonObject &chart)
    {
        QJsonObject body{{QStringLiteral("question"), QStringLiteral("x")},
                         {QStringLiteral("userInfo"), chart.value(QStringLiteral("eight_characters"))},
                         {QStringLiteral("prompt_type"), QStringLiteral("1")}};
        for (const char *key : {"name", "language", "solar_date", "lunar_date", "wuxing", "zodiac"})
            body.insert(QLatin1String(key), chart.value(QLatin1String(key)));
        return body;
    }
    static QJsonObject dream(const QString &language)
    {
        return {{QStringLiteral("question"), QStringLiteral("I dreamt of a river")},
                {QStringLiteral("name"), QStringLiteral("Lin")},
                {QStringLiteral("language"), language},
                {QStringLiteral("eight_characters"), QStringLiteral("庚午 己卯 辛未 壬辰")}};
    }

private slots:
    void initTestCase() { s = std::make_unique<TestServer>(); }
    void cleanup() { s->control(QStringLiteral("/__test/reset"), {}); }

    void refusalForLackOfCredits_data()
    {
        // Three kinds of work times three languages give nine rows; the message column is the
        // refusal text expected in that language.
        QTest::addColumn<QString>("work"); // "chart", "analysis", "dream"
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        for (const char *work : {"chart", "analysis", "dream"}) {
            QTest::addRow("%s, zh", work) << work << "zh" << QStringLiteral("积分不足");
            QTest::addRow("%s, zh-TW", work) << work << "zh-TW" << QStringLiteral("積分不足");
            QTest::addRow("%s, en", work) << work << "en" << QStringLiteral("Insufficient credits");
        }
    }
    void refusalForLackOfCredits()
    {
        QFETCH(QString, work);
        QFETCH(QString, language);
        QFETCH(QString, message);
        HttpResult refused;
        qint64 balance = 9; // one short of every price
        // Every branch reads the balance right after the refused request and expects it to be
        // unchanged.
        if (work == QLatin1String("chart")) {
            const QString session = freshUser(balance);
            refused = post(QStringLiteral("/api/bazi/analysis"), birth(language), session);
            QCOMPARE(s->credits(session), balance);
        } else if (work == QLatin1String("analysis")) {
            // The chart's price includes one analysis; the second one is paid.
            const QString session = freshUser(10 + balance);
            const QJsonObject chart =
                post(QStringLiteral("/api/bazi/analysis"), birth(language), session).data();
            QCOMPARE(post(QStringLiteral("/api/ai/submit"), analysis(chart), session).status, 200);
            refused = post(QStringLiteral("/api/ai/submit"), analysis(chart), session);
            QCOMPARE(s->credits(session), balance);
        } else {
            const QString session = freshUser(balance);
            refused = post(QStringLiteral("/api/dream/analyze"), dream(language), session);
            QCOMPARE(s->credits(session), balance);
        }
        // The refusal shape is the same for all three kinds of work: HTTP 403, JSON status false,
        // code 403, the localized message and error_type "insufficient_credits".
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.json().value(QStringLiteral("status")), QJsonValue(false));
        QCOMPARE(refused.json().value(QStringLiteral("code")).toInt(), 403);
        QCOMPARE(refused.message(), message);
        QCOMPARE(refused.json().value(QStringLiteral("error_type")).toString(),
                 QStringLiteral("insufficient_credits"));
    }

    // 5 a day, with the bonus of a day in the streak: +5 on 3, +15 on 7, +30 on 15, +60 on 30.
    void streakBonusesUpToThirtyDays()
    {
        const QString session = freshUser(0);
        // Each day sets the clock to start plus day − 1 at the same hour, so the 31 check-ins fall
        // on consecutive days and the streak never breaks.
        const QDateTime start(QDate(2025, 6, 20), QTime(9, 0));
        const QHash<int, int> bonus{{3, 5}, {7, 15}, {15, 30}, {30, 60}};
        qint64 balance = 0;
        for (int day = 1; day <= 31; ++day) {
            s->setClock(start.addDays(day - 1));
            const HttpResult r = post(QStringLiteral("/api/check-in"),
                                      {{QStringLiteral("language"), QStringLiteral("en")}}, session);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.data().value(QStringLiteral("continuous_days")).toInt(), day);
            // QHash::value returns 0 for a day without a bonus, so most days earn exactly 5.
            QCOMPARE(r.data().value(QStringLiteral("points")).toInt(), 5 + bonus.value(day));
            balance += 5 + bonus.value(day);
        }
        // 31 days at 5 make 155, and the bonuses 5 + 15 + 30 + 60 make 110, so the total is 265;
        // day 31 earns only the daily 5.
        QCOMPARE(balance, 31 * 5 + 110);
        QCOMPARE(s->credits(session), balance);
    }

    void newAccountGetsTwentyCredits()
    {
        ++m_users;
        // Registration needs only an API token, not a session; the 20 credits are checked both in
        // the reply's "integral" field and through a fresh login.
        const HttpResult r = s->http().post(QStringLiteral("/api/auth/register"),
                                            {{QStringLiteral("name"), QStringLiteral("New")},
                                             {QStringLiteral("email"), email()},
                                             {QStringLiteral("password"), QStringLiteral("abc123")}},
                                            TestServer::tokenOnly(s->apiToken()));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.data().value(QStringLiteral("user")).toObject().value(QStringLiteral("integral")).toInt(),
                 20);
        QCOMPARE(s->credits(s->login(email(), QStringLiteral("abc123"))), 20);
    }

    // Passwords are kept as salted hashes and tokens as digests: none of them
    // may be found in any file of the data folder, the write-ahead log included.
    void noPasswordOrTokenInTheClearOnDisk()
    {
        ++m_users;
        const QString password = QStringLiteral("Plain2Secret9");
        const QString apiToken = s->apiToken();
        QCOMPARE(s->http()
                     .post(QStringLiteral("/api/auth/register"),
                           {{QStringLiteral("name"), QStringLiteral("Disk")},
                            {QStringLiteral("email"), email()},
                            {QStringLiteral("password"), password}},
                           TestServer::tokenOnly(apiToken))
                     .status,
                 200);
        const QString session = s->login(email(), password);
        const QString demoSession = s->demoSession();
        // Uses the new session once, so it is known to work before the folder is searched for it.
        QVERIFY(s->credits(session) >= 0);
        // Five secrets are searched for: the new password, the demo account's password, the API
        // token and both session strings.
        const QList<QByteArray> secrets{password.toUtf8(), QByteArrayLiteral("lumora2025"), apiToken.toUtf8(),
                                        session.toUtf8(), demoSession.toUtf8()};
        int files = 0;
        // Hidden files and subfolders are included, so journal and lock files are searched as well
        // as the main database.
        QDirIterator it(s->dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ++files;
            for (const QByteArray &secret : secrets) {
                // Each secret must be non-empty for the search to mean anything.
                QVERIFY(!secret.isEmpty());
                QVERIFY2(!bytes.contains(secret), qPrintable(file.fileName()));
            }
        }
        // At least one file must have been read, so a wrong or empty folder cannot pass.
        QVERIFY(files >= 1);
    }

    // Accounts, hashes, sessions and credits are for the user who runs the
    // server: its folder is 0700 and its files 0600, whether the server made
    // them or an older version left them open to everyone.
    void dataFilesAreTheOwnersOnly_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("a new data folder") << false;
        QTest::newRow("a folder left 0755 with 0644 files") << true;
    }
    void dataFilesAreTheOwnersOnly()
    {
#ifndef Q_OS_UNIX
        QSKIP("file modes are a Unix matter");
#endif
        QFETCH(bool, leftOpen);
        // Every group and other bit; a mode passes only when masking it with these leaves nothing.
        const QFile::Permissions shared = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("data"));
        // The open case lays out an older server's folder before the new server starts: a database
        // with write-ahead-log files, then the folder set to 0755 and every file to 0644.
        if (leftOpen) {
            QVERIFY(QDir().mkdir(dir));
            {
                // An older server's database in WAL mode, with its journal files.
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
                db.setDatabaseName(dir + QStringLiteral("/lumora.sqlite"));
                QVERIFY(db.open());
                QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                // Writing a table makes SQLite create the WAL files that the mode change below
                // must cover.
                QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes(x)"));
            }
            // The inner block has already destroyed the QSqlDatabase copy, as Qt requires before a
            // connection is removed.
            QSqlDatabase::removeDatabase(QStringLiteral("older"));
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
            for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files))
                QFile::setPermissions(file.filePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ReadGroup | QFile::ReadOther);
        }
        ServerSettings settings;
        // Port 0 lets the system pick a free port, so this server does not clash with the
        // fixture's.
        settings.port = 0;
        settings.dataDir = dir;
        settings.signatureSuffix = QString::fromLatin1(TestServer::suffix);
        settings.chatApiKey = TestServer::chatKey;
        LumoraServer server(settings, ServerOptions{.generateMedia = false});
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error)); // it writes: the demo account, the settings
        QCOMPARE(QFileInfo(dir).permissions() & shared, QFile::Permissions());
        const QStringList names = QDir(dir).entryList(QDir::Files);
        // Both the database and its WAL file must be there, so the mode loop really checks the
        // journal.
        QVERIFY2(names.contains(QStringLiteral("lumora.sqlite")) &&
                     names.contains(QStringLiteral("lumora.sqlite-wal")),
                 qPrintable(names.join(u' ')));
        for (const QString &name : names) {
            const QFile::Permissions mode = QFileInfo(dir + u'/' + name).permissions();
            QVERIFY2((mode & shared) == QFile::Permissions(), qPrintable(name));
            // Owner read and write must remain, so a server that dropped every bit would still
            // fail.
            QVERIFY2(mode & QFile::ReadOwner && mode & QFile::WriteOwner, qPrintable(name));
        }
    }

    // The API token lasts an hour on the server's security clock.
    void apiTokenExpiresAfterAnHour_data()
    {
        // For each path, one row falls one minute inside the hour and expects 200, and one falls
        // one minute past it and expects 403.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("status");
        for (const char *path : {"/api/auth/login", "/api/auth/register"}) {
            QTest::addRow("%s after 59 minutes", path) << path << 59 << 200;
            QTest::addRow("%s after 61 minutes", path) << path << 61 << 403;
        }
    }
    void apiTokenExpiresAfterAnHour()
    {
        QFETCH(QString, path);
        QFETCH(int, minutes);
        QFETCH(int, status);
        ++m_users;
        // The token is fetched before the clock moves, so its age equals the advance.
        const QString token = s->apiToken();
        // The advance is in milliseconds: 61 minutes is 3,660,000.
        QCOMPARE(s->control(QStringLiteral("/__test/clock"),
                            {{QStringLiteral("security_advance_ms"), minutes * 60000}})
                     .status,
                 200);
        // Login uses the demo account so it can succeed at 59 minutes; registration uses the fresh
        // address from email() for the same reason.
        const bool login = path.endsWith(QLatin1String("login"));
        const HttpResult r = s->http().post(
            path,
            {{QStringLiteral("name"), QStringLiteral("Late")},
             {QStringLiteral("email"), login ? QStringLiteral("demo@lumora.local") : email()},
             {QStringLiteral("password"), login ? QStringLiteral("lumora2025") : QStringLiteral("abc123")}},
            TestServer::tokenOnly(token));
        QCOMPARE(r.status, status);
        if (status == 403)
            QCOMPARE(r.message(), QStringLiteral("Token is invalid or expired"));
    }
};

// QTEST_MAIN supplies main() and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MoneySecurityTest)
#include "tst_money_security.moc"
