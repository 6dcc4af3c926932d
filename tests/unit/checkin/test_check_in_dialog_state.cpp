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
        QCOMPARE(state.maxDialogHeight(), 640.0);
    }

    void calendarStartsOnTheWeekdayOfTheFirst_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("days");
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
        f.ctx.clock.set(QDateTime(today, QTime(23, 59)));
        CheckInDialogState state;
        CheckInCalendar &calendar = *state.calendar();
        QAbstractItemModelTester tester(&calendar, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(calendar.leadingBlanks(), blanks);
        QCOMPARE(calendar.daysInMonth(), days);
        QCOMPARE(calendar.rowCount(), blanks + days);
        for (int row = 0; row < blanks; ++row)
            QCOMPARE(calendar.index(row).data(CheckInCalendar::DayRole).toInt(), 0);
        QCOMPARE(calendar.index(blanks).data(CheckInCalendar::DayRole).toInt(), 1);
        QCOMPARE(calendar.index(blanks + days - 1).data(CheckInCalendar::DayRole).toInt(), days);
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
        f.backend.script("GET", kStatusPath,
                         CheckInFixture::envelope(CheckInFixture::status(
                             true, 3, {QStringLiteral("2026-12-01"), QStringLiteral("2026-12-15")})));
        CheckInProvider provider(nullptr);
        CheckInDialogState state;
        CheckInCalendar &calendar = *state.calendar();
        QAbstractItemModelTester tester(&calendar, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(checkedDaysOf(calendar), QSet<int>());

        runTask(provider.refreshCheckInStatus(QStringLiteral("en")));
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
        QCOMPARE(changedDays, (QSet<int>{7, 15}));
    }

    void withoutStatusOrSettingsTheDefaultsShow()
    {
        CheckInFixture f;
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

    void checkInOutcomes_data()
    {
        QTest::addColumn<UiLanguage>("ui");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message"); // "" = no message bar
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("overlay");

        const FakeReply ok = CheckInFixture::envelope({{QStringLiteral("points"), 5}});
        const FakeReply repeat = CheckInFixture::failure(403, QStringLiteral("今日已签到"), 403);
        const FakeReply broken = CheckInFixture::failure(500, QStringLiteral("boom"), 500);
        const int success = int(MessageKind::Success);
        const int error = int(MessageKind::Error);
        QTest::newRow("success, en") << UiLanguage::En << ok << "Check-in successful" << success << true;
        QTest::newRow("success, zh_Hant") << UiLanguage::ZhHant << ok << "簽到成功" << success << true;
        QTest::newRow("repeat, en") << UiLanguage::En << repeat << "Already checked in today" << error
                                    << false;
        QTest::newRow("repeat, zh") << UiLanguage::Zh << repeat << "今日已签到" << error << false;
        QTest::newRow("server failure") << UiLanguage::En << broken << "Check-in failed" << error << false;
        QTest::newRow("HTML reply, zh_Hant") << UiLanguage::ZhHant << FakeReply::text("<html></html>", 502)
                                             << "簽到失敗" << error << false;
        QTest::newRow("connection dropped") << UiLanguage::En << FakeReply{.dropConnection = true}
                                            << "Check-in failed" << error << false;
    }
    void checkInOutcomes()
    {
        QFETCH(UiLanguage, ui);
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(bool, overlay);
        CheckInFixture f;
        f.ctx.navigator.uiLanguage = ui;
        f.backend.script("POST", kCheckInPath, reply);
        f.backend.setDefault("GET", kStatusPath, CheckInFixture::envelope(CheckInFixture::status(true, 1)));
        f.backend.setDefault(
            "GET", QStringLiteral("/api/bazi/integral"),
            FakeReply::json({{QStringLiteral("code"), 200},
                             {QStringLiteral("status"), true},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("integral"), 42}}}}));
        CheckInProvider provider(nullptr);
        UserProvider user(nullptr);
        CheckInDialogState state;

        runTask(state._checkIn());

        QCOMPARE(f.ctx.navigator.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(int(f.ctx.navigator.messages.first().kind), kind);
        QCOMPARE(state.overlayVisible(), overlay);
        QVERIFY(!state.checkingIn());
        // Only a success asks for the new balance.
        QCOMPARE(f.backend.requestsTo(QStringLiteral("/api/bazi/integral")).isEmpty(), !overlay);
        if (overlay) {
            QCOMPARE(user.integral(), 42);
            // The overlay goes after 3 s (30 ms on the test's clock).
            QVERIFY(waitUntil([&] { return !state.overlayVisible(); }, 2000));
        }
        if (!message.isEmpty() && kind == int(MessageKind::Error))
            QVERIFY(f.logText().contains(QStringLiteral("签到失败")));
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

        state.checkIn();
        QVERIFY(state.checkingIn());
        QVERIFY(!state.buttonEnabled());
        state.checkIn(); // a second press while running is ignored
        QVERIFY(waitUntil([&] { return !state.checkingIn(); }));
        QCOMPARE(f.backend.requestsTo(kCheckInPath).size(), 1);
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
        QCOMPARE(f.backend.requestsTo(kCheckInPath).size(), refused == kCheckInPath ? 1 : 0);
    }

    void aClosedDialogIsLeftAlone()
    {
        CheckInFixture f;
        FakeReply slow = CheckInFixture::failure(403, QStringLiteral("今日已签到"), 403);
        slow.delayMs = 50;
        f.backend.script("POST", kCheckInPath, slow);
        CheckInProvider provider(nullptr);
        auto state = std::make_unique<CheckInDialogState>();
        state->checkIn();
        QVERIFY(f.backend.waitForRequest("POST", kCheckInPath));
        state.reset();
        QVERIFY(f.backend.waitForRequest("GET", kStatusPath));
        QVERIFY(waitUntil([&] { return f.logText().contains(QStringLiteral("签到失败")); }));
        QVERIFY(f.ctx.navigator.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CheckInDialogStateTest)
#include "test_check_in_dialog_state.moc"
