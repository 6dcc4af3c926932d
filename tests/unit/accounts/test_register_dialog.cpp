// The registration dialog: checks while typing, the untouched submit, and the attempts
// against the fake backend with their notices in the error line.
#include "accounts_fixture.h"
#include "widgets/account/register_dialog_state.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Registration endpoint; the tests count POSTs to it to tell whether a submit was sent or retried.
const QString kRegisterPath = QStringLiteral("/api/auth/register");
// Shown for an empty confirmation as well as an empty password.
const QString kEnterPassword = QStringLiteral("Please enter your password");
const QString kDiffer = QStringLiteral("Passwords do not match");
const QString kNetwork = QStringLiteral("Network error, please try again later");

// Valid name, e-mail and matching passwords; the phone is empty unless given, which keeps
// `phone_number` out of the request.
void fill(RegisterDialogState &dialog, const QString &phone = {})
{
    dialog.setName(QStringLiteral("Lin"));
    dialog.setEmail(QStringLiteral("lin@example.com"));
    dialog.setPassword(QStringLiteral("abc123"));
    dialog.setConfirmation(QStringLiteral("abc123"));
    dialog.setPhone(phone);
}

// Success reply holding a user object; `attempts` and `phoneSentOnlyWhenGiven` treat it as a
// completed registration.
FakeReply registered()
{
    return AccountsFixture::okReply(
        QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), 7},
                                                         {QStringLiteral("name"), QStringLiteral("Lin")}}}});
}
} // namespace

