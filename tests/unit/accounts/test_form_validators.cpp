// Field checks of the login and registration forms and the messages both forms make
// of a failure.
#include "support/test_context.h"
#include "utils/credential_store.h"
#include "utils/form_validators.h"
#include "widgets/account/login_dialog_state.h"
#include "widgets/account/register_dialog_state.h"

#include <QTest>

namespace {
// These expected texts are the English ones. Each test builds a TestContext before calling a
// validator because the texts follow that context's navigator.uiLanguage, as phoneTextsByLanguage
// shows. A fresh context therefore yields English.
const QString kEnterEmail = QStringLiteral("Please enter your email");
const QString kValidEmail = QStringLiteral("Please enter a valid email");
const QString kNetwork = QStringLiteral("Network error, please try again later");
const QString kCountryCode = QStringLiteral("Phone number must start with country code (e.g. +1, +86)");
const QString kValidPhone = QStringLiteral("Please enter a valid phone number");
} // namespace

class FormValidatorsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The email rows reject five things: empty input (with its own message), a missing or doubled
    // @, an empty local part, a domain without a dot, and an empty part on either side of that
    // dot. Any whitespace anywhere also fails, including a line break, U+3000 and U+00A0. Letters
    // outside ASCII pass.
    void email_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString() << kEnterEmail;
        QTest::newRow("plain") << QStringLiteral("lin@example.com") << QString();
        // Every part here is one character long, so the check sets no minimum length beyond
        // non-empty.
        QTest::newRow("short parts") << QStringLiteral("a@b.c") << QString();
        QTest::newRow("no dot after at") << QStringLiteral("lin@example") << kValidEmail;
        // A dot counts only when it comes after the @. "l.in@example" still fails.
        QTest::newRow("dot before at only") << QStringLiteral("l.in@example") << kValidEmail;
        QTest::newRow("empty part after dot") << QStringLiteral("lin@example.") << kValidEmail;
        QTest::newRow("empty part before dot") << QStringLiteral("lin@.com") << kValidEmail;
        QTest::newRow("no local part") << QStringLiteral("@example.com") << kValidEmail;
        QTest::newRow("two at signs") << QStringLiteral("a@b@c.com") << kValidEmail;
        QTest::newRow("inner space") << QStringLiteral("li n@example.com") << kValidEmail;
        // Trailing whitespace fails, so the validator does not trim its input. A form that trims
        // before validating would change these rows.
        QTest::newRow("trailing space") << QStringLiteral("lin@example.com ") << kValidEmail;
        QTest::newRow("trailing line break") << QStringLiteral("lin@example.com\n") << kValidEmail;
        QTest::newRow("ideographic space") << QStringLiteral("lin@example.com\u3000") << kValidEmail;
        QTest::newRow("no-break space") << QStringLiteral("lin\u00A0x@example.com") << kValidEmail;
        // Non-ASCII letters are accepted on both sides of the @ and in every domain part.
        QTest::newRow("unicode letters") << QStringLiteral("林@例子.中国") << QString();
    }
    void email()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        TestContext ctx;
        // An empty expected string means the text is valid: emailError returns an empty QString
        // rather than a message.
        QCOMPARE(FormValidators::emailError(text), error);
    }

    // The password rule is 6 to 20 characters, drawn only from ASCII letters and digits, with at
    // least one of each. Case does not matter. The bounds are "abc12" (5 characters, rejected),
    // the 20-character row (accepted) and the same string plus "x" (21, rejected). The accented
    // letter and the full-width digits show that Unicode letters and digits do not count.
    void registrationPassword_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("six, letters and digits") << QStringLiteral("abc123") << true;
        QTest::newRow("twenty") << QStringLiteral("abcdefghij0123456789") << true;
        QTest::newRow("upper case") << QStringLiteral("ABCDE1") << true;
        QTest::newRow("letters only") << QStringLiteral("abcdef") << false;
        QTest::newRow("digits only") << QStringLiteral("123456") << false;
        QTest::newRow("five") << QStringLiteral("abc12") << false;
        QTest::newRow("twenty-one") << QStringLiteral("abcdefghij0123456789x") << false;
        QTest::newRow("underscore") << QStringLiteral("abc_123") << false;
        QTest::newRow("space") << QStringLiteral("abc 123") << false;
        QTest::newRow("accented letter") << QStringLiteral("abcé123") << false;
        QTest::newRow("full-width digits") << QStringLiteral("abc１２３") << false;
        QTest::newRow("trailing line break") << QStringLiteral("abc123\n") << false;
    }
    void registrationPassword()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        TestContext ctx;
        // Both entry points must agree: isRegistrationPassword is true exactly when
        // registrationPasswordError is empty.
        QCOMPARE(FormValidators::isRegistrationPassword(text), valid);
        const QString error = FormValidators::registrationPasswordError(text);
        QCOMPARE(error.isEmpty(), valid);
        // Every kind of failure gets the same single message, whether it is length, a missing
        // letter or digit, or a bad character.
        if (!valid)
            QCOMPARE(error,
                     QStringLiteral("Password must be 6-20 characters and include letters and numbers"));
    }

    // The phone field is optional, so empty input is accepted. Otherwise the first character must
    // be '+', and a leading blank gets the country-code text. After the '+' come 2 to 15 digits,
    // the first of them non-zero: "+1" has one digit and fails, "+12" passes, 15 digits pass and
    // 16 fail. Any other character, such as the dash, gives the general invalid-number text.
    void phone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty is fine") << QString() << QString();
        QTest::newRow("no plus") << QStringLiteral("8613800138000") << kCountryCode;
        // The '+' test looks at the raw first character, so a leading blank fails the prefix check
        // rather than being skipped.
        QTest::newRow("leading blank") << QStringLiteral(" +8613800138000") << kCountryCode;
        QTest::newRow("plus zero") << QStringLiteral("+0123456") << kValidPhone;
        QTest::newRow("plus one digit") << QStringLiteral("+1") << kValidPhone;
        QTest::newRow("plus two digits") << QStringLiteral("+12") << QString();
        QTest::newRow("plus fifteen digits") << QStringLiteral("+123456789012345") << QString();
        QTest::newRow("plus sixteen digits") << QStringLiteral("+1234567890123456") << kValidPhone;
        QTest::newRow("inner dash") << QStringLiteral("+86-138") << kValidPhone;
    }
    void phone()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        TestContext ctx;
        QCOMPARE(FormValidators::phoneError(text), error);
    }

    // The country-code text is English in every UI language; the others follow it.
    void phoneTextsByLanguage()
    {
        // The navigator language is changed on the live context between calls, so the validator
        // reads it on every call rather than once.
        TestContext ctx;
        ctx.navigator.uiLanguage = UiLanguage::Zh;
        // "138" lacks the '+', so it stops at the prefix check. "+0" passes that check and fails
        // on the zero first digit, which shows the localized invalid-number text.
        QCOMPARE(FormValidators::phoneError(QStringLiteral("138")), kCountryCode);
        QCOMPARE(FormValidators::phoneError(QStringLiteral("+0")), QStringLiteral("请输入有效的手机号"));
        ctx.navigator.uiLanguage = UiLanguage::ZhHant;
        QCOMPARE(FormValidators::phoneError(QStringLiteral("+0")), QStringLiteral("請輸入有效的手機號"));
    }

    // The login mapping first drops a leading "Exception: " and then matches the remainder. Known
    // keys must match the whole remainder, so "errorServer!" falls through. The server's token
    // text counts as an expiry. The bare transport exception names, text with an address, the
    // backend host or the token path all read as network trouble. Everything else blames the email
    // and password.
    void loginFriendlyMessage_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const QString expired = QStringLiteral("Login expired, please login again");
        const QString failed = QStringLiteral("Login failed, please check your email and password");
        QTest::newRow("server token text") << QStringLiteral("Exception: Token无效或已过期") << expired;
        QTest::newRow("token key") << QStringLiteral("Exception: errorTokenExpired") << expired;
        QTest::newRow("network key") << QStringLiteral("Exception: errorNetwork") << kNetwork;
        QTest::newRow("server key") << QStringLiteral("Exception: errorServer")
                                    << QStringLiteral("Server Error");
        // This key has no "Exception: " prefix and is still mapped, so the prefix is optional.
        QTest::newRow("unauthorized key")
            << QStringLiteral("errorUnauthorized") << QStringLiteral("Authentication failed");
        QTest::newRow("bare ClientException") << QStringLiteral("ClientException") << kNetwork;
        QTest::newRow("bare SocketException") << QStringLiteral("SocketException") << kNetwork;
        QTest::newRow("transport failure with address")
            << QStringLiteral("ClientException: Connection refused, uri=http://127.0.0.1:9/api/auth/login")
            << kNetwork;
        QTest::newRow("backend host named")
            << QStringLiteral("Exception: cannot reach 127.0.0.1") << kNetwork;
        QTest::newRow("token path") << QStringLiteral("Exception: Failed to get API token: api/token")
                                    << kNetwork;
        QTest::newRow("wrong password") << QStringLiteral("Exception: 密码错误") << failed;
        QTest::newRow("key only as part") << QStringLiteral("Exception: errorServer!") << failed;
        // The prefix is removed only at the start. Here it sits after "x ", so the text matches no
        // key and gets the credentials message.
        QTest::newRow("prefix only at the start") << QStringLiteral("x Exception: errorNetwork") << failed;
    }
    void loginFriendlyMessage()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        TestContext ctx;
        QCOMPARE(LoginDialogState::_getUserFriendlyErrorMessage(error), message);
    }

    // Registration maps the same error keys and adds the email-taken and phone-format keys. It
    // does not treat the server's token text as expiry, and that row falls back to the generic
    // registration failure. An address still reads as network trouble. An unmapped server message
    // is replaced by the generic text rather than shown.
    void registerFriendlyMessage_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("Registration failed, please try again later");
        QTest::newRow("e-mail taken") << QStringLiteral("Exception: errorEmailExists")
                                      << QStringLiteral("This email has already been registered");
        QTest::newRow("phone format")
            << QStringLiteral("Exception: errorPhoneFormat") << QStringLiteral("Invalid phone number format");
        QTest::newRow("network") << QStringLiteral("Exception: errorNetwork") << kNetwork;
        QTest::newRow("server") << QStringLiteral("Exception: errorServer") << QStringLiteral("Server Error");
        QTest::newRow("token") << QStringLiteral("Exception: errorTokenExpired")
                               << QStringLiteral("Login expired, please login again");
        QTest::newRow("server token text is not a key")
            << QStringLiteral("Exception: Token无效或已过期") << failed;
        QTest::newRow("unauthorized")
            << QStringLiteral("Exception: errorUnauthorized") << QStringLiteral("Authentication failed");
        QTest::newRow("address") << QStringLiteral("Exception: https://api.example.com/api/auth/register")
                                 << kNetwork;
        QTest::newRow("unmapped server message") << QStringLiteral("Exception: message:名字太长") << failed;
    }
    void registerFriendlyMessage()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        TestContext ctx;
        QCOMPARE(RegisterDialogState::_getUserFriendlyErrorMessage(error), message);
    }

    void messagesFollowTheUiLanguage()
    {
        // Both forms look up their texts in the current navigator language. The ZhHant call uses
        // an unknown error, so it checks that the fallback credentials text is translated too.
        TestContext ctx;
        ctx.navigator.uiLanguage = UiLanguage::Zh;
        QCOMPARE(LoginDialogState::_getUserFriendlyErrorMessage(QStringLiteral("errorNetwork")),
                 QStringLiteral("网络错误，请稍后重试"));
        QCOMPARE(RegisterDialogState::_getUserFriendlyErrorMessage(QStringLiteral("errorEmailExists")),
                 QStringLiteral("该邮箱已被注册"));
        ctx.navigator.uiLanguage = UiLanguage::ZhHant;
        QCOMPARE(LoginDialogState::_getUserFriendlyErrorMessage(QStringLiteral("other")),
                 QStringLiteral("登錄失敗，請檢查您的郵箱和密碼"));
    }

    // A machine without a keyring cannot keep a login: both forms say so instead of
    // blaming the password. Other keyring failures keep the table's message.
    void keyringMissingIsExplained()
    {
        // The third constructor argument decides the outcome. "missing" passes true and gets the
        // keyring text. "locked" passes false and is mapped like any unmatched error, which ends
        // in the credentials message.
        TestContext ctx;
        const CredentialStoreError missing(QStringLiteral("Keychain write failed (error 7)"),
                                           QStringLiteral("The system keyring is not available."), true);
        const CredentialStoreError locked(QStringLiteral("keyring locked"), QStringLiteral("locked"), false);
        QCOMPARE(LoginDialogState::_getUserFriendlyErrorMessage(missing),
                 FormValidators::keyringMissingText());
        QCOMPARE(RegisterDialogState::_getUserFriendlyErrorMessage(missing),
                 FormValidators::keyringMissingText());
        // The English keyring text is pinned only by containing "keyring", so its wording can
        // change without breaking this test.
        QVERIFY(FormValidators::keyringMissingText().contains(QStringLiteral("keyring")));
        QCOMPARE(LoginDialogState::_getUserFriendlyErrorMessage(locked),
                 QStringLiteral("Login failed, please check your email and password"));
        ctx.navigator.uiLanguage = UiLanguage::Zh;
        // The Chinese keyring texts are checked by their opening only; the rest of each text is
        // free.
        QVERIFY(LoginDialogState::_getUserFriendlyErrorMessage(missing).startsWith(
            QStringLiteral("系统密钥环不可用")));
        ctx.navigator.uiLanguage = UiLanguage::ZhHant;
        QVERIFY(LoginDialogState::_getUserFriendlyErrorMessage(missing).startsWith(
            QStringLiteral("系統密鑰環不可用")));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the validators and form states must work
// without a GUI application.
QTEST_GUILESS_MAIN(FormValidatorsTest)
#include "test_form_validators.moc"
