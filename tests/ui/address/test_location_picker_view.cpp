/*
 * Runs the location picker through a ViewHarness on the real window and checks both its screens
 * and the map it returns. open waits for the login route, pushes /location-picker for a result and
 * keeps the pending task in the caller's optional. type, clickRow and clearSearch then act on the
 * search field and on rows whose object names carry the location codes. The first test walks every
 * step from countries to confirmation in each look; the second covers Back, Save and a country
 * that goes straight to cities. init and cleanup both reset AddressService and the timing scale,
 * so no state crosses between tests.
 */
#include "services/chart/address_service.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <optional>

namespace {
// What each language shows and types after the first step, in UiLanguage order.
struct Language
{
    // summary is split on ", " into country, province and city for the answer checks, so it must
    // hold exactly three parts. province and city are the texts typed to bring the GD and 440300
    // rows into view.
    const char *letter, *count, *noResults, *provinceStep, *province, *cityStep, *city,
        *confirmTitle, *confirm, *country, *summary;
};

const Language kLanguages[] = {
    {"亚", "找到: ", "无搜索结果", "选择省/州", "广东", "选择城市", "深圳", "确认位置", "确认", "中国",
     "中国, 广东省, 深圳市"},
    {"亚", "找到: ", "无搜索结果", "選擇省/州", "广东", "選擇城市", "深圳", "確認位置", "確認", "中国",
     "中国, 广东省, 深圳市"},
    {"a", "Found: ", "No results", "Select Province/State", "guang", "Select City", "shen", "Confirm Location",
     "Confirm", "China", "China, Guangdong, Shenzhen"},
};
} // namespace

// The birthplace picker on the real window, every step in both themes and three
// languages, and the answers it closes with. Each step is saved as a PNG.
class TestLocationPickerView : public QObject
{
    Q_OBJECT

    // Opens the picker the way the form does; the answer arrives in `result`.
    static bool open(ViewHarness &h, std::optional<QCoro::Task<QVariant>> &result)
    {
        // Over the login page, once the splash screen has handed over to it.
        if (!QTest::qWaitFor([&] { return h.navigator->currentRoute() == QLatin1String("/login"); }, 10000))
            return false;
        h.settle();
        // The task can only be made once the login route is current, hence the optional. The test
        // later moves it into QCoro::waitFor, and the next call to open emplaces a fresh one.
        result.emplace(h.navigator->pushNamedForResult(QStringLiteral("/location-picker"), QString()));
        // Timeouts return false rather than using QVERIFY, whose early return only suits void
        // functions; callers wrap the result in QVERIFY.
        if (!QTest::qWaitFor([&] { return h.findItem(QStringLiteral("locationRow_CN")); }, 5000))
            return false;
        h.settle();
        return true;
    }

