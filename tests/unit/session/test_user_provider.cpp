// The session holder against a fake backend: start-up restore, login, registration,
// credit refresh with its back-off, logout and the remember-me rule.
#include "../api/api_fixture.h"
#include "models/bazi_result.h"
#include "providers/user_provider.h"
#include "services/chart/bazi_result_service.h"
#include "utils/file_utils.h"
#include "utils/preferences_store.h"
#include "utils/timing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives UserProvider against ApiFixture's fake backend, credentials map and preferences store,
// with a fresh fixture per test. Each test scripts replies by method and path, runs the provider's
// asynchronous calls to completion with runTask, then checks the recorded requests, the provider's
// state, its signals and what was stored. The helpers build the server's envelopes: ok wraps data
// under a true status, loginReply puts the session constant under a chosen token key beside a user
// object, and loadedProvider returns a provider whose initializeAuth has finished. init shrinks
// Timing to a hundredth so retry waits stay short, and cleanup restores it.
const QString kSession = QStringLiteral("session-tok-123");

// Passing std::nullopt leaves out the integral key, so tests can see how a missing balance is
// treated; the default gives a balance of 10.
QJsonObject userJson(std::optional<qint64> integral = 10)
{
    QJsonObject user{{QStringLiteral("username"), QStringLiteral("Lin")},
                     {QStringLiteral("email"), QStringLiteral("lin@example.com")},
                     {QStringLiteral("membership_level"), QStringLiteral("gold")},
                     {QStringLiteral("has_unlimited_chat"), true}};
    if (integral)
        user.insert(QStringLiteral("integral"), double(*integral));
    return user;
}

// Wraps any payload as {"status": true, "data": payload}, the success shape the provider expects
// from the backend.
FakeReply ok(const QJsonValue &data) { return FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("data"), data}}); }

// tokenKey sets the field name the session token sits under, so tests can cover both
// "access_token" and "token".
FakeReply loginReply(const QString &tokenKey, std::optional<qint64> integral = 10)
{
    return ok(QJsonObject{{tokenKey, kSession}, {QStringLiteral("user"), userJson(integral)}});
}

// A provider whose start-up load has ended.
std::unique_ptr<UserProvider> loadedProvider()
{
    auto user = std::make_unique<UserProvider>(nullptr);
    runTask(user->initializeAuth());
    return user;
}

} // namespace

class UserProviderTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The avatar cache lives in the cache folder: keep this test's out of the real one.
        QVERIFY(m_cache.isValid());
        // This runs once, before any provider exists, so every later avatar write in the suite
        // lands in the temporary folder.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }
    // At scale 0.01 a 1000 ms back-off becomes roughly 10 ms. cleanup sets it back to 1 so later
    // code gets real waits.
    void init() { Timing::setScale(0.01); }
    void cleanup() { Timing::setScale(1); }

    void startupRestore_data();
    void startupRestore();
    void loginAdoptsTokenAndUser_data();
    void loginAdoptsTokenAndUser();
    void loginFailureCarriesServerMessage();
    void registrationMarksLoggedInWithoutToken();
    void refreshIntegral_data();
    void refreshIntegral();
    void refreshBacksOffAndKeepsBalanceAfterThreeFailures();
    void logoutFollowsRememberMe();
    void anotherAccountFindsNoneOfThePreviousRecords_data();
    void anotherAccountFindsNoneOfThePreviousRecords();
    void rejectsWrongFieldTypes();

private:
    // Kept for the whole test case, so the redirected cache folder exists until the test object is
    // destroyed.
    QTemporaryDir m_cache;
};

