// The two chart requests: the form's (session token alone) and the dream page's
// (standard headers, whole reply on code 0).
#include "../api/api_fixture.h"
#include "services/chart/bazi_service.h"

#include <QTest>

namespace {
// Both the form's request and the dream page's request go to this one endpoint, so
// requestsTo(kPath) sees either of them.
const QString kPath = QStringLiteral("/api/bazi/analysis");
const QString kSession = QStringLiteral("sess-9");

// Only the phone varies between tests; sex and world are numbers and must reach the request body
// as numbers.
BaziRequest request(std::optional<QString> phone)
{
    return BaziRequest{.birthDate = QStringLiteral("1990-03-07"),
                       .birthTime = QStringLiteral("08:05"),
                       .city = QStringLiteral("中国广东省广州市"),
                       .language = QStringLiteral("zh"),
                       .name = QStringLiteral("林"),
                       .phone = std::move(phone),
                       .sex = 0,
                       .world = 2};
}
} // namespace

class BaziServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A phone is sent only when it is non-empty; an empty string and no value at all are both left
    // out of the body.
    void formRequestSendsTheBirthDataWithTheTokenAlone_data()
    {
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<QJsonValue>("phoneSent"); // undefined: left out
        QTest::newRow("phone") << std::optional<QString>(QStringLiteral("13800000000"))
                               << QJsonValue(QStringLiteral("13800000000"));
        QTest::newRow("empty phone left out") << std::optional<QString>(QString()) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no phone") << std::optional<QString>() << QJsonValue(QJsonValue::Undefined);
    }
    // The form request sends the session as the raw X-API-TOKEN header with no Authorization
    // header, and on code 0 it returns the reply's "data" object, which is why "zodiac" is read
    // directly from the payload.
    void formRequestSendsTheBirthDataWithTheTokenAlone()
    {
        QFETCH(std::optional<QString>, phone);
        QFETCH(QJsonValue, phoneSent);
        ApiFixture f;
        f.backend.script("POST", kPath,
                         FakeReply::json({{QStringLiteral("code"), 0},
                                          {QStringLiteral("data"), QJsonObject{{QStringLiteral("zodiac"), QStringLiteral("马")}}}}));
        const QJsonObject payload = runTask(BaziService::instance().analyzeBazi(kSession, request(phone)));
        QCOMPARE(payload.value(QStringLiteral("zodiac")).toString(), QStringLiteral("马"));

        const auto sent = f.backend.requestsTo(kPath);
        // Exactly one request must go out; a retry or a second call would fail this.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("X-API-TOKEN"), kSession.toUtf8());
        QVERIFY(!sent.first().hasHeader("Authorization"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        QJsonObject expected{{QStringLiteral("name"), QStringLiteral("林")},
                             {QStringLiteral("birth_date"), QStringLiteral("1990-03-07")},
                             {QStringLiteral("birth_time"), QStringLiteral("08:05")},
                             {QStringLiteral("city"), QStringLiteral("中国广东省广州市")},
                             {QStringLiteral("sex"), 0},
                             {QStringLiteral("language"), QStringLiteral("zh")},
                             {QStringLiteral("world"), 2}};
        if (!phoneSent.isUndefined())
            expected.insert(QStringLiteral("phone"), phoneSent);
        // The body is compared as a whole, so any extra or renamed key fails the test.
        QCOMPARE(sent.first().json(), expected);
    }

    // The envelope's code decides the error: 403 becomes errorInsufficientCredits and 401 becomes
    // errorTokenExpired, while a body that is not JSON becomes errorNetwork whatever its status;
    // thrown texts carry the "Exception: " prefix.
    void formRequestRaisesTheEnvelopeError_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("credits") << 403 << QByteArray(R"({"code":403,"message":"积分不足"})")
                                 << "Exception: errorInsufficientCredits";
        QTest::newRow("expired") << 401 << QByteArray(R"({"code":401,"message":"token expired"})")
                                 << "Exception: errorTokenExpired";
        QTest::newRow("not json") << 500 << QByteArray("<html>oops</html>") << "Exception: errorNetwork";
    }
    void formRequestRaisesTheEnvelopeError()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ApiFixture f;
        f.ctx.navigator.attached = false; // no expired-session dialog here
        f.backend.script("POST", kPath, FakeReply::text(body, status));
        QCOMPARE(thrownText(BaziService::instance().analyzeBazi(kSession, request({}))), error);
        // The failure is also logged, whichever error it is.
        QVERIFY(f.logText().contains(QStringLiteral("八字排盘分析错误")));
    }

    // With no stored token the call throws its not-logged-in text before anything is sent.
    void dreamRequestNeedsASession()
    {
        ApiFixture f;
        QCOMPARE(thrownText(ApiService::instance().analyzeBazi(request(QString()))),
                 QStringLiteral("未登录，无法进行操作"));
        QVERIFY(f.backend.requestsTo(kPath).isEmpty());
    }

    // On code 0 the whole reply is returned, extra keys included; any other code throws its
    // message, or "未知错误" when there is none; a reply without a code yields its "data" object.
    void dreamRequestAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // "whole", "data" or the error text
        QTest::newRow("code 0: the whole reply") << QByteArray(R"({"code":0,"data":{"zodiac":"马"},"extra":1})") << "whole";
        QTest::newRow("other code: its message") << QByteArray(R"({"code":5,"message":"生日无效"})") << "生日无效";
        QTest::newRow("other code without message") << QByteArray(R"({"code":5})") << "未知错误";
        QTest::newRow("no code: the envelope") << QByteArray(R"({"status":true,"data":{"zodiac":"马"}})") << "data";
    }
    // The token is placed in the credential store under ApiTokenManager::storageKey, and the dream
    // request then sends it as a Bearer Authorization header.
    void dreamRequestAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        ApiFixture f;
        f.credentials.entries.insert(ApiTokenManager::storageKey, kSession);
        f.backend.script("POST", kPath, FakeReply::text(body));
        QJsonObject result;
        QString error;
        // A thrown error is turned into its text and the result stays empty, so one check handles
        // both successful and failing rows.
        try {
            result = runTask(ApiService::instance().analyzeBazi(request(QString())));
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        if (outcome == QLatin1String("whole")) {
            QCOMPARE(result.value(QStringLiteral("extra")).toInt(), 1);
        } else if (outcome == QLatin1String("data")) {
            QCOMPARE(result, (QJsonObject{{QStringLiteral("zodiac"), QStringLiteral("马")}}));
        } else {
            QCOMPARE(error, outcome);
        }
        const auto sent = f.backend.requestsTo(kPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer ") + kSession.toUtf8());
        // The dream page always sends the phone, even empty.
        QCOMPARE(sent.first().json().value(QStringLiteral("phone")), QJsonValue(QString()));
        // world travels as a number, 2 here, as in the form request.
        QCOMPARE(sent.first().json().value(QStringLiteral("world")).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(BaziServiceTest)
#include "test_bazi_service.moc"
