// The chart history dialog on the real window, opened through the navigator as the
// birth-data form opens it: collapsed, expanded and empty in both themes and all
// three languages (each saved as a PNG), and the answer of every way out.
#include "models/bazi_result.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
BaziResult chart(const QString &name, const QString &gender, const QDateTime &at, const QString &lunar,
                 const QString &zodiac)
{
    BaziResult r;
    r.name = name;
    r.gender = gender;
    r.createdAt = at;
    r.lunarDate = lunar;
    r.zodiac = zodiac;
    r.solarDate = at.date().toString(Qt::ISODate);
    r.eightCharacters = u"甲子 乙丑 丙寅 丁卯"_s;
    r.language = u"zh"_s;
    return r;
}

// Three people as the form loads them, oldest first: 王芳 has three charts (the
// newest without a lunar date), 李明 and a long English name one each.
QList<BaziResult> sampleCharts()
{
    const QDate day(2025, 6, 1);
    return {
        chart(u"王芳"_s, u"女"_s, QDateTime(day, QTime(8, 30)), u"一九九二年三月初八 辰时"_s, u"猴"_s),
        chart(u"李明"_s, u"男"_s, QDateTime(day.addDays(2), QTime(14, 5)), u"一九八八年腊月十二 午时"_s,
              u"龙"_s),
        chart(u"王芳"_s, u"女"_s, QDateTime(day.addDays(5), QTime(19, 45)), u"一九九二年三月初八 巳时"_s,
              u"猴"_s),
        chart(u"Alexander Maximilian Chen-Whitaker"_s, u"男"_s, QDateTime(day.addDays(6), QTime(9, 0)),
              u"1990, 5th month, day 14"_s, u"Horse"_s),
        chart(u"王芳"_s, u"女"_s, QDateTime(day.addDays(9), QTime(21, 10)), QString(), u"猴"_s),
    };
}

QVariantList variants(const QList<BaziResult> &results)
{
    QVariantList list;
    for (const BaziResult &r : results)
        list << QVariant::fromValue(r);
    return list;
}

struct Asked
{
    bool done = false;
    QVariant answer;
    std::optional<QCoro::Task<>> task;
};

// As the form asks: the request in a named variable, the answer awaited.
QCoro::Task<> ask(Navigator *navigator, QVariantList results, Asked *asked)
{
    const DialogRequest request{u"BaziHistoryDialog"_s, {{u"results"_s, results}}};
    asked->answer = co_await navigator->showDialog(request);
    asked->done = true;
}

// The pointer onto the dialog's title, so no control shows its hover in the saved picture.
void restPointer(ViewHarness &h)
{
    if (QQuickItem *title = h.findItem(u"historyTitle"_s))
        QTest::mouseMove(h.window, title->mapToScene(QPointF(4, 4)).toPoint());
    h.settle(600); // the hover and press tints fade out
}

QString grab(ViewHarness &h, const QString &name)
{
    restPointer(h);
    return h.grab(name);
}

// A press as a hand makes it: after an instant press and release Material's ripple
// still shows in the saved picture.
bool press(ViewHarness &h, const QString &name)
{
    QQuickItem *item = h.findItem(name);
    if (!item)
        return false;
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(h.window, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(h.window, Qt::LeftButton, {}, centre, 80);
    return true;
}

BaziResult chartOf(const QVariant &answer)
{
    return answer.metaType() == QMetaType::fromType<BaziResult>() ? answer.value<BaziResult>() : BaziResult{};
}
} // namespace

class TestBaziHistoryView : public QObject
{
    Q_OBJECT

    // Opens the dialog and waits until it shows; `asked` gets the answer.
    static bool open(ViewHarness &h, const QList<BaziResult> &charts, Asked *asked)
    {
        asked->task.emplace(ask(h.navigator.get(), variants(charts), asked));
        // Shown once the enter transition has run.
        return QTest::qWaitFor(
            [&] {
                auto *dialog = h.window->findChild<QObject *>(u"baziHistoryDialog"_s);
                return dialog && dialog->property("opened").toBool() && h.findItem(u"historyCancel"_s);
            },
            3000);
    }

    // Waits for the answer and for the dialog to be gone.
    static bool closed(ViewHarness &h, const Asked &asked)
    {
        return QTest::qWaitFor([&] { return asked.done && !h.findItem(u"historyCancel"_s); }, 3000);
    }

private Q_SLOTS:
    void init() { Timing::setScale(0.1); }
    void cleanup() { Timing::setScale(1.0); }