void UserProviderTest::startupRestore_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("email");
    // 0: no profile request expected; 1: connection dropped; 2: 200 saying the token is
    // invalid; 502: an HTML page; other: a JSON reply of that status
    QTest::addColumn<int>("profileStatus");
    QTest::addColumn<bool>("expectLoggedIn");

    // A profile request is expected only when a remembered session with a token is restored but
    // lacks a stored email. In that case a 401 or a false status in the envelope ends the session,
    // while a 500, an HTML page or no answer keeps it.
    QTest::newRow("first start") << false << false << false << false << 0 << false;
    QTest::newRow("remembered with name and email") << true << true << true << true << 0 << true;
    QTest::newRow("not remembered") << false << true << true << true << 0 << false;
    QTest::newRow("remembered without token") << true << true << false << true << 0 << false;
    QTest::newRow("email missing, profile ok") << true << true << true << false << 200 << true;
    QTest::newRow("email missing, profile 401") << true << true << true << false << 401 << false;
    QTest::newRow("email missing, token refused in the envelope") << true << true << true << false << 2 << false;
    // Only a refusal ends the session: without an answer it stays for the next start.
    QTest::newRow("email missing, profile 500") << true << true << true << false << 500 << true;
    QTest::newRow("email missing, profile HTML") << true << true << true << false << 502 << true;
    QTest::newRow("email missing, no answer") << true << true << true << false << 1 << true;
}

void UserProviderTest::startupRestore()
{
    QFETCH(bool, remember);
    QFETCH(bool, loggedIn);
    QFETCH(bool, token);
    QFETCH(bool, email);
    QFETCH(int, profileStatus);
    QFETCH(bool, expectLoggedIn);

    // Each data row builds its own fixture, so stored keys and scripted replies never leak between
    // rows.
    ApiFixture f;
    f.backend.serveIp(QStringLiteral("203.0.113.5"));
    PreferencesStore &store = *f.ctx.preferences;
    if (remember)
        store.setBool(QStringLiteral("rememberMe"), true);
    if (loggedIn)
        store.setBool(QStringLiteral("isLoggedIn"), true);
    if (token)
        f.credentials.entries.insert(QStringLiteral("api_token"), kSession);
    // The name and the balance of 77 are stored in every row, so rows can tell whether the stored
    // values or the profile's values won.
    store.setString(QStringLiteral("userName"), QStringLiteral("Stored Name"));
    if (email)
        store.setString(QStringLiteral("email"), QStringLiteral("stored@example.com"));
    store.setInt(QStringLiteral("integral"), 77);
    // Maps the profileStatus code to a scripted profile reply. Code 0 scripts nothing, and those
    // rows also expect no profile request to be sent.
    if (profileStatus == 200)
        f.backend.script("GET", QStringLiteral("/api/user/profile"), ok(userJson(5)));
    else if (profileStatus == 1)
        f.backend.script("GET", QStringLiteral("/api/user/profile"), FakeReply{.dropConnection = true});
    else if (profileStatus == 2)
        f.backend.script("GET", QStringLiteral("/api/user/profile"),
                         FakeReply::json({{QStringLiteral("status"), false},
                                          {QStringLiteral("message"), QStringLiteral("Token无效或已过期")}}));
    else if (profileStatus == 502)
        f.backend.script("GET", QStringLiteral("/api/user/profile"), FakeReply::text("<html>gateway</html>", 502));
    else if (profileStatus != 0)
        f.backend.script("GET", QStringLiteral("/api/user/profile"), FakeReply::json({}, profileStatus));

    // The spies are attached before initializeAuth runs, so any signal emitted during the restore
    // is counted.
    UserProvider user(nullptr);
    QSignalSpy loggedInChanged(&user, &UserProvider::isLoggedInChanged);
    QSignalSpy nameChanged(&user, &UserProvider::userNameChanged);
    runTask(user.initializeAuth());

    QCOMPARE(user.isLoggedIn(), expectLoggedIn);
    // A session that ends logged out changed nothing anyone shows.
    QCOMPARE(loggedInChanged.isEmpty(), !expectLoggedIn);
    if (expectLoggedIn)
        QVERIFY(!nameChanged.isEmpty());
    // Qt sends a GET once more when the connection drops.
    QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/user/profile")).size(),
             profileStatus == 1 ? 2 : profileStatus ? 1 : 0);
    // A surviving session keeps its token both in the keyring and in ApiService. Any row that ends
    // logged out must have removed it from both.
    QCOMPARE(f.credentials.entries.contains(QStringLiteral("api_token")), expectLoggedIn);
    QCOMPARE(ApiService::instance().sessionToken().has_value(), expectLoggedIn);
    // When no profile was fetched, the restored session shows the stored name and balance
    // unchanged.
    if (expectLoggedIn && profileStatus == 0) {
        QCOMPARE(user.integral(), 77); // the stored balance until a refresh
        QCOMPARE(user.userName(), QStringLiteral("Stored Name"));
    }
    // A successful profile overrides the stored values with the server's name and a balance of 5.
    // The request must also carry the restored token as a Bearer header.
    if (profileStatus == 200) {
        QCOMPARE(user.userName(), QStringLiteral("Lin"));
        QCOMPARE(user.integral(), 5);
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/user/profile")).first().header("Authorization"),
                 QByteArray("Bearer ") + kSession.toUtf8());
    }
    // A logged-out result is written back explicitly as false, not just left unset.
    if (!expectLoggedIn)
        QCOMPARE(store.getBool(QStringLiteral("isLoggedIn")), std::optional<bool>(false));
}

