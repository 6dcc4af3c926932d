// The chart card on the real window, as the chat page holds it (a column, full
// width): both themes and all three languages, folding that outlives the card,
// and nothing at all for a chart that cannot be read. Each state is saved as a PNG.
#include "models/bazi_result.h"
#include "support/view_harness.h"
#include "widgets/chat/chart_card_state.h"

#include <QQmlComponent>
#include <QTest>
#include <memory>

namespace {
// Only the eight characters vary between cards; name, gender and language stay fixed, so the name
// text is the same in every language.
BaziResult chartOf(const QString &eight)
{
    BaziResult r;
    r.name = QStringLiteral("李明");
    r.gender = QStringLiteral("男");
    r.eightCharacters = eight;
    r.language = QStringLiteral("zh");
    return r;
}

// A page-coloured column over the window: the card, then a stand-in for the
// conversation that shows where the card ends.
const char *const kHost = R"(
import QtQuick
import QtQuick.Layouts
import Lumora
Rectangle {
    id: host
    property var chart
    property int cardWidth: 720
    color: Style.pageBackground
    ColumnLayout {
        x: 24
        y: 24
        width: host.cardWidth
        spacing: 0
        ChartCard {
            chart: host.chart
            Layout.fillWidth: true
        }
        Rectangle {
            objectName: "conversationStandIn"
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 40
            radius: 8
            color: Style.surfaceContainerHighest
        }
    }
}
)";

// The host over everything else in the window; deleting it removes the card.
std::unique_ptr<QQuickItem> showCard(ViewHarness &h, const BaziResult &chart, int width = 720)
{
    // Built on the harness's engine, so the Lumora module's ChartCard and Style resolve.
    QQmlComponent component(h.engine.get());
    component.setData(kHost, QUrl(QStringLiteral("qrc:/chartcard-test/Host.qml")));
    // beginCreate leaves the host incomplete, so chart and cardWidth are set before completeCreate
    // evaluates its bindings. On a QML error, the error text is logged and null is returned, which
    // the caller's QVERIFY catches.
    QObject *object = component.beginCreate(h.engine->rootContext());
    if (!object) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    // The unique_ptr owns the host. Parenting it to the content item puts it on screen, and z 1000
    // with the window's size keeps it over the app's pages.
    std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(object));
    host->setProperty("chart", QVariant::fromValue(chart));
    host->setProperty("cardWidth", width);
    host->setParentItem(h.window->contentItem());
    host->setZ(1000);
    host->setSize(h.window->contentItem()->size());
    component.completeCreate();
    return host;
}

qreal standInY(const ViewHarness &h)
{
    QQuickItem *standIn = h.findItem(QStringLiteral("conversationStandIn"));
    return standIn ? standIn->y() : -1;
}
} // namespace

