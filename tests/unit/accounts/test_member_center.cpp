// The member centre: the deletion setting and its decision, the two backend calls,
// credit refresh, logout, and the code-confirmed account deletion.
#include "accounts_fixture.h"
#include "utils/preferences_store.h"
#include "widgets/account/delete_account_dialog_state.h"
#include "widgets/account/member_center.h"
#include "widgets/account/member_center_dialog_state.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

// One scripted answer of a table row: status, body, or no answer at all.
struct FakeReplyRow
{
    int status = 200;
    QByteArray body;
    bool drop = false;
};
Q_DECLARE_METATYPE(FakeReplyRow)

namespace {
// Setting endpoint that `_show` reads before opening the member centre; the reply decides the
// dialog's `canDeleteAccount` property.
const QString kSettingPath = QStringLiteral("/api/setting/deluser");
// Deletion endpoint, called with DELETE and the language as a query value.
const QString kDeletePath = QStringLiteral("/api/auth/delete-user");
// Token `signIn` stores; the Authorization header, the keyring entry and the in-memory token are
// all compared against it.
const QString kSession = QStringLiteral("sess-77");

// A signed-in user as a remembered start-up leaves it: token saved and in memory.
void signIn(AccountsFixture &f)
{
    // Both the keyring entry and the in-memory token are set because the tests check each one
    // apart: a refused deletion must keep both, a successful one must clear both.
    f.credentials.entries.insert(ApiTokenManager::storageKey, kSession);
    ApiService::instance().setSessionToken(kSession);
    // A logged-in user named Lin with a balance of 30. `refreshCredits` expects 30 to remain when
    // the server fails, and `refusedDeletionKeepsEverything` expects the name in the preferences.
    UserDataUpdate update;
    update.userName = QStringLiteral("Lin");
    update.isLoggedIn = true;
    update.integral = 30;
    // `runTask` drives the asynchronous setter to completion before the test goes on.
    runTask(f.user->setUserData(std::move(update)));
}
} // namespace