void UserProviderTest::loginAdoptsTokenAndUser_data()
{
    QTest::addColumn<QString>("tokenKey");
    QTest::addColumn<bool>("withIntegral");
    QTest::newRow("access_token") << QStringLiteral("access_token") << true;
    // This row also omits integral, which checks that a login without a balance shows 0.
    QTest::newRow("token only, no integral") << QStringLiteral("token") << false;
}

void UserProviderTest::loginAdoptsTokenAndUser()
{
    QFETCH(QString, tokenKey);
    QFETCH(bool, withIntegral);

    ApiFixture f;
    f.backend.serveIp(QStringLiteral("203.0.113.5"));
    // Supplies an API token with a far expiry; the login request is expected to carry it in
    // X-API-TOKEN.
    f.backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
    f.backend.script("POST", QStringLiteral("/api/auth/login"),
                     loginReply(tokenKey, withIntegral ? std::optional<qint64>(10) : std::nullopt));
    // The refresh after login fails three times, so the balance stays what login gave.
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), FakeReply::json({}, 500));

    auto user = loadedProvider();
    runTask(user->login(QStringLiteral("lin@example.com"), QStringLiteral("abc123"), true));

    // The login is sent before any session exists, so it carries the API token but no
    // Authorization header. store_id goes out as the string "1".
    const RecordedRequest login = f.backend.requestsTo(QStringLiteral("/api/auth/login")).first();
    QCOMPARE(login.json().value(QStringLiteral("store_id")).toString(), QStringLiteral("1"));
    QCOMPARE(login.json().value(QStringLiteral("email")).toString(), QStringLiteral("lin@example.com"));
    QCOMPARE(login.header("X-API-TOKEN"), QByteArray("api-tok"));
    QVERIFY(!login.hasHeader("Authorization"));

    QVERIFY(user->isLoggedIn());
    QCOMPARE(user->integral(), withIntegral ? 10 : 0);
    QCOMPARE(user->memberLevel(), QStringLiteral("gold"));
    QVERIFY(user->hasUnlimitedChat());
    // Priority support is false because userJson never sends that field.
    QVERIFY(!user->hasPrioritySupport());
    QCOMPARE(f.credentials.entries.value(QStringLiteral("api_token")), kSession);
    QCOMPARE(ApiService::instance().sessionToken(), kSession);
    QCOMPARE(f.ctx.preferences->getBool(QStringLiteral("rememberMe")), std::optional<bool>(true));
    QCOMPARE(f.ctx.preferences->getString(QStringLiteral("userName")), QStringLiteral("Lin"));
    // Three integral requests are the three failed refresh attempts that follow the login.
    QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/bazi/integral")).size(), 3);
    // The session token never reaches the preferences store.
    for (const QString &key : f.ctx.preferences->getKeys())
        QVERIFY(!f.ctx.preferences->getString(key).value_or(QString()).contains(kSession));
}

