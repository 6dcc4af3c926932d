#include "providers/check_in_provider.h"
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/api_token_manager.h"
#include "utils/timing.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kCheckInPath = QStringLiteral("/api/check-in");
const QString kStatusPath = QStringLiteral("/api/check-in/status");
const QString kSettingsPath = QStringLiteral("/api/check-in/settings");

FakeReply statusReply(bool today, int days, const QStringList &records)
{
    const QJsonObject data{{QStringLiteral("today_checked"), today},
                           {QStringLiteral("continuous_days"), days},
                           {QStringLiteral("max_continuous_days"), 12},
                           {QStringLiteral("month_records"), QJsonArray::fromStringList(records)},
                           {QStringLiteral("total_points"), 80}};
    return FakeReply::json({{QStringLiteral("code"), 0},
                            {QStringLiteral("message"), QStringLiteral("success")},
                            {QStringLiteral("data"), data}});
}

FakeReply settingsReply()
{
    // Rule keys in the server's order, 7 before 3.
    FakeReply reply = FakeReply::text(
        R"({"code":0,"message":"success","data":{"daily_points":10,"continuous_rule":{"7":15,"3":5,"30":60}}})");
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

} // namespace

// The check-in dialog on the real window, in both themes and all three languages,
// and a check-in from the button to the overlay. Each state is saved as a PNG.
class TestCheckInView : public QObject
{
    Q_OBJECT

    FakeBackend backend;

    // A signed-in user whose status and settings the fake backend serves.
    void arrange(ViewHarness &h)
    {
        backend.clearScripts();
        backend.takeRequests();
        h.ctx.pointAt(backend.url());
        h.ctx.clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 0))); // the 1st is a Tuesday
        const QStringList records{QStringLiteral("2026-12-01"), QStringLiteral("2026-12-02"),
                                  QStringLiteral("2026-12-07")};
        backend.setDefault("GET", kStatusPath, statusReply(false, 2, records));
        backend.setDefault("GET", kSettingsPath, settingsReply());
    }

    // Opens the dialog the way the header does and waits for its refresh.
    bool open(ViewHarness &h)
    {
        // Saved after the session holder's start-up load, which drops a token
        // that no stored login backs.
        if (!QTest::qWaitFor([&] { return h.user->loadDone(); }, 5000))
            return false;
        h.credentials.entries.insert(ApiTokenManager::storageKey, QStringLiteral("view-session"));
        h.navigator->openDialog(QStringLiteral("CheckInDialog"));
        if (!QTest::qWaitFor([&] { return h.findItem(QStringLiteral("checkInSubmit")); }, 2000))
            return false;
        return QTest::qWaitFor([&] { return h.findItem(QStringLiteral("checkInRules")); }, 5000);
    }

    void closeDialog(ViewHarness &h)
    {
        QVERIFY(h.click(QStringLiteral("checkInClose")));
        QTRY_VERIFY(!h.findItem(QStringLiteral("checkInSubmit")));
    }

