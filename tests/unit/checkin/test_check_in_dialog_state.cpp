/*
 * Tests CheckInDialogState against CheckInFixture's fake backend, with a CheckInProvider and, in
 * some tests, a UserProvider built alongside it. The underscore-prefixed _refresh and _checkIn
 * return tasks that runTask awaits. refresh, checkIn and pressButton start work and return at
 * once, so those tests poll with waitUntil. Outcomes are read from the state's properties, its
 * CheckInCalendar model, the messages the fake navigator collects, the recorded requests and the
 * log. A lost check-in reply is expected to be settled by asking for the status and the balance
 * before anything is said.
 */
#include "check_in_fixture.h"
#include "providers/check_in_provider.h"
#include "providers/user_provider.h"
#include "utils/session_events.h"
#include "widgets/account/check_in_dialog_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kCheckInPath = QStringLiteral("/api/check-in");
const QString kStatusPath = QStringLiteral("/api/check-in/status");
const QString kSettingsPath = QStringLiteral("/api/check-in/settings");

// Day numbers of the rows whose CheckedRole is true; blank rows carry day 0.
QSet<int> checkedDaysOf(const CheckInCalendar &calendar)
{
    QSet<int> days;
    for (int row = 0; row < calendar.rowCount(); ++row) {
        const QModelIndex i = calendar.index(row);
        if (i.data(CheckInCalendar::CheckedRole).toBool())
            days.insert(i.data(CheckInCalendar::DayRole).toInt());
    }
    return days;
}
} // namespace

class CheckInDialogStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void widthFollowsTheWindow_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<int>("width");
        // The switch lies strictly above 600: 600 keeps the narrow 360 and 601 already gets 500.
        QTest::newRow("600 wide") << 600.0 << 360;
        QTest::newRow("601 wide") << 601.0 << 500;
        QTest::newRow("narrow") << 320.0 << 360;
        QTest::newRow("desktop") << 1280.0 << 500;
    }
    void widthFollowsTheWindow()
    {
        QFETCH(qreal, window);
        QFETCH(int, width);
        CheckInFixture f;
        CheckInDialogState state;
        state.setWindowWidth(window);
        state.setWindowHeight(800);
        QCOMPARE(state.dialogWidth(), width);
        // The height cap is 80 % of the window whatever the width: 0.8 × 800 = 640.
        QCOMPARE(state.maxDialogHeight(), 640.0);
    }

    void calendarStartsOnTheWeekdayOfTheFirst_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("days");
        // Blanks equal the weekday of the 1st counted from Sunday as 0: 1 Feb 2026 is a Sunday
        // (0), 1 Mar 2025 a Saturday (6).
        QTest::newRow("first is a Sunday") << QDate(2026, 2, 14) << 0 << 28;
        QTest::newRow("first is a Saturday") << QDate(2025, 3, 7) << 6 << 31;
        QTest::newRow("leap February, Thursday") << QDate(2024, 2, 29) << 4 << 29;
        QTest::newRow("30-day month, Monday") << QDate(2025, 9, 1) << 1 << 30;
    }
    void calendarStartsOnTheWeekdayOfTheFirst()
    {
        QFETCH(QDate, today);
        QFETCH(int, blanks);
        QFETCH(int, days);
        CheckInFixture f;
        // 23:59 keeps "today" on the given date at the last minute of the day.
        f.ctx.clock.set(QDateTime(today, QTime(23, 59)));
        CheckInDialogState state;
        CheckInCalendar &calendar = *state.calendar();
        // Checks the model's consistency on every change while the test runs, reporting through
        // QtTest.
        QAbstractItemModelTester tester(&calendar, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(calendar.leadingBlanks(), blanks);
        QCOMPARE(calendar.daysInMonth(), days);
        QCOMPARE(calendar.rowCount(), blanks + days);
        for (int row = 0; row < blanks; ++row)
            QCOMPARE(calendar.index(row).data(CheckInCalendar::DayRole).toInt(), 0);
        QCOMPARE(calendar.index(blanks).data(CheckInCalendar::DayRole).toInt(), 1);
        QCOMPARE(calendar.index(blanks + days - 1).data(CheckInCalendar::DayRole).toInt(), days);
        // Today's row is the blanks plus day − 1, e.g. 4 + 29 − 1 = 32 for 29 Feb 2024; a match
        // with −1 hits must find only that one.
        const QModelIndex todayCell = calendar.index(blanks + today.day() - 1);
        QVERIFY(todayCell.data(CheckInCalendar::TodayRole).toBool());
        QCOMPARE(calendar.match(calendar.index(0), CheckInCalendar::TodayRole, true, -1).size(), 1);
    }

    void calendarMarksDaysOfTheRecords()
    {
        CheckInFixture f;
        f.ctx.clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        // The 7th of another month still marks the 7th; a malformed record marks nothing.
        f.backend.script("GET", kStatusPath,
                         CheckInFixture::envelope(CheckInFixture::status(
                             false, 2,
                             {QStringLiteral("2026-12-01"), QStringLiteral("2026-11-07"),
                              QStringLiteral("2026-12"), QStringLiteral("2026-12-xx")})));
        // Scripted replies are used in order, so this one answers the second refresh below.
        f.backend.script("GET", kStatusPath,
                         CheckInFixture::envelope(CheckInFixture::status(
                             true, 3, {QStringLiteral("2026-12-01"), QStringLiteral("2026-12-15")})));
        // The state's calendar follows this provider: refreshing the provider alone changes the
        // cells.
        CheckInProvider provider(nullptr);
        CheckInDialogState state;
        CheckInCalendar &calendar = *state.calendar();
        QAbstractItemModelTester tester(&calendar, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(checkedDaysOf(calendar), QSet<int>());

        runTask(provider.refreshCheckInStatus(QStringLiteral("en")));
        // Only the two well-formed dates mark a day; "2026-12" and "2026-12-xx" leave none.
        QCOMPARE(checkedDaysOf(calendar), (QSet<int>{1, 7}));

        // A new status changes only the cells whose mark changed, and only that role.
        QSignalSpy changes(&calendar, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&calendar, &QAbstractItemModel::modelReset);
        runTask(provider.refreshCheckInStatus(QStringLiteral("en")));
        QCOMPARE(checkedDaysOf(calendar), (QSet<int>{1, 15}));
        QCOMPARE(resets.count(), 0);
        QSet<int> changedDays;
        for (const QList<QVariant> &args : changes) {
            const QModelIndex from = args.at(0).toModelIndex();
            QCOMPARE(from, args.at(1).toModelIndex());
            QCOMPARE(args.at(2).value<QList<int>>(), QList<int>{CheckInCalendar::CheckedRole});
            changedDays.insert(from.data(CheckInCalendar::DayRole).toInt());
        }
        // Going from {1, 7} to {1, 15} unmarks 7 and marks 15; day 1 keeps its mark and emits
        // nothing.
        QCOMPARE(changedDays, (QSet<int>{7, 15}));
    }

    void withoutStatusOrSettingsTheDefaultsShow()
    {
        CheckInFixture f;
        // With no stored token nothing is asked of the server, and the state keeps its defaults: a
        // reward of 5 and an enabled button.
        f.credentials.entries.clear();
        CheckInProvider provider(nullptr);
        CheckInDialogState state;
        runTask(state._refresh());
        QVERIFY(f.backend.requests().isEmpty());
        QCOMPARE(state.continuousDays(), 0);
        QCOMPARE(state.maxContinuousDays(), 0);
        QVERIFY(!state.hasSettings());
        QCOMPARE(state.dailyReward(), 5);
        QVERIFY(state.showDailyReward());
        QVERIFY(state.buttonEnabled());

        // Pressing it does nothing visible.
        runTask(state._checkIn());
        QVERIFY(f.ctx.navigator.messages.isEmpty());
        QVERIFY(!state.overlayVisible());
        QVERIFY(!state.checkingIn());
    }

    void refreshUsesTheUiLanguageCode_data()
    {
        QTest::addColumn<UiLanguage>("ui");
        QTest::addColumn<QString>("code");
        QTest::newRow("simplified") << UiLanguage::Zh << "zh";
        // Traditional Chinese also sends "zh", so both Chinese UIs share one server language code.
        QTest::newRow("traditional") << UiLanguage::ZhHant << "zh";
        QTest::newRow("english") << UiLanguage::En << "en";
    }
    void refreshUsesTheUiLanguageCode()
    {
        QFETCH(UiLanguage, ui);
        QFETCH(QString, code);
        CheckInFixture f;
        f.ctx.navigator.uiLanguage = ui;
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 3)));
        f.backend.script("GET", kSettingsPath, CheckInFixture::settingsReply(R"({"3":5})", 8));
        CheckInProvider provider(nullptr);
        CheckInDialogState state;
        runTask(state._refresh());

        const QList<RecordedRequest> sent = f.backend.requests();
        // Status is asked for before settings, and both carry the same language.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).path, kStatusPath);
        QCOMPARE(sent.at(1).path, kSettingsPath);
        QCOMPARE(sent.at(0).queryValue(QStringLiteral("language")), code);
        QCOMPARE(sent.at(1).queryValue(QStringLiteral("language")), code);

        // Checked in today: the button stays disabled and the reward line goes.
        QVERIFY(state.todayChecked());
        QVERIFY(!state.buttonEnabled());
        QVERIFY(!state.showDailyReward());
        QCOMPARE(state.dailyReward(), 8);
        QCOMPARE(state.continuousDays(), 3);
    }

    // What the dialog says after a press. A reply that was lost on the way (cut, dropped,
    // late, not the server's envelope) says nothing until the status and the balance
    // have been asked for, and then what the status shows: the server may well have
    // checked in and added the reward.
    void checkInOutcomes_data()
    {
        QTest::addColumn<UiLanguage>("ui");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<FakeReply>("statusAfter");
        QTest::addColumn<QString>("message"); // "" = no message bar
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<bool>("balanceAsked");
        QTest::addColumn<bool>("settled"); // the balance was asked for before anything was said

        // ok, repeat and broken reach the press; cut, late and the dropped connection lose the
        // reply on the way.
        const FakeReply ok = CheckInFixture::envelope({{QStringLiteral("points"), 5}});
        const FakeReply repeat = CheckInFixture::failure(403, QStringLiteral("今日已签到"), 403);
        const FakeReply broken = CheckInFixture::failure(500, QStringLiteral("boom"), 500);
        FakeReply cut = ok;
        cut.cutAfter = 8;
        FakeReply late = ok;
        late.delayMs = 1000; // the 10 s limit is 100 ms here
        const FakeReply checked = CheckInFixture::envelope(CheckInFixture::status(true, 1));
        const FakeReply notChecked = CheckInFixture::envelope(CheckInFixture::status(false, 0));
        const FakeReply statusDown = CheckInFixture::failure(500, QStringLiteral("down"), 500);
        const int success = int(MessageKind::Success);
        const int error = int(MessageKind::Error);
        QTest::newRow("success, en") << UiLanguage::En << ok << checked << "Check-in successful" << success << true
                                     << true << false;
        QTest::newRow("success, zh_Hant") << UiLanguage::ZhHant << ok << checked << "簽到成功" << success << true
                                          << true << false;
        QTest::newRow("repeat, en") << UiLanguage::En << repeat << checked << "Already checked in today" << error
                                    << false << false << false;
        QTest::newRow("repeat, zh") << UiLanguage::Zh << repeat << checked << "今日已签到" << error << false << false << false;
        // A definite 500 counts as a failure at once: the balance is not asked for, even though
        // the status after shows checked in.
        QTest::newRow("server failure") << UiLanguage::En << broken << checked << "Check-in failed" << error << false
                                        << false << false;
        // For lost replies the status decides the message, and the balance is asked for in every
        // case, also when the status itself fails.
        QTest::newRow("reply cut, server checked in") << UiLanguage::En << cut << checked << "Check-in successful"
                                                      << success << true << true << true;
        QTest::newRow("reply cut, server did not") << UiLanguage::Zh << cut << notChecked << "签到失败" << error
                                                   << false << true << true;
        QTest::newRow("reply cut, status unknown") << UiLanguage::En << cut << statusDown << "Check-in failed"
                                                   << error << false << true << true;
        QTest::newRow("connection dropped, server checked in")
            << UiLanguage::En << FakeReply{.dropConnection = true} << checked << "Check-in successful" << success
            << true << true << true;
        QTest::newRow("reply too late, server checked in") << UiLanguage::ZhHant << late << checked << "簽到成功"
                                                           << success << true << true << true;
        QTest::newRow("HTML page, server did not")
            << UiLanguage::ZhHant << FakeReply::text("<html></html>", 502) << notChecked << "簽到失敗" << error
            << false << true << true;
    }
    // Each row scripts the POST reply, answers every status with statusAfter and every balance
    // request with 25, then presses once through _checkIn.
    void checkInOutcomes()
    {
        QFETCH(UiLanguage, ui);
        QFETCH(FakeReply, reply);
        QFETCH(FakeReply, statusAfter);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(bool, overlay);
        QFETCH(bool, balanceAsked);
        QFETCH(bool, settled);
        CheckInFixture f;
        f.ctx.navigator.uiLanguage = ui;
        f.backend.script("POST", kCheckInPath, reply);
        // setDefault answers every status request with statusAfter, however many come.
        f.backend.setDefault("GET", kStatusPath, statusAfter);
        f.backend.setDefault(
            "GET", QStringLiteral("/api/bazi/integral"),
            FakeReply::json({{QStringLiteral("code"), 200},
                             {QStringLiteral("status"), true},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("integral"), 25}}}}));
        CheckInProvider provider(nullptr);
        UserProvider user(nullptr);
        // Its start-up load drops a token that no stored login backs: saved after it.
        QVERIFY(waitUntil([&] { return user.loadDone(); }));
        f.credentials.entries.insert(ApiTokenManager::storageKey, CheckInFixture::token);
        CheckInDialogState state;
        // What had been said when the balance changed.
        qsizetype saidBeforeBalance = -1;
        // Records how many messages had been shown when the balance changed; a lost reply must
        // show 0 here.
        connect(&user, &UserProvider::integralChanged, this,
                [&] { saidBeforeBalance = f.ctx.navigator.messages.size(); });

        runTask(state._checkIn());

        // Each row expects either no message bar or exactly one, of the row's kind.
        QCOMPARE(f.ctx.navigator.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(int(f.ctx.navigator.messages.first().kind), kind);
        QCOMPARE(state.overlayVisible(), overlay);
        QVERIFY(!state.checkingIn());
        // One POST only: a lost reply is settled through the status, not by sending again.
        QCOMPARE(f.backend.requestsTo(kCheckInPath).size(), 1);
        QCOMPARE(!f.backend.requestsTo(QStringLiteral("/api/bazi/integral")).isEmpty(), balanceAsked);
        if (balanceAsked)
            QCOMPARE(user.integral(), 25);
        // A lost reply is settled before a word is said; a plain success says so first.
        if (settled)
            QCOMPARE(saidBeforeBalance, 0);
        if (overlay) {
            // The overlay goes after 3 s (30 ms on the test's clock).
            QVERIFY(waitUntil([&] { return !state.overlayVisible(); }, 2000));
        }
        // Every error shown to the user also leaves the failure log line.
        if (!message.isEmpty() && kind == int(MessageKind::Error))
            QVERIFY(f.logText().contains(QStringLiteral("签到失败")));
    }

    // A lost reply the server did act on: the next press is not needed, and the balance
    // and the button both show the check-in.
    void aLostReplyShowsTheServersBalance()
    {
        CheckInFixture f;
        FakeReply cut = CheckInFixture::envelope({{QStringLiteral("points"), 5}});
        cut.cutAfter = 8;
        f.backend.script("POST", kCheckInPath, cut);
        // The first status answers the refresh. Every later one gets the default below, so after
        // the cut reply the server appears checked in with 4 days.
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(false, 3)));
        f.backend.setDefault("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 4)));
        f.backend.setDefault(
            "GET", QStringLiteral("/api/bazi/integral"),
            FakeReply::json({{QStringLiteral("code"), 200},
                             {QStringLiteral("status"), true},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("integral"), 25}}}}));
        CheckInProvider provider(nullptr);
        UserProvider user(nullptr);
        // Its start-up load drops a token that no stored login backs: saved after it.
        QVERIFY(waitUntil([&] { return user.loadDone(); }));
        f.credentials.entries.insert(ApiTokenManager::storageKey, CheckInFixture::token);
        CheckInDialogState state;
        runTask(state._refresh());
        QCOMPARE(state.buttonState(), CheckInDialogState::ButtonState::CheckIn);

        runTask(state._checkIn());
        // The navigator's default language gives the English text here.
        QCOMPARE(f.ctx.navigator.messageTexts(), QStringList{QStringLiteral("Check-in successful")});
        QCOMPARE(user.integral(), 25);
        QCOMPARE(state.buttonState(), CheckInDialogState::ButtonState::CheckedToday);
        QVERIFY(!state.buttonEnabled());
        QCOMPARE(state.continuousDays(), 4);
    }

    // Until a status has been loaded the dialog claims neither state: the button waits
    // while it is asked for and offers another try when it could not be had.
    void aStatusNotLoadedClaimsNoState_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("server error") << CheckInFixture::failure(500, QStringLiteral("down"), 500);
        QTest::newRow("HTML page") << FakeReply::text("<html>Bad gateway</html>", 502);
        FakeReply cut = CheckInFixture::envelope(CheckInFixture::status(true, 3));
        cut.cutAfter = 8;
        QTest::newRow("reply cut") << cut;
    }
    void aStatusNotLoadedClaimsNoState()
    {
        QFETCH(FakeReply, reply);
        CheckInFixture f;
        // 30 ms of delay keeps the first status pending long enough to see Busy; the second
        // scripted status then succeeds.
        reply.delayMs = 30;
        f.backend.script("GET", kStatusPath, reply);
        f.backend.script("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(false, 0)));
        f.backend.setDefault("GET", kSettingsPath, CheckInFixture::settingsReply());
        CheckInProvider provider(nullptr);
        CheckInDialogState state;
        using B = CheckInDialogState::ButtonState;

        // Unlike _refresh, refresh returns at once, so the state can be read while the load runs.
        state.refresh();
        QVERIFY(f.backend.waitForRequest("GET", kStatusPath));
        QCOMPARE(state.buttonState(), B::Busy);
        QVERIFY(!state.buttonEnabled());
        QVERIFY(!state.showDailyReward());

        QVERIFY(waitUntil([&] { return state.buttonState() != B::Busy; }));
        // A failed load leaves the button enabled for another try, with no status claimed and the
        // reward line hidden.
        QCOMPARE(state.buttonState(), B::LoadFailed);
        QVERIFY(state.refreshFailed());
        QVERIFY(!state.hasStatus());
        QVERIFY(!state.todayChecked());
        QVERIFY(!state.showDailyReward());
        QVERIFY(state.buttonEnabled());

        // The button asks for the status again; it does not check in.
        state.pressButton();
        QVERIFY(waitUntil([&] { return state.hasStatus(); }));
        QCOMPARE(f.backend.requestsTo(kCheckInPath).size(), 0);
        // Two status requests: the failed first one and the retry from the press.
        QCOMPARE(f.backend.requestsTo(kStatusPath).size(), 2);
        QVERIFY(waitUntil([&] { return state.buttonState() == B::CheckIn; }));
        QVERIFY(state.showDailyReward());
        QVERIFY(state.buttonEnabled());
    }

    void aRunningCheckInBlocksTheButton()
    {
        CheckInFixture f;
        FakeReply slow = CheckInFixture::envelope({{QStringLiteral("points"), 5}});
        slow.delayMs = 50;
        f.backend.script("POST", kCheckInPath, slow);
        f.backend.setDefault("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 1)));
        CheckInProvider provider(nullptr);
        CheckInDialogState state;

        // The 50 ms delay keeps this call running for the checks below.
        state.checkIn();
        QVERIFY(state.checkingIn());
        QVERIFY(!state.buttonEnabled());
        state.checkIn(); // a second press while running is ignored
        QVERIFY(waitUntil([&] { return !state.checkingIn(); }));
        QCOMPARE(f.backend.requestsTo(kCheckInPath).size(), 1);
        // After the success the default status reports checked in, which disables the button.
        QVERIFY(!state.buttonEnabled()); // now checked in today
    }

    // A refused session (401) on any of the dialog's calls: the failure shows and nothing
    // that needs the session stays pressable.
    void refusedSessionDisablesTheButton_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("status") << kStatusPath;
        QTest::newRow("settings") << kSettingsPath;
        QTest::newRow("the check-in itself") << kCheckInPath;
    }
    void refusedSessionDisablesTheButton()
    {
        QFETCH(QString, refused);
        CheckInFixture f;
        // The token and a sessionStarted event make the session live before any 401 arrives.
        ApiService::instance().setSessionToken(CheckInFixture::token);
        SessionEvents::instance().sessionStarted();
        const FakeReply no = CheckInFixture::failure(401, QStringLiteral("Unauthenticated"), 401);
        f.backend.setDefault("GET", kStatusPath,
                             refused == kStatusPath ? no : CheckInFixture::envelope(CheckInFixture::status(false, 2)));
        f.backend.setDefault("GET", kSettingsPath, refused == kSettingsPath ? no : CheckInFixture::settingsReply());
        f.backend.setDefault("POST", kCheckInPath, no);
        CheckInProvider provider(nullptr);
        CheckInDialogState state;
        QVERIFY(state.buttonEnabled());

        runTask(state._refresh());
        // A refused check-in shows only on the press: refresh succeeds and the button stays
        // enabled until the POST gets its 401.
        if (refused == kCheckInPath) {
            QVERIFY(!state.refreshFailed());
            QVERIFY(state.buttonEnabled());
            runTask(state._checkIn());
        } else {
            QVERIFY(state.refreshFailed());
        }
        QVERIFY(!state.buttonEnabled());
        QVERIFY(!state.sessionUsable());
        state.checkIn();
        // The last checkIn sends nothing more, so the count is the one refused POST or none.
        QCOMPARE(f.backend.requestsTo(kCheckInPath).size(), refused == kCheckInPath ? 1 : 0);
    }

    void aClosedDialogIsLeftAlone()
    {
        CheckInFixture f;
        FakeReply slow = CheckInFixture::failure(403, QStringLiteral("今日已签到"), 403);
        slow.delayMs = 50;
        f.backend.script("POST", kCheckInPath, slow);
        CheckInProvider provider(nullptr);
        // Held in a unique_ptr so it can be destroyed while its check-in still waits for the 50 ms
        // reply.
        auto state = std::make_unique<CheckInDialogState>();
        state->checkIn();
        QVERIFY(f.backend.waitForRequest("POST", kCheckInPath));
        // Destroying the state mid-call does not stop the follow-up: the status is still asked for
        // and the failure still logged, but no message reaches the navigator.
        state.reset();
        QVERIFY(f.backend.waitForRequest("GET", kStatusPath));
        QVERIFY(waitUntil([&] { return f.logText().contains(QStringLiteral("签到失败")); }));
        QVERIFY(f.ctx.navigator.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CheckInDialogStateTest)
#include "test_check_in_dialog_state.moc"
