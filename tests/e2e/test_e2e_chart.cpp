#include "e2e_session.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QDeadlineTimer>
#include <QTest>

namespace {

// The chart records the app stored for an account, read from its preferences file
// after it quit. Each account's records live under "@" + a digest of its e-mail + "/".
QJsonArray storedCharts(const QString &home, const QString &email = QStringLiteral("demo@lumora.local"))
{
    const QByteArray scope =
        QCryptographicHash::hash(email.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString key = QStringLiteral("@%1/bazi_results").arg(QString::fromLatin1(scope));
    QDirIterator it(home, {QStringLiteral("preferences.sqlite")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QJsonArray out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-read"));
        db.setDatabaseName(it.next());
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT value FROM preferences WHERE key = ?"));
            q.addBindValue(key);
            if (q.exec() && q.next()) {
                for (const QJsonValue &entry : QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array())
                    out.append(QJsonDocument::fromJson(entry.toString().toUtf8()).object());
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e-read"));
    return out;
}

// The server takes a second for an analysis and half of one for its products.
bool shortenAnalyses(E2eSession &s)
{
    return s.serverHook(QStringLiteral("/__test/clock"),
                        {{QStringLiteral("durations"), QJsonObject{{QStringLiteral("chart_analysis_ms"), 1000},
                                                                   {QStringLiteral("recommendation_ms"), 500}}}});
}

// The chat page refuses to close while its analysis runs; back is pressed until it
// has ended and the page closes.
bool leaveChatOnceAnalysed(E2eSession &s)
{
    QDeadlineTimer deadline(180000);
    while (!deadline.hasExpired()) {
        if (s.click(QStringLiteral("chatBack")) && s.waitForRoute(QStringLiteral("/home"), 3000))
            return true;
    }
    return false;
}

} // namespace

// The main road up to the consultation: log in as the demo account, fill in the
// birth data, pick a birthplace in China, start, and land on the consultation
// route with the chart stored; after a restart the chart history reopens it.
class TestE2eChart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void demoAccountChartsABirthInGuangzhou()
    {
        // The chat page it lands on runs a whole analysis before it may be left.
        const QStringList fast{QStringLiteral("--time-scale"), QStringLiteral("0.2")};
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(shortenAnalyses(s));
        QVERIFY(s.startApp(fast));
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), true));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));

        QVERIFY(s.type(QStringLiteral("baziName"), QStringLiteral("Lin Dao")));
        QVERIFY(s.click(QStringLiteral("baziFemale")));

        // Birth date typed into the picker, time kept as offered.
        QVERIFY(s.click(QStringLiteral("baziDateTime")));
        QVERIFY(s.waitForDialog(QStringLiteral("datePickerDialog")));
        QVERIFY(s.click(QStringLiteral("datePickerMode")));
        QVERIFY(s.type(QStringLiteral("datePickerInput"), QStringLiteral("1990-03-07")));
        QVERIFY(s.click(QStringLiteral("datePickerOk")));
        QVERIFY(s.waitForDialog(QStringLiteral("timePickerDialog")));
        QVERIFY(s.click(QStringLiteral("timePickerOk")));
        QTRY_VERIFY_WITH_TIMEOUT(
            s.property(QStringLiteral("baziDateTime"), QStringLiteral("text")).toString().startsWith(
                QStringLiteral("1990Year3Month7Day ")),
            5000);
        QVERIFY(s.waitForDialogClosed(QStringLiteral("timePickerDialog")));

        // Birthplace: China, found by search, then Guangdong and Guangzhou.
        QVERIFY(s.click(QStringLiteral("baziLocation")));
        QVERIFY(s.waitForRoute(QStringLiteral("/location-picker")));
        QVERIFY(s.waitFor(QStringLiteral("locationSearch")));
        QVERIFY(s.type(QStringLiteral("locationSearch"), QStringLiteral("chin")));
        QVERIFY(s.waitFor(QStringLiteral("locationRow_CN")));
        s.screenshot(QStringLiteral("chart-01-country-search"));
        QVERIFY(s.click(QStringLiteral("locationRow_CN")));
        QVERIFY(s.waitFor(QStringLiteral("locationRow_GD")));
        QVERIFY(s.click(QStringLiteral("locationRow_GD")));
        QVERIFY(s.waitFor(QStringLiteral("locationRow_440100")));
        QVERIFY(s.click(QStringLiteral("locationRow_440100")));
        QVERIFY(s.waitFor(QStringLiteral("locationConfirm")));
        s.screenshot(QStringLiteral("chart-02-confirm-place"));
        QVERIFY(s.click(QStringLiteral("locationConfirm")));
        QVERIFY(s.waitForRoute(QStringLiteral("/home")));
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("baziLocation"), QStringLiteral("text")).toString(),
                                  QStringLiteral("ChinaGuangdongGuangzhou"), 5000);
        s.screenshot(QStringLiteral("chart-03-form-filled"));

        QVERIFY(s.click(QStringLiteral("baziStart")));
        QVERIFY(s.waitForRoute(QStringLiteral("/bazi-chat"), 30000));
        QVERIFY(s.waitFor(QStringLiteral("chatBack")));
        s.screenshot(QStringLiteral("chart-04-consultation"));
        QVERIFY(leaveChatOnceAnalysed(s));
        s.stopApp();

        const QJsonArray charts = storedCharts(s.homePath());
        QCOMPARE(charts.size(), 1);
        const QJsonObject chart = charts.first().toObject();
        QCOMPARE(chart.value(QStringLiteral("name")).toString(), QStringLiteral("Lin Dao"));
        QCOMPARE(chart.value(QStringLiteral("gender")).toString(), QStringLiteral("女"));
        QCOMPARE(chart.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        // 1990-03-07 falls in the 庚午 year and, past the solar term of 6 March, the 己卯
        // month, whatever the hour. The pillars come year, month, day, hour.
        const QString eight = chart.value(QStringLiteral("eight_characters")).toString();
        const QStringList pillars = eight.split(QLatin1Char(' '));
        QVERIFY2(pillars.size() >= 4, qPrintable(eight));
        QCOMPARE(pillars.at(0), QStringLiteral("庚午"));
        QCOMPARE(pillars.at(1), QStringLiteral("己卯"));
        QVERIFY(!chart.value(QStringLiteral("zodiac")).toString().isEmpty());
        QVERIFY(chart.value(QStringLiteral("wuxing")).toString().startsWith(QStringLiteral("木:")));

        // The remembered session comes back with the chart in its history.
        QVERIFY(s.startApp(fast));
        QVERIFY(s.waitForRoute(QStringLiteral("/home"), 30000));
        QVERIFY(s.waitFor(QStringLiteral("baziHistory")));
        QVERIFY(s.click(QStringLiteral("baziHistory")));
        QVERIFY(s.waitForDialog(QStringLiteral("baziHistoryDialog")));
        QVERIFY(s.waitFor(QStringLiteral("historyGroup_0")));
        s.screenshot(QStringLiteral("chart-05-history"));
        QVERIFY(s.click(QStringLiteral("historyGroup_0")));
        QVERIFY(s.waitForRoute(QStringLiteral("/bazi-chat"), 10000));
        s.stopApp();
    }

    // The server makes the chart and charges for it, then its answer is lost on the
    // way: the app neither sends it again (a second charge) nor opens anything; it says
    // so and shows the balance the server now holds.
    void aLostChartReplyChargesOnce()
    {
        const QStringList fast{QStringLiteral("--time-scale"), QStringLiteral("1")};
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(s.startApp(fast));
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), false));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt() > 0, 10000);
        const int before = s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt();

        QVERIFY(s.serverHook(QStringLiteral("/__test/cut"), {{QStringLiteral("path"), QStringLiteral("/api/bazi/analysis")},
                                                             {QStringLiteral("mode"), QStringLiteral("close")}}));
        QVERIFY(s.type(QStringLiteral("baziName"), QStringLiteral("Lin Dao")));
        QVERIFY(s.click(QStringLiteral("baziStart")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("messageBar"), QStringLiteral("text"))
                                     .toString()
                                     .startsWith(QStringLiteral("No complete answer came from the server")),
                                 15000);
        s.screenshot(QStringLiteral("chart-lost-reply"));
        // One chart's price, once; the balance shown is the server's.
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("headerIntegral"), QStringLiteral("text")).toInt(),
                                  before - 10, 10000);
        QCOMPARE(s.route(), QStringLiteral("/home"));
        s.stopApp();
        QCOMPARE(storedCharts(s.homePath()).size(), 0);
    }

    // A login logged out keeps its charts for its own return; another account that
    // logs in on this computer starts with an empty history.
    void anotherAccountStartsWithAnEmptyHistory()
    {
        const QStringList fast{QStringLiteral("--time-scale"), QStringLiteral("0.2")};
        const QString other = QStringLiteral("other%1@example.com").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
        const QString password = QStringLiteral("dao2026ok");
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(shortenAnalyses(s));
        QVERIFY(s.startApp(fast));
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));

        // The second account exists before the first one logs in.
        QVERIFY(s.click(QStringLiteral("openRegister")));
        QVERIFY(s.waitForDialog(QStringLiteral("registerDialog")));
        QVERIFY(s.type(QStringLiteral("registerName"), QStringLiteral("Other")));
        QVERIFY(s.type(QStringLiteral("registerEmail"), other));
        QVERIFY(s.type(QStringLiteral("registerPassword"), password));
        QVERIFY(s.type(QStringLiteral("registerConfirm"), password));
        QVERIFY(s.click(QStringLiteral("registerSubmit")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("registerDialog")));

        // The demo account, remembered, charts a birth with its inputs kept.
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), true));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        QVERIFY(s.click(QStringLiteral("baziAutoSave")));
        QVERIFY(s.type(QStringLiteral("baziName"), QStringLiteral("Lin Dao")));
        QVERIFY(s.click(QStringLiteral("baziStart")));
        QVERIFY(s.waitForRoute(QStringLiteral("/bazi-chat"), 30000));
        QVERIFY(s.waitFor(QStringLiteral("chatBack")));
        QVERIFY(leaveChatOnceAnalysed(s));

        // Logout from the member centre: the session token leaves the keyring at once.
        QVERIFY(!E2eSession::savedSessionToken().isEmpty());
        QVERIFY(s.click(QStringLiteral("memberCenterButton")));
        QVERIFY(s.waitForDialog(QStringLiteral("memberCenterDialog")));
        QVERIFY(s.click(QStringLiteral("memberLogout")));
        QVERIFY(s.waitForDialog(QStringLiteral("logoutConfirmDialog")));
        QVERIFY(s.click(QStringLiteral("logoutConfirm")));
        QVERIFY(s.waitForRoute(QStringLiteral("/login")));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        QVERIFY(s.waitForDialogClosed(QStringLiteral("memberCenterDialog")));
        QCOMPARE(E2eSession::savedSessionToken(), QString());

        // The other account finds neither the chart nor the form's inputs.
        QVERIFY(s.logIn(other, password, false));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("headerUserName"), QStringLiteral("text")).toString(),
                                  QStringLiteral("Other"), 10000);
        QCOMPARE(s.property(QStringLiteral("baziName"), QStringLiteral("text")).toString(), QString());
        // Earlier bars (logged out, welcome) go first, so the next one is the history's answer.
        QTRY_VERIFY_WITH_TIMEOUT(!s.call({{QStringLiteral("cmd"), QStringLiteral("exists")},
                                          {QStringLiteral("objectName"), QStringLiteral("messageBar")}})
                                      .value(QStringLiteral("exists"))
                                      .toBool(),
                                 15000);
        QVERIFY(s.click(QStringLiteral("baziHistory")));
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("messageBar"), QStringLiteral("text")).toString(),
                                  QStringLiteral("No data available"), 5000);
        QVERIFY(!s.call({{QStringLiteral("cmd"), QStringLiteral("popup")},
                         {QStringLiteral("objectName"), QStringLiteral("baziHistoryDialog")}})
                     .value(QStringLiteral("exists"))
                     .toBool());
        s.screenshot(QStringLiteral("chart-06-other-account-history"));
        s.stopApp();
        // The first account's chart stays on this computer for its return, apart.
        QVERIFY(storedCharts(s.homePath(), other).isEmpty());
        QCOMPARE(storedCharts(s.homePath()).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestE2eChart)
#include "test_e2e_chart.moc"
