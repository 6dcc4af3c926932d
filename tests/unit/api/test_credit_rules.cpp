// Whether our backend refused for lack of credits: the status, the envelope's code,
// "error_type", then the wording in three languages; outside services never count.
#include "utils/credit_rules.h"
#include "utils/http_types.h"

#include <QTest>

using Endpoint = CreditRules::Endpoint;
Q_DECLARE_METATYPE(CreditRules::Endpoint)

namespace {

QByteArray message(const QString &text)
{
    return R"({"status":false,"code":1,"message":")" + text.toUtf8() + R"("})";
}

const QString kOutside = QStringLiteral("Insufficient account credits or service not authorized, please contact "
                                        "administrator to recharge or activate the service");

} // namespace

class CreditRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<bool>("refused");
        const Endpoint charged = Endpoint::charged, other = Endpoint::other;
        const QString financial = QStringLiteral("财运分析：") + QString(300, u'财') + QStringLiteral("，积分不足之年宜守。");

        // Status and code: on the charged endpoints 403 is the refusal; elsewhere it is any refusal.
        QTest::newRow("charged: status 403, HTML body") << 403 << QByteArray("<html>no</html>") << charged << true;
        QTest::newRow("charged: code 403 in a 200 reply") << 200 << QByteArray(R"({"code":403})") << charged << true;
        QTest::newRow("elsewhere: 403 already checked in")
            << 403 << QByteArray(R"({"code":403,"message":"今日已签到"})") << other << false;
        QTest::newRow("elsewhere: 403 bad token")
            << 403 << QByteArray(R"({"code":403,"message":"Token is invalid or expired"})") << other << false;
        // error_type decides wherever it names the credits.
        QTest::newRow("error_type, any case")
            << 200 << QByteArray(R"({"code":1,"error_type":"INSUFFICIENT_CREDITS","message":"x"})") << other << true;
        QTest::newRow("another error_type") << 422 << QByteArray(R"({"error_type":"validation","message":"x"})")
                                            << charged << false;
        // The wording, last: simplified, traditional, English, the marker and the key.
        QTest::newRow("zh in a sentence") << 403 << message(QStringLiteral("您的积分不足，请先充值")) << other << true;
        QTest::newRow("zh_Hant notice")
            << 200 << message(QStringLiteral("【您的積分不足，請每日簽到獲取免費積分】")) << other << true;
        QTest::newRow("en server message") << 403 << message(QStringLiteral("Insufficient credits")) << other << true;
        QTest::newRow("en notice")
            << 200 << message(QStringLiteral("Your credits are insufficient, please sign in daily to get free credits"))
            << other << true;
        QTest::newRow("mixed") << 200 << message(QStringLiteral("Credits 不足")) << charged << true;
        QTest::newRow("marker") << 200 << message(QStringLiteral("INSUFFICIENT_CREDITS")) << charged << true;
        QTest::newRow("marker prefix, plain text") << 500 << QByteArray("INSUFFICIENT_CREDITS: 0 left") << charged << true;
        QTest::newRow("error key") << 200 << message(QStringLiteral("Exception: errorInsufficientCredits")) << other
                                   << true;
        QTest::newRow("zh plain text") << 500 << QByteArray("积分不足") << other << true;
        QTest::newRow("balance, not enough") << 200 << message(QStringLiteral("Balance is not enough")) << charged << true;
        // What is not a refusal.
        QTest::newRow("a success") << 200 << QByteArray(R"({"code":0,"message":"ok","data":{}})") << charged << false;
        QTest::newRow("points of a server error") << 500 << QByteArray("not enough points") << charged << false;
        QTest::newRow("other failure") << 200 << message(QStringLiteral("【請求失敗，請稍後再試】")) << charged << false;
        QTest::newRow("a financial reading") << 200 << message(financial) << charged << false;
        QTest::newRow("outside service, en") << 200 << message(kOutside) << charged << false;
        QTest::newRow("outside service, wrapped") << 500 << ("正在加载... (Exception: " + kOutside.toUtf8() + ")")
                                                  << charged << false;
        QTest::newRow("outside service, zh")
            << 200 << message(QStringLiteral("API请求失败: 账户积分不足或未开通服务权限，请联系管理员充值或开通相应服务"))
            << other << false;
    }
    void refusal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Endpoint, endpoint);
        QFETCH(bool, refused);
        const HttpReply reply{.statusCode = status, .body = body};
        QCOMPARE(CreditRules::isRefusal(reply, endpoint), refused);
    }
};

QTEST_GUILESS_MAIN(CreditRulesTest)
#include "test_credit_rules.moc"
