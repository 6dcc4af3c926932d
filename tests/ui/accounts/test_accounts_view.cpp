// The login page, the registration dialog, the member centre and the deletion dialog
// on the real window, in both themes and all three languages. Every state is saved
// as a PNG to look at.
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QColor>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QTest>

namespace {
// The root view is the item loaded by the loader named rootLoader; this is null until the loader
// exists.
QObject *rootView(const ViewHarness &h)
{
    QQuickItem *loader = h.findItem(QStringLiteral("rootLoader"));
    return loader ? loader->property("item").value<QObject *>() : nullptr;
}

// The route as the app shows it.
bool showLoginPage(ViewHarness &h)
{
    // Replaces the whole stack, so the login page is the only route and nothing from the splash
    // remains under it.
    h.navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
    // Waits for a control of the page, not just the route, so the page is built and the stack is
    // still.
    return QTest::qWaitFor([&] { return h.findItem(QStringLiteral("loginButton")) && h.stackSettled(); }, 3000);
}

// The dialog as the navigator opens it.
bool openDialog(ViewHarness &h, const QString &name, const QVariantMap &properties, const QString &shownItem)
{
    // After opening, waits for an item that only this dialog has, so the dialog is loaded and
    // visible before the test goes on.
    h.navigator->openDialog(name, properties);
    return QTest::qWaitFor([&] { return h.findItem(shownItem); }, 3000);
}

void typeInto(ViewHarness &h, const QString &field, const QString &text)
{
    QQuickItem *input = h.findItem(field);
    // QVERIFY2 returns only from this void helper. After a failure here the calling test keeps
    // running, but the failure stays recorded.
    QVERIFY2(input, qPrintable(field));
    input->forceActiveFocus();
    // Keys go to the active focus item, hence the forced focus. Each character is sent as its
    // Latin-1 key, so only text in that range types correctly.
    for (const QChar c : text)
        QTest::keyClick(h.window, c.toLatin1());
}

// A coroutine with parameters, not a lambda: a lambda's captures die with the
// temporary closure while its coroutine still runs.
QCoro::Task<> applyUserData(UserProvider *user, UserDataUpdate update, bool *done)
{
    // done is set only after setUserData has finished. The caller polls it and must keep the
    // returned task alive until then.
    co_await user->setUserData(std::move(update));
    *done = true;
}

// Image loads that fail on purpose (a missing avatar file) are not faults of the view.
QStringList unexpected(const QStringList &warnings)
{
    QStringList out;
    for (const QString &w : warnings) {
        // Drops only warnings that mention the avatar file the member test points at; every other
        // warning still fails the test.
        if (!w.contains(QStringLiteral("missing-avatar.png")))
            out << w;
    }
    return out;
}
} // namespace

