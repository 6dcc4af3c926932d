/*
 * Drives SparkService::sendMessage against a scripted fake backend and checks the raised message,
 * the error kind, the request it sends and the log it leaves. SparkFixture sets the Timing scale
 * to 0.05 for its lifetime and sends through the singleton. It turns the result into text, or into
 * an AppError's message and kind. verifyLogHoldsNoSecret then scans the log for the key, its
 * colon-separated fields and the prompt's chart. Data-driven rows pair one fake reply with the
 * expected answer, message and log line. Two tests reach past the fake backend: a local TCP server
 * that trickles bytes, and an owner deleted mid-call; the last test calls the static garbled-text
 * check directly.
 */
#include "services/chat/spark_service.h"
#include "unit/api/api_fixture.h"
#include "utils/owned_call.h"
#include "utils/timing.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {
// Path that every scripted reply and recorded request is keyed on; the trickle test also appends
// it to its local endpoint.
const QString kPath = QStringLiteral("/v1/chat/completions");
// Message raised for the credit and authorization cases: code 11200 as text or as a number, an
// AppIdNoAuthError message and a tokens.total quota message.
const QString kCredits = QStringLiteral(
    "Insufficient account credits or service not authorized, please contact administrator to recharge or "
    "activate the service");
// Message raised, with ErrorKind::Timeout, for a stalled reply and for a service error whose
// message mentions a timeout.
const QString kTimedOut = QStringLiteral("Request timeout, please check your network connection or try again later");
// Prefix of every other raised failure; the reason follows it, e.g. kFailed + "ClientException: …"
// for a dropped connection.
const QString kFailed = QStringLiteral("Failed to send message to lite model: ");
// Holds the user's chart: it must never reach the log.
const QString kPrompt = QStringLiteral("命主八字 甲子 乙丑 \"引号\" \\ 换行\n结束");

// Builds a 200 JSON reply with one choice whose message content is the given value, so rows can
// pass text, null or a number as the content.
FakeReply completion(const QJsonValue &content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    return FakeReply::json({{QStringLiteral("choices"),
                             QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                    {QStringLiteral("message"), message}}}}});
}

// Builds an error body {"error":{"message":…,"code":…}} with the given HTTP status. The code
// member is left out when none is passed, which the "no code" row relies on for its empty "(代码:
// )".
FakeReply serviceError(int status, const QJsonValue &message, const QJsonValue &code = QJsonValue::Undefined)
{
    QJsonObject error{{QStringLiteral("message"), message}};
    if (!code.isUndefined())
        error.insert(QStringLiteral("code"), code);
    return FakeReply::json({{QStringLiteral("error"), error}}, status);
}

FakeReply raw(int status, const QByteArray &body)
{
    return FakeReply{.status = status, .body = body, .headers = {{"Content-Type", "application/json"}}};
}

// The limit of 30 s becomes 1.5 s: room for a slow machine, still well short of a stall.
constexpr double kScale = 0.05;
// Delay for the stalled row, four times the scaled 1.5 s limit; the trickle test also uses it as
// the bound the call must end under.
constexpr int kStallMs = 6000;

// Constructor and destructor bracket each test with the reduced scale, so even a test that fails
// part-way restores 1.0 for the next one.
struct SparkFixture : ApiFixture
{
    // The configured key: expected in the Authorization header and nowhere in the log.
    const QString key = ctx.settings.chatApiKey;

    SparkFixture() { Timing::setScale(kScale); }
    ~SparkFixture() { Timing::setScale(1.0); }

