/*
 * Tests the handler that turns an HTTP status and body into either a JSON payload or a raised
 * error, plus the error formatter and the response model. Data-driven rows go through handleText,
 * which calls ApiResponseHandler::handleResponse and turns any exception into its text form, so
 * each row compares only strings and compact JSON. The session-expiry tests set up credentials,
 * the fake navigator and SessionEvents through an ApiFixture, raise a 401, then spin the event
 * loop with waitUntil, because token removal, the dialog and the login route all come in later
 * steps. Each test builds its own fixture.
 */
#include "api_fixture.h"
#include "models/api_response.h"
#include "utils/api_response_handler.h"
#include "utils/error_formatter.h"
#include "utils/session_events.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimer>

namespace {
// Operation label passed to every handled reply; the expected log lines and the invalid-JSON text
// carry it in brackets as their prefix, e.g. "[八字排盘分析] 错误: errorInsufficientCredits".
const QString kLabel = QStringLiteral("八字排盘分析");

// Returns an empty string when the handler returns normally and the exception's text otherwise;
// payload is written only on success and only when a pointer is given.
QString handleText(int status, const QByteArray &body, QByteArray *payload = nullptr)
{
    try {
        const QJsonObject result =
            ApiResponseHandler::handleResponse({.statusCode = status, .body = body}, kLabel);
        // The result is written in compact form so it can be compared byte for byte with the
        // expected payload, which compact() also passes through QJsonDocument, giving both sides
        // the same key order and spacing.
        if (payload)
            *payload = QJsonDocument(result).toJson(QJsonDocument::Compact);
    } catch (const std::exception &e) {
        // The rows compare only the start of this text, so anything appended after the exception
        // type and key does not affect them.
        return errorText(e);
    }
    // An empty string is what the caller reads as "nothing raised"; a successful reply never
    // produces text here.
    return {};
}

// Normalises an expected JSON literal into the same compact form that handleText writes for the
// result.
QByteArray compact(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
}
} // namespace

