// Accounts on one computer: each finds its own charts, conversations, dreams and form
// inputs again and never another's; a logout keeps the device's settings; work that
// outlives its page ends with the session; a refused session ends once.
#include "../accounts/accounts_fixture.h"
#include "models/bazi_result.h"
#include "models/dream/dream_record.h"
#include "providers/check_in_provider.h"
#include "providers/system_theme.h"
#include "providers/theme_provider.h"
#include "services/account/check_in_service.h"
#include "services/chart/bazi_result_service.h"
#include "services/dream/dream_history_service.h"
#include "utils/owned_call.h"
#include "utils/preferences_store.h"
#include "utils/session_events.h"
#include "utils/spawn.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kA = QStringLiteral("lin@example.com");
const QString kB = QStringLiteral("demo@example.com");
const QString kStatus = QStringLiteral("/api/ai/status/r1");
const QString kConversation = QStringLiteral("chat_bazi_1");

QJsonObject loginData(const QString &email, const QString &token)
{
    return {{QStringLiteral("access_token"), token},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("username"), email.section(u'@', 0, 0)},
                                                 {QStringLiteral("email"), email},
                                                 {QStringLiteral("integral"), 50}}}};
}

// What each account keeps on this computer: a chart, a conversation, a dream, a form input.
struct Records
{
    QStringList charts;
    QString conversation;
    QStringList dreams;
    QString formName;

    static Records of(const QString &who)
    {
        return {{who + QStringLiteral("'s chart")}, who + QStringLiteral(" asked"), {who + QStringLiteral(" dreamt")},
                who};
    }
    void save() const
    {
        for (const QString &name : charts) {
            BaziResult chart;
            chart.name = name;
            BaziResultService::instance().saveBaziResult(chart);
        }
        AppContext::prefs().setString(kConversation, conversation);
        for (const QString &dream : dreams) {
            DreamRecord record;
            record.id = dream;
            record.dreamContent = dream;
            record.savedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
            QVERIFY(DreamHistoryService().saveDreamRecord(record));
        }
        AppContext::prefs().setString(QStringLiteral("bazi_name"), formName);
    }
    static Records shown()
    {
        Records r;
        for (const BaziResult &chart : BaziResultService::instance().getAllBaziResults())
            r.charts << chart.name;
        r.conversation = AppContext::prefs().getString(kConversation).value_or(QString());
        for (const DreamRecord &record : DreamHistoryService().getAllDreamRecords())
            r.dreams << record.dreamContent;
        r.formName = AppContext::prefs().getString(QStringLiteral("bazi_name")).value_or(QString());
        return r;
    }
    bool operator==(const Records &) const = default;
};

char *toString(const Records &r)
{
    return QTest::toString(QStringList{r.charts.join(u'|'), r.conversation, r.dreams.join(u'|'), r.formName}.join(
        QStringLiteral("; ")));
}

// Polls a status the way a detached analysis run does, saving every answer into the
// conversation, until its session ends. Its calls and waits belong to itself.
class PollingRun : public QObject
{
public:
    QCoro::Task<> run()
    {
        for (int round = 1;; ++round) {
            HttpRequest request{.method = "GET",
                                .url = ApiService::url(QStringLiteral("/ai/status/r1")),
                                .headers = ApiService::instance()._headers()};
            const HttpReply reply = co_await ApiService::instance().send(std::move(request), this);
            AppContext::prefs().setString(kConversation, reply.text() + QString::number(round));
            co_await Timing::delay(Timing::Ms(1000), this);
        }
    }
};