    // Result of one send: on success only text is set, on failure only error and kind.
    struct Outcome
    {
        QString text;
        QString error; // the raised message; empty on success
        ErrorKind kind = ErrorKind::Unknown;
    };
    // Runs the send to completion on the singleton; only AppError is folded into the outcome, and
    // anything else propagates to the test.
    static Outcome send(const QString &prompt = kPrompt)
    {
        try {
            return {runTask(SparkService::instance().sendMessage(prompt))};
        } catch (const AppError &e) {
            return {{}, e.message(), e.kind()};
        }
    }
    // Checks the whole key and its first two colon-separated fields. It also checks the prompt
    // from its second space-separated word to the end: section(' ', 1) keeps "甲子 乙丑 …结束" and drops
    // only the leading word.
    void verifyLogHoldsNoSecret() const
    {
        const QString log = logText();
        for (const QString &secret : {key, key.section(QLatin1Char(':'), 0, 0),
                                      key.section(QLatin1Char(':'), 1, 1), kPrompt.section(QLatin1Char(' '), 1)})
            QVERIFY2(!log.contains(secret), qPrintable(log));
    }
};

// Matches exactly, or by prefix when the expectation ends in "*".
bool matches(const QString &actual, const QString &expected)
{
    // chopped(1) drops the star, so "reply is not JSON: *" accepts any parser detail after the
    // colon; an empty expectation matches only an empty message.
    if (expected.endsWith(QLatin1Char('*')))
        return actual.startsWith(expected.chopped(1));
    return actual == expected;
}
} // namespace

class SparkServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the single POST: no query, three headers, the exact JSON members, their byte order,
    // and the start and finish log lines.
    void requestCarriesTheDocumentedBodyAndHeaders()
    {
        SparkFixture f;
        f.backend.script("POST", kPath, completion(QStringLiteral("正在思考命盘……")));

        // With no argument send() posts kPrompt, whose quotes, backslash and newline must survive
        // JSON escaping.
        const auto outcome = SparkFixture::send();
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.text, QStringLiteral("正在思考命盘……"));

        const QList<RecordedRequest> sent = f.backend.requestsTo(kPath);
        QCOMPARE(sent.size(), 1);
        const RecordedRequest &r = sent.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QVERIFY(r.query.isEmpty());
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Authorization"), "Bearer " + f.key.toUtf8());
        QCOMPARE(r.header("Accept"), QByteArray("application/json; charset=utf-8"));
        // Members in the service's order, the prompt escaped as a JSON text.
        const QJsonObject expected{
            {QStringLiteral("model"), QStringLiteral("lite")},
            {QStringLiteral("messages"),
             QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                    {QStringLiteral("content"), kPrompt}}}},
            {QStringLiteral("temperature"), 0.5},
            {QStringLiteral("top_k"), 4},
            {QStringLiteral("max_tokens"), 4096},
            {QStringLiteral("stream"), false}};
        // QJsonObject keeps its keys sorted, so this equality says nothing about member order; the
        // byte positions below check that.
        QCOMPARE(r.json(), expected);
        const QByteArray body = r.body;
        QStringList order;
        // Each position is zero-padded to six digits so that string sorting matches numeric order,
        // e.g. 9 → "000009" sorts before 42 → "000042". The list equals its sorted copy only if
        // the names appear in exactly this order.
        for (const char *name : {"\"model\"", "\"messages\"", "\"role\"", "\"content\"", "\"temperature\"",
                                 "\"top_k\"", "\"max_tokens\"", "\"stream\""})
            order << QString::number(body.indexOf(name)).rightJustified(6, QLatin1Char('0'));
        QStringList sorted = order;
        sorted.sort();
        QCOMPARE(order, sorted);

        const QString log = f.logText();
        QVERIFY2(log.contains(QStringLiteral("发送消息到Spark模型 - 开始")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("发送消息到Spark模型 - 完成")), qPrintable(log));
        f.verifyLogHoldsNoSecret();
    }

    // Each row is one reply and what the send must end in; every failing row also expects empty
    // text.
    void repliesEndInTheirResultOrMessage_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("text");   // the answer; empty when it fails
        QTest::addColumn<QString>("error");  // the raised message ("*" at the end: prefix)
        QTest::addColumn<QString>("logged"); // a line the log must hold; "" = none

        // A colon-joined text placed after "Bearer " in the server's message; the row expects ***
        // where it stood in the raised message.
        const QString keyEcho = QStringLiteral("testkey0000000000000:testkey0000000000001");
        // Nine box-drawing symbols out of eleven characters trip the garbled check, yet the row
        // expects the text back unchanged along with the log line about trying another decoding.
        const QString boxes = QStringLiteral("╔══╗║╚══╝ 命");

        QTest::newRow("answer") << completion(QStringLiteral("甲木生于子月")) << "甲木生于子月" << QString()
                                << "发送消息到Spark模型 - 完成";
        QTest::newRow("garbled answer still returned")
            << completion(boxes) << boxes << QString() << "检测到可能的乱码，尝试其他解码方式";
        QTest::newRow("content as JSON escapes")
            << raw(200, R"({"choices":[{"message":{"content":"\u7532\u6728 \ud83d\ude00"}}]})")
            << QStringLiteral("甲木 😀") << QString() << QString();
        // An empty choices array, an empty content and a null content all raise the same
        // empty-reply message. A member of the wrong JSON type, in the rows that follow, is named
        // in a FormatException instead.
        QTest::newRow("no choices")
            << FakeReply::json({{QStringLiteral("choices"), QJsonArray()}}) << QString()
            << kFailed + "Exception: API返回的回复内容为空" << "响应中没有找到有效的回复内容";
        QTest::newRow("empty content") << completion(QString()) << QString()
                                       << kFailed + "Exception: API返回的回复内容为空" << "回复内容为空";
        QTest::newRow("content null") << completion(QJsonValue::Null) << QString()
                                      << kFailed + "Exception: API返回的回复内容为空"
                                      << "响应中没有找到有效的回复内容";
        QTest::newRow("content a number")
            << completion(42) << QString()
            << kFailed + "Exception: 提取回复内容失败: FormatException: \"content\" is not a text"
            << "提取回复内容失败";
        QTest::newRow("choices a text")
            << FakeReply::json({{QStringLiteral("choices"), QStringLiteral("abc")}}) << QString()
            << kFailed + "Exception: 提取回复内容失败: FormatException: \"choices\" is not an array"
            << "提取回复内容失败";
        QTest::newRow("message a list")
            << raw(200, R"({"choices":[{"message":["x"]}]})") << QString()
            << kFailed + "Exception: 提取回复内容失败: FormatException: \"message\" is not an object"
            << "提取回复内容失败";
        // A body that parses but is not an object fails straight under kFailed without the
        // extraction stage, like the non-JSON bodies after it.
        QTest::newRow("reply a JSON list") << raw(200, "[1,2]") << QString()
                                           << kFailed + "FormatException: reply is not a JSON object"
                                           << "发送消息到lite模型失败";
        QTest::newRow("HTML under 200")
            << FakeReply::text("<html><body>gateway</body></html>") << QString()
            << kFailed + "FormatException: reply is not JSON: *" << "发送消息到lite模型失败";
        QTest::newRow("empty body under 200") << raw(200, {}) << QString()
                                              << kFailed + "FormatException: reply is not JSON: *"
                                              << "发送消息到lite模型失败";
        // 5 × 1024 × 1024 = 5,242,880 characters of content; the row expects a ClientException
        // about size rather than the answer.
        QTest::newRow("5 MB answer")
            << completion(QString(5 * 1024 * 1024, QLatin1Char('x'))) << QString()
            << kFailed + "ClientException: reply too large (*" << "发送消息到lite模型失败";

        // Both forms of the code, "11200" as text and 11200 as a number, map to kCredits; the two
        // rows differ only in the log line they require.
        QTest::newRow("code 11200 as text")
            << serviceError(403, QStringLiteral("x"), QStringLiteral("11200")) << QString() << kCredits
            << "API请求失败: 账户积分不足或未开通服务权限，请联系管理员充值或开通相应服务";
        QTest::newRow("code 11200 as number")
            << serviceError(403, QStringLiteral("x"), 11200) << QString() << kCredits << "HTTP请求失败，状态码: 403";
        // With no code, or with the unrelated 10 beside tokens.total, these message texts alone
        // map to kCredits.
        QTest::newRow("AppIdNoAuthError") << serviceError(401, QStringLiteral("AppIdNoAuthError: app off"))
                                          << QString() << kCredits << "发送消息到lite模型失败";
        QTest::newRow("tokens.total") << serviceError(429, QStringLiteral("quota tokens.total exceeded"), 10)
                                      << QString() << kCredits << "发送消息到lite模型失败";
        // Any other error object is reported as its message and code; with no code the brackets
        // stay empty.
        QTest::newRow("numeric code")
            << serviceError(400, QStringLiteral("bad prompt"), 10013) << QString()
            << kFailed + "Exception: API请求失败: 错误: bad prompt (代码: 10013)" << "HTTP请求失败，状态码: 400";
        QTest::newRow("no code") << serviceError(500, QStringLiteral("down")) << QString()
                                 << kFailed + "Exception: API请求失败: 错误: down (代码: )"
                                 << "HTTP请求失败，状态码: 500";
        // A 502 body without error.message is quoted whole after the unknown-error marker.
        QTest::newRow("error without message")
            << raw(502, R"({"detail":"bad gateway"})") << QString()
            << kFailed + "Exception: API请求失败: 未知错误: {\"detail\":\"bad gateway\"}"
            << "HTTP请求失败，状态码: 502";
        // A non-JSON error page nests the parser's FormatException inside the API failure text;
        // the star covers the parser's detail.
        QTest::newRow("HTML error page")
            << FakeReply::text("<html>502</html>", 502) << QString()
            << kFailed + "Exception: API请求失败: 解析错误信息失败: FormatException: reply is not JSON: *"
            << "HTTP请求失败，状态码: 502";
        // A 504 whose message mentions a timeout raises kTimedOut, which the test below also
        // checks as ErrorKind::Timeout.
        QTest::newRow("service reports a timeout")
            << serviceError(504, QStringLiteral("upstream timeout")) << QString() << kTimedOut
            << "发送消息到lite模型失败";
        QTest::newRow("key echoed back")
            << serviceError(401, QStringLiteral("bad key Bearer ") + keyEcho, QStringLiteral("auth")) << QString()
            << kFailed + "Exception: API请求失败: 错误: bad key Bearer *** (代码: auth)" << "发送消息到lite模型失败";

        // Transport failures, a dropped connection and a body cut after 20 bytes, both surface as
        // a ClientException whose detail the star leaves open.
        QTest::newRow("connection dropped") << FakeReply{.dropConnection = true} << QString()
                                            << kFailed + "ClientException: *" << "发送消息到lite模型失败";
        FakeReply cut = completion(QStringLiteral("甲木生于子月"));
        cut.cutAfter = 20;
        QTest::newRow("answer cut short")
            << cut << QString() << kFailed + "ClientException: *" << "发送消息到lite模型失败";
        // Held back kStallMs, well past the scaled 1.5 s limit, so the call must give up with
        // kTimedOut before the reply arrives.
        FakeReply stalled = completion(QStringLiteral("late"));
        stalled.delayMs = kStallMs;
        QTest::newRow("no answer within 30 s") << stalled << QString() << kTimedOut << "发送消息到lite模型失败";
    }
    void repliesEndInTheirResultOrMessage()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        // A fresh fixture per row, so the log and the recorded requests hold only this row's send.
        SparkFixture f;
        f.backend.script("POST", kPath, reply);

        const auto outcome = SparkFixture::send();
        QVERIFY2(matches(outcome.error, error), qPrintable(outcome.error));
        QCOMPARE(outcome.text, text);
        // Only the timeout rows pin the kind; other failures are checked by message alone.
        if (error == kTimedOut)
            QCOMPARE(outcome.kind, ErrorKind::Timeout);
        const QString log = f.logText();
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log));
        // The failure log line appears exactly when an error is expected, so success rows must not
        // log it.
        QCOMPARE(log.contains(QStringLiteral("发送消息到lite模型失败")), !error.isEmpty());
        // The key's first colon-separated field must not reach the raised message either, the
        // echoed-key row included.
        QVERIFY(!outcome.error.contains(f.key.section(QLatin1Char(':'), 0, 0)));
        f.verifyLogHoldsNoSecret();
        QCOMPARE(f.backend.requestsTo(kPath).size(), 1); // never retried
    }

    // A server that keeps sending a byte now and then never trips the silence timeout;
    // the call still ends at its limit.
    void tricklingAnswerEndsAtTheLimit()
    {
        SparkFixture f;
        QTcpServer server;
        // Port 0 lets the system pick a free port, which is read back below for the endpoint.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // QPointer entries become null once a socket is deleted, so the drip skips closed
        // connections instead of writing to freed ones.
        QList<QPointer<QTcpSocket>> sockets;
        QTimer drip;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            sockets << socket;
            // Content-Length 100000 promises far more than is ever sent. At one byte every 20 ms
            // the body would need 2000 s, so only the overall limit can end the call.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
        });
        connect(&drip, &QTimer::timeout, &server, [&] {
            for (const auto &socket : sockets) {
                if (socket)
                    socket->write(" ");
            }
        });
        drip.start(20);
        // Points the service at the local server instead of the fake backend, keeping the usual
        // path.
        f.ctx.settings.chatEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(kPath));

        QElapsedTimer clock;
        clock.start();
        const auto outcome = SparkFixture::send();
        QCOMPARE(outcome.error, kTimedOut);
        // 6 s is four times the scaled 1.5 s limit, so passing shows the limit, not some later
        // cut-off, ended the call.
        QVERIFY2(clock.elapsed() < kStallMs, qPrintable(QString::number(clock.elapsed())));
    }

    // A page that closes mid-call ends it quietly: the request is aborted, nothing is
    // raised to the flow but OwnerGone, and no failure is logged.
    void closingTheOwnerEndsTheCallQuietly()
    {
        SparkFixture f;
        FakeReply slow = completion(QStringLiteral("late"));
        slow.delayMs = 500;
        f.backend.script("POST", kPath, slow);
        auto *page = new QObject;
        // The page is deleted on the next event-loop turn after the fake backend receives the
        // request, well before the 500 ms reply. As the context of both the connection and the
        // timer, page stops either from firing once it is gone.
        connect(&f.backend, &FakeBackend::requestReceived, page, [page] { QTimer::singleShot(0, page, [page] { delete page; }); });

        bool gone = false;
        try {
            // Passing page as the owner ties the call's life to it; the test expects OwnerGone
            // rather than a result or an AppError.
            runTask(SparkService::instance().sendMessage(kPrompt, page));
        } catch (const OwnerGone &) {
            gone = true;
        }
        QVERIFY(gone);
        QVERIFY(!f.logText().contains(QStringLiteral("发送消息到lite模型失败")));
    }

    // Rows bracket the threshold: 3 symbols in 10 stays clean and 4 in 10 does not, so text counts
    // as garbled only above 30 %.
    void garbledTextCountsCodePointsAgainstUtf16Length_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("garbled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("prose with punctuation") << QStringLiteral("Hello, world! 你好，世界。 12.5%") << false;
        QTest::newRow("three symbols in ten") << QStringLiteral("abcdefg═══") << false;
        QTest::newRow("four symbols in ten") << QStringLiteral("abcdef════") << true;
        // Two emoji are two code points but four UTF-16 units: 2 of 5 > 30 %.
        QTest::newRow("emoji pair") << QStringLiteral("😀😀a") << true;
        // One emoji in six UTF-16 units is about 17 %, under the threshold.
        QTest::newRow("one emoji in six units") << QStringLiteral("😀abcd") << false;
    }
    void garbledTextCountsCodePointsAgainstUtf16Length()
    {
        QFETCH(QString, text);
        QFETCH(bool, garbled);
        // Called as a static member, without any request.
        QCOMPARE(SparkService::_containsGarbledText(text), garbled);
    }
};

QTEST_GUILESS_MAIN(SparkServiceTest)
#include "test_spark_service.moc"