    // Being void, this helper may use QVERIFY, but a failure only returns from the helper itself,
    // so the calling test carries on and is reported as failed.
    static void type(ViewHarness &h, const QString &text)
    {
        QQuickItem *field = h.findItem(QStringLiteral("locationSearch"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const QChar c : text) {
            // The key code is the upper-cased character, so "a" is sent as Qt::Key_A with text
            // "a". A Chinese character is sent with its own code point as both key and text.
            const auto key = Qt::Key(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, h.window, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, h.window, key, QString(c), Qt::NoModifier);
        }
        // The whole field must equal what was typed, so the field has to be empty before the call;
        // the walk checks that choosing a province empties it.
        QCOMPARE(field->property("text").toString(), text);
    }

    // Clicks a list row once the list has laid it out inside the window.
    static bool clickRow(ViewHarness &h, const QString &code)
    {
        const QString name = QStringLiteral("locationRow_") + code;
        // A frame first: rows the last keystroke moved are laid out on the next polish.
        QTest::qWait(50);
        // A row counts as shown only when its scene rectangle lies fully between the window's top
        // and bottom edges. A row that exists but is scrolled off or cut at the bottom is waited
        // for, up to 3 s, before any click.
        const bool shown = QTest::qWaitFor([&] {
            QQuickItem *row = h.findItem(name);
            if (!row)
                return false;
            const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            return r.top() >= 0 && r.bottom() <= h.window->height();
        }, 3000);
        return shown && h.click(name);
    }

    static void clearSearch(ViewHarness &h)
    {
        // The count label exists only while there is a search, as the checks right after opening
        // show. Its disappearance and the CN row's return mark the full country list.
        QVERIFY(h.click(QStringLiteral("locationSearchClear")));
        QTRY_VERIFY(!h.findItem(QStringLiteral("locationCount")));
        QTRY_VERIFY(h.findItem(QStringLiteral("locationRow_CN")));
    }

private Q_SLOTS:
    void init()
    {
        // Timings run at a tenth during the test and cleanup puts them back to 1.0.
        Timing::setScale(0.1);
        // The files the app ships in its resources.
        AddressService::resetForTests();
        AddressService::setAssetDirectory({});
    }
    void cleanup()
    {
        Timing::setScale(1.0);
        AddressService::resetForTests();
        AddressService::setAssetDirectory({});
    }

    // everyLook gets the countries step through enter, texts and shot, and the rest of the walk
    // through leave. Because leave consumes the answer and closes the page, enter reopens the
    // picker for every look.
    void everyStepInEveryThemeAndLanguage()
    {
        ViewHarness h;
        QVERIFY(h.start());
        std::optional<QCoro::Task<QVariant>> result;
        // Turns the UTF-8 literals of kLanguages into QString.
        const auto u = [](const char *s) { return QString::fromUtf8(s); };
        // The countries step in every look; the rest of the walk after its PNG.
        const bool walked = h.everyLook({
            .shot = QStringLiteral("location-picker"),
            .texts = {{"locationTitle", "出生地址", "出生地址", "Birthplace"},
                      {"locationStepTitle", "选择国家", "選擇國家", "Select Country"},
                      {"locationSearch", "搜索", "搜索", "Search", "placeholderText"}},
            .enter =
                [&](const Look &) {
                    QVERIFY(open(h, result));
                    QVERIFY(!h.findItem("locationSummaryStrip"));
                    QVERIFY(!h.findItem("locationCount"));
                },
            .leave =
                [&](const Look &look) {
                    const Language &l = kLanguages[int(look.language)];
                    // Shots continue the numbering after the everyLook shot, as "location-picker-"
                    // plus the look name plus "-2-search" and so on up to 6.
                    const QString shot = QStringLiteral("location-picker-%1-").arg(look.name());
                    type(h, u(l.letter));
                    h.settle(250);
                    QVERIFY(h.textOf("locationCount").startsWith(u(l.count)));
                    // The number after the prefix must exceed 20: with "Found: 37", mid from 7
                    // gives "37". A text that is not a number becomes 0 and fails.
                    QVERIFY(h.textOf("locationCount").mid(u(l.count).size()).toInt() > 20);
                    h.grab(shot + "2-search");
                    clearSearch(h);

                    // "qqq" matches nothing in any language, so the count ends in 0 and the
                    // empty-state text appears.
                    type(h, QStringLiteral("qqq"));
                    h.settle(250);
                    QCOMPARE(h.textOf("locationCount"), u(l.count) + QLatin1Char('0'));
                    QCOMPARE(h.textOf("locationEmpty"), u(l.noResults));
                    h.grab(shot + "3-no-results");
                    clearSearch(h);

                    // Choosing China moves to the province step, and the summary shows just the
                    // country.
                    QVERIFY(clickRow(h, "CN"));
                    QTRY_COMPARE(h.textOf("locationStepTitle"), u(l.provinceStep));
                    QCOMPARE(h.textOf("locationSummary"), u(l.country));
                    h.settle(250);
                    h.grab(shot + "4-provinces");

                    type(h, u(l.province));
                    QVERIFY(clickRow(h, "GD"));
                    QTRY_COMPARE(h.textOf("locationStepTitle"), u(l.cityStep));
                    // Choosing a province empties the search field, which the next type call
                    // relies on for its full-text compare.
                    QCOMPARE(h.textOf("locationSearch"), QString());
                    h.settle(250);
                    h.grab(shot + "5-cities");

                    type(h, u(l.city));
                    QVERIFY(clickRow(h, "440300"));
                    QTRY_COMPARE(h.textOf("locationStepTitle"), u(l.confirmTitle));
                    QCOMPARE(h.textOf("locationSummary"), u(l.summary));
                    QCOMPARE(h.textOf("locationConfirm"), u(l.confirm));
                    QVERIFY(h.findItem("locationSave"));
                    QVERIFY(h.findItem("locationLevelProvince"));
                    QCOMPARE(h.findItem("locationConfirm")->height(), 50.0);
                    h.settle(250);
                    h.grab(shot + "6-confirmation");

                    QVERIFY(h.click("locationConfirm"));
                    // Waiting moves the task out of the optional; the next look's open replaces
                    // it.
                    const QVariantMap answer = QCoro::waitFor(std::move(*result)).toMap();
                    // The summary gives the expected fields: "China, Guangdong, Shenzhen" splits
                    // into country "China", province "Guangdong" and city "Shenzhen". No district
                    // was chosen, so that field is empty.
                    const QStringList parts = u(l.summary).split(QStringLiteral(", "));
                    QCOMPARE(answer.value("country").toString(), parts[0]);
                    QCOMPARE(answer.value("province").toString(), parts[1]);
                    QCOMPARE(answer.value("city").toString(), parts[2]);
                    QCOMPARE(answer.value("district").toString(), QString());
                    QTRY_VERIFY(!h.findItem("locationPickerPage"));
                    h.settle();
                },
        });
        // If everyLook stopped early there is nothing more to check; otherwise h.warnings must be
        // empty after the whole walk.
        if (!walked)
            return;
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // Back walks up the levels and, on the countries, leaves without an answer;
    // Save answers like the confirm button; a country of cities only skips a level.
    void backSaveAndSkippedLevels()
    {
        ViewHarness h;
        QVERIFY(h.start());
        // Light theme and English are fixed so that titles compare as plain strings.
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        h.locale->setLocale(QStringLiteral("en"));
        std::optional<QCoro::Task<QVariant>> result;
        QVERIFY(open(h, result));

        // Typing "singapore" leaves the single SG row, so Return picks it without a click.
        type(h, QStringLiteral("singapore"));
        QTRY_VERIFY(h.findItem("locationRow_SG"));
        // Enter takes the only match.
        QTest::keyClick(h.window, Qt::Key_Return);
        // Singapore goes from countries straight to the city step, with a summary naming only the
        // country.
        QTRY_COMPARE(h.textOf("locationStepTitle"), QStringLiteral("Select City"));
        QCOMPARE(h.textOf("locationSummary"), QStringLiteral("Singapore"));
        h.settle(250);
        h.grab("location-picker-light-en-7-cities-only");
        // With no province level, Back from its cities lands on the countries again.
        QVERIFY(h.click("locationBack"));
        QTRY_COMPARE(h.textOf("locationStepTitle"), QStringLiteral("Select Country"));

        QVERIFY(clickRow(h, "CN"));
        // BJ is a province row here and opens the city step; Back then returns to provinces with
        // the summary still "China".
        QVERIFY(clickRow(h, "BJ"));
        QTRY_COMPARE(h.textOf("locationStepTitle"), QStringLiteral("Select City"));
        QVERIFY(h.click("locationBack"));
        QTRY_COMPARE(h.textOf("locationStepTitle"), QStringLiteral("Select Province/State"));
        QCOMPARE(h.textOf("locationSummary"), QStringLiteral("China"));
        QVERIFY(clickRow(h, "BJ"));
        // Picking 110101 moves to the confirmation step, where the rows are gone and Save is
        // shown.
        QVERIFY(clickRow(h, "110101"));
        QTRY_VERIFY(h.findItem("locationSave"));
        QVERIFY(!h.findItem("locationRow_110101"));
        QVERIFY(h.click("locationSave"));
        QVariantMap answer = QCoro::waitFor(std::move(*result)).toMap();
        // Save returns the same kind of map as confirm; the city field holds the chosen row's
        // name.
        QCOMPARE(answer.value("city").toString(), QStringLiteral("Dongcheng District"));
        QTRY_VERIFY(!h.findItem("locationPickerPage"));
        h.settle();

        // Back on the countries closes the page with no answer.
        QVERIFY(open(h, result));
        // After a fresh open, Back on the countries step finishes the task with an invalid
        // QVariant, meaning no answer.
        QVERIFY(h.click("locationBack"));
        QVERIFY(!QCoro::waitFor(std::move(*result)).isValid());
        QTRY_VERIFY(!h.findItem("locationPickerPage"));

        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestLocationPickerView)
#include "test_location_picker_view.moc"