// Each private slot is one test; slots with a `_data` twin run once per row.
class RegisterDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each step sets one field; the errors of all five are compared after it.
    void checksWhileTyping_data()
    {
        QTest::addColumn<QStringList>("steps");  // "field=value"
        QTest::addColumn<QStringList>("errors"); // name, e-mail, password, confirmation, phone
        // A name is reported missing only after it was touched and then cleared.
        QTest::newRow("name typed and cleared")
            << QStringList{"name=L", "name="} << QStringList{"Please enter your name", "", "", "", ""};
        QTest::newRow("bad e-mail") << QStringList{"email=lin@x"}
                                    << QStringList{"", "Please enter a valid email", "", "", ""};
        // "abcdef" has the right length but no digit, so it fails the letters-and-numbers rule.
        QTest::newRow("weak password")
            << QStringList{"password=abcdef"}
            << QStringList{"", "", "Password must be 6-20 characters and include letters and numbers", "",
                           ""};
        QTest::newRow("password emptied")
            << QStringList{"password=a", "password="} << QStringList{"", "", kEnterPassword, "", ""};
        QTest::newRow("confirmation differs")
            << QStringList{"password=abc123", "confirmation=abc12"} << QStringList{"", "", "", kDiffer, ""};
        QTest::newRow("confirmation emptied")
            << QStringList{"password=abc123", "confirmation=a", "confirmation="}
            << QStringList{"", "", "", kEnterPassword, ""};
        // Changing the password after the confirmation rechecks the confirmation; the mismatch
        // error shows on the confirmation, not on the password.
        QTest::newRow("password changed away from confirmation")
            << QStringList{"password=abc123", "confirmation=abc123", "password=abc1234"}
            << QStringList{"", "", "", kDiffer, ""};
        // "abc12" has five characters, so the password gets the length rule's error. The
        // confirmation now matches, so its mismatch error is gone.
        QTest::newRow("password changed back to confirmation")
            << QStringList{"password=abc123", "confirmation=abc12", "password=abc12"}
            << QStringList{"", "", "Password must be 6-20 characters and include letters and numbers", "",
                           ""};
        // A password change clears the empty-field error that an emptied confirmation had shown.
        QTest::newRow("password change clears an empty confirmation's error")
            << QStringList{"password=abc123", "confirmation=a", "confirmation=", "password=abc1234"}
            << QStringList{"", "", "", "", ""};
        // The phone needs a leading '+', and an emptied phone shows no error because the field is
        // optional.
        QTest::newRow("phone without country code")
            << QStringList{"phone=138"}
            << QStringList{"", "", "", "", "Phone number must start with country code (e.g. +1, +86)"};
        QTest::newRow("phone emptied")
            << QStringList{"phone=138", "phone="} << QStringList{"", "", "", "", ""};
    }
    void checksWhileTyping()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, errors);
        AccountsFixture f;
        RegisterDialogState dialog;
        for (const QString &step : steps) {
            // Splits at the first '='; the value is the rest, so "name=" sets an empty name.
            const QString field = step.section(QLatin1Char('='), 0, 0);
            const QString value = step.section(QLatin1Char('='), 1);
            // `setProperty` returns true only for a declared property, so a misspelled field fails
            // the test instead of adding a dynamic property.
            QVERIFY(dialog.setProperty(field.toLatin1().constData(), value));
        }
        const QStringList actual{dialog.nameError(), dialog.emailError(), dialog.passwordError(),
                                 dialog.confirmationError(), dialog.phoneError()};
        QCOMPARE(actual, errors);
    }

    void untouchedSubmitMarksFieldsAndSendsNothing()
    {
        AccountsFixture f;
        RegisterDialogState dialog;
        // An untouched submit marks the four required fields, leaves the phone without error, ends
        // loading and sends nothing.
        runTask(dialog._handleRegister());
        QCOMPARE(dialog.nameError(), QStringLiteral("Please enter your name"));
        QCOMPARE(dialog.emailError(), QStringLiteral("Please enter your email"));
        QCOMPARE(dialog.passwordError(), kEnterPassword);
        QCOMPARE(dialog.confirmationError(), kEnterPassword);
        QCOMPARE(dialog.phoneError(), QString());
        QVERIFY(!dialog.loading());
        QVERIFY(f.backend.requestsTo(kRegisterPath).isEmpty());
    }

    // A touched field keeps its own error; a bad phone alone also stops the submit.
    void partlyFilledSubmit()
    {
        AccountsFixture f;
        RegisterDialogState dialog;
        // The touched e-mail keeps its validity error instead of the missing-e-mail text, while
        // the untouched name gets the missing-name text.
        dialog.setEmail(QStringLiteral("lin@x"));
        runTask(dialog._handleRegister());
        QCOMPARE(dialog.emailError(), QStringLiteral("Please enter a valid email"));
        QCOMPARE(dialog.nameError(), QStringLiteral("Please enter your name"));

        RegisterDialogState other;
        // "+0" passes the typing check's leading '+', but the submit check rejects it with a
        // different text and sends nothing.
        fill(other, QStringLiteral("+0"));
        runTask(other._handleRegister());
        QCOMPARE(other.phoneError(), QStringLiteral("Please enter a valid phone number"));
        QVERIFY(f.backend.requestsTo(kRegisterPath).isEmpty());
    }

    // "drop": no HTTP answer; "ok": registered; anything else: a 422 with that message.
    void attempts_data()
    {
        // Replies are scripted in order, one per attempt.
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QString>("finalError");
        QTest::addColumn<int>("retryNotices");
        QTest::addColumn<bool>("closes");
        QTest::newRow("registered") << QStringList{"ok"} << QString() << 0 << true;
        QTest::newRow("two network failures, then registered")
            << QStringList{"drop", "drop", "ok"} << QString() << 2 << true;
        // Three drops end the attempts: two retry notices, then the plain network text without the
        // retry line.
        QTest::newRow("three network failures")
            << QStringList{"drop", "drop", "drop"} << kNetwork << 2 << false;
        // A 422 is not retried. This message is replaced by the dialog's own text, while the phone
        // message below is shown as sent.
        QTest::newRow("e-mail taken at once")
            << QStringList{"Email already registered"}
            << QStringLiteral("This email has already been registered") << 0 << false;
        QTest::newRow("network failure, then phone refused")
            << QStringList{"drop", "Invalid phone number format"}
            << QStringLiteral("Invalid phone number format") << 1 << false;
    }
    void attempts()
    {
        QFETCH(QStringList, replies);
        QFETCH(QString, finalError);
        QFETCH(int, retryNotices);
        QFETCH(bool, closes);
        AccountsFixture f;
        for (const QString &reply : replies) {
            if (reply == QLatin1String("drop"))
                f.backend.script("POST", kRegisterPath, AccountsFixture::dropped());
            else if (reply == QLatin1String("ok"))
                f.backend.script("POST", kRegisterPath, registered());
            else
                f.backend.script("POST", kRegisterPath,
                                 FakeReply::json({{QStringLiteral("message"), reply}}, 422));
        }
        RegisterDialogState dialog;
        fill(dialog);
        QSignalSpy closed(&dialog, &RegisterDialogState::closeRequested);
        // Every text the error line shows, in order (an attempt clears it first).
        QStringList shownErrors{QString()};
        connect(&dialog, &RegisterDialogState::generalErrorChanged, this, [&] {
            if (shownErrors.last() != dialog.generalError())
                shownErrors << dialog.generalError();
        });

        runTask(dialog._handleRegister());

        // One request per scripted reply, so the attempts stop exactly where the list ends.
        QCOMPARE(f.backend.requestsTo(kRegisterPath).size(), replies.size());
        QCOMPARE(shownErrors.count(kNetwork + QStringLiteral("\nRetry")), retryNotices);
        QCOMPARE(dialog.generalError(), finalError);
        QVERIFY(!dialog.loading());
        QCOMPARE(closed.size(), closes ? 1 : 0);
        if (closes) {
            QCOMPARE(closed.first().first().toBool(), true);
            QVERIFY(f.logText().contains(QStringLiteral("Registration successful")));
        }
        // Every failed attempt logs an attempt line; a successful one does not.
        QCOMPARE(f.logText().count(QStringLiteral("Registration error (attempt ")),
                 replies.size() - (closes ? 1 : 0));
    }

    // The error line and the retry notice are written in the language shown now, also
    // when it changes after they appeared.
    void errorLineFollowsLanguage()
    {
        AccountsFixture f;
        // Every attempt is dropped, so the dialog shows retry notices and then the final network
        // error.
        f.backend.setDefault("POST", kRegisterPath, AccountsFixture::dropped());
        RegisterDialogState dialog;
        fill(dialog);
        // The language changes while the first retry notice shows.
        QString noticeAfterChange;
        connect(&dialog, &RegisterDialogState::generalErrorChanged, this, [&] {
            // The language changes inside the handler for the first retry notice; the text read
            // right after shows whether the notice was rewritten at once.
            if (noticeAfterChange.isEmpty() && dialog.generalError() == kNetwork + QStringLiteral("\nRetry")) {
                f.nav().uiLanguage = UiLanguage::ZhHant;
                f.locale->setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
                noticeAfterChange = dialog.generalError();
            }
        });
        runTask(dialog._handleRegister());
        // The retry notice, including its second line, appears in Traditional Chinese after the
        // switch.
        QCOMPARE(noticeAfterChange, QStringLiteral("網絡錯誤，請稍後重試\n重試"));
        QCOMPARE(dialog.generalError(), QStringLiteral("網絡錯誤，請稍後重試"));
        // After the submit has ended, a later language change still emits `generalErrorChanged`
        // and rewrites the final error.
        QSignalSpy changed(&dialog, &RegisterDialogState::generalErrorChanged);
        f.nav().uiLanguage = UiLanguage::Zh;
        f.locale->setLocale(QStringLiteral("zh"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(dialog.generalError(), QStringLiteral("网络错误，请稍后重试"));
    }

    void phoneSentOnlyWhenGiven()
    {
        AccountsFixture f;
        f.backend.setDefault("POST", kRegisterPath, registered());
        RegisterDialogState without;
        fill(without);
        runTask(without._handleRegister());
        RegisterDialogState with;
        fill(with, QStringLiteral("+8613800138000"));
        runTask(with._handleRegister());
        const auto requests = f.backend.requestsTo(kRegisterPath);
        QCOMPARE(requests.size(), 2);
        // Without a phone the body has no `phone_number` key at all, not an empty value.
        QVERIFY(!requests.at(0).json().contains(QStringLiteral("phone_number")));
        QCOMPARE(requests.at(1).json().value(QStringLiteral("phone_number")).toString(),
                 QStringLiteral("+8613800138000"));
        QCOMPARE(requests.at(1).json().value(QStringLiteral("name")).toString(), QStringLiteral("Lin"));
    }

    // Cancelling ends the attempts: nothing is retried for a dialog that is gone.
    void closedDialogStopsRetrying()
    {
        AccountsFixture f;
        // The first POST drops after 100 ms. Any later POST would succeed by default, so a retry
        // would show up in the request count.
        FakeReply slowDrop = AccountsFixture::dropped();
        slowDrop.delayMs = 100;
        f.backend.script("POST", kRegisterPath, slowDrop);
        f.backend.setDefault("POST", kRegisterPath, registered());
        auto dialog = std::make_unique<RegisterDialogState>();
        fill(*dialog);
        auto running = dialog->_handleRegister();
        // The dialog is destroyed only once the first request is really in flight.
        QVERIFY(f.backend.waitForRequest("POST", kRegisterPath));
        dialog.reset();
        runTask(std::move(running));
        // The extra 20 ms gives any retry that was still pending time to reach the backend before
        // the requests are counted.
        QTest::qWait(20);
        QCOMPARE(f.backend.requestsTo(kRegisterPath).size(), 1);
    }
};

QTEST_GUILESS_MAIN(RegisterDialogTest)
#include "test_register_dialog.moc"
