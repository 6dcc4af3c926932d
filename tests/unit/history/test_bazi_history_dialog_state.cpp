/*
 * Tests BaziHistoryDialogState, which takes saved charts as a QVariant list, groups them by name
 * and gender, and shows the groups through a KeyedListModel with title, count, zodiac, lunar date,
 * time, multiple and expanded roles. Groups are ordered by each person's newest chart, and charts
 * inside a group run newest first. Pressing a group of several charts toggles it open or closed,
 * while pressing a single-chart group answers that chart at once. The tests also check the model's
 * signals with QAbstractItemModelTester, the texts in each UI language, and a chart's round trip
 * through QML `var` properties.
 */
#include "support/test_context.h"
#include "widgets/chart/bazi_history_dialog_state.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A fixed base time keeps the times and their formatted strings predictable; for example, 24*60+7
// minutes after it is 2025-03-02 09:12.
const QDateTime kBase(QDate(2025, 3, 1), QTime(9, 5));

// A chart saved `minutes` after kBase.
BaziResult chart(const QString &name, const QString &gender, int minutes, const QString &zodiac = {})
{
    BaziResult r;
    r.name = name;
    r.gender = gender;
    // Minutes are turned into seconds for addSecs, and this time alone decides the order of groups
    // and rows.
    r.createdAt = kBase.addSecs(minutes * 60);
    r.lunarDate = QStringLiteral("lunar +%1").arg(minutes);
    // With no zodiac given, it falls back to "Z<minutes>", so every chart stays distinguishable by
    // its roles.
    r.zodiac = zodiac.isEmpty() ? QStringLiteral("Z%1").arg(minutes) : zodiac;
    r.eightCharacters = QStringLiteral("甲子 乙丑 丙寅 丁卯");
    r.language = QStringLiteral("zh");
    return r;
}

// Wraps each chart in a QVariant, the form that setResults and the QML `results` property take.
QVariantList variants(const QList<BaziResult> &results)
{
    QVariantList list;
    for (const BaziResult &r : results)
        list << QVariant::fromValue(r);
    return list;
}

// "title×count" per group, top to bottom.
QStringList shown(BaziHistoryDialogState &state)
{
    QStringList out;
    const KeyedListModel *items = state.items();
    for (int row = 0; row < items->rowCount(); ++row) {
        const QModelIndex i = items->index(row);
        // Builds strings such as "李华 (男)×2" from each row's TitleRole and CountRole.
        out << QStringLiteral("%1×%2").arg(i.data(BaziHistoryDialogState::TitleRole).toString(),
                                           i.data(BaziHistoryDialogState::CountRole).toString());
    }
    return out;
}

BaziResult chartOf(const QVariant &v)
{
    // Anything but a BaziResult yields a default chart, so an answer that arrives as some other
    // type compares unequal to the expected one.
    return v.metaType() == QMetaType::fromType<BaziResult>() ? v.value<BaziResult>() : BaziResult{};
}
} // namespace

class BaziHistoryDialogStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupsAndOrder_data()
    {
        QTest::addColumn<QList<BaziResult>>("input");
        QTest::addColumn<QStringList>("groups");
        const QString m = QStringLiteral("男"), f = QStringLiteral("女");
        // The same name with two genders gives two groups, and the male group with two charts
        // comes first because its newest chart is at minute 3.
        QTest::newRow("same name, two genders")
            << QList{chart(u"李华"_s, m, 1), chart(u"李华"_s, f, 2), chart(u"李华"_s, m, 3)}
            << QStringList{u"李华 (男)×2"_s, u"李华 (女)×1"_s};
        // A has three charts but its newest is at minute 3, so B at minute 4 still leads.
        QTest::newRow("newest person first, however many charts")
            << QList{chart(u"A"_s, m, 1), chart(u"A"_s, m, 2), chart(u"A"_s, m, 3), chart(u"B"_s, f, 4)}
            << QStringList{u"B (女)×1"_s, u"A (男)×3"_s};
        // Each person's newest chart decides the order: B at 40, A at 30, C at 20.
        QTest::newRow("input order does not matter")
            << QList{chart(u"B"_s, f, 40), chart(u"A"_s, m, 10), chart(u"C"_s, m, 20), chart(u"A"_s, m, 30)}
            << QStringList{u"B (女)×1"_s, u"A (男)×2"_s, u"C (男)×1"_s};
        // An empty gender still shows its parentheses.
        QTest::newRow("no gender") << QList{chart(u"A"_s, QString(), 1)} << QStringList{u"A ()×1"_s};
        // A key "name|gender" would merge these two and split their titles.
        QTest::newRow("bar inside a name")
            << QList{chart(u"A|B"_s, m, 1), chart(u"A"_s, u"B|男"_s, 2)}
            << QStringList{u"A (B|男)×1"_s, u"A|B (男)×1"_s};
        QTest::newRow("empty") << QList<BaziResult>{} << QStringList{};
    }
    void groupsAndOrder()
    {
        QFETCH(QList<BaziResult>, input);
        QFETCH(QStringList, groups);
        TestContext ctx;
        BaziHistoryDialogState state;
        // The tester checks the model's consistency on every change that setResults makes.
        QAbstractItemModelTester tester(state.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spy is attached before setResults so that the reset it causes is counted.
        QSignalSpy reset(state.items(), &QAbstractItemModel::modelReset);
        state.setResults(variants(input));
        QCOMPARE(shown(state), groups);
        QCOMPARE(state.isEmpty(), groups.isEmpty());
        // The groups arrive in one go; an empty list stays empty without a word.
        QCOMPARE(reset.size(), groups.isEmpty() ? 0 : 1);
        // Every group lists its charts newest first.
        for (const auto &group : state.groups()) {
            // The loop starts at 1 so that each chart is compared with the one before it.
            for (qsizetype i = 1; i < group.results.size(); ++i)
                QVERIFY(group.results.at(i - 1).createdAt >= group.results.at(i).createdAt);
        }
    }

    void aGroupOfSeveralExpandsAndEachRowAnswersItsChart()
    {
        TestContext ctx;
        const BaziResult oldest = chart(u"王芳"_s, u"女"_s, 0, u"鼠"_s);
        const BaziResult middle = chart(u"王芳"_s, u"女"_s, 60, u"牛"_s);
        // One day and seven minutes after kBase; its lunar date is cleared to show that an empty
        // value reaches the roles unchanged.
        BaziResult newest = chart(u"王芳"_s, u"女"_s, 24 * 60 + 7, u"虎"_s);
        newest.lunarDate = QString();
        const BaziResult single = chart(u"赵强"_s, u"男"_s, 5, u"龙"_s);
        BaziHistoryDialogState state;
        QAbstractItemModelTester tester(state.items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The charts are given out of order; the single chart at minute 5 falls between the others
        // in time.
        state.setResults(variants({oldest, middle, single, newest}));
        QCOMPARE(shown(state), (QStringList{u"王芳 (女)×3"_s, u"赵强 (男)×1"_s}));

        // Row 0 is 王芳, whose newest chart is a day later than 赵强's, and its roles show that newest
        // chart's values.
        const QModelIndex three = state.items()->index(0);
        QCOMPARE(three.data(BaziHistoryDialogState::ZodiacRole).toString(), u"虎"_s);
        QCOMPARE(three.data(BaziHistoryDialogState::LunarDateRole).toString(), QString());
        QCOMPARE(three.data(BaziHistoryDialogState::CreatedAtRole).toString(), u"2025-03-02 09:12"_s);
        QCOMPARE(three.data(BaziHistoryDialogState::MultipleRole).toBool(), true);
        // A group with only one chart is not marked multiple.
        QCOMPARE(state.items()->index(1).data(BaziHistoryDialogState::MultipleRole).toBool(), false);

        // Pressing the group of three opens it instead of answering; again closes it.
        QVERIFY(!state.pressGroup(0).isValid());
        QCOMPARE(three.data(BaziHistoryDialogState::ExpandedRole).toBool(), true);
        QVERIFY(!state.pressGroup(0).isValid());
        QCOMPARE(three.data(BaziHistoryDialogState::ExpandedRole).toBool(), false);

        // The box's rows, newest first, and what each answers.
        const QVariantList entries = state.entriesOf(0);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).toMap().value(u"zodiac"_s).toString(), u"虎"_s);
        QCOMPARE(entries.at(2).toMap().value(u"lunarDate"_s).toString(), oldest.lunarDate);
        QCOMPARE(entries.at(2).toMap().value(u"createdAt"_s).toString(), u"2025-03-01 09:05"_s);
        // resultFor indexes the same newest-first rows, so row 2 is the oldest chart and row 1 the
        // middle one.
        QCOMPARE(chartOf(state.resultFor(0, 2)), oldest);
        QCOMPARE(chartOf(state.resultFor(0, 1)), middle);
        QCOMPARE(chartOf(state.newestOf(0)), newest);

        // A single chart answers at once and never expands.
        QCOMPARE(chartOf(state.pressGroup(1)), single);
        QCOMPARE(state.isExpanded(1), false);

        // Out of range answers nothing.
        QVERIFY(!state.resultFor(0, 3).isValid());
        QVERIFY(!state.resultFor(2, 0).isValid());
        QVERIFY(!state.pressGroup(-1).isValid());
        QVERIFY(state.entriesOf(5).isEmpty());
    }

    void toggleChangesOnlyItsRow()
    {
        TestContext ctx;
        BaziHistoryDialogState state;
        KeyedListModel *items = state.items();
        QAbstractItemModelTester tester(items, QAbstractItemModelTester::FailureReportingMode::QtTest);
        state.setResults(variants({chart(u"A"_s, u"男"_s, 1), chart(u"A"_s, u"男"_s, 2),
                                   chart(u"B"_s, u"女"_s, 3), chart(u"B"_s, u"女"_s, 4),
                                   chart(u"C"_s, u"男"_s, 5)}));
        // The spies are attached after setResults, so only toggle's signals are counted.
        QSignalSpy changed(items, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(items, &QAbstractItemModel::modelReset);
        QSignalSpy layout(items, &QAbstractItemModel::layoutChanged);

        state.toggle(1);
        QCOMPARE(changed.size(), 1);
        // Both corners of the change are row 1, and only ExpandedRole is named, so the other rows
        // are not redrawn.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), items->index(1));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), items->index(1));
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{BaziHistoryDialogState::ExpandedRole});
        QVERIFY(state.isExpanded(1));
        QVERIFY(!state.isExpanded(0) && !state.isExpanded(2));

        // With only three groups, index 7 changes nothing and emits no signal of any kind.
        state.toggle(7);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(layout.size(), 0);
    }

    void textsInTheUiLanguage_data()
    {
        QTest::addColumn<UiLanguage>("ui");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("noData");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("zh") << UiLanguage::Zh << u"八字排盘"_s << u"暂无数据"_s << u"取消"_s;
        QTest::newRow("zh_Hant") << UiLanguage::ZhHant << u"八字排盤"_s << u"暫無數據"_s << u"取消"_s;
        QTest::newRow("en") << UiLanguage::En << u"BaZi Calculator"_s << u"No data available"_s << u"Cancel"_s;
    }
    void textsInTheUiLanguage()
    {
        QFETCH(UiLanguage, ui);
        TestContext ctx;
        // The UI language is set on the context's navigator before the state is built.
        ctx.navigator.uiLanguage = ui;
        BaziHistoryDialogState state;
        QTEST(state.titleText(), "title");
        QTEST(state.noDataText(), "noData");
        QTEST(state.cancelText(), "cancel");
    }

    // The list reaches the state through a QML `var` and the chosen chart goes back
    // through another, as between the form, the dialog and the navigator.
    void chartSurvivesTheTripThroughQml()
    {
        TestContext ctx;
        const BaziResult older = chart(u"陈"_s, u"男"_s, 1, u"羊"_s);
        const BaziResult newer = chart(u"陈"_s, u"男"_s, 2, u"猴"_s);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // This small QML object plays the dialog: open() assigns the var list to state.results,
        // and pick() stores resultFor's answer in `answer`.
        component.setData(R"(
            import QtQml
            QtObject {
                property var results
                property QtObject state
                property var answer
                function open() { state.results = results }
                function pick(group, row) { answer = state.resultFor(group, row) }
            })",
                          QUrl());
        std::unique_ptr<QObject> view(component.create());
        // create returns null when the QML fails to load, and the error string is shown in that
        // case.
        QVERIFY2(view, qPrintable(component.errorString()));
        BaziHistoryDialogState state;
        view->setProperty("state", QVariant::fromValue<QObject *>(&state));
        view->setProperty("results", variants({older, newer}));
        QMetaObject::invokeMethod(view.get(), "open");
        QCOMPARE(shown(state), QStringList{u"陈 (男)×2"_s});

        // Rows run newest first, so group 0 row 1 is the older chart.
        QMetaObject::invokeMethod(view.get(), "pick", Q_ARG(QVariant, 0), Q_ARG(QVariant, 1));
        const QVariant answer = view->property("answer");
        // The answer must still hold a BaziResult and not some other type converted along the way.
        QCOMPARE(answer.metaType(), QMetaType::fromType<BaziResult>());
        QVERIFY(answer.canConvert<BaziResult>());
        QCOMPARE(answer.value<BaziResult>(), older);
    }
};

QTEST_MAIN(BaziHistoryDialogStateTest)
#include "test_bazi_history_dialog_state.moc"