void UserProviderTest::loginFailureCarriesServerMessage()
{
    ApiFixture f;
    f.backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
    // A 401 whose envelope has a false status and a message. The test expects that message,
    // prefixed with "Exception: ", to become the thrown text.
    f.backend.script("POST", QStringLiteral("/api/auth/login"),
                     FakeReply::json({{QStringLiteral("status"), false}, {QStringLiteral("message"), QStringLiteral("密码错误")}}, 401));
    auto user = loadedProvider();
    QCOMPARE(thrownText(user->login(QStringLiteral("a@b.cn"), QStringLiteral("x1"), false)),
             QStringLiteral("Exception: 密码错误"));
    // A failed login leaves the provider logged out. The log lines expected below show both the
    // provider and the login call report the failure.
    QVERIFY(!user->isLoggedIn());
    QVERIFY(f.logText().contains(QStringLiteral("登录失败: 密码错误")));
    QVERIFY(f.logText().contains(QStringLiteral("UserProvider中的登录错误")));
}

void UserProviderTest::registrationMarksLoggedInWithoutToken()
{
    ApiFixture f;
    f.backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
    // The registration reply holds only a user id and no token, so nothing can be put in the
    // keyring.
    f.backend.script("POST", QStringLiteral("/api/auth/register"),
                     ok(QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 9}}}}));
    auto user = loadedProvider();
    QSignalSpy changed(user.get(), &UserProvider::isLoggedInChanged);
    // Passing std::nullopt for the phone must leave phone_number out of the body entirely, rather
    // than sending it as null or empty.
    QVERIFY(runTask(user->registerUser(QStringLiteral("n@example.com"), QStringLiteral("Nan"),
                                       QStringLiteral("abc123"), std::nullopt)));

    const QJsonObject body = f.backend.requestsTo(QStringLiteral("/api/auth/register")).first().json();
    // With no avatar given, registration sends this fixed default file name.
    QCOMPARE(body.value(QStringLiteral("avatar")).toString(), QStringLiteral("appicon_1738392458.png"));
    QVERIFY(!body.contains(QStringLiteral("phone_number")));
    QVERIFY(user->isLoggedIn());
    QVERIFY(!changed.isEmpty());
    // The user object from the reply is stored as compact JSON under user_data.
    QCOMPARE(f.ctx.preferences->getString(QStringLiteral("user_data")), QStringLiteral("{\"id\":9}"));
    QVERIFY(!f.credentials.entries.contains(QStringLiteral("api_token")));

    // No token was stored, so the next start is logged out.
    UserProvider next(nullptr);
    runTask(next.initializeAuth());
    QVERIFY(!next.isLoggedIn());
}

void UserProviderTest::refreshIntegral_data()
{
    // Each row gives the raw reply, the balance before the refresh, the expected result and the
    // number of requests. One request means the first attempt was accepted; three means every
    // attempt was rejected.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("attempts");

    QTest::newRow("data object") << QByteArray(R"({"status":true,"data":{"integral":31}})") << qint64(5) << qint64(31) << 1;
    QTest::newRow("data integer") << QByteArray(R"({"code":0,"data":42})") << qint64(5) << qint64(42) << 1;
    QTest::newRow("top-level integral") << QByteArray(R"({"status":true,"integral":8})") << qint64(5) << qint64(8) << 1;
    // A null integral is accepted only while a non-zero balance exists. With a previous balance of
    // 0 (the next row), the same reply counts as a failure and is retried three times.
    QTest::newRow("null keeps 25") << QByteArray(R"({"status":true,"data":{"integral":null}})") << qint64(25) << qint64(25) << 1;
    QTest::newRow("null with 0 fails") << QByteArray(R"({"status":true,"data":{"integral":null}})") << qint64(0) << qint64(0) << 3;
    QTest::newRow("no integral key") << QByteArray(R"({"status":true,"data":{"points":3}})") << qint64(5) << qint64(5) << 3;
    QTest::newRow("not an integer") << QByteArray(R"({"status":true,"data":{"integral":"12"}})") << qint64(5) << qint64(5) << 3;
    QTest::newRow("status false") << QByteArray(R"({"status":false,"message":"nope"})") << qint64(5) << qint64(5) << 3;
}

