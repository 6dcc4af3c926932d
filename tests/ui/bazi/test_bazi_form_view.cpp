/*
 * Drives the birth-data form through a ViewHarness against a FakeBackend that the test class owns
 * and shares across its tests. init clears that backend of scripts and recorded requests.
 * arrangeSession, which every test calls before h.start(), points the app at the fake server,
 * fixes the clock, and stores a logged-in session with a token and a credit count. It also answers
 * the profile and credit queries with that same count. openForm waits for the form, and typeName
 * replaces the name field's text by keystrokes. The tests cover every look, the date and time
 * pickers by mouse and keyboard, the credit dialog, and a calculation that moves to the chat
 * route.
 */
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QColor>
#include <QJsonObject>
#include <QTest>

namespace {

// The calculation's POST route. Tests count requests to it to show that a refused start sends
// nothing and a real start sends exactly one.
const QString kChartPath = QStringLiteral("/api/bazi/analysis");

void arrangeSession(ViewHarness &h, FakeBackend &backend, qint64 credits)
{
    h.ctx.pointAt(backend.url());
    // The fixed clock gives the date box its initial text. The looks check that text, and the
    // keyboard test's arrow moves start from it.
    h.ctx.clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    PreferencesStore &p = *h.ctx.preferences;
    p.setBool(QStringLiteral("rememberMe"), true);
    p.setBool(QStringLiteral("isLoggedIn"), true);
    p.setString(QStringLiteral("userName"), QStringLiteral("林小明"));
    // With 5, as in shortOfCreditsThenACalculation, Start opens the credit dialog; the other tests
    // pass 1280.
    p.setInt(QStringLiteral("integral"), credits);
    h.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("session-tok"));
    // Both queries answer with the same count the preferences hold, so a refresh agrees with the
    // stored value.
    backend.setDefault("GET", QStringLiteral("/api/user/profile"),
                       FakeReply::json({{QStringLiteral("status"), true},
                                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("integral"), credits}}}}));
    backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                       FakeReply::json({{QStringLiteral("status"), true},
                                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("integral"), credits}}}}));
}

bool openForm(ViewHarness &h)
{
    return QTest::qWaitFor([&] { return h.findItem(QStringLiteral("baziStart")) && h.stackSettled(); }, 8000);
}

// Ctrl+A then Backspace empties the field first, so an empty name leaves it blank. Characters go
// through toLatin1, so the names typed here are ASCII.
void typeName(ViewHarness &h, const QString &name)
{
    // A failed click returns from this helper only; the test continues and is marked failed.
    QVERIFY(h.click(QStringLiteral("baziName")));
    QTest::keyClick(h.window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(h.window, Qt::Key_Backspace);
    for (const QChar c : name)
        QTest::keyClick(h.window, c.toLatin1());
}

} // namespace

// The birth-data form on the real window: every theme and language, the name
// check, the date and time pickers, the credit dialog and a calculation that
// opens the consultation route. A PNG of each state.
class TestBaziFormView : public QObject
{
    Q_OBJECT
    FakeBackend backend;

private Q_SLOTS:
    void init()
    {
        // Timings run at a hundredth. The backend drops earlier scripts and drains recorded
        // requests, so requestsTo sees only this test's calls.
        Timing::setScale(0.01);
        backend.clearScripts();
        backend.takeRequests();
    }
    void cleanup() { Timing::setScale(1.0); }