struct SessionFixture : AccountsFixture
{
    SessionFixture()
    {
        backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), okReply(QJsonObject{{QStringLiteral("integral"), 50}}));
    }
    void logIn(const QString &email, bool remember, const QString &token = QStringLiteral("sess-1"))
    {
        backend.script("POST", QStringLiteral("/api/auth/login"), okReply(loginData(email, token)));
        runTask(user->login(email, QStringLiteral("pw123456"), remember));
        QVERIFY(user->isLoggedIn());
    }
    // A restart: the store reopened, a fresh session holder loading what was remembered.
    void restart()
    {
        user.reset();
        ctx.reopenPreferences();
        user = std::make_unique<UserProvider>(nullptr);
        runTask(user->initializeAuth());
    }
};

} // namespace

class AccountRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(m_cache.isValid()); qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8()); }

    void eachAccountFindsItsOwnRecords_data();
    void eachAccountFindsItsOwnRecords();
    void unscopedRecordsGoToTheirAccountOnce_data();
    void unscopedRecordsGoToTheirAccountOnce();
    void plainLogoutKeepsLanguageAndTheme();
    void logoutEndsTheSessionsDetachedWork();
    void refusedSessionEndsOnce();

private:
    QTemporaryDir m_cache;
};

void AccountRecordsTest::eachAccountFindsItsOwnRecords_data()
{
    QTest::addColumn<bool>("rememberA");
    QTest::addColumn<bool>("deleteB"); // B leaves by deleting the account instead of logging out
    QTest::newRow("A remembered") << true << false;
    QTest::newRow("A not remembered") << false << false;
    QTest::newRow("B deletes its account") << true << true;
}

void AccountRecordsTest::eachAccountFindsItsOwnRecords()
{
    QFETCH(bool, rememberA);
    QFETCH(bool, deleteB);
    SessionFixture f;
    const Records a = Records::of(QStringLiteral("A"));
    const Records none;

    CheckInProvider checkIn(nullptr);
    f.backend.script("GET", QStringLiteral("/api/check-in/status"),
                     FakeReply::json({{QStringLiteral("code"), 0},
                                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("continuous_days"), 6}}}}));
    f.logIn(kA, rememberA);
    a.save();
    runTask(checkIn.refreshCheckInStatus(QStringLiteral("en")));
    QCOMPARE(checkIn.continuousDays(), 6);
    QCOMPARE(Records::shown(), a);
    runTask(f.user->logout());

    // B sees nothing of A's, not even when its session is first announced.
    std::optional<Records> whenShown;
    QObject watcher;
    QObject::connect(f.user.get(), &UserProvider::isLoggedInChanged, &watcher, [&] {
        if (f.user->isLoggedIn())
            whenShown = Records::shown();
    });
    f.logIn(kB, false, QStringLiteral("sess-2"));
    QVERIFY(whenShown);
    QCOMPARE(*whenShown, none);
    QCOMPARE(Records::shown(), none);
    QVERIFY(!checkIn.hasStatus()); // A's streak is not shown to B
    for (const QString &key : f.ctx.preferences->getKeys())
        QVERIFY2(UserProvider::sharedKeys().contains(key), qPrintable(key));
    Records::of(QStringLiteral("B")).save();
    if (deleteB)
        runTask(f.user->clearUserData());
    else
        runTask(f.user->logout());

    // A's return finds everything A left, and nothing of B's.
    f.logIn(kA, true, QStringLiteral("sess-3"));
    QCOMPARE(Records::shown(), a);
    runTask(f.user->logout());
    f.logIn(kB, false, QStringLiteral("sess-4"));
    QCOMPARE(Records::shown(), deleteB ? none : Records::of(QStringLiteral("B")));
}

void AccountRecordsTest::unscopedRecordsGoToTheirAccountOnce_data()
{
    QTest::addColumn<QString>("storedOwner"); // the e-mail the store held; empty: none
    QTest::addColumn<bool>("rememberedStart"); // the owner's remembered session restarts
    QTest::addColumn<QString>("firstLogin");    // empty: none
    QTest::newRow("owner logs in") << kA << false << kA;
    QTest::newRow("owner in other capitals") << kA << false << QStringLiteral(" LIN@Example.com");
    QTest::newRow("another account logs in first") << kA << false << kB;
    QTest::newRow("remembered start of the owner") << kA << true << QString();
    QTest::newRow("no owner stored") << QString() << false << kA;
}