void UserProviderTest::refreshIntegral()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, before);
    QFETCH(qint64, expected);
    QFETCH(int, attempts);

    ApiFixture f;
    f.backend.serveIp(QStringLiteral("203.0.113.5"));
    // setDefault answers every attempt with the same reply, so a rejected shape is seen on all
    // three tries.
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), FakeReply::text(reply));
    auto user = loadedProvider();
    // Seeds the balance before the spy exists, so only the refresh's own change can be counted.
    runTask(user->setUserData({.integral = before}));
    QSignalSpy changed(user.get(), &UserProvider::integralChanged);

    QCOMPARE(runTask(user->refreshIntegral()), expected);
    QCOMPARE(user->integral(), expected);
    QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/bazi/integral")).size(), attempts);
    // integralChanged fires only when the value moves. For example, "null keeps 25" sends no
    // signal, while "data object" moves 5 to 31 and sends one.
    QCOMPARE(changed.isEmpty(), expected == before);
    // The stored balance equals the result even when the refresh failed and kept the old value.
    QCOMPARE(f.ctx.preferences->getInt(QStringLiteral("integral")), std::optional<qint64>(expected));
    if (attempts == 3)
        QVERIFY(f.logText().contains(QStringLiteral("刷新积分异常 (尝试 3/3)")));
}

void UserProviderTest::refreshBacksOffAndKeepsBalanceAfterThreeFailures()
{
    ApiFixture f;
    f.backend.serveIp(QStringLiteral("203.0.113.5"));
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), FakeReply::json({}, 500));
    auto user = loadedProvider();
    runTask(user->setUserData({.integral = 12}));

    // The waits (1000 ms, then 2000 ms) run on the scaled clock.
    QList<qint64> sent;
    QElapsedTimer clock;
    clock.start();
    // Records the time each integral request reaches the backend, measured from the start of this
    // test, so the gaps between attempts can be checked.
    connect(&f.backend, &FakeBackend::requestReceived, this, [&](const QString &, const QString &path) {
        if (path == QLatin1String("/api/bazi/integral"))
            sent << clock.elapsed();
    });
    QCOMPARE(runTask(user->refreshIntegral()), 12);
    QCOMPARE(sent.size(), 3);
    // Each gap must reach at least 90% of the scaled wait, which leaves room for timer jitter. The
    // failure message prints the measured gap.
    QVERIFY2(sent[1] - sent[0] >= Timing::scaled(Timing::Ms(1000)).count() * 0.9, qPrintable(QString::number(sent[1] - sent[0])));
    QVERIFY2(sent[2] - sent[1] >= Timing::scaled(Timing::Ms(2000)).count() * 0.9, qPrintable(QString::number(sent[2] - sent[1])));
}

