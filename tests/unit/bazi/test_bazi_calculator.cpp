// The birth-data form's logic: the request its fields make, the saved inputs, the
// pickers, and the calculation with its credit, session and retry rules.
#include "../accounts/accounts_fixture.h"
#include "models/bazi_result.h"
#include "pages/chart/bazi_calculator_page_state.h"
#include "services/chart/bazi_result_service.h"
#include "utils/preferences_store.h"
#include "utils/spawn.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <memory>

namespace {
const QString kChartPath = QStringLiteral("/api/bazi/analysis");
const QString kIntegralPath = QStringLiteral("/api/bazi/integral");
const QString kPicker = QStringLiteral("/location-picker");
const QString kChat = QStringLiteral("/bazi-chat");
const QString kSession = QStringLiteral("sess-42");
// The fixture sets its clock to this moment before it opens the form, so the form's default birth
// moment is kBirth. requestFromTheFields expects it as "1990-03-07" and "08:05".
const QDateTime kBirth(QDate(1990, 3, 7), QTime(8, 5));

// A port nothing listens on.
quint16 closedPort()
{
    // Listening on port 0 lets the system choose a free port. The probe closes when the function
    // returns, so connecting to that port is normally refused, which the retry test needs.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A well-formed success: code 0 and a data object with the four chart fields. delayMs holds the
// answer back so a test can close the form or end the session while the request is in flight; the
// tests here use 150 and 300.
FakeReply chartReply(int delayMs = 0)
{
    const QJsonObject data{{QStringLiteral("lunar_date"), QStringLiteral("农历庚午年二月十一 辰时")},
                           {QStringLiteral("eight_characters"), QStringLiteral("庚午 己卯 丙子 壬辰")},
                           {QStringLiteral("zodiac"), QStringLiteral("马")},
                           {QStringLiteral("wuxing"), QStringLiteral("木1,火2,土1,金1,水3")}};
    // wuxing is sent as "木1,火2,土1,金1,水3", and chartIsStoredAndOpened expects it stored as
    // "木:1,火:2,土:1,金:1,水:3".
    return FakeReply::json({{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}}, 200, delayMs);
}

// Builds the map the location picker route is scripted to answer. The district defaults to empty,
// and placeText shows that empty parts leave nothing in the joined text.
QVariantMap place(const QString &country, const QString &province, const QString &city,
                  const QString &district = {})
{
    return {{QStringLiteral("country"), country},
            {QStringLiteral("province"), province},
            {QStringLiteral("city"), city},
            {QStringLiteral("district"), district}};
}

// A form on a signed-in session, opened at the birth moment above.
struct FormFixture : AccountsFixture
{
    // The page is held by pointer so reopen can replace it and the closed-form tests can destroy
    // it while a calculation runs.
    std::unique_ptr<BaziCalculatorPageState> page;

    FormFixture()
    {
        ctx.clock.set(kBirth);
        reopen();
    }
    // The old page is destroyed as the new one is built, so the new page shows only what was
    // saved, or the defaults.
    void reopen() { page = std::make_unique<BaziCalculatorPageState>(); }
    // When signed in, a session token is stored under ApiTokenManager::storageKey before the user
    // data is set. When not, no token is stored and the user is marked logged out, but the balance
    // is still set.
    void setCredits(qint64 credits, bool signedIn = true)
    {
        if (signedIn)
            credentials.entries.insert(ApiTokenManager::storageKey, kSession);
        UserDataUpdate update;
        update.integral = credits;
        update.isLoggedIn = signedIn;
        runTask(user->setUserData(std::move(update)));
    }
    void integralAnswers(qint64 value)
    {
        // Every GET to the integral path answers this balance, which is what the app reads after a
        // calculation or when the user asks for a refresh.
        backend.setDefault("GET", kIntegralPath, okReply(QJsonObject{{QStringLiteral("integral"), value}}));
    }
    void pickPlace(const QVariantMap &answer)
    {
        // The picker route is scripted first, then _selectLocation is run to completion, so the
        // page holds the answer when this returns.
        nav().scriptRoute(kPicker, answer);
        runTask(page->_selectLocation());
    }
    QStringList chatRoutes() const
    {
        // Collects the name of the BaziResult passed to each chat route, in the order the routes
        // were opened.
        QStringList out;
        for (const auto &r : ctx.navigator.routes)
            if (r.route == kChat)
                out << r.argument.value<BaziResult>().name;
        return out;
    }
};
} // namespace

class BaziCalculatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestFromTheFields_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("city");
        QTest::addColumn<int>("world");
        // The city field joins country, province, city and district with nothing between them. Any
        // of the three spellings of China gives world 2. Any other country, or no place at all,
        // gives world 1 with the city sent as "海外".
        QTest::newRow("China in English") << place("China", "Guangdong", "Guangzhou") << "ChinaGuangdongGuangzhou" << 2;
        QTest::newRow("simplified, with district") << place("中国", "广东省", "广州市", "天河区") << "中国广东省广州市天河区" << 2;
        QTest::newRow("traditional") << place("中國", "廣東省", "廣州市") << "中國廣東省廣州市" << 2;
        QTest::newRow("abroad") << place("日本", "东京都", "东京") << "海外" << 1;
        QTest::newRow("no birthplace") << QVariantMap() << "海外" << 1;
    }
    void requestFromTheFields()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, city);
        QFETCH(int, world);
        FormFixture f;
        if (!answer.isEmpty())
            f.pickPlace(answer);
        f.page->setName(QStringLiteral("林"));
        // _toggleGender(false) chooses female: the request carries sex 0, and
        // chartIsStoredAndOpened stores it as "女".
        f.page->_toggleGender(false);
        const BaziRequest r = f.page->requestValues();
        QCOMPARE(r.city, city);
        QCOMPARE(r.world, world);
        QCOMPARE(r.birthDate, QStringLiteral("1990-03-07"));
        // The time is zero-padded in the request: 8:05 is sent as "08:05".
        QCOMPARE(r.birthTime, QStringLiteral("08:05"));
        QCOMPARE(r.sex, 0);
        QCOMPARE(r.name, QStringLiteral("林"));
    }

    void placeText_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("location");
        QTest::newRow("with district") << place("中国", "广东省", "广州市", "天河区") << "中国广东省广州市天河区";
        QTest::newRow("with province") << place("中国", "广东省", "广州市") << "中国广东省广州市";
        // The empty province adds nothing, so country and city run together as "New
        // ZealandAuckland".
        QTest::newRow("country and city") << place("New Zealand", "", "Auckland") << "New ZealandAuckland";
    }
    void placeText()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, location);
        FormFixture f;
        f.pickPlace(answer);
        QCOMPARE(f.page->location(), location);
        QCOMPARE(f.page->country(), answer.value(QStringLiteral("country")).toString());
        // Leaving the picker without a choice changes nothing.
        f.nav().scriptRoute(kPicker, QVariant());
        runTask(f.page->_selectLocation());
        QCOMPARE(f.page->location(), location);
    }

    void languageCode_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("code");
        // Either Hant or TW as the region gives zh-TW. Any other zh gives zh, and English gives en
        // without its region.
        QTest::newRow("traditional") << "zh" << "Hant" << "zh-TW";
        QTest::newRow("Taiwan") << "zh" << "TW" << "zh-TW";
        QTest::newRow("simplified") << "zh" << "" << "zh";
        QTest::newRow("English") << "en" << "US" << "en";
    }
    void languageCode()
    {
        QFETCH(QString, language);
        QFETCH(QString, region);
        QFETCH(QString, code);
        FormFixture f;
        f.locale->setLocale(language, region);
        // The static helper reads the current locale, and the request built afterwards carries the
        // same code.
        QCOMPARE(BaziCalculatorPageState::_getLanguageCode(), code);
        QCOMPARE(f.page->requestValues().language, code);
    }

    void dateLine()
    {
        // The flag picks the date labels: false gives the spelled-out labels, true the Chinese
        // characters. The hour is not padded and the minutes are, so 8:05 stays 8:05 and 23:00
        // stays 23:00.
        QCOMPARE(BaziCalculatorPageState::_formatDateTime(kBirth, false), QStringLiteral("1990Year3Month7Day 8:05"));
        QCOMPARE(BaziCalculatorPageState::_formatDateTime(kBirth, true), QStringLiteral("1990年3月7日 8:05"));
        QCOMPARE(BaziCalculatorPageState::_formatDateTime(QDateTime(QDate(2001, 11, 23), QTime(23, 0)), true),
                 QStringLiteral("2001年11月23日 23:00"));
    }

    void inputsAreKeptOnlyWithAutoSave()
    {
        FormFixture f;
        f.page->setName(QStringLiteral("不存"));
        f.page->_toggleGender(false);
        // The clock is moved before reopening, so a birth moment equal to the new time shows it
        // came from the clock and not from storage.
        f.ctx.clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        f.reopen();
        QCOMPARE(f.page->name(), QString());
        QVERIFY(f.page->isMale());
        QCOMPARE(f.page->birthDateTime(), QDateTime(QDate(2026, 12, 15), QTime(10, 0)));

        // Switching on saves everything at once, then every change.
        f.page->setName(QStringLiteral("林"));
        // Turning auto-save on also saves the name typed before it, and saving is false again once
        // the call returns.
        f.page->_toggleAutoSave(true);
        QVERIFY(!f.page->saving());
        f.page->_toggleTrueSolarTime(false);
        f.pickPlace(place("中国", "广东省", "广州市"));
        f.reopen();
        QCOMPARE(f.page->name(), QStringLiteral("林"));
        QVERIFY(!f.page->useTrueSolarTime());
        QCOMPARE(f.page->location(), QStringLiteral("中国广东省广州市"));
        QCOMPARE(f.page->country(), QStringLiteral("中国"));
        QVERIFY(f.page->autoSave());

        // The gender's text selects without saving; its radio button saves.
        f.page->selectGender(false);
        f.reopen();
        QVERIFY(f.page->isMale());
        // _toggleGender saves at once, while selectGender above only selects, so after reopening
        // only this change is still there.
        f.page->_toggleGender(false);
        f.reopen();
        QVERIFY(!f.page->isMale());

        // Switching off writes nothing: the next opening shows it on again, and a
        // name typed meanwhile is not kept.
        f.page->_toggleAutoSave(false);
        f.page->setName(QStringLiteral("王"));
        f.reopen();
        // Switching off is not written, so the reopened form shows auto-save on and the name saved
        // before, not "王".
        QVERIFY(f.page->autoSave());
        QCOMPARE(f.page->name(), QStringLiteral("林"));
    }

    void dateAndTimePickers()
    {
        FormFixture f;
        f.page->_toggleAutoSave(true);
        // The date dialog answers an ISO date text and the time dialog a map with hour and minute.
        // 1984-02-29 is a leap day, and it is kept as given.
        f.nav().scriptDialog(QStringLiteral("DatePickerDialog"), QStringLiteral("1984-02-29"));
        f.nav().scriptDialog(QStringLiteral("TimePickerDialog"),
                             QVariantMap{{QStringLiteral("hour"), 23}, {QStringLiteral("minute"), 30}});
        runTask(f.page->_selectDateTime());
        QCOMPARE(f.page->birthDateTime(), QDateTime(QDate(1984, 2, 29), QTime(23, 30)));
        // The date dialog opens on the current birth date, 1990-03-07, within 1900-01-01 to
        // 2100-01-01. The time dialog opens on its hour, 8.
        const QVariantMap dateProps = f.nav().dialogs.at(0).properties;
        QCOMPARE(dateProps.value(QStringLiteral("selectedDate")).toString(), QStringLiteral("1990-03-07"));
        QCOMPARE(dateProps.value(QStringLiteral("firstDate")).toString(), QStringLiteral("1900-01-01"));
        QCOMPARE(dateProps.value(QStringLiteral("lastDate")).toString(), QStringLiteral("2100-01-01"));
        QCOMPARE(f.nav().dialogs.at(1).properties.value(QStringLiteral("hour")).toInt(), 8);
        f.reopen();
        QCOMPARE(f.page->birthDateTime(), QDateTime(QDate(1984, 2, 29), QTime(23, 30)));

        // Cancelling either picker keeps the old value.
        f.nav().scriptDialog(QStringLiteral("DatePickerDialog"), QStringLiteral("2000-01-01"));
        // Choosing a date and cancelling the time keeps the old moment. Cancelling the date never
        // shows the time dialog, so over the three runs the time dialog appears twice.
        f.nav().scriptDialog(QStringLiteral("TimePickerDialog"), QVariant());
        runTask(f.page->_selectDateTime());
        f.nav().scriptDialog(QStringLiteral("DatePickerDialog"), QVariant());
        runTask(f.page->_selectDateTime());
        QCOMPARE(f.page->birthDateTime(), QDateTime(QDate(1984, 2, 29), QTime(23, 30)));
        QCOMPARE(f.nav().dialogNames().count(QStringLiteral("TimePickerDialog")), 2);
    }

    void creditCheckComesFirst_data()
    {
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("dialog");
        // 10 credits are enough and 9 are not. A logged-out user with 0 credits gets the credits
        // dialog rather than the login page, so the credit check runs before the session check.
        QTest::newRow("exactly 10") << qint64(10) << true << false;
        QTest::newRow("9") << qint64(9) << true << true;
        QTest::newRow("logged out with none") << qint64(0) << false << true;
    }
    void creditCheckComesFirst()
    {
        QFETCH(qint64, credits);
        QFETCH(bool, signedIn);
        QFETCH(bool, dialog);
        FormFixture f;
        f.setCredits(credits, signedIn);
        f.backend.script("POST", kChartPath, chartReply());
        f.integralAnswers(credits);
        f.page->setName(QStringLiteral("林"));
        runTask(f.page->_startCalculation());
        QCOMPARE(f.nav().dialogNames().contains(QStringLiteral("AlertDialog")), dialog);
        // When the dialog is shown, no chart request is sent at all.
        QCOMPARE(f.backend.requestsTo(kChartPath).size(), dialog ? 0 : 1);
        QVERIFY(!f.nav().routeNames().contains(QStringLiteral("/login")));
        QVERIFY(!f.page->loading());
    }

    void emptyNameStopsBeforeAnything()
    {
        // With 0 credits and an empty name, the name error appears and no credits dialog opens:
        // the name is checked first.
        FormFixture f;
        f.setCredits(0);
        f.page->setName(QString());
        runTask(f.page->_startCalculation());
        QCOMPARE(f.page->nameError(), QStringLiteral("Please enter your name"));
        QVERIFY(f.nav().dialogs.isEmpty());
        // Spaces count as a name.
        f.page->setName(QStringLiteral(" "));
        // Setting the name clears the error at once, without another calculation, and a single
        // space counts as a name.
        QCOMPARE(f.page->nameError(), QString());
    }

    // A shown error is kept as what was wrong, so a change of language writes it anew.
    void shownTextsFollowTheLanguage()
    {
        FormFixture f;
        f.setCredits(0);
        runTask(f.page->_startCalculation());
        QCOMPARE(f.page->nameError(), QStringLiteral("Please enter your name"));
        QSignalSpy error(f.page.get(), &BaziCalculatorPageState::nameErrorChanged);
        QSignalSpy date(f.page.get(), &BaziCalculatorPageState::dateTimeTextChanged);
        // Both the navigator's language and the locale change. The stored error is written again
        // in traditional Chinese, and the date line switches to the form with Chinese characters.
        f.nav().uiLanguage = UiLanguage::ZhHant;
        f.locale->setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
        QVERIFY(!error.isEmpty());
        QCOMPARE(f.page->nameError(), QStringLiteral("請輸入姓名"));
        QVERIFY(!date.isEmpty());
        QCOMPARE(f.page->dateTimeText(), QStringLiteral("1990年3月7日 8:05"));
    }

    void withoutSessionGoesToLogin()
    {
        FormFixture f;
        // 50 credits pass the credit check, but with no session stored the form shows a message
        // and opens the login route without sending anything.
        f.setCredits(50, false);
        f.page->setName(QStringLiteral("林"));
        runTask(f.page->_startCalculation());
        QCOMPARE(f.nav().messageTexts(), QStringList{QStringLiteral("Please login first to use this feature")});
        QCOMPARE(f.nav().routeNames(), QStringList{QStringLiteral("/login")});
        QVERIFY(f.backend.requestsTo(kChartPath).isEmpty());
        QVERIFY(!f.page->loading());
    }

    void chartIsStoredAndOpened()
    {
        FormFixture f;
        f.setCredits(30);
        f.locale->setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
        f.backend.script("POST", kChartPath, chartReply());
        // The form starts with 30 credits. The integral endpoint answers 20, and that is the
        // balance the user holds afterwards.
        f.integralAnswers(20);
        f.page->setName(QStringLiteral("林"));
        f.page->_toggleGender(false);
        runTask(f.page->_startCalculation());

        const QList<BaziResult> stored = BaziResultService::instance().getAllBaziResults();
        QCOMPARE(stored.size(), 1);
        const BaziResult &r = stored.first();
        QCOMPARE(r.name, QStringLiteral("林"));
        QCOMPARE(r.gender, QStringLiteral("女"));
        // The language comes from the zh/Hant locale set above, the same code _getLanguageCode
        // gives.
        QCOMPARE(r.language, QStringLiteral("zh-TW"));
        QCOMPARE(r.zodiac, QStringLiteral("马"));
        QCOMPARE(r.wuxing, QStringLiteral("木:1,火:2,土:1,金:1,水:3"));
        QCOMPARE(f.user->integral(), 20);
        QCOMPARE(f.nav().routeNames(), QStringList{kChat});
        // The chat route receives a result equal to the stored one, and no message is shown on
        // success.
        QCOMPARE(f.nav().routes.first().argument.value<BaziResult>(), r);
        QVERIFY(f.nav().messages.isEmpty());
        QVERIFY(!f.page->loading());
    }

    // Only a request that cannot have reached the server (no connection) is sent again.
    void secondAttemptOnlyWithoutConnection_data()
    {
        QTest::addColumn<bool>("secondSucceeds");
        QTest::newRow("second attempt succeeds") << true;
        QTest::newRow("both refused") << false;
    }
    void secondAttemptOnlyWithoutConnection()
    {
        QFETCH(bool, secondSucceeds);
        FormFixture f;
        // Waits are scaled down; the comment gives the reason, which the second row relies on.
        Timing::setScale(0.05); // room to open the server again before the second attempt
        f.setCredits(30);
        f.backend.script("POST", kChartPath, chartReply());
        f.integralAnswers(20);
        f.page->setName(QStringLiteral("林"));
        // The app is pointed at a port that refuses connections, so the first attempt fails before
        // reaching any server.
        f.ctx.pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        // startCalculation is not awaited here. The test polls the log and the loading flag so it
        // can act between the two attempts.
        f.page->startCalculation();
        QVERIFY(waitUntil([&] { return f.logText().contains(QStringLiteral("八字排盘请求失败 (尝试 1/2)")); }));
        // Pointing back at the fake backend before the second attempt lets exactly one chart
        // request arrive. Otherwise the second refusal is logged as 2/2 and the user sees a
        // network error.
        if (secondSucceeds)
            f.ctx.pointAt(f.backend.url());
        QVERIFY(waitUntil([&] { return !f.page->loading(); }));

        QCOMPARE(f.backend.requestsTo(kChartPath).size(), secondSucceeds ? 1 : 0);
        QCOMPARE(f.logText().contains(QStringLiteral("八字排盘请求失败 (尝试 2/2)")), !secondSucceeds);
        QCOMPARE(f.nav().routeNames(), secondSucceeds ? QStringList{kChat} : QStringList());
        QCOMPARE(f.nav().messageTexts(),
                 secondSucceeds ? QStringList() : QStringList{QStringLiteral("Network error, please retry")});
    }

    // Any answer, or a connection that may have carried the request, ends the attempts:
    // the server is asked (and may charge) once. The user is told what happened, the
    // balance is brought up to date, and nothing unreadable is stored or opened.
    void failedChartIsAskedOnceAndTold_data()
    {
        const QString lost = QStringLiteral("No complete answer came from the server; please check your credits "
                                            "before trying again");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message"); // empty: the insufficient-credits dialog instead
        FakeReply cut = chartReply();
        // A valid chart answer that is cut off partway, so the charge may have happened without a
        // readable chart.
        cut.cutAfter = 10;
        QTest::newRow("reply cut after the charge") << cut << lost;
        QTest::newRow("connection dropped") << AccountsFixture::dropped() << lost;
        QTest::newRow("HTML page") << FakeReply::text("<html>Bad gateway</html>", 502) << lost;
        // A 500 shows the generic "Server Error" rather than the server's message. The 422 row
        // below shows the server's own message instead.
        QTest::newRow("server error") << FakeReply::json({{QStringLiteral("message"), QStringLiteral("x")}}, 500)
                                      << QStringLiteral("Server Error");
        QTest::newRow("credits refused (403)")
            << FakeReply::json({{QStringLiteral("code"), 403}, {QStringLiteral("message"), QStringLiteral("Insufficient credits")}}, 403)
            << QString();
        // A credits refusal, whether a 403 or a 200 with status false, leads to the credits dialog
        // and no message.
        QTest::newRow("credits refused (200, status false)")
            << FakeReply::json({{QStringLiteral("status"), false}, {QStringLiteral("message"), QStringLiteral("积分不足")}})
            << QString();
        QTest::newRow("refused input")
            << FakeReply::json({{QStringLiteral("message"), QStringLiteral("Birth date out of range")}}, 422)
            << QStringLiteral("Birth date out of range");
        // Answers that parse but hold the wrong types count as unreadable: the lost message is
        // shown and nothing is stored.
        QTest::newRow("data is a number")
            << FakeReply::json({{QStringLiteral("code"), 0}, {QStringLiteral("data"), 5}}) << lost;
        QTest::newRow("eight characters of the wrong type")
            << FakeReply::json({{QStringLiteral("code"), 0},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("eight_characters"), 12345},
                                                                     {QStringLiteral("zodiac"), QStringLiteral("马")}}}})
            << lost;
    }
    void failedChartIsAskedOnceAndTold()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        FormFixture f;
        f.setCredits(30);
        // setDefault answers every chart request, so the count of one below shows none of these
        // answers was retried.
        f.backend.setDefault("POST", kChartPath, reply);
        f.integralAnswers(20);
        f.page->setName(QStringLiteral("林"));
        runTask(f.page->_startCalculation());

        QCOMPARE(f.backend.requestsTo(kChartPath).size(), 1);
        QVERIFY(BaziResultService::instance().getAllBaziResults().isEmpty());
        QVERIFY(f.nav().routes.isEmpty());
        QVERIFY(!f.page->loading());
        // An empty expected message selects the credits dialog branch, where no error message may
        // appear.
        if (message.isEmpty()) {
            QCOMPARE(f.nav().dialogNames(), QStringList{QStringLiteral("AlertDialog")});
            QCOMPARE(f.nav().dialogs.first().properties.value(QStringLiteral("message")).toString(),
                     QStringLiteral("Insufficient credits, please refresh or contact customer service"));
            QVERIFY(f.nav().messages.isEmpty());
        } else {
            QCOMPARE(f.nav().messageTexts(), QStringList{message});
            QCOMPARE(f.nav().messages.first().kind, MessageKind::Error);
            // The balance shown follows the server's after any answer that may have charged.
            QCOMPARE(f.user->integral(), 20);
        }
    }

    // A chart the server made (and charged for) is kept even when the form is gone.
    void closedFormStillKeepsTheChart()
    {
        FormFixture f;
        f.setCredits(30);
        // The 150 ms delay keeps the request open long enough for the page to be destroyed after
        // the request has arrived.
        f.backend.script("POST", kChartPath, chartReply(150));
        f.integralAnswers(20);
        f.page->setName(QStringLiteral("林"));
        f.page->startCalculation();
        QVERIFY(f.page->loading());
        QVERIFY(waitUntil([&] { return !f.backend.requestsTo(kChartPath).isEmpty(); }));
        // Destroying the page does not stop the work. The result is still stored and the balance
        // still refreshed, but no route or message follows.
        f.page.reset();
        QVERIFY(waitUntil([&] { return BaziResultService::instance().getAllBaziResults().size() == 1; }));
        QVERIFY(waitUntil([&] { return f.user->integral() == 20; }));
        QVERIFY(f.nav().routes.isEmpty());
        QVERIFY(f.nav().messages.isEmpty());
    }

    // A failure after the form has closed shows nothing and opens nothing, but the
    // balance still follows the server whenever the server may have charged.
    void closedFormFailure_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("refreshes");
        FakeReply cut = chartReply(150);
        cut.cutAfter = 10;
        FakeReply broken = FakeReply::json({{QStringLiteral("message"), QStringLiteral("x")}}, 500, 150);
        FakeReply refused = FakeReply::json({{QStringLiteral("message"), QStringLiteral("Insufficient credits")}}, 403, 150);
        // A 500 or a cut reply may have charged, so the balance is refreshed. A credits refusal
        // did not charge, and no integral request may be sent.
        QTest::newRow("server error") << broken << true;
        QTest::newRow("reply cut after the charge") << cut << true;
        QTest::newRow("credits refused") << refused << false;
    }
    void closedFormFailure()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, refreshes);
        FormFixture f;
        f.setCredits(30);
        f.backend.script("POST", kChartPath, reply);
        f.integralAnswers(20);
        f.page->setName(QStringLiteral("林"));
        f.page->startCalculation();
        // The page is closed only after the request reached the backend, so these are failures of
        // a sent request.
        QVERIFY(f.backend.waitForRequest("POST", kChartPath));
        f.page.reset();
        QVERIFY(waitUntil([&] { return f.logText().contains(QStringLiteral("八字排盘请求失败 (尝试 1/2)")); }));
        if (refreshes)
            QVERIFY(waitUntil([&] { return f.user->integral() == 20; }));
        else
            QVERIFY(f.backend.requestsTo(kIntegralPath).isEmpty());
        QCOMPARE(f.backend.requestsTo(kChartPath).size(), 1);
        QVERIFY(BaziResultService::instance().getAllBaziResults().isEmpty());
        QVERIFY(f.nav().routes.isEmpty());
        QVERIFY(f.nav().dialogs.isEmpty());
        QVERIFY(f.nav().messages.isEmpty());
    }

    // The request belongs to the session: when the session ends (logout, another
    // account) it is dropped at once, nothing is stored and no balance is asked for.
    void sessionEndStopsTheChart()
    {
        FormFixture f;
        f.setCredits(30);
        // The 300 ms delay keeps the answer from arriving before endSessionWork drops the request.
        f.backend.script("POST", kChartPath, chartReply(300));
        f.integralAnswers(20);
        f.page->setName(QStringLiteral("林"));
        f.page->startCalculation();
        QVERIFY(f.backend.waitForRequest("POST", kChartPath));
        endSessionWork();
        QVERIFY(waitUntil([&] { return !f.page->loading(); }));
        QVERIFY(BaziResultService::instance().getAllBaziResults().isEmpty());
        QVERIFY(f.backend.requestsTo(kIntegralPath).isEmpty());
        QVERIFY(f.nav().routes.isEmpty());
        QVERIFY(f.nav().messages.isEmpty());
    }

    void insufficientCreditsRefresh_data()
    {
        // -1 makes the integral endpoint answer 500. 12 reaches the 10 needed, so the calculation
        // runs; 5 is still short, so a second message follows and nothing is sent.
        QTest::addColumn<qint64>("refreshed"); // -1: the refresh fails
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("requests");
        QTest::newRow("enough now: calculates")
            << qint64(12) << QStringList{QStringLiteral("Points refreshed successfully")} << 1;
        QTest::newRow("still short")
            << qint64(5)
            << QStringList{QStringLiteral("Points refreshed successfully"),
                           QStringLiteral("Credits still insufficient after refresh, please contact customer "
                                          "service or try again later")}
            << 0;
        QTest::newRow("refresh fails") << qint64(-1) << QStringList{QStringLiteral("Failed to refresh points")} << 0;
    }
    void insufficientCreditsRefresh()
    {
        QFETCH(qint64, refreshed);
        QFETCH(QStringList, messages);
        QFETCH(int, requests);
        FormFixture f;
        f.setCredits(3);
        if (refreshed >= 0)
            f.integralAnswers(refreshed);
        else
            f.backend.setDefault("GET", kIntegralPath, FakeReply::text("down", 500));
        f.backend.script("POST", kChartPath, chartReply());
        // Answering "action" stands for pressing the dialog's Refresh button, which starts the
        // balance refresh.
        f.nav().scriptDialog(QStringLiteral("AlertDialog"), QStringLiteral("action"));
        f.page->setName(QStringLiteral("林"));
        runTask(f.page->_startCalculation());

        const QVariantMap shown = f.nav().dialogs.first().properties;
        QCOMPARE(shown.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Insufficient credits, please refresh or contact customer service"));
        QCOMPARE(shown.value(QStringLiteral("actionText")).toString(), QStringLiteral("Refresh"));
        QCOMPARE(f.nav().messageTexts(), messages);
        QCOMPARE(f.backend.requestsTo(kChartPath).size(), requests);
        // The failed refresh is logged only in the -1 row.
        QCOMPARE(f.logText().contains(QStringLiteral("排盘前刷新积分失败")), refreshed < 0);
    }

    void history()
    {
        FormFixture f;
        // With no saved results, a message is shown and the history dialog is not opened.
        runTask(f.page->_showHistory());
        QCOMPARE(f.nav().messageTexts(), QStringList{QStringLiteral("No data available")});
        QVERIFY(f.nav().dialogs.isEmpty());

        BaziResult older;
        older.name = QStringLiteral("甲");
        older.createdAt = QDateTime(QDate(2025, 1, 1), QTime(9, 0));
        // copyWith changes only the name, so both results share the same creation time.
        BaziResult newer = older.copyWith({.name = QStringLiteral("乙")});
        BaziResultService::instance().saveBaziResult(older);
        BaziResultService::instance().saveBaziResult(newer);
        f.nav().scriptDialog(QStringLiteral("BaziHistoryDialog"), QVariant::fromValue(older));
        runTask(f.page->_showHistory());
        const QVariantList given = f.nav().dialogs.first().properties.value(QStringLiteral("results")).toList();
        QCOMPARE(given.size(), 2);
        // The result saved second is last in the list given to the dialog.
        QCOMPARE(given.last().value<BaziResult>().name, QStringLiteral("乙"));
        // The dialog's answer, the older result, is what the chat route opens.
        QCOMPARE(f.chatRoutes(), QStringList{QStringLiteral("甲")});

        // Cancelled: nothing opens.
        runTask(f.page->_showHistory());
        // This run has no scripted answer, so no further chat route is opened.
        QCOMPARE(f.chatRoutes().size(), 1);
    }
};

QTEST_GUILESS_MAIN(BaziCalculatorTest)
#include "test_bazi_calculator.moc"