// Records written without an account (by the version before) belong to the account
// whose e-mail the store holds; they move to it once, and another account never sees them.
void AccountRecordsTest::unscopedRecordsGoToTheirAccountOnce()
{
    QFETCH(QString, storedOwner);
    QFETCH(bool, rememberedStart);
    QFETCH(QString, firstLogin);
    SessionFixture f;
    const Records a = Records::of(QStringLiteral("A"));
    a.save(); // no account known: written as the version before wrote them
    PreferencesStore &store = *f.ctx.preferences;
    if (!storedOwner.isEmpty())
        store.setString(QStringLiteral("email"), storedOwner);
    store.setString(QStringLiteral("userName"), QStringLiteral("A"));
    if (rememberedStart) {
        store.setBool(QStringLiteral("rememberMe"), true);
        store.setBool(QStringLiteral("isLoggedIn"), true);
        f.credentials.entries.insert(ApiTokenManager::storageKey, QStringLiteral("sess-0"));
        f.restart();
        QVERIFY(f.user->isLoggedIn());
    } else {
        f.logIn(firstLogin, false);
    }
    const bool owner = rememberedStart || !firstLogin.contains(QStringLiteral("demo"));
    QCOMPARE(Records::shown(), owner ? a : Records());
    runTask(f.user->logout());

    f.logIn(kA, true, QStringLiteral("sess-2"));
    QCOMPARE(Records::shown(), a);
    runTask(f.user->logout());
    f.logIn(kB, false, QStringLiteral("sess-3"));
    QCOMPARE(Records::shown(), Records());
}

void AccountRecordsTest::plainLogoutKeepsLanguageAndTheme()
{
    SessionFixture f;
    SystemTheme system;
    auto theme = std::make_unique<ThemeProvider>(*f.ctx.preferences, system);
    f.logIn(kA, false);
    f.locale->setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
    theme->setThemeMode(ThemeProvider::ThemeMode::Dark);

    runTask(f.user->logout());
    QVERIFY(!f.user->isLoggedIn());
    QVERIFY(!f.ctx.preferences->containsKey(QStringLiteral("email")));
    QCOMPARE(f.locale->localeText(), QStringLiteral("zh_Hant"));
    QCOMPARE(theme->themeMode(), ThemeProvider::ThemeMode::Dark);

    // And on the next start.
    theme.reset();
    f.locale.reset();
    f.ctx.reopenPreferences();
    LocaleProvider locale(*f.ctx.preferences);
    ThemeProvider restarted(*f.ctx.preferences, system);
    QCOMPARE(locale.localeText(), QStringLiteral("zh_Hant"));
    QCOMPARE(restarted.themeMode(), ThemeProvider::ThemeMode::Dark);
}

// A run that outlives its page is writing A's conversation when A logs out: it stops
// at once (its pending call aborted), never writes again, and B's store holds nothing.
void AccountRecordsTest::logoutEndsTheSessionsDetachedWork()
{
    SessionFixture f;
    f.logIn(kA, true);
    f.backend.script("GET", kStatus, FakeReply::text("answer "));
    f.backend.setDefault("GET", kStatus, FakeReply{.body = "late answer ", .delayMs = 1000});
    QPointer<PollingRun> run = new PollingRun;
    spawnDetached(run, run->run());
    // The second is still on its way.
    QVERIFY(waitUntil([&] { return f.backend.requestsTo(kStatus).size() == 2; }));
    QCOMPARE(f.ctx.preferences->getString(kConversation), QStringLiteral("answer 1"));

    runTask(f.user->logout());
    QVERIFY(!run); // ended with the session, not later
    const qsizetype sentBeforeLogout = f.backend.requestsTo(kStatus).size();
    f.logIn(kB, false, QStringLiteral("sess-2"));
    QVERIFY(!f.ctx.preferences->containsKey(kConversation));
    // Well past the next round the run would have made.
    runTask(Timing::delay(Timing::Ms(3000)));
    QCOMPARE(f.backend.requestsTo(kStatus).size(), sentBeforeLogout);
    for (const RecordedRequest &request : f.backend.requestsTo(kStatus))
        QCOMPARE(request.header("X-API-TOKEN"), QByteArray("sess-1"));
    QVERIFY(!f.ctx.preferences->containsKey(kConversation));

    runTask(f.user->logout());
    f.logIn(kA, true, QStringLiteral("sess-3"));
    QCOMPARE(f.ctx.preferences->getString(kConversation), QStringLiteral("answer 1"));
}