    void everyThemeAndLanguage()
    {
        ViewHarness h;
        QVERIFY(h.start());
        Asked asked;
        // Collapsed in every look; then expanded, and the empty list, each with its PNG.
        if (!h.everyLook({
                .shot = u"bazi-history-collapsed"_s,
                .texts = {{u"historyTitle"_s, u"八字排盘"_s, u"八字排盤"_s, u"BaZi Calculator"_s},
                          {u"historyCancel"_s, u"取消"_s, u"取消"_s, u"Cancel"_s}},
                .enter =
                    [&](const Look &) {
                        asked = {};
                        QVERIFY(open(h, sampleCharts(), &asked));
                        QCOMPARE(h.textOf(u"historyGroupTitle_0"_s), u"王芳 (女)"_s);
                        QCOMPARE(h.textOf(u"historyGroupTitle_1"_s), u"Alexander Maximilian Chen-Whitaker (男)"_s);
                        QCOMPARE(h.textOf(u"historyGroupTitle_2"_s), u"李明 (男)"_s);
                        QVERIFY(h.findItem(u"historyGroupBadge_0"_s));
                        QVERIFY(!h.findItem(u"historyGroupBadge_1"_s));
                        QCOMPARE(h.textOf(u"historyGroupIcon_0"_s), u"expand_more"_s);
                        QCOMPARE(h.textOf(u"historyGroupIcon_1"_s), u"arrow_forward_ios"_s);
                        QVERIFY(!h.findItem(u"historyEmpty"_s));
                        restPointer(h);
                    },
                .leave =
                    [&](const Look &look) {
                        QVERIFY(press(h, u"historyGroup_0"_s));
                        QTRY_VERIFY(h.findItem(u"historyEntry_0_2"_s));
                        QCOMPARE(h.textOf(u"historyGroupIcon_0"_s), u"expand_less"_s);
                        grab(h, u"bazi-history-expanded-"_s + look.name());

                        QVERIFY(h.click(u"historyCancel"_s));
                        QVERIFY(closed(h, asked));
                        QVERIFY(!asked.answer.isValid());

                        const LookText noData{u"historyEmpty"_s, u"暂无数据"_s, u"暫無數據"_s, u"No data available"_s};
                        Asked none;
                        QVERIFY(open(h, {}, &none));
                        QCOMPARE(h.textOf(noData.item), noData.in(look.language));
                        QVERIFY(!h.findItem(u"historyGroup_0"_s));
                        grab(h, u"bazi-history-empty-"_s + look.name());
                        QVERIFY(h.click(u"historyCancel"_s));
                        QVERIFY(closed(h, none));
                        QVERIFY(!none.answer.isValid());
                    },
            }))
            return;
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void rowsAnswerTheirChart()
    {
        ViewHarness h;
        QVERIFY(h.start());
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        h.locale->setLocale(u"en"_s);
        const QList<BaziResult> charts = sampleCharts();

        // A person with one chart answers it at once.
        Asked single;
        QVERIFY(open(h, charts, &single));
        QVERIFY(h.click(u"historyGroup_2"_s));
        QVERIFY(closed(h, single));
        QCOMPARE(single.answer.metaType(), QMetaType::fromType<BaziResult>());
        QCOMPARE(chartOf(single.answer), charts.at(1));

        // The group of three opens instead of answering; its last row is the oldest chart.
        Asked oldest;
        QVERIFY(open(h, charts, &oldest));
        QVERIFY(h.click(u"historyGroup_0"_s));
        QTRY_VERIFY(h.findItem(u"historyEntry_0_2"_s));
        h.settle(200);
        QVERIFY(!oldest.done);
        QVERIFY(h.click(u"historyEntry_0_2"_s));
        QVERIFY(closed(h, oldest));
        QCOMPARE(chartOf(oldest.answer), charts.at(0));

        // The open dialog follows a language change; collapsing hides the rows again;
        // a press outside dismisses without an answer.
        Asked dismissed;
        QVERIFY(open(h, charts, &dismissed));
        h.locale->setLocale(u"zh"_s, u"Hant"_s);
        QTRY_COMPARE(h.textOf(u"historyTitle"_s), u"八字排盤"_s);
        QVERIFY(h.click(u"historyGroup_0"_s));
        QTRY_VERIFY(h.findItem(u"historyEntry_0_0"_s));
        QVERIFY(h.click(u"historyGroup_0"_s));
        QTRY_VERIFY(!h.findItem(u"historyEntry_0_0"_s));
        QTest::mouseClick(h.window, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(closed(h, dismissed));
        QVERIFY(!dismissed.answer.isValid());
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // An English lunar date is long: the subtitle takes a second line rather than
    // cutting the date off, in the group row and in the expanded rows.
    void longLunarDatesWrap()
    {
        ViewHarness h;
        QVERIFY(h.start());
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Dark);
        h.locale->setLocale(u"en"_s);
        const QString lunar = u"Lunar calendar: Geng-Wu year, fifth month, fourteenth day, Chen hour"_s;
        const QList<BaziResult> charts{
            chart(u"Lin"_s, u"男"_s, QDateTime(QDate(2025, 6, 7), QTime(9, 0)), lunar, u"Horse"_s),
            chart(u"Lin"_s, u"男"_s, QDateTime(QDate(2025, 6, 8), QTime(9, 30)), lunar, u"Horse"_s)};
        Asked asked;
        QVERIFY(open(h, charts, &asked));
        QQuickItem *subtitle = h.findItem(u"historyGroupSubtitle_0"_s);
        QVERIFY(subtitle);
        QCOMPARE(subtitle->property("text").toString(), lunar + u" · 2025-06-08 09:30"_s);
        QVERIFY2(!subtitle->property("truncated").toBool(), "the date is cut off");
        QCOMPARE(subtitle->property("lineCount").toInt(), 2);

        QVERIFY(press(h, u"historyGroup_0"_s));
        QTRY_VERIFY(h.findItem(u"historyEntryLunar_0_1"_s));
        for (const QString &name : {u"historyEntryLunar_0_0"_s, u"historyEntryLunar_0_1"_s})
            QVERIFY2(!h.findItem(name)->property("truncated").toBool(), qPrintable(name));
        grab(h, u"bazi-history-long-lunar-dark-en"_s);
        QVERIFY(h.click(u"historyCancel"_s));
        QVERIFY(closed(h, asked));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestBaziHistoryView)
#include "test_bazi_history_view.moc"