// Each private slot is one test; a slot with a `_data` twin runs once per row of that table.
class MemberCenterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows show the decision. Only the value 2, as text or number, either in `data.value` or
    // as `data` itself, enables deletion. "2 " is not trimmed, `true` is not taken as 2, and
    // `status` false refuses even with value 2.
    void deletionSetting_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("value text 2") << QByteArray(R"({"status":true,"data":{"value":"2"}})") << true;
        QTest::newRow("value number 2") << QByteArray(R"({"status":true,"data":{"value":2}})") << true;
        // This row has no `status` field, only `code` 0, and still counts as allowed.
        QTest::newRow("data text 2") << QByteArray(R"({"code":0,"data":"2"})") << true;
        QTest::newRow("data number 2") << QByteArray(R"({"status":true,"data":2})") << true;
        QTest::newRow("value 1") << QByteArray(R"({"status":true,"data":{"value":1}})") << false;
        QTest::newRow("value text 1") << QByteArray(R"({"status":true,"data":{"value":"1"}})") << false;
        QTest::newRow("value text 2 with blank")
            << QByteArray(R"({"status":true,"data":{"value":"2 "}})") << false;
        QTest::newRow("object without value")
            << QByteArray(R"({"status":true,"data":{"name":"deluser"}})") << false;
        QTest::newRow("no data") << QByteArray(R"({"status":true})") << false;
        QTest::newRow("data null") << QByteArray(R"({"status":true,"data":null})") << false;
        QTest::newRow("data true") << QByteArray(R"({"status":true,"data":true})") << false;
        QTest::newRow("refused") << QByteArray(R"({"status":false,"data":{"value":"2"}})") << false;
    }
    void deletionSetting()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, allowed);
        AccountsFixture f;
        f.backend.script("GET", kSettingPath, FakeReply::text(reply));
        // `_show` fetches the setting first and then opens the dialog, carrying the decision as a
        // property.
        runTask(MemberCenter::_show({}, false));

        QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("MemberCenterDialog")});
        QCOMPARE(f.nav().dialogs.first().properties.value(QStringLiteral("canDeleteAccount")).toBool(),
                 allowed);
        // One GET per opening, asking for JSON and carrying an X-API-TOKEN header; only the
        // header's presence is checked, not its value.
        const auto requests = f.backend.requestsTo(kSettingPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().header("Accept"), QByteArray("application/json"));
        QVERIFY(requests.first().hasHeader("X-API-TOKEN"));
    }

    // A failing setting only hides the button; the dialog still opens.
    void settingFailures_data()
    {
        QTest::addColumn<FakeReplyRow>("reply");
        QTest::addColumn<QString>("error");
        // The expected texts nest an outer request-failed prefix around an inner setting-failed
        // one. The inner text is the server's `message`, or a fixed unknown-error text for a
        // missing message, a 500 or a non-JSON body. A dropped connection puts `ClientException`
        // right after the outer prefix.
        QTest::newRow("refused with message")
            << FakeReplyRow{200, R"({"status":false,"message":"off"})", false}
            << QStringLiteral("Exception: 获取系统设置请求失败: Exception: 获取系统设置失败: off");
        QTest::newRow("server error without message")
            << FakeReplyRow{500, R"({"status":true})", false}
            << QStringLiteral("Exception: 获取系统设置请求失败: Exception: 获取系统设置失败: 未知错误");
        QTest::newRow("not JSON")
            << FakeReplyRow{200, "<html>", false}
            << QStringLiteral("Exception: 获取系统设置请求失败: Exception: 获取系统设置失败: 未知错误");
        QTest::newRow("no answer") << FakeReplyRow{0, "", true}
                                   << QStringLiteral("Exception: 获取系统设置请求失败: ClientException");
    }
    void settingFailures()
    {
        QFETCH(FakeReplyRow, reply);
        QFETCH(QString, error);
        AccountsFixture f;
        // `FakeReply::text` takes only body and status, so the drop flag is copied over
        // separately.
        FakeReply scripted = FakeReply::text(reply.body, reply.status);
        scripted.dropConnection = reply.drop;
        // The reply must answer two requests here, the direct call and the one inside `_show`, so
        // it is set as the default rather than scripted once.
        f.backend.setDefault("GET", kSettingPath, scripted);
        // Only the start is compared, so anything the exception adds after it does not matter.
        QVERIFY(thrownText(ApiService::instance().getSystemSetting()).startsWith(error));
        QVERIFY(f.logText().contains(QStringLiteral("获取系统设置异常")));

        runTask(MemberCenter::_show({}, false));
        QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("MemberCenterDialog")});
        QCOMPARE(f.nav().dialogs.first().properties.value(QStringLiteral("canDeleteAccount")).toBool(),
                 false);
        // `_show` logs its own preload failure and still opens the dialog, with deletion hidden.
        QVERIFY(f.logText().contains(QStringLiteral("预加载删除用户设置失败")));
    }

    // The page that asked is gone, or no window is shown: nothing opens.
    void noDialogWithoutItsCaller()
    {
        AccountsFixture f;
        FakeReply slow = FakeReply::json({{QStringLiteral("status"), true}, {QStringLiteral("data"), 2}});
        // The 80 ms delay keeps the setting request pending while the caller is destroyed.
        slow.delayMs = 80;
        f.backend.setDefault("GET", kSettingPath, slow);
        auto caller = std::make_unique<QObject>();
        // The task starts, the caller is deleted, and only then is the task awaited; the finished
        // fetch must not open a dialog for a gone caller.
        auto running = MemberCenter::_show(caller.get(), true);
        caller.reset();
        runTask(std::move(running));
        QVERIFY(f.nav().dialogs.isEmpty());

        // With the navigator not attached, even a call without a caller opens nothing.
        f.nav().attached = false;
        runTask(MemberCenter::_show({}, false));
        QVERIFY(f.nav().dialogs.isEmpty());
    }

    void deleteUserRequest()
    {
        AccountsFixture f;
        signIn(f);
        // `code` 0 in the body is the success answer.
        f.backend.script("DELETE", kDeletePath, FakeReply::json({{QStringLiteral("code"), 0}}));
        const QJsonObject reply = runTask(ApiService::instance().deleteUser(QStringLiteral("zh")));
        QCOMPARE(reply.value(QStringLiteral("code")).toInt(), 0);

        const auto requests = f.backend.requestsTo(kDeletePath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("DELETE"));
        // The language argument goes into the `language` query value. The session goes as a Bearer
        // Authorization header, not the X-API-TOKEN header the setting request uses.
        QCOMPARE(requests.first().queryValue(QStringLiteral("language")), QStringLiteral("zh"));
        QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer ") + kSession.toUtf8());
        QVERIFY(!f.credentials.entries.contains(ApiTokenManager::storageKey));
        QVERIFY(!ApiService::instance().sessionToken());
    }

    void deleteUserWithoutSessionSendsNothing()
    {
        AccountsFixture f;
        // Without a session the call throws before sending anything and logs the failure.
        QCOMPARE(thrownText(ApiService::instance().deleteUser(QStringLiteral("en"))),
                 QStringLiteral("未登录，无法进行操作"));
        QVERIFY(f.backend.requestsTo(kDeletePath).isEmpty());
        QVERIFY(f.logText().contains(QStringLiteral("删除用户异常")));
    }

    void deleteUserRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("error");
        // The log number is the body's `code` when present, else the HTTP status: 401 from the
        // body, 500 from HTTP, and 0 even under HTTP 403. A non-success status still refuses, and
        // the thrown text is the bare message or the unknown-error text.
        QTest::newRow("code 401 in the body")
            << 200 << QByteArray(R"({"code":401,"message":"Unauthenticated"})")
            << QStringLiteral("删除用户失败: [401] Unauthenticated") << QStringLiteral("Unauthenticated");
        QTest::newRow("HTTP 500 without fields")
            << 500 << QByteArray("{}") << QStringLiteral("删除用户失败: [500] 未知错误")
            << QStringLiteral("未知错误");
        QTest::newRow("code 0 but HTTP 403")
            << 403 << QByteArray(R"({"code":0,"message":"no"})") << QStringLiteral("删除用户失败: [0] no")
            << QStringLiteral("no");
    }
    void deleteUserRefused()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logLine);
        QFETCH(QString, error);
        AccountsFixture f;
        signIn(f);
        f.backend.script("DELETE", kDeletePath, FakeReply::text(body, status));
        QCOMPARE(thrownText(ApiService::instance().deleteUser(QStringLiteral("en"))), error);
        QVERIFY(f.logText().contains(logLine));
        // A refusal leaves the session both in the keyring and in memory.
        QCOMPARE(f.credentials.entries.value(ApiTokenManager::storageKey), kSession);
        QCOMPARE(ApiService::instance().sessionToken(), std::optional<QString>(kSession));
    }

    // Deleted on the server: a keyring that cannot forget the token does not turn
    // that into a failure the user would retry against a gone account.
    void deletedEvenWhenTheKeyringFails()
    {
        AccountsFixture f;
        signIn(f);
        f.backend.script("DELETE", kDeletePath, FakeReply::json({{QStringLiteral("code"), 0}}));
        // From here every keyring call fails; `signIn` already stored the token, so only the
        // clearing step meets the failure.
        f.credentials.failEveryCall(lockedKeyring());
        // The deletion is awaited without `thrownText`: it must return normally, still drop the
        // in-memory token, and only log the keyring error.
        runTask(ApiService::instance().deleteUser(QStringLiteral("en")));
        QVERIFY(!ApiService::instance().sessionToken());
        QVERIFY(f.logText().contains(QStringLiteral("清除API令牌时出错")));
    }

    void codeCheck_data()
    {
        // The typed code must equal the generated one exactly as text. Blanks are not trimmed, and
        // "42719" is not read as a number. An empty entry is neither a mismatch nor confirmable.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("mismatch");
        QTest::addColumn<bool>("canConfirm");
        QTest::newRow("nothing typed") << QString() << false << false;
        QTest::newRow("part of it") << QStringLiteral("0427") << true << false;
        QTest::newRow("exact") << QStringLiteral("042719") << false << true;
        QTest::newRow("trailing blank") << QStringLiteral("042719 ") << true << false;
        QTest::newRow("leading blank") << QStringLiteral(" 042719") << true << false;
        QTest::newRow("without leading zero") << QStringLiteral("42719") << true << false;
    }
    void codeCheck()
    {
        QFETCH(QString, typed);
        QFETCH(bool, mismatch);
        QFETCH(bool, canConfirm);
        DeleteAccountDialogState dialog;
        dialog.setVerificationCode(QStringLiteral("042719"));
        dialog.setTypedCode(typed);
        QCOMPARE(dialog.codeMismatch(), mismatch);
        QCOMPARE(dialog.canConfirm(), canConfirm);
    }

    void verificationCodes()
    {
        QSet<QString> codes;
        QList<QSet<QChar>> digitsAt(6);
        const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
        // 2000 draws, each of which must be exactly six ASCII digits.
        for (int i = 0; i < 2000; ++i) {
            const QString code = MemberCenterDialogState::_generateVerificationCode();
            QVERIFY2(sixDigits.match(code).hasMatch(), qPrintable(code));
            codes.insert(code);
            for (int p = 0; p < 6; ++p)
                digitsAt[p].insert(code.at(p));
        }
        // More than 1900 distinct codes out of 2000, and all ten digits at each place, so leading
        // zeros are kept and no place is fixed.
        QVERIFY(codes.size() > 1900);
        for (int p = 0; p < 6; ++p)
            QCOMPARE(digitsAt[p].size(), 10); // every digit, zero included, at every place
    }

    // Each opening of the deletion dialog gets a code of its own.
    void freshCodePerOpening()
    {
        AccountsFixture f;
        MemberCenterDialogState center;
        QSet<QString> codes;
        for (int i = 0; i < 5; ++i)
            runTask(center._showDeleteAccountDialog());
        for (const auto &d : f.nav().dialogs) {
            QCOMPARE(d.name, QStringLiteral("DeleteAccountDialog"));
            codes.insert(d.properties.value(QStringLiteral("verificationCode")).toString());
        }
        // At least two different codes among the five openings from the same state object.
        QVERIFY(codes.size() > 1);
        QVERIFY(f.nav().messages.isEmpty()); // cancelled: nothing happens
    }

    // The server refuses: the deletion dialog answers false, the member centre says so on
    // red and everything local stays, the session included.
    void refusedDeletionKeepsEverything()
    {
        AccountsFixture f;
        signIn(f);
        // `code` 401 in an HTTP 200 JSON body is a refusal.
        f.backend.script(
            "DELETE", kDeletePath,
            FakeReply::json({{QStringLiteral("code"), 401}, {QStringLiteral("message"), "Unauthenticated"}}));
        DeleteAccountDialogState dialog;
        dialog.setVerificationCode(QStringLiteral("123456"));
        dialog.setTypedCode(QStringLiteral("123456"));
        QSignalSpy finished(&dialog, &DeleteAccountDialogState::finished);
        // `_confirm` sends the deletion, emits `finished(false)` on refusal and clears `deleting`.
        runTask(dialog._confirm());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!dialog.deleting());
        QVERIFY(f.logText().contains(QStringLiteral("删除用户失败")));
        QVERIFY(f.logText().contains(QStringLiteral("[401] Unauthenticated")));

        MemberCenterDialogState center;
        QSignalSpy closed(&center, &MemberCenterDialogState::closeRequested);
        // The member centre is then checked on its own: the deletion dialog is scripted to answer
        // false, and the centre reacts only to that answer.
        f.nav().scriptDialog(QStringLiteral("DeleteAccountDialog"), false);
        runTask(center._showDeleteAccountDialog());
        // One error message, no route change, no close request, and the user, the stored name and
        // the keyring token all intact.
        QCOMPARE(f.nav().messageTexts(), QStringList{QStringLiteral("Account deletion failed")});
        QCOMPARE(f.nav().messages.first().kind, MessageKind::Error);
        QVERIFY(f.nav().routes.isEmpty());
        QCOMPARE(closed.size(), 0);
        QVERIFY(f.user->isLoggedIn());
        QCOMPARE(f.ctx.preferences->getString(QStringLiteral("userName")),
                 std::optional<QString>(QStringLiteral("Lin")));
        QCOMPARE(f.credentials.entries.value(ApiTokenManager::storageKey), kSession);
    }

    void confirmNeedsTheExactCode()
    {
        AccountsFixture f;
        signIn(f);
        DeleteAccountDialogState dialog;
        dialog.setVerificationCode(QStringLiteral("123456"));
        // The trailing blank makes the codes differ, so confirming sends nothing.
        dialog.setTypedCode(QStringLiteral("123456 "));
        runTask(dialog._confirm());
        QVERIFY(f.backend.requestsTo(kDeletePath).isEmpty());
    }

    void deletionClearsEverythingLocal()
    {
        AccountsFixture f;
        signIn(f);
        f.backend.script("DELETE", kDeletePath, FakeReply::json({{QStringLiteral("code"), 0}}));
        // With locale zh and script Hant, the deletion request carries only "zh" as its language.
        f.locale->setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
        DeleteAccountDialogState dialog;
        // A code with leading zeros, compared as text.
        dialog.setVerificationCode(QStringLiteral("000001"));
        dialog.setTypedCode(QStringLiteral("000001"));
        QSignalSpy finished(&dialog, &DeleteAccountDialogState::finished);
        // Before the task is awaited, `deleting` is already true and `canConfirm` false, which
        // blocks a second confirm while the request is in flight.
        auto running = dialog._confirm();
        QVERIFY(dialog.deleting());
        QVERIFY(!dialog.canConfirm()); // no second request from the same dialog
        runTask(std::move(running));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(f.backend.requestsTo(kDeletePath).first().queryValue(QStringLiteral("language")),
                 QStringLiteral("zh"));

        MemberCenterDialogState center;
        QSignalSpy closed(&center, &MemberCenterDialogState::closeRequested);
        // The dialog is scripted to answer true, so the member centre runs the local cleanup,
        // closes and leaves for the login page.
        f.nav().scriptDialog(QStringLiteral("DeleteAccountDialog"), true);
        runTask(center._showDeleteAccountDialog());
        QCOMPARE(closed.size(), 1);
        QVERIFY(!f.user->isLoggedIn());
        QVERIFY(!f.user->userName());
        // Everything of the account goes; the device's language stays.
        QCOMPARE(f.ctx.preferences->getKeys(), QStringList{QStringLiteral("locale")});
        QCOMPARE(f.nav().messageTexts(), QStringList{QStringLiteral("Account successfully deleted")});
        // A single route operation: `removeAll` to /login.
        QCOMPARE(f.nav().routes.size(), 1);
        QCOMPARE(f.nav().routes.first().op, QStringLiteral("removeAll"));
        QCOMPARE(f.nav().routes.first().route, QStringLiteral("/login"));
    }

    void logout_data()
    {
        // A `QVariant` column lets a dismissed dialog (an invalid variant) differ from an explicit
        // false; both keep the user logged in.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("keyringFails");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("confirmed") << QVariant(true) << false << true;
        QTest::newRow("cancelled") << QVariant(false) << false << false;
        QTest::newRow("dismissed") << QVariant() << false << false;
        // A confirmed logout whose keyring calls fail does not leave: one message with the
        // logout-failed prefix, and no route.
        QTest::newRow("logout fails") << QVariant(true) << true << false;
    }
    void logout()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, keyringFails);
        QFETCH(bool, leaves);
        AccountsFixture f;
        signIn(f);
        if (keyringFails)
            f.credentials.failEveryCall(lockedKeyring());
        f.nav().scriptDialog(QStringLiteral("LogoutConfirmDialog"), answer);
        MemberCenterDialogState center;
        QSignalSpy closed(&center, &MemberCenterDialogState::closeRequested);
        runTask(center._logout());

        // The confirm dialog opens with the same texts in every row, whatever the answer.
        const QVariantMap props = f.nav().dialogs.first().properties;
        QCOMPARE(props.value(QStringLiteral("title")).toString(), QStringLiteral("Confirm Logout"));
        QCOMPARE(props.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Are you sure you want to logout?"));
        QCOMPARE(props.value(QStringLiteral("confirmText")).toString(), QStringLiteral("Logout"));
        QCOMPARE(props.value(QStringLiteral("cancelText")).toString(), QStringLiteral("Cancel"));
        QCOMPARE(closed.size(), leaves ? 1 : 0);
        // Leaving means one `removeAll` route to /login plus a success message; staying means no
        // route.
        QCOMPARE(f.nav().routeNames(), leaves ? QStringList{QStringLiteral("/login")} : QStringList());
        if (leaves) {
            QCOMPARE(f.nav().routes.first().op, QStringLiteral("removeAll"));
            QCOMPARE(f.nav().messageTexts(), QStringList{QStringLiteral("Logged out successfully")});
            QVERIFY(!f.user->isLoggedIn());
        } else if (keyringFails) {
            QCOMPARE(f.nav().messages.size(), 1);
            QVERIFY(f.nav().messages.first().text.startsWith(QStringLiteral("Exception: Logout failed: ")));
        } else {
            QVERIFY(f.nav().messages.isEmpty());
            QVERIFY(f.user->isLoggedIn());
        }
    }

    // One refresh at a time; the bar tells a refreshed balance from three failed attempts.
    void refreshCredits_data()
    {
        QTest::addColumn<bool>("serverFails");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QString>("message");
        QTest::newRow("refreshed") << false << qint64(42) << QStringLiteral("Points refreshed successfully");
        QTest::newRow("server down keeps the balance and says so")
            << true << qint64(30) << QStringLiteral("Failed to refresh points");
    }
    void refreshCredits()
    {
        QFETCH(bool, serverFails);
        QFETCH(qint64, balance);
        QFETCH(QString, message);
        AccountsFixture f;
        signIn(f);
        // The failure is HTTP 500 with `status` false; success hands back `integral` 42 through
        // `okReply`.
        FakeReply reply = serverFails
                              ? FakeReply::json({{QStringLiteral("status"), false}}, 500)
                              : AccountsFixture::okReply(QJsonObject{{QStringLiteral("integral"), 42}});
        // The 30 ms delay keeps the first refresh pending while the second one is started.
        reply.delayMs = 30;
        f.backend.setDefault("GET", QStringLiteral("/api/bazi/integral"), reply);
        MemberCenterDialogState center;
        // While the first refresh runs, a second call finishes without its own request; one
        // request in the success row proves it.
        auto first = center._refreshIntegral();
        QVERIFY(center.refreshing());
        runTask(center._refreshIntegral());
        runTask(std::move(first));
        QVERIFY(!center.refreshing());
        QCOMPARE(f.user->integral(), balance);
        // On failure three requests go out, the balance stays at 30 and one error message shows;
        // on success one request, 42 and one info message.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/bazi/integral")).size(), serverFails ? 3 : 1);
        QCOMPARE(f.nav().messageTexts(), QStringList{message});
        QCOMPARE(f.nav().messages.first().kind, serverFails ? MessageKind::Error : MessageKind::Info);
    }
};

QTEST_GUILESS_MAIN(MemberCenterTest)
#include "test_member_center.moc"