// One test case per concern: envelope handling, message-to-key mapping, session expiry with its
// dialog and login route, error formatting, and ApiResponse serialisation.
class ApiEnvelopeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A row either expects a payload, with empty error and log, or an error prefix and,
    // optionally, a log line that must appear.
    void handleResponse_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("payload"); // expected result when nothing is raised
        QTest::addColumn<QString>("error");      // start of the raised error's text form
        QTest::addColumn<QString>("log");        // a log line that must be written

        // The log text expected for any body that is not a JSON object; the loop below uses it for
        // status 200 and for status 500, so such bodies are rejected before the status is looked
        // at.
        const QString invalid =
            QStringLiteral("[八字排盘分析] 八字排盘分析 失败: 无效的JSON响应\nError: FormatException: ");
        // Success rows always use status 200, since the rows show that only 200 can succeed.
        auto ok = [](const char *name, const QByteArray &body, const QByteArray &payload) {
            QTest::newRow(name) << 200 << body << compact(payload) << QString() << QString();
        };
        // Failure rows leave the payload empty; an empty log means the log is not checked.
        auto fails = [](const char *name, int status, const QByteArray &body, const QString &error,
                        const QString &log = {}) {
            QTest::newRow(name) << status << body << QByteArray() << error << log;
        };

        // Success is a boolean status of true or a numeric code of 0; an object in data is
        // unwrapped, and any other data (list, null or missing) returns the whole envelope.
        ok("status true: data object", R"({"status":true,"data":{"id":7},"message":"ok"})", R"({"id":7})");
        ok("status true, no data: envelope", R"({"status":true,"message":"ok"})",
           R"({"status":true,"message":"ok"})");
        ok("code 0, data a list: envelope", R"({"code":0,"data":[1,2]})", R"({"code":0,"data":[1,2]})");
        ok("code 0, data null: envelope", R"({"code":0,"data":null})", R"({"code":0,"data":null})");
        // A code of 0 counts as success even though status is false, and the data object is still
        // unwrapped.
        ok("status false but code 0", R"({"status":false,"code":0,"data":{"a":1}})", R"({"a":1})");
        // On success the message is not read as text, so its type does not matter.
        ok("success with a message of another type", R"({"status":true,"message":5})",
           R"({"status":true,"message":5})");

        // A failing envelope maps its message through the table; a known message gives its key,
        // and this row also logs the key after "错误:".
        fails("status false, credits", 200, R"({"status":false,"message":"积分不足"})",
              QStringLiteral("Exception: errorInsufficientCredits"),
              QStringLiteral("[八字排盘分析] 错误: errorInsufficientCredits"));
        // With no message, or a null one, the text falls back to "message:未知错误".
        fails("neither status nor code nor message", 200, "{}",
              QStringLiteral("Exception: message:未知错误"));
        fails("message null", 200, R"({"status":false,"message":null})",
              QStringLiteral("Exception: message:未知错误"));
        // A message missing from the table is carried through as "message:" plus the text itself.
        fails("code 1, unknown message", 200, R"({"code":1,"message":"名额已满"})",
              QStringLiteral("Exception: message:名额已满"),
              QStringLiteral("[八字排盘分析] 错误: message:名额已满"));
        // Only a real boolean true or a number 0 counts; the same values as strings fail.
        fails("status as text is no success", 200, R"({"status":"true"})",
              QStringLiteral("Exception: message:未知错误"));
        // The code is text, so the reply fails and its message "Server error" is looked up in the
        // table, giving errorServer.
        fails("code as text is no success", 200, R"({"code":"0","message":"Server error"})",
              QStringLiteral("Exception: errorServer"));
        // A failing envelope whose message is neither a string nor null raises a FormatException
        // rather than an ordinary Exception.
        fails("failing envelope, message a number", 200, R"({"status":false,"message":42})",
              QStringLiteral("FormatException: "));

        // A 401 always gives errorTokenExpired (the expiry tests below send "{}"), and the log
        // line names the status and the raw message.
        fails("401 carries the key", 401, R"({"message":"Token无效或已过期"})",
              QStringLiteral("Exception: errorTokenExpired"),
              QStringLiteral("[八字排盘分析] HTTP错误 401: Token无效或已过期"));
        // Statuses without a rule of their own, like 402 here and 500 below, give errorServer
        // whatever the message says.
        fails("402", 402, R"({"message":"Payment"})", QStringLiteral("Exception: errorServer"));
        // For 403 a credits message is found inside a longer sentence, and in simplified,
        // traditional or English wording; other 403 messages go through the table or become
        // "message:".
        fails("403 credits inside a sentence", 403, R"({"message":"您的积分不足，请先充值"})",
              QStringLiteral("Exception: errorInsufficientCredits"));
        fails("403 traditional credits", 403, R"({"message":"積分不足"})",
              QStringLiteral("Exception: errorInsufficientCredits"));
        fails("403 english credits", 403, R"({"message":"Insufficient credits for this analysis"})",
              QStringLiteral("Exception: errorInsufficientCredits"));
        fails("403 unknown message", 403, R"({"message":"今日已签到"})",
              QStringLiteral("Exception: message:今日已签到"),
              QStringLiteral("[八字排盘分析] HTTP错误 403: 今日已签到"));
        fails("403 table message", 403, R"({"message":"Authentication failed"})",
              QStringLiteral("Exception: errorUnauthorized"));
        // 404 gives errorNotFound whatever the body; with no message the log shows 未知错误.
        fails("404", 404, R"({"status":false})", QStringLiteral("Exception: errorNotFound"),
              QStringLiteral("[八字排盘分析] HTTP错误 404: 未知错误"));
        fails("422 table message", 422, R"({"message":"Email already registered"})",
              QStringLiteral("Exception: errorEmailExists"));
        // 422 uses the table; with no message it falls back like a 200 failure, and a list message
        // raises a FormatException.
        fails("422 without message", 422, R"({"errors":{}})", QStringLiteral("Exception: message:未知错误"));
        fails("422 message a list", 422, R"({"message":["bad"]})", QStringLiteral("FormatException: "));
        fails("500 json", 500, R"({"message":"boom"})", QStringLiteral("Exception: errorServer"));
        // Only status 200 succeeds: a 201 with a success envelope still raises errorServer.
        fails("201 with a success envelope", 201, R"({"status":true})",
              QStringLiteral("Exception: errorServer"));

        // Five megabytes that are not JSON, for checking that an oversized non-JSON body fails
        // like any other.
        const QByteArray huge(5 * 1024 * 1024, 'x');
        // Each unparsable body runs once with 200 and once with 500; both must give errorNetwork
        // and the invalid-JSON log, whatever the status.
        for (int status : {200, 500}) {
            // Adds the status to each row name, e.g. "empty body (200)", so the two rows stay
            // distinct.
            const QByteArray tag = " (" + QByteArray::number(status) + ')';
            fails(("html page" + tag).constData(), status, "<!DOCTYPE html><html><body>502</body></html>",
                  QStringLiteral("Exception: errorNetwork"), invalid);
            fails(("empty body" + tag).constData(), status, "", QStringLiteral("Exception: errorNetwork"),
                  invalid);
            fails(("json array" + tag).constData(), status, R"([{"status":true}])",
                  QStringLiteral("Exception: errorNetwork"), invalid);
            fails(("truncated" + tag).constData(), status, "{\"status\":true,\"data\":{\"id",
                  QStringLiteral("Exception: errorNetwork"), invalid);
            fails(("5 MB of text" + tag).constData(), status, huge, QStringLiteral("Exception: errorNetwork"),
                  invalid);
        }
        // Five megabytes of valid JSON are accepted and unwrapped, so the earlier 5 MB rows fail
        // because they are not JSON, not because of their size.
        const QByteArray bigText(5 * 1024 * 1024, 'y');
        ok("5 MB payload", R"({"status":true,"data":{"text":")" + bigText + R"("}})",
           R"({"text":")" + bigText + R"("})");
    }
    void handleResponse()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        QFETCH(QString, log);
        ApiFixture f;
        f.ctx.navigator.attached = false; // a 401 row must not leave a dialog behind

        QByteArray result;
        // A non-null pointer asks for the payload, so successful rows can compare it.
        const QString thrown = handleText(status, body, &result);
        if (error.isEmpty()) {
            QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
            // Both sides are compact, so equal JSON compares equal as bytes.
            QVERIFY(result == payload);
        } else {
            // A prefix check, because text may follow the exception type, for example after
            // "FormatException: ".
            QVERIFY2(thrown.startsWith(error), qPrintable(thrown));
        }
        // When it fails, only the first 2000 characters of the log are printed, keeping the
        // message small even after the multi-megabyte rows.
        if (!log.isEmpty())
            QVERIFY2(f.logText().contains(log), qPrintable(f.logText().left(2000)));
    }

    // The lookup is exact and case-sensitive over a table holding English, simplified, traditional
    // and "_tc"-suffixed entries; a miss returns "message:" plus the input, so an empty input
    // gives "message:".
    void mapErrorMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key");
        QTest::newRow("english") << QStringLiteral("This email has already been registered")
                                 << QStringLiteral("errorEmailExists");
        QTest::newRow("simplified") << QStringLiteral("手机号格式无效") << QStringLiteral("errorPhoneFormat");
        QTest::newRow("traditional") << QStringLiteral("Token無效或已過期")
                                     << QStringLiteral("errorTokenExpired");
        QTest::newRow("suffixed entry") << QStringLiteral("商店不存在_tc") << QStringLiteral("errorNotFound");
        QTest::newRow("last entry") << QStringLiteral("Insufficient credits")
                                    << QStringLiteral("errorInsufficientCredits");
        QTest::newRow("case matters")
            << QStringLiteral("insufficient credits") << QStringLiteral("message:insufficient credits");
        QTest::newRow("exact only") << QStringLiteral("Network error ")
                                    << QStringLiteral("message:Network error ");
        QTest::newRow("empty") << QString() << QStringLiteral("message:");
    }
    void mapErrorMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, key);
        QCOMPARE(ApiResponseHandler::_mapErrorMessage(message), key);
        // The table size is pinned, so adding or removing an entry needs this test to change too.
        QCOMPARE(ApiResponseHandler::_errorMessages().size(), 32);
    }

    // Title, message and button text the expiry dialog must show for each UI language.
    void tokenExpiredLeadsToLogin_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("zh") << int(UiLanguage::Zh) << QStringList{"会话已过期", "请重新登录", "登录"};
        QTest::newRow("zh_Hant") << int(UiLanguage::ZhHant)
                                 << QStringList{"會話已過期", "請重新登錄", "登錄"};
        QTest::newRow("en") << int(UiLanguage::En)
                            << QStringList{"Session Expired", "Please login again", "Login"};
    }
    void tokenExpiredLeadsToLogin()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        ApiFixture f;
        FakeNavigator &nav = f.ctx.navigator;
        nav.uiLanguage = UiLanguage(language);
        // The expiry dialog is held open, so the test can check that no route exists before it
        // presses the button.
        nav.holdDialogs(QStringLiteral("SessionExpiredDialog"));
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("old"));
        ApiService::instance().setSessionToken(QStringLiteral("old"));
        // A session must be running; the test further down shows that a 401 with no session ends
        // nothing.
        SessionEvents::instance().sessionStarted();

        QCOMPARE(handleText(401, R"({"message":"Token is invalid or expired"})"),
                 QStringLiteral("Exception: errorTokenExpired"));
        // Raised at once; the dialog is a later step of the event loop.
        QVERIFY(nav.dialogs.isEmpty());
        // Waits up to 5000 ms while the event loop runs the deferred steps.
        QVERIFY(waitUntil([&] { return !nav.dialogs.isEmpty(); }, 5000));

        QVERIFY(!f.credentials.entries.contains(QStringLiteral("api_token")));
        // Exactly one storage call is made, and it is the token's removal.
        QCOMPARE(f.credentials.calls, QStringList{QStringLiteral("remove api_token")});
        const DialogRequest dialog = nav.dialogs.first();
        QCOMPARE(dialog.name, QStringLiteral("SessionExpiredDialog"));
        // The dialog cannot be dismissed, so the button is the only way out of it.
        QVERIFY(!dialog.dismissible);
        QCOMPARE((QStringList{dialog.properties.value("title").toString(),
                              dialog.properties.value("message").toString(),
                              dialog.properties.value("buttonText").toString()}),
                 texts);
        QVERIFY(nav.routes.isEmpty()); // only after the button

        // Answering true stands for pressing the button, which alone leads on to the login route.
        nav.answerOpenDialog(QStringLiteral("SessionExpiredDialog"), true);
        QVERIFY(waitUntil([&] { return !nav.routes.isEmpty(); }, 5000));
        QCOMPARE(nav.routes.size(), 1);
        // The login page replaces the current route instead of being pushed onto it.
        QCOMPARE(nav.routes.first().op, QStringLiteral("replace"));
        QCOMPARE(nav.routes.first().route, QStringLiteral("/login"));
        // The in-memory session is left to the session holder.
        QCOMPARE(ApiService::instance().sessionToken(), QStringLiteral("old"));
    }

    // The handler only reports; the shell (the reactor in the fixture) decides what to show.
    void expiredSessionIsAnnouncedOnceTheTokenIsGone()
    {
        // Without a screen attached nothing is shown, so the test observes only the sessionExpired
        // signal.
        ApiFixture f;
        f.ctx.navigator.attached = false;
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("old"));
        SessionEvents::instance().sessionStarted();
        QStringList heard;
        QObject listener;
        QObject::connect(&SessionEvents::instance(), &SessionEvents::sessionExpired, &listener,
                         [&](const QString &message) {
                             heard << message;
                             // Checking inside the slot proves the token is already removed when
                             // the expiry is announced.
                             QVERIFY(!f.credentials.entries.contains(QStringLiteral("api_token")));
                         });
        QCOMPARE(handleText(401, R"({"message":"Token is invalid or expired"})"),
                 QStringLiteral("Exception: errorTokenExpired"));
        QVERIFY(waitUntil([&] { return !heard.isEmpty(); }));
        // The announcement carries the server's message unchanged.
        QCOMPARE(heard, QStringList{QStringLiteral("Token is invalid or expired")});
        // Other failing replies are not announced.
        QVERIFY(!handleText(403, R"({"message":"Token is invalid or expired"})").isEmpty());
        QVERIFY(!handleText(422, R"({"message":"Incorrect email or password"})").isEmpty());
        bool settled = false;
        // A zero timer queued after those calls gives any queued announcement time to arrive
        // before the count is checked.
        QTimer::singleShot(0, [&] { settled = true; });
        QVERIFY(waitUntil([&] { return settled; }));
        QCOMPARE(heard.size(), 1);
    }

    // Four ways the expiry can have no screen to use; the token is removed in every one of them.
    void tokenExpiredWithoutAScreen_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("no screen attached") << QStringLiteral("before");
        QTest::newRow("screen gone before the dialog step") << QStringLiteral("after");
        QTest::newRow("no navigator") << QStringLiteral("none");
        QTest::newRow("clearing the token fails") << QStringLiteral("storage");
    }
    void tokenExpiredWithoutAScreen()
    {
        QFETCH(QString, when);
        ApiFixture f;
        FakeNavigator &nav = f.ctx.navigator;
        f.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("old"));
        SessionEvents::instance().sessionStarted();
        // Only "before" starts detached; "after" detaches after the 401 has been raised.
        nav.attached = when != QLatin1String("before");
        if (when == QLatin1String("none"))
            f.ctx.context.navigator = nullptr;
        if (when == QLatin1String("storage")) {
            // Every storage call fails, and the dialog is pre-answered with the button so the test
            // can check that the login route still follows.
            f.credentials.failEveryCall(lockedKeyring());
            nav.scriptDialog(QStringLiteral("SessionExpiredDialog"), true);
        }

        // An empty body is enough for a 401 to give errorTokenExpired.
        QCOMPARE(handleText(401, "{}"), QStringLiteral("Exception: errorTokenExpired"));
        // Detaching here happens after the raise but before the deferred dialog step runs.
        if (when == QLatin1String("after"))
            nav.attached = false;
        // A zero timer started now fires after the handler's own step.
        bool settled = false;
        QTimer marker;
        marker.setSingleShot(true);
        QObject::connect(&marker, &QTimer::timeout, [&] { settled = true; });
        marker.start(0);
        QVERIFY(waitUntil([&] { return settled; }));

        // The removal is tried exactly once in every case, even with no screen or failing storage.
        QCOMPARE(f.credentials.calls, QStringList{QStringLiteral("remove api_token")});
        // When storage fails, the dialog and route still appear and the failure is logged.
        if (when == QLatin1String("storage")) {
            // The session is over either way: the user still gets the way to log in.
            QVERIFY(waitUntil([&] { return !nav.routes.isEmpty(); }, 5000));
            QCOMPARE(nav.dialogNames(), QStringList{QStringLiteral("SessionExpiredDialog")});
            QVERIFY(f.logText().contains(QStringLiteral("清除API令牌时出错")));
            return;
        }
        // With no usable screen the token is still gone, yet no dialog or route appears.
        QVERIFY(!f.credentials.entries.contains(QStringLiteral("api_token")));
        QVERIFY(nav.dialogs.isEmpty());
        QVERIFY(nav.routes.isEmpty());
    }

    // Only the dialog's button leads to the login page; a dialog closed any other way
    // (its screen torn down) or a screen gone meanwhile leaves the routes alone.
    void tokenExpiredDialogClosedWithoutTheButton_data()
    {
        // An invalid QVariant stands for a dialog closed without any answer; true is the button.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("screenGoneFirst");
        QTest::newRow("closed without an answer") << QVariant() << false;
        QTest::newRow("button, but the screen is gone") << QVariant(true) << true;
    }
    void tokenExpiredDialogClosedWithoutTheButton()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, screenGoneFirst);
        ApiFixture f;
        FakeNavigator &nav = f.ctx.navigator;
        nav.holdDialogs(QStringLiteral("SessionExpiredDialog"));
        SessionEvents::instance().sessionStarted();
        QCOMPARE(handleText(401, "{}"), QStringLiteral("Exception: errorTokenExpired"));
        QVERIFY(waitUntil([&] { return !nav.dialogs.isEmpty(); }, 5000));
        if (screenGoneFirst)
            nav.attached = false;
        bool answered = false;
        // Set when the fake navigator reports that the dialog's answer has been delivered.
        QObject::connect(&nav, &FakeNavigator::dialogAnswered, [&] { answered = true; });
        nav.answerOpenDialog(QStringLiteral("SessionExpiredDialog"), answer);
        QVERIFY(waitUntil([&] { return answered; }));
        // One more zero-timer step lets any route change queued by the answer run before routes
        // are checked.
        bool settled = false;
        QTimer::singleShot(0, [&] { settled = true; });
        QVERIFY(waitUntil([&] { return settled; }));
        QVERIFY(nav.routes.isEmpty());
    }

    // Replies refused together end their session once; without a session (none begun,
    // or the last one ended) a 401 ends nothing; the next session's refusal is new.
    void expiredRepliesEndTheSessionOnce()
    {
        // Two dialogs are pre-answered with the button. Trace: the first 401 comes before any
        // session and does nothing; three 401s in one session give one dialog and one route; a
        // session started and ended leaves none, so the next 401 does nothing; a new session's 401
        // gives the second, ending at two dialogs and two "/login" routes.
        ApiFixture f;
        f.ctx.navigator.scriptDialog(QStringLiteral("SessionExpiredDialog"), true);
        f.ctx.navigator.scriptDialog(QStringLiteral("SessionExpiredDialog"), true);
        QCOMPARE(handleText(401, "{}"), QStringLiteral("Exception: errorTokenExpired"));
        SessionEvents::instance().sessionStarted();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(handleText(401, "{}"), QStringLiteral("Exception: errorTokenExpired"));
        QVERIFY(waitUntil([&] { return f.ctx.navigator.routes.size() == 1; }, 5000));
        SessionEvents::instance().sessionStarted();
        SessionEvents::instance().sessionEnded();
        QCOMPARE(handleText(401, "{}"), QStringLiteral("Exception: errorTokenExpired"));
        SessionEvents::instance().sessionStarted();
        QCOMPARE(handleText(401, "{}"), QStringLiteral("Exception: errorTokenExpired"));
        QVERIFY(waitUntil([&] { return f.ctx.navigator.routes.size() == 2; }, 5000));
        QCOMPARE(f.ctx.navigator.dialogs.size(), 2);
        QCOMPARE(f.ctx.navigator.routeNames(),
                 (QStringList{QStringLiteral("/login"), QStringLiteral("/login")}));
    }

    void formatError_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        // Languages are passed as ints because the row columns are typed that way.
        const int zh = int(UiLanguage::Zh), hant = int(UiLanguage::ZhHant), en = int(UiLanguage::En);
        // A connection failure that includes a URL, used in several rows below.
        const QString refused =
            QStringLiteral("ClientException: Connection refused, uri=http://10.0.0.5:8080/api/user/profile");

        // When shown, a connection failure is replaced by the localised network message for the UI
        // language.
        QTest::newRow("connection failure, en")
            << refused << true << en << QStringLiteral("Network error, please try again later");
        QTest::newRow("connection failure, zh")
            << refused << true << zh << QStringLiteral("网络错误，请稍后重试");
        QTest::newRow("connection failure, zh_Hant")
            << refused << true << hant << QStringLiteral("網絡錯誤，請稍後重試");
        // When not shown, the text is kept, but addresses, ports, URLs, host names and version
        // numbers are masked as "[已隐藏]".
        QTest::newRow("connection failure, screen gone")
            << refused << false << zh << QStringLiteral("ClientException: Connection refused, [已隐藏]");
        QTest::newRow("socket failure with address and port")
            << QStringLiteral("SocketException: Failed host lookup (OS Error: errno = 7), address = "
                              "api.example.com, port = 52341")
            << false << en
            << QStringLiteral(
                   "SocketException: Failed host lookup (OS Error: errno = 7), [已隐藏], [已隐藏]");
        QTest::newRow("ends in an IPv4 address")
            << QStringLiteral("Exception: cannot reach 192.168.1.20") << true << en
            << QStringLiteral("Exception: cannot reach [已隐藏]");
        QTest::newRow("web address") << QStringLiteral("Exception: GET https://api.example.com/x?y=1 failed")
                                     << true << en << QStringLiteral("Exception: GET [已隐藏] failed");
        QTest::newRow("host name and version")
            << QStringLiteral("Exception: cdn.example.org is down since v1.2.3") << true << en
            << QStringLiteral("Exception: [已隐藏] is down since [已隐藏]");
        // A screen shows what an error key stands for, never the key.
        QTest::newRow("error key, zh") << QStringLiteral("Exception: errorTokenExpired") << true << zh
                                       << QStringLiteral("登录已过期，请重新登录");
        // When shown, known error keys are replaced by their localised text for the UI language.
        QTest::newRow("error key, zh_Hant") << QStringLiteral("Exception: errorServer") << true << hant
                                            << QStringLiteral("服務器錯誤");
        QTest::newRow("error key, en") << QStringLiteral("Exception: errorNetwork") << true << en
                                       << QStringLiteral("Network error, please try again later");
        QTest::newRow("bare error key") << QStringLiteral("errorInsufficientCredits") << true << en
                                        << QStringLiteral("Insufficient credits");
        // Keys are also replaced inside a longer text, leaving everything around them untouched.
        QTest::newRow("error key inside a text")
            << QStringLiteral("Exception: 刷新积分请求失败: Exception: errorNotFound") << true << en
            << QStringLiteral("Exception: 刷新积分请求失败: Exception: The requested item was not found");
        // Unknown key-like words are kept, keys are not translated when not shown, and a lowercase
        // "connection" does not count as a connection failure.
        QTest::newRow("unknown key-like word kept") << QStringLiteral("Exception: errorFoo") << true << en
                                                    << QStringLiteral("Exception: errorFoo");
        QTest::newRow("error key, screen gone") << QStringLiteral("Exception: errorServer") << false << en
                                                << QStringLiteral("Exception: errorServer");
        QTest::newRow("case-sensitive match") << QStringLiteral("Exception: connection reset") << true << en
                                              << QStringLiteral("Exception: connection reset");
    }
    void formatError()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QFETCH(int, language);
        QFETCH(QString, expected);
        ApiFixture f;
        // The formatter reads the UI language from the fixture's navigator.
        f.ctx.navigator.uiLanguage = UiLanguage(language);
        QCOMPARE(ErrorFormatter::formatError(text, shown), expected);
    }

    void formatErrorOfRaisedErrors()
    {
        ApiFixture f;
        // The exception-object overloads follow the same rules as the text form, including the
        // masking of the URL when not shown.
        const ClientException refused(QStringLiteral("Connection refused"),
                                      QUrl(QStringLiteral("http://10.1.2.3:8080/api")));
        QCOMPARE(ErrorFormatter::formatError(refused, true),
                 QStringLiteral("Network error, please try again later"));
        QCOMPARE(ErrorFormatter::formatError(refused, false),
                 QStringLiteral("ClientException: Connection refused, [已隐藏]"));
        const ApiException loginNeeded(QStringLiteral("未登录，无法进行操作"));
        // An ApiException's own message is shown as it is.
        QCOMPARE(ErrorFormatter::formatError(std::make_exception_ptr(loginNeeded), true),
                 QStringLiteral("未登录，无法进行操作"));
        // A request that times out is a network failure too.
        f.backend.setDefault("GET", QStringLiteral("/api/slow"), FakeReply::json({}, 200, 10000));
        try {
            // With a 30 ms timeout the send raises instead of returning, and that error also
            // formats as a network failure.
            runTask(ApiService::instance().send(
                {.url = ApiService::url(QStringLiteral("/slow")), .timeout = std::chrono::milliseconds(30)}));
            // Reached only if the send returned normally.
            QFAIL("no failure");
        } catch (const std::exception &e) {
            QCOMPARE(ErrorFormatter::formatError(e, true),
                     QStringLiteral("Network error, please try again later"));
        }
    }

    void apiResponseJson()
    {
        // Serialised fields come out in the order success, data, message.
        const ApiResponse sent{
            .success = true, .data = QStringLiteral("req-1"), .message = QStringLiteral("success")};
        QCOMPARE(sent.toJson(), QByteArray(R"({"success":true,"data":"req-1","message":"success"})"));
        // A missing data value is written as null, and quotes in the message are escaped.
        const ApiResponse failed{
            .success = false, .data = std::nullopt, .message = QStringLiteral("say \"no\"")};
        QCOMPARE(failed.toJson(),
                 QByteArray("{\"success\":false,\"data\":null,\"message\":\"say \\\"no\\\"\"}"));
        // Each value must survive toJson followed by fromJson unchanged.
        for (const ApiResponse &r : {sent, failed})
            QCOMPARE(ApiResponse::fromJson(QJsonDocument::fromJson(r.toJson()).object()), r);
        // An object without the success and message fields raises FormatError.
        QVERIFY_THROWS_EXCEPTION(FormatError, ApiResponse::fromJson({{QStringLiteral("data"), 5}}));
    }
};

// A Qt core application provides the event loop that the zero timers and waitUntil need; no GUI is
// created.
QTEST_GUILESS_MAIN(ApiEnvelopeTest)
#include "test_api_envelope.moc"