void UserProviderTest::logoutFollowsRememberMe()
{
    // Both remember-me values run in one test, each with a fresh fixture and a fresh provider.
    for (const bool remember : {false, true}) {
        ApiFixture f;
        f.backend.serveIp(QStringLiteral("203.0.113.5"));
        f.backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
        f.backend.script("POST", QStringLiteral("/api/auth/login"), loginReply(QStringLiteral("access_token")));
        f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), ok(QJsonObject{{QStringLiteral("integral"), 10}}));
        // These device settings are stored before the login so the forget branch can show that
        // they survive a logout.
        f.ctx.preferences->setString(QStringLiteral("locale"), QStringLiteral("zh"));
        f.ctx.preferences->setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        auto user = loadedProvider();
        runTask(user->login(QStringLiteral("lin@example.com"), QStringLiteral("abc123"), remember));
        runTask(user->logout());

        QVERIFY(!user->isLoggedIn());
        QVERIFY(!ApiService::instance().sessionToken());
        // The token leaves the keyring at logout either way: nothing reads it afterwards.
        QVERIFY(!f.credentials.entries.contains(QStringLiteral("api_token")));
        // When remembered, the profile name stays for the next visit. Because the token is gone,
        // the next start still comes up logged out.
        if (remember) {
            QCOMPARE(f.ctx.preferences->getString(QStringLiteral("userName")), QStringLiteral("Lin"));
            UserProvider next(nullptr);
            runTask(next.initializeAuth());
            QVERIFY(!next.isLoggedIn());
            QVERIFY(!f.credentials.entries.contains(QStringLiteral("api_token")));
        } else {
            // The session goes; the device's language and theme stay.
            QCOMPARE(f.ctx.preferences->getKeys(), (QStringList{QStringLiteral("locale"), QStringLiteral("theme_mode")}));
            QVERIFY(!f.credentials.entries.contains(QStringLiteral("api_token")));
            // Forgetting also clears the in-memory name, not just the stored one.
            QVERIFY(!user->userName());
        }
    }
}

void UserProviderTest::anotherAccountFindsNoneOfThePreviousRecords_data()
{
    QTest::addColumn<QString>("secondEmail");
    QTest::addColumn<bool>("kept");
    QTest::newRow("another account") << QStringLiteral("wang@example.com") << false;
    QTest::newRow("the same account") << QStringLiteral("lin@example.com") << true;
    // The same address in capitals counts as the same account, so the email comparison ignores
    // case.
    QTest::newRow("the same, in capitals") << QStringLiteral("LIN@Example.com") << true;
}

