// The login form against the fake backend and the recording navigator: the attempts,
// their message bars and alert, the guard against a second login, a form closed
// meanwhile, a missing keyring, the registration answer and the language choice.
#include "accounts_fixture.h"
#include "utils/form_validators.h"
#include "widgets/account/login_dialog_state.h"

#include <QTest>

namespace {
// This is what messageTexts() should hold for each retry bar: the network text followed by its
// Retry action label.
const QString kRetryBar = QStringLiteral("Network error, please try again later Retry");
const QString kLoginPath = QStringLiteral("/api/auth/login");

// The form is filled with fields that pass validation, so _handleLogin reaches the backend. It is
// returned through a unique_ptr so closedFormShowsNothing can destroy it while an attempt is still
// running.
std::unique_ptr<LoginDialogState> filledForm()
{
    auto form = std::make_unique<LoginDialogState>();
    form->setEmail(QStringLiteral("lin@example.com"));
    form->setPassword(QStringLiteral("secret1"));
    return form;
}
} // namespace

class LoginDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // "drop": no HTTP answer; "ok": a full login; anything else: the server's message.
    void attempts_data()
    {
        QTest::addColumn<QStringList>("replies");
        // retryBars is the number of Info bars expected. A network failure shows one only when
        // another attempt follows it. The last failure shows the alert instead.
        QTest::addColumn<int>("retryBars");
        QTest::addColumn<QString>("alert"); // empty: no alert
        QTest::addColumn<bool>("leaves");
        QTest::newRow("two network failures, then success")
            << QStringList{"drop", "drop", "ok"} << 2 << QString() << true;
        // Three drops give three requests but only two bars. The third failure ends the tries with
        // the alert, so no fourth request is made.
        QTest::newRow("three network failures")
            << QStringList{"drop", "drop", "drop"} << 2
            << QStringLiteral("Network error, please try again later") << false;
        QTest::newRow("expired token at once")
            << QStringList{QStringLiteral("Token无效或已过期")} << 0
            << QStringLiteral("Login expired, please login again") << false;
        QTest::newRow("wrong password at once")
            << QStringList{QStringLiteral("密码错误")} << 0
            << QStringLiteral("Login failed, please check your email and password") << false;
        // A network failure is retried once. The credential refusal on the second attempt then
        // ends the tries at once, with no bar.
        QTest::newRow("network failure, then wrong password")
            << QStringList{"drop", QStringLiteral("密码错误")} << 1
            << QStringLiteral("Login failed, please check your email and password") << false;
    }
    void attempts()
    {
        QFETCH(QStringList, replies);
        QFETCH(int, retryBars);
        QFETCH(QString, alert);
        QFETCH(bool, leaves);
        AccountsFixture f;
        // Each scripted reply answers one login POST, in order. "ok" also sets a default credit
        // reply for the refresh that follows a login.
        for (const QString &reply : replies) {
            if (reply == QLatin1String("drop"))
                f.backend.script("POST", kLoginPath, AccountsFixture::dropped());
            else if (reply == QLatin1String("ok"))
                f.scriptLoginSuccess();
            else
                f.backend.script(
                    "POST", kLoginPath,
                    FakeReply::json({{QStringLiteral("status"), false}, {QStringLiteral("message"), reply}}));
        }
        auto form = filledForm();
        runTask(form->_handleLogin());

        // Requests match the scripted replies exactly, which proves retries stop right after a
        // success or a non-network refusal.
        QCOMPARE(f.backend.requestsTo(kLoginPath).size(), replies.size());
        QCOMPARE(f.nav().messageTexts(), QStringList(QVector<QString>(retryBars, kRetryBar)));
        // Retry bars are always of Info kind, never warnings or errors.
        for (const auto &m : f.nav().messages)
            QCOMPARE(m.kind, MessageKind::Info);
        if (alert.isEmpty()) {
            QVERIFY(f.nav().dialogs.isEmpty());
        } else {
            QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("AlertDialog")});
            const QVariantMap props = f.nav().dialogs.first().properties;
            QCOMPARE(props.value(QStringLiteral("title")).toString(), QStringLiteral("Login Error"));
            QCOMPARE(props.value(QStringLiteral("message")).toString(), alert);
            QCOMPARE(props.value(QStringLiteral("buttonText")).toString(), QStringLiteral("Close"));
        }
        if (leaves) {
            // A success replaces the route stack with "/" exactly once and leaves the session
            // logged in.
            QCOMPARE(f.nav().routes.size(), 1);
            QCOMPARE(f.nav().routes.first().op, QStringLiteral("replace"));
            QCOMPARE(f.nav().routes.first().route, QStringLiteral("/"));
            QVERIFY(f.user->isLoggedIn());
        } else {
            QVERIFY(f.nav().routes.isEmpty());
            QVERIFY(!f.user->isLoggedIn());
        }
        // The loading flag is cleared on every path, whether the login succeeds or fails.
        QVERIFY(!form->loading());
        // Each failed attempt logs one "Login error (attempt " line, and the successful one logs
        // none. For drop, drop, ok: three requests and two lines.
        QCOMPARE(f.logText().count(QStringLiteral("Login error (attempt ")),
                 replies.size() - (leaves ? 1 : 0));
    }

    // Only a refusal of the credentials blames them: a failed token or login request of
    // any other kind shows the network or the server text.
    void badRepliesBlameNoPassword_data()
    {
        // Each bad reply is tried once on the token GET and once on the login POST. A 502 page
        // reads as server trouble for the token but network trouble for the login. A 500 envelope
        // reads as server trouble in both. Bodies that do not parse as an object read as network
        // trouble. Only a 422 or a 200 with status false blames the credentials. A 429 that
        // carries a message shows that message as it stands.
        const QString network = QStringLiteral("Network error, please try again later");
        const QString server = QStringLiteral("Server Error");
        const QString blamed = QStringLiteral("Login failed, please check your email and password");
        const QByteArray html("<html><body>Bad gateway</body></html>");
        QTest::addColumn<bool>("tokenRequest"); // the token request fails, else the login
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("alert");
        // This is a JSON 200 whose body ends after 5 bytes, so it cannot be parsed.
        const auto cut = [] {
            FakeReply r = FakeReply::json({{QStringLiteral("status"), true}});
            r.cutAfter = 5;
            return r;
        };
        for (bool token : {true, false}) {
            const char *step = token ? "token: " : "login: ";
            // The step is prefixed to each row name so the token and login loops give distinct
            // tags.
            const auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(step + QString::fromLatin1(name))); };
            row("502 HTML") << token << FakeReply::text(html, 502) << (token ? server : network);
            if (token)
                row("refused (403)") << token << FakeReply::json({{QStringLiteral("status"), false}}, 403) << server;
            row("500 envelope") << token << FakeReply::json({{QStringLiteral("message"), QStringLiteral("boom")}}, 500)
                                << server;
            row("HTML") << token << FakeReply::text(html) << network;
            row("empty") << token << FakeReply::text({}) << network;
            // 5 MB of non-JSON shows that a large unparseable body also ends as a network failure.
            row("5 MB of junk") << token << FakeReply::text(QByteArray(5 * 1024 * 1024, 'x')) << network;
            row("cut") << token << cut() << network;
            row("a list") << token << FakeReply::text("[1,2]") << network;
        }
        QTest::newRow("login: wrong password (422)")
            << false << FakeReply::json({{QStringLiteral("message"), QStringLiteral("密码错误")}}, 422) << blamed;
        QTest::newRow("login: too many failed logins (429)")
            << false
            << FakeReply::json({{QStringLiteral("message"), QStringLiteral("Too many failed logins. Try again in 4 seconds.")}},
                               429)
            << QStringLiteral("Too many failed logins. Try again in 4 seconds.");
        QTest::newRow("login: 429 without words") << false << FakeReply::json({}, 429) << server;
        QTest::newRow("login: refused (200, status false)")
            << false
            << FakeReply::json({{QStringLiteral("status"), false}, {QStringLiteral("message"), QStringLiteral("x")}})
            << blamed;
    }
    void badRepliesBlameNoPassword()
    {
        QFETCH(bool, tokenRequest);
        QFETCH(FakeReply, reply);
        QFETCH(QString, alert);
        AccountsFixture f;
        // The token GET is matched by path prefix. The login reply is set as a default, so every
        // retry of the login meets the same bad answer.
        if (tokenRequest)
            f.backend.scriptPrefix("GET", QStringLiteral("/api/token/"), reply);
        else
            f.backend.setDefault("POST", kLoginPath, reply);
        auto form = filledForm();
        runTask(form->_handleLogin());
        // However many retries run, exactly one alert ends the attempt.
        QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("AlertDialog")});
        QCOMPARE(f.nav().dialogs.first().properties.value(QStringLiteral("message")).toString(), alert);
        QVERIFY(!f.user->isLoggedIn());
        QVERIFY(!form->loading());
    }

    // The alert holds the form in its loading state until it is dismissed.
    void alertIsAwaited()
    {
        AccountsFixture f;
        // holdDialogs keeps the alert open until it is answered, so the test can watch the form
        // between the alert appearing and the task ending.
        f.nav().holdDialogs(QStringLiteral("AlertDialog"));
        f.backend.script(
            "POST", kLoginPath,
            FakeReply::json({{QStringLiteral("status"), false}, {QStringLiteral("message"), "x"}}));
        auto form = filledForm();
        auto running = form->_handleLogin();
        QVERIFY(waitUntil([&] { return !f.nav().dialogs.isEmpty(); }));
        // The form is still loading while the alert is open, because _handleLogin awaits the alert
        // before clearing the flag.
        QVERIFY(form->loading());
        // Answering with an empty result dismisses the alert and lets the task run to its end.
        f.nav().answerOpenDialog(QStringLiteral("AlertDialog"), {});
        runTask(std::move(running));
        QVERIFY(!form->loading());
    }

    // Enter in the password field reaches _handleLogin even while a login runs.
    void secondSubmitWhileLoadingIsIgnored()
    {
        AccountsFixture f;
        // This answer names its session key "token" instead of "access_token". The final route to
        // "/" shows it still completes a login.
        FakeReply slow = AccountsFixture::okReply(QJsonObject{
            {QStringLiteral("token"), QStringLiteral("sess-2")},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("username"), QStringLiteral("Lin")}}}});
        // The 150 ms delay keeps the first login in flight while the next two calls are made.
        slow.delayMs = 150;
        f.backend.script("POST", kLoginPath, slow);
        f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                             AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 3}}));

        auto form = filledForm();
        auto first = form->_handleLogin();
        QVERIFY(form->loading());
        // While loading is true these calls return without sending anything.
        runTask(form->_handleLogin());
        runTask(form->_handleLogin());
        runTask(std::move(first));
        // Only one POST was made and one route was taken, so neither extra submit started a login.
        QCOMPARE(f.backend.requestsTo(kLoginPath).size(), 1);
        QCOMPARE(f.nav().routeNames(), QStringList{QStringLiteral("/")});
    }

    void invalidFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        // With both fields empty, both errors show and no request is sent.
        QTest::newRow("both empty") << QString() << QString() << QStringLiteral("Please enter your email")
                                    << QStringLiteral("Please enter your password");
        // The password only has to be non-empty here. Its only error is emptiness, so "x" gets no
        // password error.
        QTest::newRow("bad e-mail") << QStringLiteral("lin@example") << QStringLiteral("x")
                                    << QStringLiteral("Please enter a valid email") << QString();
    }
    void invalidFieldsSendNothing()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        AccountsFixture f;
        LoginDialogState form;
        form.setEmail(email);
        form.setPassword(password);
        runTask(form._handleLogin());
        QCOMPARE(form.emailError(), emailError);
        QCOMPARE(form.passwordError(), passwordError);
        QVERIFY(!form.loading());
        QVERIFY(f.backend.requestsTo(kLoginPath).isEmpty());
        // A shown error follows the text from then on.
        form.setEmail(QStringLiteral("lin@example.com"));
        QCOMPARE(form.emailError(), QString());
    }

    // Closed while the attempt runs: no alert, no bar, no route.
    void closedFormShowsNothing()
    {
        AccountsFixture f;
        FakeReply slowDrop = AccountsFixture::dropped();
        // The 100 ms delay lets the form be destroyed after the request has left but before the
        // answer arrives.
        slowDrop.delayMs = 100;
        f.backend.script("POST", kLoginPath, slowDrop);
        auto form = filledForm();
        auto running = form->_handleLogin();
        // The test waits for the request to be sent, so the form is closed mid-attempt and not
        // before the first try.
        QVERIFY(f.backend.waitForRequest("POST", kLoginPath));
        // The task must finish after its form is gone without touching it or showing anything.
        form.reset();
        runTask(std::move(running));
        QVERIFY(f.nav().dialogs.isEmpty());
        QVERIFY(f.nav().messages.isEmpty());
        QVERIFY(f.nav().routes.isEmpty());
        // The drop would normally be retried, but after the close no second request is sent.
        QCOMPARE(f.backend.requestsTo(kLoginPath).size(), 1);
    }

    // Without a keyring the login cannot be kept; no retry, and the alert says why.
    void missingKeyringIsExplainedAtOnce()
    {
        AccountsFixture f;
        // Every credential-store call fails as if no keyring exists. The login answer itself
        // succeeds, but the session cannot be kept.
        f.credentials.failEveryCall(InMemoryCredentialStore::unavailableError());
        f.scriptLoginSuccess();
        auto form = filledForm();
        runTask(form->_handleLogin());
        // No retry bar appears: this failure ends the attempt at once.
        QVERIFY(f.nav().messages.isEmpty());
        QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("AlertDialog")});
        QCOMPARE(f.nav().dialogs.first().properties.value(QStringLiteral("message")).toString(),
                 FormValidators::keyringMissingText());
        // No route is taken, so the user stays on the form.
        QVERIFY(f.nav().routes.isEmpty());
    }

    void registrationAnswer_data()
    {
        // A true answer means the register dialog reported success. A null QVariant is what a
        // cancelled dialog returns.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("announced");
        QTest::newRow("registered") << QVariant(true) << true;
        QTest::newRow("cancelled") << QVariant() << false;
    }
    void registrationAnswer()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, announced);
        AccountsFixture f;
        // scriptDialog answers the RegisterDialog as soon as it opens, with the row's value.
        f.nav().scriptDialog(QStringLiteral("RegisterDialog"), answer);
        LoginDialogState form;
        runTask(form._showRegisterDialog());
        QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("RegisterDialog")});
        if (announced) {
            QCOMPARE(f.nav().messageTexts(),
                     QStringList{QStringLiteral("Registration successful, please login")});
            // The success notice is a Success-kind bar, unlike the Info retry bars.
            QCOMPARE(f.nav().messages.first().kind, MessageKind::Success);
        } else {
            QVERIFY(f.nav().messages.isEmpty());
        }
    }

    void languageSelector_data()
    {
        // The selector maps the stored locale to a menu code: "zh" becomes "zh_CN", and "en" and
        // "en_US" become "en_US". "zh_Hant" and any other language pass through unchanged.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("code");
        QTest::newRow("simplified") << QStringLiteral("zh") << QStringLiteral("zh_CN");
        QTest::newRow("traditional") << QStringLiteral("zh_Hant") << QStringLiteral("zh_Hant");
        QTest::newRow("english default") << QStringLiteral("en_US") << QStringLiteral("en_US");
        QTest::newRow("english bare") << QStringLiteral("en") << QStringLiteral("en_US");
        QTest::newRow("other language") << QStringLiteral("fr") << QStringLiteral("fr");
    }
    void languageSelector()
    {
        QFETCH(QString, stored);
        QFETCH(QString, code);
        AccountsFixture f;
        f.locale->setLocale(AppLocale::fromString(stored));
        LoginDialogState form;
        QCOMPARE(form._getLanguageCode(), code);
    }

    void changeLanguage()
    {
        AccountsFixture f;
        LoginDialogState form;
        form._changeLanguage(QStringLiteral("zh_Hant"));
        QCOMPARE(f.locale->uiLanguage(), UiLanguage::ZhHant);
        // Changing the language both switches the locale provider and stores the code under the
        // "locale" preference.
        QCOMPARE(f.ctx.preferences->getString(QStringLiteral("locale")), QStringLiteral("zh_Hant"));
        QCOMPARE(form._getLanguageCode(), QStringLiteral("zh_Hant"));
        form._changeLanguage(QStringLiteral("zh_CN"));
        QCOMPARE(f.locale->uiLanguage(), UiLanguage::Zh);
        QCOMPARE(form._getLanguageCode(), QStringLiteral("zh_CN"));
        // An empty code changes nothing: the locale stays "zh_CN".
        form._changeLanguage(QString());
        QCOMPARE(f.locale->localeText(), QStringLiteral("zh_CN"));
        form._changeLanguage(QStringLiteral("en"));
        // "en" is stored as given, while the selector still shows it as "en_US".
        QCOMPARE(f.locale->localeText(), QStringLiteral("en"));
        QCOMPARE(form._getLanguageCode(), QStringLiteral("en_US"));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the login form state is driven without any
// widget.
QTEST_GUILESS_MAIN(LoginDialogTest)
#include "test_login_dialog.moc"