    void everyThemeAndLanguage()
    {
        ViewHarness h;
        arrangeSession(h, backend, 1280);
        QVERIFY(h.start());
        QVERIFY(openForm(h));
        // The name is typed once before the looks, and enter checks that it survives each theme
        // and language switch.
        typeName(h, QStringLiteral("Lin"));
        if (!h.everyLook({
                .shot = QStringLiteral("bazi-form"),
                .texts = {{"baziStartText", "开始排盘", "開始排盤", "Start Calculation"},
                          {"baziDateTime", "2026年12月15日 10:00", "2026年12月15日 10:00", "2026Year12Month15Day 10:00"},
                          {"baziLocation", "请输入出生地址", "請輸入出生地址", "Enter Birthplace", "placeholder"}},
                .enter = [&](const Look &) { QCOMPARE(h.textOf(QStringLiteral("baziName")), QStringLiteral("Lin")); },
            }))
            return;

        // An empty name is refused on the spot.
        typeName(h, QString());
        // With the name cleared, Start shows the name error and no chart request is made.
        QVERIFY(h.click(QStringLiteral("baziStart")));
        QTRY_COMPARE(h.textOf(QStringLiteral("baziNameError")), QStringLiteral("Please enter your name"));
        h.settle(200);
        h.grab(QStringLiteral("bazi-form-name-missing"));
        QVERIFY(backend.requestsTo(kChartPath).isEmpty());
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void dateAndTimePickers()
    {
        ViewHarness h;
        arrangeSession(h, backend, 1280);
        QVERIFY(h.start());
        QVERIFY(openForm(h));
        // Both pickers in every look, opened from the form and cancelled again.
        const auto closed = [&](const char *button) {
            // Clicks a picker's cancel button and waits for that button to vanish, i.e. for the
            // picker to close, before the next look.
            QVERIFY(h.click(QString::fromLatin1(button)));
            QTRY_VERIFY(!h.findItem(QString::fromLatin1(button)));
            h.settle(300);
        };
        if (!h.everyLook({
                .shot = QStringLiteral("bazi-date-picker"),
                .texts = {{{}, "选择日期", "選擇日期", "Select date"}, {"datePickerOk", "确定", "確定", "OK"}},
                .enter =
                    [&](const Look &) {
                        // The day-7 cell shows that the date grid has been laid out.
                        QVERIFY(h.click(QStringLiteral("baziDateTime")));
                        QTRY_VERIFY(h.findItem(QStringLiteral("datePickerDay_7")));
                        h.settle(400);
                    },
                .leave = [&](const Look &) { closed("datePickerCancel"); },
            }))
            return;
        if (!h.everyLook({
                .shot = QStringLiteral("bazi-time-picker"),
                .texts = {{{}, "选择时间", "選擇時間", "Select time"},
                          {{}, "时", "時", "Hour"},
                          {"timePickerOk", "确定", "確定", "OK"}},
                .enter =
                    [&](const Look &) {
                        // The time picker is reached only through the date picker's OK, so each
                        // look opens the date picker and accepts it first.
                        QVERIFY(h.click(QStringLiteral("baziDateTime")));
                        QTRY_VERIFY(h.findItem(QStringLiteral("datePickerOk")));
                        h.settle(400);
                        QVERIFY(h.click(QStringLiteral("datePickerOk")));
                        QTRY_VERIFY(h.findItem(QStringLiteral("timePickerHour_8")));
                        h.settle(400);
                    },
                .leave = [&](const Look &) { closed("timePickerCancel"); },
            }))
            return;
        // Cancelled pickers leave the form as it was.
        QCOMPARE(h.findItem(QStringLiteral("baziDateTime"))->property("text").toString(),
                 QStringLiteral("2026Year12Month15Day 10:00"));

        // Year, month and day, then the time: the form shows them in the UI language.
        const auto pick = [&](const Look &look, const QString &shown) {
            h.setLook(look);
            h.settle(300);
            QVERIFY(h.click(QStringLiteral("baziDateTime")));
            QTRY_VERIFY(h.findItem(QStringLiteral("datePickerDay_7")));
            h.settle(400);
            QVERIFY(h.click(QStringLiteral("datePickerYearToggle")));
            QTRY_VERIFY(h.findItem(QStringLiteral("datePickerYear_2026")));
            // Positions the year list at index 1990 - 1900 = 90, so the 1990 cell exists before it
            // is clicked.
            QMetaObject::invokeMethod(h.findItem(QStringLiteral("datePickerYears")), "positionViewAtIndex",
                                      Q_ARG(int, 1990 - 1900), Q_ARG(int, 0));
            h.settle(300);
            h.grab(QStringLiteral("bazi-year-picker-") + look.name());
            QVERIFY(h.click(QStringLiteral("datePickerYear_1990")));
            h.settle(200);
            // Three Previous clicks go back three months. The first pick starts from the clock's
            // month 12 and ends in 9. The second starts from the 9 the first pick saved and ends
            // in 6.
            QVERIFY(h.click(QStringLiteral("datePickerPrevious")));
            QVERIFY(h.click(QStringLiteral("datePickerPrevious")));
            QVERIFY(h.click(QStringLiteral("datePickerPrevious")));
            h.settle(100);
            QVERIFY(h.click(QStringLiteral("datePickerDay_7")));
            QVERIFY(h.click(QStringLiteral("datePickerOk")));
            QTRY_VERIFY(h.findItem(QStringLiteral("timePickerHour_8")));
            h.settle(400);
            // Hour 8 and minute 5 give the "8:05" that both calls expect.
            QVERIFY(h.click(QStringLiteral("timePickerHour_8")));
            QVERIFY(h.click(QStringLiteral("timePickerMinute_5")));
            h.settle(100);
            h.grab(QStringLiteral("bazi-time-picked-") + look.name());
            QVERIFY(h.click(QStringLiteral("timePickerOk")));
            QTRY_COMPARE(h.findItem(QStringLiteral("baziDateTime"))->property("text").toString(), shown);
        };
        pick({.dark = false, .language = UiLanguage::En}, QStringLiteral("1990Year9Month7Day 8:05"));
        // A failed check inside pick returns only from the lambda, so the test checks for failure
        // itself before going on.
        if (QTest::currentTestFailed())
            return;
        pick({.dark = true, .language = UiLanguage::Zh}, QStringLiteral("1990年6月7日 8:05"));
        if (QTest::currentTestFailed())
            return;

        // Typed instead: a date past the range is refused in place.
        h.locale->setLocale(QStringLiteral("en"));
        // The dark theme from the last pick stays, which is why the shot below is named dark-en.
        h.settle(300);
        QVERIFY(h.click(QStringLiteral("baziDateTime")));
        QTRY_VERIFY(h.findItem(QStringLiteral("datePickerMode")));
        h.settle(400);
        QVERIFY(h.click(QStringLiteral("datePickerMode")));
        // Ctrl+A selects what the input holds, so the new text replaces it.
        const auto type = [&](const char *text) {
            QTest::keyClick(h.window, Qt::Key_A, Qt::ControlModifier);
            for (const char *c = text; *c; ++c)
                QTest::keyClick(h.window, *c);
        };
        // After the refusal the picker stays open, so the next typed date goes into the same
        // input.
        type("2100-02-01");
        QVERIFY(h.click(QStringLiteral("datePickerOk")));
        QTRY_COMPARE(h.textOf(QStringLiteral("datePickerInputError")), QStringLiteral("Invalid date"));
        h.grab(QStringLiteral("bazi-date-typed-dark-en"));
        type("1985-10-02");
        // Return accepts the typed date. The time picker still holds 8:05 from the last pick, so
        // the form ends with that time.
        QTest::keyClick(h.window, Qt::Key_Return);
        QTRY_VERIFY(h.findItem(QStringLiteral("timePickerOk")));
        h.settle(400);
        QVERIFY(h.click(QStringLiteral("timePickerOk")));
        QTRY_COMPARE(h.findItem(QStringLiteral("baziDateTime"))->property("text").toString(),
                     QStringLiteral("1985Year10Month2Day 8:05"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // The form from the keyboard: the name field has the focus as it opens, Tab
    // reaches every control (the title bar's history button too), Enter opens a
    // picker and accepts it. The title bar keeps its colours in the dark theme.
    void keyboardOnly()
    {
        ViewHarness h;
        arrangeSession(h, backend, 1280);
        QVERIFY(h.start());
        QVERIFY(openForm(h));
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Dark);
        h.locale->setLocale(QStringLiteral("en"));
        h.settle(300);
        // Focus is waited for and must land on the name field without any click.
        QTRY_VERIFY(h.window->activeFocusItem());
        QCOMPARE(h.window->activeFocusItem()->objectName(), QStringLiteral("baziName"));

        // The title bar, the title and the history icon are compared with exact colours in the
        // dark theme.
        QCOMPARE(h.findItem(QStringLiteral("baziTitleBar"))->property("color").value<QColor>(), QColor("#673AB7"));
        QCOMPARE(h.findItem(QStringLiteral("baziTitle"))->property("color").value<QColor>(), QColor(Qt::white));
        QCOMPARE(h.findItem(QStringLiteral("baziHistory"))->property("iconColor").value<QColor>(), QColor(Qt::white));

        QStringList reached;
        // Thirty Tab presses collect the focused object names, and every control listed below must
        // appear among them. On a miss, the message shows the whole Tab path.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(h.window, Qt::Key_Tab);
            if (QQuickItem *focus = h.window->activeFocusItem())
                reached << focus->objectName();
        }
        for (const char *control : {"baziHistory", "baziName", "baziMale", "baziFemale", "baziDateTime",
                                    "baziLocation", "baziTrueSolar", "baziAutoSave", "baziStart"})
            QVERIFY2(reached.contains(QLatin1String(control)),
                     qPrintable(QStringLiteral("%1 not reached; Tab went %2").arg(control, reached.join(", "))));
        // Tabs on, at most 30 times, until the history button holds focus.
        for (int i = 0; i < 30 && h.window->activeFocusItem()->objectName() != QLatin1String("baziHistory"); ++i)
            QTest::keyClick(h.window, Qt::Key_Tab);
        h.settle(800); // the focus tint and the tooltip
        h.grab(QStringLiteral("bazi-form-history-focused-dark-en"));

        // Enter on the date box opens the picker; arrows move the day; Enter accepts
        // the date, then the time.
        h.findItem(QStringLiteral("baziDateTime"))->forceActiveFocus();
        // Return on the focused date box opens the picker at the clock's date.
        QTest::keyClick(h.window, Qt::Key_Return);
        QTRY_VERIFY(h.findItem(QStringLiteral("datePickerDay_7")));
        h.settle(400);
        // Right adds a day and Down a week: day 15 becomes 16, then 23.
        QTest::keyClick(h.window, Qt::Key_Right);
        QTest::keyClick(h.window, Qt::Key_Down);
        QTRY_COMPARE(h.textOf(QStringLiteral("datePickerTitle")), QStringLiteral("Dec 23, 2026"));
        QTest::keyClick(h.window, Qt::Key_Return);
        QTRY_VERIFY(h.findItem(QStringLiteral("timePickerOk")));
        h.settle(400);
        // Down in the hour column moves the hour from 10 to 11.
        QTest::keyClick(h.window, Qt::Key_Tab); // the hour column
        QTest::keyClick(h.window, Qt::Key_Down);
        QTRY_COMPARE(h.textOf(QStringLiteral("timePickerTitle")), QStringLiteral("11:00"));
        h.grab(QStringLiteral("bazi-time-picker-keyboard-dark-en"));
        // Return accepts the time, and the form then shows day 23 at 11:00.
        QTest::keyClick(h.window, Qt::Key_Return);
        QTRY_COMPARE(h.findItem(QStringLiteral("baziDateTime"))->property("text").toString(),
                     QStringLiteral("2026Year12Month23Day 11:00"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void shortOfCreditsThenACalculation()
    {
        ViewHarness h;
        // With 5 credits, Start opens the credit dialog instead of calculating.
        arrangeSession(h, backend, 5);
        QVERIFY(h.start());
        QVERIFY(openForm(h));
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        h.locale->setLocale(QStringLiteral("zh"));
        typeName(h, QStringLiteral("Lin"));
        QVERIFY(h.click(QStringLiteral("baziStart")));
        QTRY_VERIFY(h.findItem(QStringLiteral("alertAction")));
        h.settle(400);
        QCOMPARE(h.textOf(QStringLiteral("alertMessage")), QStringLiteral("积分不足，请刷新积分或联系客服"));
        h.grab(QStringLiteral("bazi-credits-dialog-light-zh"));
        // The open dialog follows the theme; its texts were chosen when it opened.
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Dark);
        h.settle(300);
        h.grab(QStringLiteral("bazi-credits-dialog-dark-zh"));
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        QVERIFY(h.click(QStringLiteral("alertClose")));
        QTRY_VERIFY(!h.findItem(QStringLiteral("alertDialog")));
        h.settle(400);

        // With credits, the button shows its progress, then the consultation opens.
        FakeReply chart = FakeReply::json(
            {{QStringLiteral("code"), 0},
             {QStringLiteral("data"), QJsonObject{{QStringLiteral("zodiac"), QStringLiteral("马")},
                                                  {QStringLiteral("eight_characters"), QStringLiteral("庚午 己卯 丙子 壬辰")},
                                                  {QStringLiteral("lunar_date"), QStringLiteral("农历庚午年")}}}});
        // The 600 ms delay keeps the loading state up long enough for the checks and the shot.
        chart.delayMs = 600;
        backend.script("POST", kChartPath, chart);
        // After the calculation the credit query answers 40, which the user's integral is later
        // expected to reach.
        backend.setDefault("GET", QStringLiteral("/api/bazi/integral"),
                           FakeReply::json({{QStringLiteral("status"), true},
                                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("integral"), 40}}}}));
        // Raising the stored credits to 50 through the user service lets the next start pass. The
        // coroutine starts at once and sets the flag when setUserData has finished, which
        // QTRY_VERIFY waits for.
        UserDataUpdate update;
        update.integral = 50;
        bool set = false;
        [&]() -> QCoro::Task<> {
            co_await h.user->setUserData(std::move(update));
            set = true;
        }();
        QTRY_VERIFY(set);
        QVERIFY(h.click(QStringLiteral("baziStart")));
        QTRY_COMPARE(h.textOf(QStringLiteral("baziStartText")), QStringLiteral("正在加载..."));
        // While loading, the button shows the loading text and is disabled.
        QVERIFY(!h.findItem(QStringLiteral("baziStart"))->isEnabled());
        h.settle(150);
        h.grab(QStringLiteral("bazi-form-loading-light-zh"));
        // The route changes only after the delayed reply, hence the 5 s timeout.
        QTRY_COMPARE_WITH_TIMEOUT(h.navigator->currentRoute(), QStringLiteral("/bazi-chat"), 5000);
        QTRY_COMPARE(h.user->integral(), 40);
        QTRY_VERIFY(h.findItem(QStringLiteral("chatBack")) && h.stackSettled());
        QTRY_VERIFY(h.textOf(QStringLiteral("chatTitle")).contains(QStringLiteral("八字解析")));
        h.grab(QStringLiteral("bazi-chat-opened-light-zh"));
        // The chat page leaves once its analysis has ended (here: refused by the backend).
        QTRY_VERIFY_WITH_TIMEOUT(h.click(QStringLiteral("chatBack")) &&
                                     h.navigator->currentRoute() == QStringLiteral("/home"),
                                 10000);
        QTRY_COMPARE(h.navigator->currentRoute(), QStringLiteral("/home"));
        // Exactly one chart request was sent during the whole test, the refused start included.
        QCOMPARE(backend.requestsTo(kChartPath).size(), 1);
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestBaziFormView)
#include "test_bazi_form_view.moc"