// A remembered login logged out keeps its records for its return; another account
// logging in on the same computer must not find them, not even for a moment.
void UserProviderTest::anotherAccountFindsNoneOfThePreviousRecords()
{
    QFETCH(QString, secondEmail);
    QFETCH(bool, kept);

    ApiFixture f;
    f.backend.serveIp(QStringLiteral("203.0.113.5"));
    f.backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
    f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), ok(QJsonObject{{QStringLiteral("integral"), 10}}));
    // Serves the avatar bytes the first login's avatar URL points to, so the provider has
    // something to cache.
    f.backend.script("GET", QStringLiteral("/media/lin.jpg"), FakeReply::text("\xff\xd8 avatar"));
    // The first account carries a phone number and an avatar. The second account's data has
    // neither, so anything of the first that remains was inherited.
    QJsonObject lin = userJson();
    lin.insert(QStringLiteral("phone_number"), QStringLiteral("+8613800000000"));
    lin.insert(QStringLiteral("avatar"), f.backend.url() + QStringLiteral("/media/lin.jpg"));
    f.backend.script("POST", QStringLiteral("/api/auth/login"),
                     ok(QJsonObject{{QStringLiteral("access_token"), kSession}, {QStringLiteral("user"), lin}}));
    const QJsonObject second{{QStringLiteral("username"), QStringLiteral("Second")},
                             {QStringLiteral("email"), secondEmail}};
    // A second login reply for the same path; the test expects the second login to receive it.
    f.backend.script("POST", QStringLiteral("/api/auth/login"),
                     ok(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("tok-2")},
                                    {QStringLiteral("user"), second}}));
    PreferencesStore &store = *f.ctx.preferences;
    store.setString(QStringLiteral("theme_mode"), QStringLiteral("ThemeMode.dark"));
    store.setString(QStringLiteral("locale"), QStringLiteral("zh_Hant"));

    auto user = loadedProvider();
    runTask(user->login(QStringLiteral("lin@example.com"), QStringLiteral("abc123"), true));
    // After the first login the avatar has been downloaded and its cache path set.
    QVERIFY(user->avatarCachePath());
    // One saved chart stands for the first account's data held by BaziResultService.
    BaziResult chart;
    chart.name = QStringLiteral("林");
    chart.createdAt = QDateTime(QDate(2025, 1, 1), QTime(9, 0));
    BaziResultService::instance().saveBaziResult(chart);
    // What the other parts keep for the user: conversations, dreams, form inputs.
    const QStringList records{QStringLiteral("chat_bazi_1"),       QStringLiteral("bazi_result_bazi_1"),
                              QStringLiteral("latest_bazi_result"), QStringLiteral("dream_history_records"),
                              QStringLiteral("bazi_name"),          QStringLiteral("dream_name")};
    for (const QString &key : records)
        store.setString(key, QStringLiteral("Lin's"));
    // A remembered logout keeps the chart, as the next line checks.
    runTask(user->logout());
    QCOMPARE(BaziResultService::instance().getAllBaziResults().size(), 1);

    // Whatever shows the new session sees the store as it is when the session starts.
    int chartsWhenShown = -1;
    // Counts charts at the moment the provider reports logged in. Records from another account
    // must therefore be gone before that signal, not just by the time login returns.
    connect(user.get(), &UserProvider::isLoggedInChanged, this, [&] {
        if (user->isLoggedIn())
            chartsWhenShown = int(BaziResultService::instance().getAllBaziResults().size());
    });
    runTask(user->login(secondEmail, QStringLiteral("abc123"), false));

    QVERIFY(user->isLoggedIn());
    QCOMPARE(user->userName(), QStringLiteral("Second"));
    // The account of the earlier session (which is also the session just before) keeps its chart;
    // a different email finds none, both when shown and afterwards.
    QCOMPARE(chartsWhenShown, kept ? 1 : 0);
    QCOMPARE(BaziResultService::instance().getAllBaziResults().size(), kept ? 1 : 0);
    for (const QString &key : records)
        QVERIFY2(store.containsKey(key) == kept, qPrintable(key));
    // Fields the new account's server data leave out are not inherited either.
    QCOMPARE(user->phoneNumber().has_value(), kept);
    // The avatar path, the cache folder contents and the stored phone follow the same rule: kept
    // for the same account and cleared for another.
    QCOMPARE(user->avatarCachePath().has_value(), kept);
    QCOMPARE(QDir(FileUtils::getAvatarCachePath()).isEmpty(), !kept);
    QCOMPARE(store.getString(QStringLiteral("phoneNumber")).has_value(), kept);
    // The computer's choices stay whoever logs in.
    QCOMPARE(store.getString(QStringLiteral("theme_mode")), QStringLiteral("ThemeMode.dark"));
    QCOMPARE(store.getString(QStringLiteral("locale")), QStringLiteral("zh_Hant"));
    QCOMPARE(f.credentials.entries.value(QStringLiteral("api_token")), QStringLiteral("tok-2"));
    // Empties the redirected avatar cache so it is empty for whatever runs later.
    FileUtils::clearAvatarCache();
}

void UserProviderTest::rejectsWrongFieldTypes()
{
    // A number for a string field, an integer for a boolean field and a fraction for the integer
    // balance each throw FormatError.
    QVERIFY_THROWS_EXCEPTION(FormatError, UserDataUpdate::fromUserJson({{QStringLiteral("username"), 5}}));
    QVERIFY_THROWS_EXCEPTION(FormatError, UserDataUpdate::fromUserJson({{QStringLiteral("has_unlimited_chat"), 1}}));
    QVERIFY_THROWS_EXCEPTION(FormatError, UserDataUpdate::fromUserJson({{QStringLiteral("integral"), 1.5}}));
    // Explicit nulls are accepted: the name becomes absent, the balance becomes 0, and the absent
    // priority flag reads as false.
    const UserDataUpdate nulls = UserDataUpdate::fromUserJson(
        {{QStringLiteral("username"), QJsonValue::Null}, {QStringLiteral("integral"), QJsonValue::Null}});
    QVERIFY(!nulls.userName);
    QCOMPARE(nulls.integral, std::optional<qint64>(0));
    QCOMPARE(nulls.hasPrioritySupport, std::optional<bool>(false));
}

// Creates a core application without a GUI and runs every private slot as a test.
QTEST_GUILESS_MAIN(UserProviderTest)
#include "test_user_provider.moc"