class TestAccountsView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test runs with the timing scale at 0.01. cleanup sets it back to 1 so nothing carries
    // over into other tests.
    void init() { Timing::setScale(0.01); }
    void cleanup() { Timing::setScale(1); }

    void loginPage()
    {
        // Each test builds its own harness, so windows and contexts are not shared between tests.
        ViewHarness h;
        QVERIFY(h.start());
        QVERIFY(showLoginPage(h));
        // everyLook returns false after a failure it has already reported, and the return ends the
        // test there. An empty item name means any visible item may show the text.
        if (!h.everyLook({
                .shot = QStringLiteral("login-page"),
                .texts = {{{}, "登录", "登錄", "Login"},
                          {"openRegister", "注册", "註冊", "Register"},
                          {"loginForgotPassword", "忘记密码？", "忘記密碼？", "Forgot Password?"}},
                .enter =
                    [&](const Look &look) {
                        // The language box shows the UI language.
                        QCOMPARE(h.findItem(QStringLiteral("loginLanguage"))->property("currentIndex").toInt(),
                                 int(look.language));
                    },
            }))
            return;
        // A submit of the empty form marks both fields and sends nothing.
        QVERIFY(h.click(QStringLiteral("loginButton")));
        // QTRY_COMPARE waits for the click to be handled. The password error appears in the same
        // pass, so a plain QCOMPARE is enough for it.
        QTRY_COMPARE(h.textOf(QStringLiteral("loginEmailError")), QStringLiteral("Please enter your email"));
        QCOMPARE(h.textOf(QStringLiteral("loginPasswordError")),
                 QStringLiteral("Please enter your password"));
        // The typed text is expected to be rejected as not a valid address, which changes the
        // message from the empty-field one.
        typeInto(h, QStringLiteral("loginEmail"), QStringLiteral("lin@example"));
        QTRY_COMPARE(h.textOf(QStringLiteral("loginEmailError")),
                     QStringLiteral("Please enter a valid email"));
        typeInto(h, QStringLiteral("loginPassword"), QStringLiteral("secret"));
        // The last look applied by everyLook is dark English, which the PNG name records.
        h.settle(300);
        h.grab(QStringLiteral("login-page-errors-dark-en"));

        // The language box changes the UI language; the eye shows the password.
        QObject *languageBox = h.findItem(QStringLiteral("loginLanguage"));
        // activated is invoked as the combo box emits it when the user picks an entry. Index 1 is
        // zh_Hant and 2 is English, in UiLanguage order.
        QMetaObject::invokeMethod(languageBox, "activated", Q_ARG(int, 1));
        QTRY_COMPARE(h.locale->localeText(), QStringLiteral("zh_Hant"));
        // The email error already on screen switches language as well.
        QTRY_COMPARE(h.textOf(QStringLiteral("loginEmailError")), QStringLiteral("請輸入有效的郵箱"));
        QMetaObject::invokeMethod(languageBox, "activated", Q_ARG(int, 2));
        // English is reported by localeText as en_US.
        QTRY_COMPARE(h.locale->localeText(), QStringLiteral("en_US"));
        // echoMode 2 is TextInput.Password and 0 is TextInput.Normal.
        QCOMPARE(h.findItem(QStringLiteral("loginPassword"))->property("echoMode").toInt(), 2);
        QVERIFY(h.click(QStringLiteral("loginPasswordTrailing")));
        QTRY_COMPARE(h.findItem(QStringLiteral("loginPassword"))->property("echoMode").toInt(), 0);
        // Fails on any QML warning apart from the deliberate avatar ones, listing every warning
        // collected.
        QVERIFY2(unexpected(h.warnings).isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void registerDialog()
    {
        ViewHarness h;
        QVERIFY(h.start());
        QVERIFY(showLoginPage(h));
        // Opened with no properties, on top of the login page.
        QVERIFY(openDialog(h, QStringLiteral("RegisterDialog"), {}, QStringLiteral("registerSubmit")));
        // Cancel reads the same in both Chinese scripts. The confirm-password and Optional texts
        // are what tell zh from zh_Hant.
        if (!h.everyLook({
                .shot = QStringLiteral("register-dialog"),
                .texts = {{{}, "确认密码", "確認密碼", "Confirm Password"},
                          {"registerPhoneError", "选填", "選填", "Optional"},
                          {"registerCancel", "取消", "取消", "Cancel"}},
            }))
            return;
        // Untouched submit: the four required fields say so; then checks while typing.
        QVERIFY(h.click(QStringLiteral("registerSubmit")));
        QTRY_COMPARE(h.textOf(QStringLiteral("registerNameError")),
                     QStringLiteral("Please enter your name"));
        QCOMPARE(h.textOf(QStringLiteral("registerConfirmError")),
                 QStringLiteral("Please enter your password"));
        // Six letters pass the length rule but not the letters-and-numbers rule. The phone number
        // lacks a leading country code.
        typeInto(h, QStringLiteral("registerPassword"), QStringLiteral("abcdef"));
        typeInto(h, QStringLiteral("registerPhone"), QStringLiteral("138"));
        QTRY_COMPARE(h.textOf(QStringLiteral("registerPasswordError")),
                     QStringLiteral("Password must be 6-20 characters and include letters and numbers"));
        QCOMPARE(h.textOf(QStringLiteral("registerPhoneError")),
                 QStringLiteral("Phone number must start with country code (e.g. +1, +86)"));
        // Shown errors follow the UI language.
        h.locale->setLocale(QStringLiteral("zh"), QString());
        QTRY_COMPARE(h.textOf(QStringLiteral("registerNameError")), QStringLiteral("请输入姓名"));
        QCOMPARE(h.textOf(QStringLiteral("registerPasswordError")),
                 QStringLiteral("密码必须为6-20个字符，并包含字母和数字"));
        h.settle(300);
        h.grab(QStringLiteral("register-dialog-errors-dark-zh"));
        // Back to English so that the second PNG shows the same errors in English.
        h.locale->setLocale(QStringLiteral("en"), QString());
        h.settle(300);
        h.grab(QStringLiteral("register-dialog-errors-dark-en"));
        QVERIFY(h.click(QStringLiteral("registerCancel")));
        // The dialog counts as closed once no visible submit button can be found.
        QTRY_VERIFY(!h.findItem(QStringLiteral("registerSubmit")));
        QVERIFY2(unexpected(h.warnings).isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // From the keyboard: the login form starts in the e-mail field and the
    // registration form in the name field; Enter moves on to the next empty field and
    // registers once they are all filled. The registration panel hides the page.
    void keyboardOnLoginAndRegistration()
    {
        // The backend answers the IP and token requests the app makes, and registration with a
        // successful reply that carries a user id.
        FakeBackend backend;
        backend.serveIp(QStringLiteral("203.0.113.7"));
        backend.serveToken(QStringLiteral("api-tok"), QStringLiteral("2099-01-01T00:00:00Z"));
        backend.setDefault("POST", QStringLiteral("/api/auth/register"),
                           FakeReply::json({{QStringLiteral("status"), true},
                                            {QStringLiteral("data"),
                                             QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 7}}}}}}));
        ViewHarness h;
        // Pointed before start, so every service the UI reaches goes to the fake backend.
        h.ctx.pointAt(backend.url());
        QVERIFY(h.start());
        h.locale->setLocale(QStringLiteral("en"));
        QVERIFY(showLoginPage(h));
        const auto focused = [&] {
            // No focus item, or one without a name, both give an empty name.
            QQuickItem *item = h.window->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        QTRY_COMPARE(focused(), QStringLiteral("loginEmail"));

        QVERIFY(openDialog(h, QStringLiteral("RegisterDialog"), {}, QStringLiteral("registerSubmit")));
        QTRY_COMPARE(focused(), QStringLiteral("registerName"));
        // Opaque: nothing of the login page shows through the form.
        QQuickItem *panel = h.findItem(QStringLiteral("registerSubmit"))->parentItem();
        while (panel && !panel->property("background").value<QQuickItem *>())
            panel = panel->parentItem();
        QVERIFY(panel);
        QCOMPARE(panel->property("background").value<QQuickItem *>()->property("color").value<QColor>().alphaF(), 1.0);

        // Sends each byte as a key press, then Return, which the form handles by moving to the
        // next empty field.
        const auto typeAndEnter = [&](const char *text) {
            for (const char *c = text; *c; ++c)
                QTest::keyClick(h.window, *c);
            QTest::keyClick(h.window, Qt::Key_Return);
        };
        typeAndEnter("Lin");
        QTRY_COMPARE(focused(), QStringLiteral("registerEmail"));
        typeAndEnter("lin@example.com");
        QTRY_COMPARE(focused(), QStringLiteral("registerPassword"));
        typeAndEnter("abc123");
        QTRY_COMPARE(focused(), QStringLiteral("registerConfirm"));
        // With the confirm field still empty, each Return has only moved focus and no request has
        // been sent.
        QVERIFY(backend.requestsTo(QStringLiteral("/api/auth/register")).isEmpty());
        typeAndEnter("abc123");
        // The last Return completes the form and submits it. Exactly one request is expected, and
        // the dialog closes after the successful reply.
        QVERIFY(backend.waitForRequest("POST", QStringLiteral("/api/auth/register")));
        QCOMPARE(backend.requestsTo(QStringLiteral("/api/auth/register")).size(), 1);
        QTRY_VERIFY(!h.findItem(QStringLiteral("registerSubmit")));
        QVERIFY2(unexpected(h.warnings).isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void memberCenterAndDeletion()
    {
        ViewHarness h;
        QVERIFY(h.start());
        // The update below is applied only after the provider has finished its initial load.
        QVERIFY(QTest::qWaitFor([&] { return h.user->loadDone(); }, 5000));
        UserDataUpdate update;
        update.userName = QStringLiteral("林小明");
        update.email = QStringLiteral("lin@example.com");
        // Points at a file that does not exist, so the avatar falls back; the resulting load
        // warning is the one unexpected() filters out.
        update.avatar = QStringLiteral("/nonexistent/missing-avatar.png");
        update.hasUnlimitedChat = true;
        update.isLoggedIn = true;
        // Shown later as the text "1280" of memberIntegral.
        update.integral = 1280;
        // The holder the views read: asked for first, so the data land where QML looks.
        QQmlExpression holder(qmlContext(rootView(h)), rootView(h), QStringLiteral("UserProvider"));
        // The object QML resolves for that name is used rather than h.user, and it must be a
        // UserProvider.
        auto *user = qobject_cast<UserProvider *>(holder.evaluate().value<QObject *>());
        QVERIFY(user);
        bool done = false;
        // setting keeps the task alive until done turns true. The update was moved into the
        // coroutine's parameter, so it lives in the coroutine's frame.
        auto setting = applyUserData(user, std::move(update), &done);
        QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));

        // canDeleteAccount is passed in, and the delete button checked below depends on it.
        QVERIFY(openDialog(h, QStringLiteral("MemberCenterDialog"),
                           {{QStringLiteral("canDeleteAccount"), true}}, QStringLiteral("memberClose")));
        // No cached copy and a local address: opened as a file, which is missing.
        QTRY_VERIFY(h.findItem(QStringLiteral("memberAvatarFallback")));
        QVERIFY(h.findItem(QStringLiteral("memberDeleteAccount")));
        QCOMPARE(h.textOf(QStringLiteral("memberIntegral")), QStringLiteral("1280"));
        // The expiry text reads the same in both Chinese scripts; the level and logout texts tell
        // them apart.
        if (!h.everyLook({
                .shot = QStringLiteral("member-center"),
                .texts = {{"memberLevel", "免费会员", "免費會員", "Free Member"},
                          {"memberExpiry", "有效期至: 永久有效", "有效期至: 永久有效", "Valid Until: Unlimited"},
                          {"memberLogout", "退出登录", "退出登錄", "Logout"},
                          {"memberClose", "关闭", "關閉", "Close"}},
            }))
            return;
        // The marks are icon names: unlimited chat shows as included, priority support as not
        // included.
        QCOMPARE(h.findItem(QStringLiteral("benefitUnlimitedChatMark"))->property("text").toString(),
                 QStringLiteral("check_circle"));
        QCOMPARE(h.findItem(QStringLiteral("benefitPrioritySupportMark"))->property("text").toString(),
                 QStringLiteral("cancel"));

        // The dialog is given the code that the typed code is compared against.
        QVERIFY(openDialog(h, QStringLiteral("DeleteAccountDialog"),
                           {{QStringLiteral("verificationCode"), QStringLiteral("042719")}},
                           QStringLiteral("deleteConfirm")));
        if (!h.everyLook({
                .shot = QStringLiteral("delete-account"),
                .texts = {{{}, "您的本地数据和历史记录也将被清空。", "您的本地數據和歷史記錄也將被清空。",
                           "Your local data and history will also be cleared."},
                          {"deleteCancel", "取消", "取消", "Cancel"}},
            }))
            return;
        // Confirm stays disabled with an empty field. The code typed next has a trailing space, so
        // it does not match.
        QVERIFY(!h.findItem(QStringLiteral("deleteConfirm"))->isEnabled());
        typeInto(h, QStringLiteral("deleteCodeField"), QStringLiteral("042719 "));
        QTRY_COMPARE(h.textOf(QStringLiteral("deleteCodeFieldError")),
                     QStringLiteral("Verification code does not match"));
        QVERIFY(!h.findItem(QStringLiteral("deleteConfirm"))->isEnabled());
        h.settle(300);
        h.grab(QStringLiteral("delete-account-mismatch-dark-en"));
        // Backspace removes the trailing space. The code then matches, confirm is enabled and the
        // error item goes away.
        QTest::keyClick(h.window, Qt::Key_Backspace);
        QTRY_VERIFY(h.findItem(QStringLiteral("deleteConfirm"))->isEnabled());
        QVERIFY(!h.findItem(QStringLiteral("deleteCodeFieldError")));
        QVERIFY2(unexpected(h.warnings).isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object the window needs and runs every private slot, with
// init before it and cleanup after it.
QTEST_MAIN(TestAccountsView)
#include "test_accounts_view.moc"