class TestChartCardView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyThemeAndLanguage()
    {
        ViewHarness h;
        QVERIFY(h.start());
        const auto host = showCard(h, chartOf(QStringLiteral("庚午 己卯 丙子 壬辰")));
        QVERIFY(host);
        if (!h.everyLook({
                .shot = QStringLiteral("chart-card"),
                .texts = {{"chartCardTitle", "命盘", "命盤", "Chart"},
                          {"chartCardName", "李明", "李明", "李明"},
                          {"chartPillarLabel3", "时柱", "時柱", "Hour"},
                          {"chartPillarGod0", "偏财", "偏財", "Indirect Wealth"},
                          {"chartPillarGod2", "日主", "日主", "Day Master"},
                          {"chartPillarGod3", "七杀", "七殺", "Seven Killings"},
                          {"chartPillarNaYin2", "涧下水", "澗下水", "Ravine Water"},
                          {"chartPillarStem2", "丙", "丙", "丙"},
                          {"chartPillarBranch2", "子", "子", "子"},
                          {"chartElement4", "水 2", "水 2", "Water 2"}},
                .enter =
                    [&](const Look &) {
                        // The stand-in starts below the whole card.
                        QQuickItem *card = h.findItem(QStringLiteral("chartCard"));
                        QVERIFY(card);
                        QVERIFY(card->height() > 200);
                        QCOMPARE(standInY(h), card->height() + 8);
                    },
            }))
            return;
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // A narrow chat page in English, where the ten gods' names are longest.
    void narrowInEnglish()
    {
        ViewHarness h;
        QVERIFY(h.start());
        h.setLook({false, UiLanguage::En});
        // A different chart, at width 440 instead of 720.
        const auto host = showCard(h, chartOf(QStringLiteral("辛酉 丁酉 癸巳 己未")), 440);
        QVERIFY(host);
        // settle is called statically here, on ViewHarness itself.
        ViewHarness::settle(300);
        QCOMPARE(h.textOf(QStringLiteral("chartPillarGod0")), QStringLiteral("Indirect Resource"));
        h.grab(QStringLiteral("chart-card-narrow-light-en"));
        h.setLook({true, UiLanguage::En});
        ViewHarness::settle(300);
        h.grab(QStringLiteral("chart-card-narrow-dark-en"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void foldingIsRemembered()
    {
        ViewHarness h;
        QVERIFY(h.start());
        h.setLook({false, UiLanguage::Zh});
        const BaziResult chart = chartOf(QStringLiteral("庚午 己卯 丙子 壬辰"));
        auto host = showCard(h, chart);
        QVERIFY(host);
        ViewHarness::settle(300);
        // The unfolded height is kept to compare against once the new card is unfolded again.
        const qreal unfolded = h.findItem(QStringLiteral("chartCard"))->height();
        QVERIFY(h.findItem(QStringLiteral("chartPillar0")));
        QVERIFY(h.click(QStringLiteral("chartCardFold")));
        QTRY_VERIFY(!h.findItem(QStringLiteral("chartPillar0")));
        // Folded, the card shows one summary line of name, pillars and day master in place of the
        // pillars.
        QCOMPARE(h.textOf(QStringLiteral("chartCardSummary")), QStringLiteral("李明 · 庚午 己卯 丙子 壬辰 · 日主丙火"));
        // The layout settles a frame after the pillars hide.
        QTRY_VERIFY(h.findItem(QStringLiteral("chartCard"))->height() < 70);
        const qreal folded = h.findItem(QStringLiteral("chartCard"))->height();
        QCOMPARE(standInY(h), folded + 8);
        ViewHarness::settle(200);
        h.grab(QStringLiteral("chart-card-folded-light-zh"));
        h.setLook({true, UiLanguage::En});
        ViewHarness::settle(300);
        h.grab(QStringLiteral("chart-card-folded-dark-en"));

        // A new card (the page opened again) starts folded.
        host.reset();
        // Deleting the host removed the card; the look is reset to light Chinese before a card is
        // made again.
        h.setLook({false, UiLanguage::Zh});
        QTRY_VERIFY(!h.findItem(QStringLiteral("chartCard")));
        // The new card reads the fold state stored in preferences, so it opens folded.
        host = showCard(h, chart);
        QVERIFY(host);
        QTRY_VERIFY(h.findItem(QStringLiteral("chartCardSummary")));
        QVERIFY(!h.findItem(QStringLiteral("chartPillar0")));
        QVERIFY(h.click(QStringLiteral("chartCardFold")));
        QTRY_VERIFY(h.findItem(QStringLiteral("chartPillar0")));
        // Unfolding restores the first height and stores false under ChartCardState::foldedKey.
        QTRY_COMPARE(h.findItem(QStringLiteral("chartCard"))->height(), unfolded);
        QCOMPARE(h.ctx.preferences->getBool(ChartCardState::foldedKey), std::optional<bool>(false));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // The rows are no text, only three pillars, Latin letters, and a pillar with branch before
    // stem.
    void unreadableChartShowsNothing_data()
    {
        QTest::addColumn<QString>("eight");
        QTest::newRow("empty") << QString();
        QTest::newRow("three pillars") << QStringLiteral("甲子 乙丑 丙寅");
        QTest::newRow("latin") << QStringLiteral("jia zi yi chou bing yin ding mao");
        QTest::newRow("branch first") << QStringLiteral("子甲 乙丑 丙寅 丁卯");
    }
    void unreadableChartShowsNothing()
    {
        QFETCH(QString, eight);
        ViewHarness h;
        QVERIFY(h.start());
        const auto host = showCard(h, chartOf(eight));
        QVERIFY(host);
        ViewHarness::settle(200);
        QVERIFY(!h.findItem(QStringLiteral("chartCard")));
        QVERIFY(!h.findItem(QStringLiteral("chartCardTitle")));
        // The conversation takes the card's place.
        QCOMPARE(standInY(h), 8.0);
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestChartCardView)
#include "test_chart_card_view.moc"