// Two calls refused together (neither reads the envelope) end the session once: one
// dialog, the session's work stopped, the user logged out with the records kept. A
// later refusal adds nothing; the next session's refusal is announced again.
void AccountRecordsTest::refusedSessionEndsOnce()
{
    SessionFixture f;
    f.nav().scriptDialog(QStringLiteral("SessionExpiredDialog"), true);
    f.nav().scriptDialog(QStringLiteral("SessionExpiredDialog"), true);
    f.logIn(kA, true);
    Records::of(QStringLiteral("A")).save();
    QPointer<PollingRun> run = new PollingRun;
    f.backend.setDefault("GET", kStatus, FakeReply{.body = "pending", .delayMs = 5000});
    spawnDetached(run, run->run());
    QVERIFY(f.backend.waitForRequest("GET", kStatus));

    const FakeReply refused = FakeReply::json({{QStringLiteral("message"), QStringLiteral("Unauthenticated")}}, 401);
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), refused);
    f.backend.setDefault("GET", QStringLiteral("/api/check-in/status"), refused);
    QSignalSpy expired(&SessionEvents::instance(), &SessionEvents::sessionExpired);
    auto balance = f.user->refreshIntegral();
    auto checkIn = CheckInService::instance().getCheckInStatus(QStringLiteral("sess-1"), QStringLiteral("en"));
    QCOMPARE(thrownText(std::move(checkIn)).contains(QStringLiteral("获取签到状态请求失败")), true);
    QCOMPARE(runTask(std::move(balance)), 50);

    QVERIFY(waitUntil([&] { return !run && !f.nav().routes.isEmpty(); }));
    QCOMPARE(f.nav().routeNames(), QStringList{QStringLiteral("/login")});
    QCOMPARE(expired.size(), 1);
    QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("SessionExpiredDialog")});
    QVERIFY(!f.user->isLoggedIn());
    QVERIFY(!ApiService::instance().sessionToken());
    QVERIFY(!f.credentials.entries.contains(ApiTokenManager::storageKey));
    QCOMPARE(Records::shown(), Records::of(QStringLiteral("A")));

    // Another refusal of the ended session: nothing more.
    HttpRequest late{.method = "GET",
                     .url = ApiService::url(QStringLiteral("/check-in/status")),
                     .headers = ApiService::tokenOnlyHeaders(QStringLiteral("sess-1"))};
    QCOMPARE(runTask(ApiService::instance().send(std::move(late))).statusCode, 401);
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                         SessionFixture::okReply(QJsonObject{{QStringLiteral("integral"), 50}}));
    f.logIn(kA, true, QStringLiteral("sess-2"));
    QCOMPARE(expired.size(), 1);
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), refused);
    QCOMPARE(runTask(f.user->refreshIntegral()), 50);
    QVERIFY(waitUntil([&] { return f.nav().dialogs.size() == 2; }));
    QCOMPARE(expired.size(), 2);
    QVERIFY(!f.user->isLoggedIn());
}

QTEST_MAIN(AccountRecordsTest)
#include "test_account_records.moc"
