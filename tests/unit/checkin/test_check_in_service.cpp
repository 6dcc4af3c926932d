/*
 * Tests the check-in service's three calls (check-in, status and settings) against a fake backend
 * scripted per HTTP method and path. Every test builds a fresh CheckInFixture, scripts replies,
 * calls the CheckInService singleton, and compares the text of what it threw plus what was logged.
 * callAndCatch and pathOf map one call name to a service method and a path, so data rows stay
 * plain strings. The checks cover request shape, data conversion, failure wrapping and logging,
 * time limits and an unreachable server.
 */
#include "check_in_fixture.h"
#include "services/account/check_in_service.h"

#include <QTcpServer>
#include <QTest>


namespace {
// The backend is scripted on these paths and each recorded request's path is compared with them,
// so they must match the service's routes exactly.
const QString kCheckInPath = QStringLiteral("/api/check-in");
const QString kStatusPath = QStringLiteral("/api/check-in/status");
const QString kSettingsPath = QStringLiteral("/api/check-in/settings");

// Runs one of the three calls and gives back what it threw ("" on success).
QString callAndCatch(const QString &call, const QString &token, const QString &language)
{
    // Any name other than "checkIn" or "status" falls through to the settings call, so a misspelt
    // row name would quietly exercise settings.
    CheckInService &service = CheckInService::instance();
    if (call == QLatin1String("checkIn"))
        return thrownText(service.checkIn(token, language));
    if (call == QLatin1String("status"))
        return thrownText(service.getCheckInStatus(token, language));
    return thrownText(service.getCheckInSettings(token, language));
}

// Uses the same fall-through as callAndCatch (unknown names give the settings path), so the two
// helpers must stay in step.
QString pathOf(const QString &call)
{
    return call == QLatin1String("checkIn")  ? kCheckInPath
           : call == QLatin1String("status") ? kStatusPath
                                             : kSettingsPath;
}
} // namespace

class CheckInServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a call with the HTTP method it must use; the test checks that exactly one
    // request of that method reaches the backend.
    void callsCarryTheirPathTokenAndLanguage_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("check in") << "checkIn" << QByteArray("POST");
        QTest::newRow("status") << "status" << QByteArray("GET");
        QTest::newRow("settings") << "settings" << QByteArray("GET");
    }
    void callsCarryTheirPathTokenAndLanguage()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, method);
        CheckInFixture f;
        // A session held by the backend client must not leak into these calls.
        ApiService::instance().setSessionToken(QStringLiteral("other-session"));
        // All three routes are scripted in every row, so a call sent to the wrong route still gets
        // an answer and fails on the path or method comparison instead.
        f.backend.script("POST", kCheckInPath, CheckInFixture::envelope({{QStringLiteral("points"), 5}}));
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(false, 1)));
        f.backend.script("GET", kSettingsPath, CheckInFixture::settingsReply());

        // An empty string means the call finished without throwing.
        QCOMPARE(callAndCatch(call, QStringLiteral("tok-1"), QStringLiteral("zh")), QString());

        const QList<RecordedRequest> sent = f.backend.requests();
        // One call must produce one request and nothing more.
        QCOMPARE(sent.size(), 1);
        const RecordedRequest &r = sent.first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, pathOf(call));
        // The token given to the call travels in X-API-TOKEN, not the session set on ApiService
        // above, and no Authorization header is sent.
        QCOMPARE(r.header("X-API-TOKEN"), QByteArray("tok-1"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("Authorization"));
        // POST carries the language as a JSON body with no query; GET carries it as the query
        // "language=zh" with an empty body.
        if (method == "POST") {
            QCOMPARE(r.json(), (QJsonObject{{QStringLiteral("language"), QStringLiteral("zh")}}));
            QVERIFY(r.query.isEmpty());
        } else {
            QCOMPARE(r.query.toString(), QStringLiteral("language=zh"));
            QVERIFY(r.body.isEmpty());
        }
        // The token must never appear in the log.
        QVERIFY(!f.logText().contains(QStringLiteral("tok-1")));
    }

    void readsConvertTheirData()
    {
        CheckInFixture f;
        f.backend.script(
            "GET", kStatusPath,
            CheckInFixture::envelope(CheckInFixture::status(true, 4, {QStringLiteral("2026-12-07")})));
        // Rules arrive as a JSON object with string keys plus daily points 10; the test expects
        // integer pairs with 7 listed before 3.
        f.backend.script("GET", kSettingsPath, CheckInFixture::settingsReply(R"({"7":15,"3":5})", 10));
        const CheckInStatus status =
            runTask(CheckInService::instance().getCheckInStatus(f.token, QStringLiteral("en")));
        QVERIFY(status.todayChecked);
        QCOMPARE(status.continuousDays, 4);
        QCOMPARE(status.monthRecords, QStringList{QStringLiteral("2026-12-07")});
        const CheckInSettings settings =
            runTask(CheckInService::instance().getCheckInSettings(f.token, QStringLiteral("en")));
        QCOMPARE(settings.dailyPoints, 10);
        QCOMPARE(settings.continuousRule, (QList<QPair<qint64, qint64>>{{7, 15}, {3, 5}}));
    }

    // Each row gives the check-in reply, the exact thrown text, and a line the log must hold.
    void checkInOutcomes_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");  // text form of what is raised; "" = success
        QTest::addColumn<QString>("logged"); // a line the log must hold; "" = nothing

        QTest::newRow("success") << CheckInFixture::envelope({{QStringLiteral("points"), 5}}) << QString()
                                 << QString();
        // Both repeat rows expect already_checked_in whether the HTTP status is 403 or 200, and
        // even with extra text after the message, so recognition does not hinge on the HTTP
        // status.
        QTest::newRow("repeat, HTTP 403") << CheckInFixture::failure(403, QStringLiteral("今日已签到"), 403)
                                          << "Exception: already_checked_in" << QString();
        QTest::newRow("repeat, HTTP 200")
            << CheckInFixture::failure(403, QStringLiteral("今日已签到，请明天再来"), 200)
            << "Exception: already_checked_in" << QString();
        // A 403 with any other message is wrapped like an ordinary failure: the outer prefix names
        // the request, the inner Exception carries the server's message, and the log repeats it.
        QTest::newRow("403 for something else")
            << CheckInFixture::failure(403, QStringLiteral("积分不足"), 403)
            << "Exception: 签到请求失败: Exception: 积分不足"
            << "签到失败: 积分不足";
        // With no message field, the fallback text appears both in the thrown error and in the
        // log.
        QTest::newRow("server error without message") << FakeReply::json({{QStringLiteral("code"), 500}}, 500)
                                                      << "Exception: 签到请求失败: Exception: 签到失败"
                                                      << "签到失败: 签到失败";
        // A body code of 0 does not rescue an HTTP 500 reply; the call still fails, and its text
        // ends in "success".
        QTest::newRow("code 0 under HTTP 500")
            << CheckInFixture::envelope({{QStringLiteral("points"), 5}}, 0, 500)
            << "Exception: 签到请求失败: Exception: success"
            << "签到失败: success";
        // A code given as the string "0" is not taken as success; the call fails with the fallback
        // message.
        QTest::newRow("code as text") << FakeReply::json({{QStringLiteral("code"), QStringLiteral("0")},
                                                          {QStringLiteral("data"), QJsonObject()}})
                                      << "Exception: 签到请求失败: Exception: 签到失败"
                                      << "签到异常";
        // Code 0 whose data is not an object raises a FormatException, which is wrapped and logged
        // under the generic marker.
        QTest::newRow("success without data object")
            << FakeReply::json({{QStringLiteral("code"), 0}, {QStringLiteral("data"), 5}})
            << "Exception: 签到请求失败: FormatException: \"data\" is not an object"
            << "签到异常";
        // A non-JSON body gives a FormatException that names the HTTP status, here 502.
        QTest::newRow("not JSON")
            << FakeReply::text("<html>bad gateway</html>", 502)
            << "Exception: 签到请求失败: FormatException: reply is not a JSON object (HTTP 502)"
            << "签到异常";
    }
    void checkInOutcomes()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        CheckInFixture f;
        f.backend.script("POST", kCheckInPath, reply);
        QCOMPARE(callAndCatch(QStringLiteral("checkIn"), f.token, QStringLiteral("en")), error);
        const QString log = f.logText();
        // Rows with an empty logged string skip this check; the marker checks below still apply.
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log));
        // A repeat is no failure of the service: it passes up without being logged.
        if (error.contains(QStringLiteral("already_checked_in")))
            QVERIFY2(!log.contains(QStringLiteral("签到异常")), qPrintable(log));
        else if (!error.isEmpty())
            QVERIFY2(log.contains(QStringLiteral("签到异常")), qPrintable(log));
    }

    // Same shape as the check-in rows, plus the call name, for the two read calls.
    void readFailures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");

        QTest::newRow("status refused")
            << "status" << CheckInFixture::failure(401, QStringLiteral("令牌无效"), 401)
            << "Exception: 获取签到状态请求失败: Exception: 令牌无效"
            << "获取签到状态失败: 令牌无效";
        QTest::newRow("status without message")
            << "status" << FakeReply::json({{QStringLiteral("code"), 1}})
            << "Exception: 获取签到状态请求失败: Exception: 获取签到状态失败"
            << "获取签到状态失败: 获取签到状态失败";
        QTest::newRow("status data not an object")
            << "status"
            << FakeReply::json({{QStringLiteral("code"), 0}, {QStringLiteral("data"), QJsonArray()}})
            << "Exception: 获取签到状态请求失败: FormatException: \"data\" is not an object"
            << "获取签到状态异常";
        // A string "3" where an integer is expected fails conversion rather than being coerced.
        QTest::newRow("status wrong field type")
            << "status"
            << CheckInFixture::envelope({{QStringLiteral("continuous_days"), QStringLiteral("3")}})
            << "Exception: 获取签到状态请求失败: FormatException: \"continuous_days\" is not an integer"
            << "获取签到状态异常";
        QTest::newRow("settings refused")
            << "settings" << CheckInFixture::failure(500, QStringLiteral("维护中"), 500)
            << "Exception: 获取签到设置请求失败: Exception: 维护中"
            << "获取签到设置失败: 维护中";
        // A rule key that is not a decimal integer rejects the whole settings reply.
        QTest::newRow("settings bad rule") << "settings" << CheckInFixture::settingsReply(R"({"week":15})")
                                           << "Exception: 获取签到设置请求失败: FormatException: "
                                              "CheckInSettings: rule key \"week\" is not a decimal "
                                              "integer"
                                           << "获取签到设置异常";
    }
    void readFailures()
    {
        QFETCH(QString, call);
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        CheckInFixture f;
        f.backend.script("GET", pathOf(call), reply);
        QCOMPARE(callAndCatch(call, f.token, QStringLiteral("en")), error);
        // Every row here names a log line, so the check is unconditional.
        QVERIFY2(f.logText().contains(logged), qPrintable(f.logText()));
    }

    // Each row gives the call, the timeout text, and the prefix that wraps it.
    void timeLimitOfEachCall_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("timedOut");
        QTest::addColumn<QString>("wrapped");
        QTest::newRow("check in") << "checkIn"
                                  << "签到请求超时"
                                  << "签到请求失败: ";
        QTest::newRow("status") << "status"
                                << "获取签到状态请求超时"
                                << "获取签到状态请求失败: ";
        QTest::newRow("settings") << "settings"
                                  << "获取签到设置请求超时"
                                  << "获取签到设置请求失败: ";
    }
    void timeLimitOfEachCall()
    {
        QFETCH(QString, call);
        QFETCH(QString, timedOut);
        QFETCH(QString, wrapped);
        CheckInFixture f; // 10 s become 100 ms
        FakeReply slow = CheckInFixture::envelope({});
        // 2000 ms is twenty times the scaled 100 ms limit, so the call must time out rather than
        // complete.
        slow.delayMs = 2000;
        // Only check-in is a POST.
        f.backend.script(call == QLatin1String("checkIn") ? "POST" : "GET", pathOf(call), slow);
        // The timeout is nested inside the request's failure prefix, each level prefixed
        // "Exception: ".
        QCOMPARE(callAndCatch(call, f.token, QStringLiteral("en")),
                 QStringLiteral("Exception: ") + wrapped + QStringLiteral("Exception: ") + timedOut);
        QVERIFY2(f.logText().contains(timedOut), qPrintable(f.logText()));
    }

    void unreachableServerIsAWrappedFailure()
    {
        CheckInFixture f;
        // Listening on port 0 picks a free port; closing it leaves a port with nothing listening,
        // so the connection is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closed = probe.serverPort();
        probe.close();
        f.ctx.pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closed));
        const QString error = callAndCatch(QStringLiteral("checkIn"), f.token, QStringLiteral("en"));
        // Only the prefix is fixed, because the refusal text after ClientException comes from the
        // network layer.
        QVERIFY2(error.startsWith(QStringLiteral("Exception: 签到请求失败: ClientException: ")),
                 qPrintable(error));
        QVERIFY(f.logText().contains(QStringLiteral("签到异常")));
    }
};

QTEST_GUILESS_MAIN(CheckInServiceTest)
#include "test_check_in_service.moc"
