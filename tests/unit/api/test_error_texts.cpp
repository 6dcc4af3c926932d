#include "api_fixture.h"
#include "utils/api_response_handler.h"
#include "utils/error_classifier.h"
#include "utils/loggable_address.h"

#include <QTest>

Q_DECLARE_METATYPE(ErrorKind)

using ErrorClassifier::Failure;

namespace {
const QString kNetwork = QStringLiteral("Network error, please try again later");
const QString kLoginFailed = QStringLiteral("Login failed, please check your email and password");
const QString kRegistrationFailed = QStringLiteral("Registration failed, please try again later");
const QString kExpired = QStringLiteral("Login expired, please login again");
} // namespace

// What the screens ask of a failure, answered in one place: by kind for the app's own
// failures, by the long-standing wording for texts from elsewhere.
class ErrorTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classifier_data()
    {
        QTest::addColumn<ErrorKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("network");    // retried by login and registration
        QTest::addColumn<bool>("connection"); // the one network sentence on screen
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("registration");
        const QString refused =
            QStringLiteral("ClientException: Connection refused, uri=http://127.0.0.1:9/api/auth/login");
        using K = ErrorKind;

        // The app's own failures: the kind decides.
        QTest::newRow("no answer") << K::Connection << refused << true << true << kNetwork << kNetwork;
        QTest::newRow("time limit") << K::Timeout << refused << true << true << kNetwork << kNetwork;
        QTest::newRow("no envelope") << K::Network << "Exception: errorNetwork" << true << false << kNetwork
                                     << kNetwork;
        QTest::newRow("wrapped no answer") << K::Connection << "Exception: 删除用户请求失败: " + refused
                                           << true << true << kNetwork << kNetwork;
        QTest::newRow("session refused")
            << K::Unauthorized << "Exception: errorTokenExpired" << false << false << kExpired << kExpired;
        QTest::newRow("server failed")
            << K::Server << "Exception: errorServer" << false << false << "Server Error"
            << "Server Error";
        QTest::newRow("e-mail taken") << K::Rejected << "Exception: errorEmailExists" << false << false
                                      << kLoginFailed << "This email has already been registered";
        QTest::newRow("not sent")
            << K::NotSent
            << "Request not sent: The request address setting uses plain http to backend.example.com" << false
            << false << kNetwork << kNetwork;
        QTest::newRow("wording never overrules a kind")
            << K::Format << "FormatException: unexpected ClientException at http://x" << false << false
            << kLoginFailed << kRegistrationFailed;

        // Texts from elsewhere: the wording decides, rule by rule as it always did.
        QTest::newRow("bare ClientException")
            << K::Unknown << "ClientException" << true << true << kNetwork << kNetwork;
        QTest::newRow("socket failure without address")
            << K::Unknown << "SocketException: Failed host lookup" << true << true << kLoginFailed
            << kRegistrationFailed;
        QTest::newRow("server says connection") << K::Unknown << "Exception: message:Connection limit reached"
                                                << false << true << kLoginFailed << kRegistrationFailed;
        QTest::newRow("wrapped key") << K::Unknown << "Exception: 刷新积分请求失败: Exception: errorNetwork"
                                     << true << false << kLoginFailed << kRegistrationFailed;
        QTest::newRow("server token text") << K::Unknown << "Exception: Token无效或已过期" << false << false
                                           << kExpired << kRegistrationFailed;
        QTest::newRow("backend path named") << K::Unknown << "Exception: GET /api/user/profile broke" << false
                                            << false << kNetwork << kNetwork;
        QTest::newRow("lower-case words do not count")
            << K::Unknown << "Exception: connection reset, clientexception" << false << false << kLoginFailed
            << kRegistrationFailed;
    }
    void classifier()
    {
        QFETCH(ErrorKind, kind);
        QFETCH(QString, text);
        QFETCH(bool, network);
        QFETCH(bool, connection);
        QFETCH(QString, login);
        QFETCH(QString, registration);
        TestContext ctx;
        const Failure failure(kind, text);
        QCOMPARE(ErrorClassifier::isNetworkFailure(failure), network);
        QCOMPARE(ErrorClassifier::isConnectionFailure(failure), connection);
        QCOMPARE(ErrorClassifier::loginMessage(failure), login);
        QCOMPARE(ErrorClassifier::registrationMessage(failure), registration);
    }

    // The envelope's failures carry the kind of their key; a server's own words stay Unknown.
    void handlerRaisesKinds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ErrorKind>("kind");
        QTest::newRow("not json") << 502 << QByteArray("<html></html>") << ErrorKind::Network;
        QTest::newRow("401") << 401 << QByteArray("{}") << ErrorKind::Unauthorized;
        QTest::newRow("403 credits") << 403 << QByteArray(R"({"message":"积分不足"})")
                                     << ErrorKind::InsufficientCredits;
        QTest::newRow("403 other") << 403 << QByteArray(R"({"message":"今日已签到"})") << ErrorKind::Unknown;
        QTest::newRow("404") << 404 << QByteArray("{}") << ErrorKind::NotFound;
        QTest::newRow("422 e-mail taken")
            << 422 << QByteArray(R"({"message":"该邮箱已被注册"})") << ErrorKind::Rejected;
        QTest::newRow("200 failing, server error")
            << 200 << QByteArray(R"({"status":false,"message":"Server error"})") << ErrorKind::Server;
        QTest::newRow("message of another type")
            << 200 << QByteArray(R"({"status":false,"message":1})") << ErrorKind::Format;
    }
    void handlerRaisesKinds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(ErrorKind, kind);
        ApiFixture f;
        f.ctx.navigator.attached = false;
        try {
            ApiResponseHandler::handleResponse({.statusCode = status, .body = body}, QStringLiteral("t"));
            QFAIL("nothing raised");
        } catch (const std::exception &e) {
            QCOMPARE(errorKind(e), kind);
        }
    }

    void loggableAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTest::newRow("query dropped")
            << "https://api.example.com/api/bazi/integral?useip=203.0.113.7&language=zh"
            << "https://api.example.com/api/bazi/integral";
        QTest::newRow("signature masked")
            << "http://127.0.0.1:8787/api/token/1741312800000/0123456789abcdef0123456789abcdef"
            << "http://127.0.0.1:8787/api/token/1741312800000/***";
        QTest::newRow("user, password and fragment dropped")
            << "https://me:secret@media.example.com/v/1.mp4#t=3"
            << "https://media.example.com/v/1.mp4";
        QTest::newRow("ipv6 host kept") << "http://[::1]:8787/api/ping?quality=low"
                                        << "http://[::1]:8787/api/ping";
        QTest::newRow("short ids kept") << "https://api.example.com/api/ai/status/ai_17413128"
                                        << "https://api.example.com/api/ai/status/ai_17413128";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void loggableAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QCOMPARE(loggableAddress(QUrl(url)), logged);
        // Qt's own texts spell the address out; every spelling is replaced.
        const QUrl address(url);
        const QString qtText =
            QStringLiteral("Error transferring %1 - server replied: Bad Gateway").arg(address.toString());
        if (!url.isEmpty())
            QCOMPARE(withLoggableAddress(qtText, address),
                     QStringLiteral("Error transferring %1 - server replied: Bad Gateway").arg(logged));
    }

    void clientExceptionTextHasNoQueryOrSignature()
    {
        const QUrl url(QStringLiteral("https://api.example.com/api/token/1741312800000/"
                                      "0123456789abcdef0123456789abcdef?useip=203.0.113.7"));
        const ClientException e(
            QStringLiteral("Error transferring %1 - server replied: ").arg(url.toString()), url);
        const QString text = errorText(e);
        for (const char *secret : {"useip", "203.0.113.7", "0123456789abcdef"})
            QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("uri=https://api.example.com/api/token/1741312800000/***")),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(ErrorTextsTest)
#include "test_error_texts.moc"