private Q_SLOTS:
    void init() { Timing::setScale(0.1); }
    void cleanup() { Timing::setScale(1.0); }

    void everyThemeAndLanguage()
    {
        ViewHarness h;
        arrange(h);
        QVERIFY(h.start());
        // Opened anew in each look: the refresh asks in the UI language's code.
        if (!h.everyLook({
                .shot = QStringLiteral("check-in-dialog"),
                .texts = {{"checkInTitle", "每日签到", "每日簽到", "Daily Check-In"},
                          {"checkInSubmit", "立即签到", "立即簽到", "Check In Now"},
                          {"checkInRuleDays", "连续 7 天", "連續 7 天", "7 consecutive days"},
                          {"checkInDailyReward", "每日签到奖励 10 积分", "每日簽到獎勵 10 積分",
                           "Daily check-in reward: 10 points"}},
                .enter =
                    [&](const Look &look) {
                        QVERIFY(open(h));
                        h.settle(500);
                        QVERIFY(h.findItem(QStringLiteral("checkInSubmit"))->isEnabled());
                        // The same records mark the same cells; the calendar starts on Tuesday.
                        QCOMPARE(h.findItem(QStringLiteral("checkInDay7"))->property("checked").toBool(), true);
                        QCOMPARE(h.findItem(QStringLiteral("checkInDay15"))->property("today").toBool(), true);
                        QCOMPARE(h.findItem(QStringLiteral("checkInDialogContent"))->width(), 500.0);
                        const QString code = look.language == UiLanguage::En ? QStringLiteral("en") : QStringLiteral("zh");
                        // The rules show from what the holder knows before this opening's
                        // refresh has gone out, so its request is waited for.
                        QTRY_COMPARE(backend.requestsTo(kStatusPath).last().queryValue(QStringLiteral("language")), code);
                    },
                .leave = [&](const Look &) { closeDialog(h); },
            }))
            return;
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void checkInFromTheButton()
    {
        ViewHarness h;
        arrange(h);
        QVERIFY(h.start());
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        h.locale->setLocale(QStringLiteral("en"));
        QVERIFY(open(h));
        h.settle();

        FakeReply ok =
            FakeReply::json({{QStringLiteral("code"), 0},
                             {QStringLiteral("data"), QJsonObject{{QStringLiteral("points"), 10}}}});
        ok.delayMs = 300;
        backend.script("POST", kCheckInPath, ok);
        backend.setDefault("GET", kStatusPath,
                           statusReply(true, 3,
                                       {QStringLiteral("2026-12-01"), QStringLiteral("2026-12-02"),
                                        QStringLiteral("2026-12-07"), QStringLiteral("2026-12-15")}));
        QSignalSpy bars(h.navigator.get(), &QmlNavigator::messageRequested);
        QVERIFY(h.click(QStringLiteral("checkInSubmit")));
        QTRY_VERIFY(h.findItem(QStringLiteral("checkInProgress")));
        QVERIFY(!h.findItem(QStringLiteral("checkInSubmit"))->isEnabled());
        h.settle(150); // the ring's arc has grown
        h.grab(QStringLiteral("check-in-dialog-running"));

        // Success: green bar, overlay, and the button says it is done for today. The bar
        // has its time on the test's clock, so it is checked as it is asked for.
        QTRY_VERIFY(!bars.isEmpty());
        QCOMPARE(bars.first().at(0).toString(), QStringLiteral("Check-in successful"));
        QCOMPARE(bars.first().at(1).toInt(), int(MessageKind::Success));
        QTRY_VERIFY(h.findItem(QStringLiteral("checkInSuccessOverlay")));
        QTRY_COMPARE(h.textOf(QStringLiteral("checkInSubmit")), QStringLiteral("Already checked in today"));
        QVERIFY(!h.findItem(QStringLiteral("checkInSubmit"))->isEnabled());
        QVERIFY(!h.findItem(QStringLiteral("checkInDailyReward")));
        QVERIFY(h.findItem(QStringLiteral("checkInTodayPill")));
        QCOMPARE(h.findItem(QStringLiteral("checkInDay15"))->property("checked").toBool(), true);
        h.settle(120); // the scale-in has run (800 ms at a tenth)
        h.grab(QStringLiteral("check-in-dialog-success"));

        // The overlay goes after 3 s (300 ms here).
        QTRY_VERIFY_WITH_TIMEOUT(!h.findItem(QStringLiteral("checkInSuccessOverlay")), 3000);
        h.grab(QStringLiteral("check-in-dialog-checked"));

        // The rest of the month, scrolled into view.
        auto *flick =
            h.findItem(QStringLiteral("checkInScroll"))->property("contentItem").value<QQuickItem *>();
        QVERIFY(flick);
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
        h.settle(100);
        h.grab(QStringLiteral("check-in-dialog-month"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // A status that cannot be loaded is said, with a retry, instead of a streak of 0.
    void failedLoadIsSaidAndRetried()
    {
        ViewHarness h;
        arrange(h);
        backend.setDefault("GET", kStatusPath, FakeReply::text("<html>Bad gateway</html>", 502));
        QVERIFY(h.start());
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Dark);
        h.locale->setLocale(QStringLiteral("en"));
        QVERIFY(open(h));
        QTRY_VERIFY(h.findItem(QStringLiteral("checkInLoadFailed")));
        QCOMPARE(h.textOf(QStringLiteral("checkInLoadFailedText")), QStringLiteral("Could not load your check-in status"));
        // Neither checked in nor not: the button asks for the status again.
        QTRY_COMPARE(h.textOf(QStringLiteral("checkInSubmit")), QStringLiteral("Retry"));
        QVERIFY(h.findItem(QStringLiteral("checkInSubmit"))->isEnabled());
        QVERIFY(!h.findItem(QStringLiteral("checkInDailyReward")));
        QVERIFY(!h.findItem(QStringLiteral("checkInTodayPill")));
        QVERIFY2(h.textOf(QStringLiteral("checkInStreak")).contains(QStringLiteral("<b>–</b>")),
                 qPrintable(h.textOf(QStringLiteral("checkInStreak"))));
        h.settle(300);
        h.grab(QStringLiteral("check-in-dialog-load-failed-dark-en"));
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        h.locale->setLocale(QStringLiteral("zh"));
        QTRY_COMPARE(h.textOf(QStringLiteral("checkInLoadFailedText")), QStringLiteral("签到信息加载失败"));
        h.settle(300);
        h.grab(QStringLiteral("check-in-dialog-load-failed-light-zh"));
        h.locale->setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
        QTRY_COMPARE(h.textOf(QStringLiteral("checkInLoadFailedText")), QStringLiteral("簽到信息加載失敗"));
        h.settle(300);
        h.grab(QStringLiteral("check-in-dialog-load-failed-light-zh_Hant"));
        h.locale->setLocale(QStringLiteral("en"));

        backend.setDefault("GET", kStatusPath,
                           statusReply(false, 2, {QStringLiteral("2026-12-01"), QStringLiteral("2026-12-02")}));
        QVERIFY(h.click(QStringLiteral("checkInSubmit")));
        QTRY_VERIFY(!h.findItem(QStringLiteral("checkInLoadFailed")));
        QTRY_COMPARE(h.textOf(QStringLiteral("checkInSubmit")), QStringLiteral("Check In Now"));
        QVERIFY(backend.requestsTo(kCheckInPath).isEmpty());
        QTRY_VERIFY2(h.textOf(QStringLiteral("checkInStreak")).contains(QStringLiteral("<b>2</b>")), qPrintable(h.textOf(QStringLiteral("checkInStreak"))));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // On a window of laptop height the month runs below the fold: the dialog opens
    // scrolled so that today's cell shows, here the 31st in the last row.
    void todayShowsOnALaptopWindow()
    {
        ViewHarness h;
        arrange(h);
        h.ctx.clock.set(QDateTime(QDate(2026, 12, 31), QTime(10, 0)));
        QVERIFY(h.start());
        QCOMPARE(h.window->size(), QSize(1280, 800));
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        h.locale->setLocale(QStringLiteral("en"));
        QVERIFY(open(h));
        QQuickItem *today = h.findItem(QStringLiteral("checkInDay31"));
        QVERIFY(today && today->property("today").toBool());
        QQuickItem *scroll = h.findItem(QStringLiteral("checkInScroll"));
        QVERIFY(scroll);
        const auto shown = [&] {
            const QRectF cell = today->mapRectToItem(scroll, QRectF(0, 0, today->width(), today->height()));
            return cell.top() >= 0 && cell.bottom() <= scroll->height();
        };
        QTRY_VERIFY2(shown(), "today's cell is below the fold");
        h.settle(300);
        QVERIFY(shown());
        QVERIFY(h.findItem(QStringLiteral("checkInSubmit")));
        h.grab(QStringLiteral("check-in-dialog-today-at-800-light-en"));
        closeDialog(h);
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestCheckInView)
#include "test_check_in_view.moc"
