/*
 * Tests KeyedListModel, a list model that is handed whole lists of rows and, at flush or on its
 * own timer, announces the difference by key as inserts, removals, moves and dataChanged. The
 * helpers parse a compact text form into rows and describe rows back as text. Listener replays
 * each signal on a mirror copy the way a view would, so a missing or wrong announcement shows up
 * as a mirror that differs from the model. Most tests set a first list, flush, attach a Listener,
 * set a second list, flush again, and compare the announcement log, the mirror and the key
 * lookups. QAbstractItemModelTester checks every signal's consistency on top of that.
 */
#include "utils/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
// "a=Alpha/1 b c=C": key, then the title (the key in upper case when left out),
// then the detail (empty when left out).
QList<QVariantMap> parse(const QString &text)
{
    QList<QVariantMap> rows;
    for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Splits at the first '=' only. "b=B/1" gives key b, title B and detail 1, while a bare
        // "b" gives title B and an empty detail.
        const QString key = item.section(QLatin1Char('='), 0, 0);
        const QString rest = item.section(QLatin1Char('='), 1);
        const QString title = rest.isEmpty() ? key.toUpper() : rest.section(QLatin1Char('/'), 0, 0);
        rows << QVariantMap{
            {u"key"_s, key}, {u"title"_s, title}, {u"detail"_s, rest.section(QLatin1Char('/'), 1)}};
    }
    return rows;
}

QString describe(const QList<QVariantMap> &rows)
{
    QStringList items;
    for (const QVariantMap &row : rows) {
        // Titles are always written and details only when non-empty, so parse("b") describes as
        // "b=B".
        QString item = row.value(u"key"_s).toString() + QLatin1Char('=') + row.value(u"title"_s).toString();
        if (const QString detail = row.value(u"detail"_s).toString(); !detail.isEmpty())
            item += QLatin1Char('/') + detail;
        items << item;
    }
    return items.join(QLatin1Char(' '));
}

// Records what the model announces, and replays it on a copy of the rows the way a
// view does: if an announcement is missing or wrong, the copy differs from the model.
struct Listener
{
    QStringList log;
    QList<QVariantMap> mirror;
    // A reference to the model, so the Listener must not outlive the model it watches.
    KeyedListModel &model;

    QVariantMap rowAt(int row) const
    {
        // Reads every role through data(), so the mirror holds what a view would see rather than
        // the stored map.
        QVariantMap values;
        for (const QByteArray &name : model.roleNames())
            values.insert(QString::fromUtf8(name), model.data(model.index(row), model.role(name)));
        return values;
    }

    QString roleList(const QList<int> &roles) const
    {
        QStringList names;
        for (int role : roles)
            names << QString::fromUtf8(model.roleNames().value(role));
        return names.join(QLatin1Char(','));
    }

    explicit Listener(KeyedListModel &m) : model(m)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            mirror << rowAt(row);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int first, int last) {
                             log << u"insert %1-%2"_s.arg(first).arg(last);
                             // Rows are read back from the model after the signal, when the
                             // inserted rows already exist.
                             for (int row = first; row <= last; ++row)
                                 mirror.insert(row, rowAt(row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int first, int last) {
                             log << u"remove %1-%2"_s.arg(first).arg(last);
                             // The removed range is inclusive, so last - first + 1 rows are
                             // dropped.
                             mirror.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                             // Every move these tests expect is a single row.
                             QCOMPARE(first, last);
                             log << u"move %1>%2"_s.arg(first).arg(to);
                             // `to` counts positions before the move, so a row moving down lands
                             // at to - 1. On four rows, "move 0>4" becomes QList::move(0, 3),
                             // which puts the first row last.
                             mirror.move(first, to > first ? to - 1 : to);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             log << u"change %1-%2 %3"_s.arg(from.row()).arg(to.row()).arg(roleList(roles));
                             // Only the roles named in the signal are copied. A change announced
                             // with too few roles leaves the mirror stale, and the final
                             // comparison catches it.
                             for (int row = from.row(); row <= to.row(); ++row)
                                 for (int role : roles) {
                                     const QString name = QString::fromUtf8(model.roleNames().value(role));
                                     mirror[row].insert(name, model.data(model.index(row), role));
                                 }
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            log << u"reset"_s;
            // After a reset the whole mirror is rebuilt from the model.
            mirror.clear();
            for (int row = 0; row < model.rowCount(); ++row)
                mirror << rowAt(row);
        });
    }

    // What a view shows, by the announcements alone.
    QString shown() const { return describe(mirror); }
};

// The model's own rows, as the roles show them.
QString modelShows(const KeyedListModel &model)
{
    QList<QVariantMap> rows;
    // Reads the model's stored rows but keeps only the three role fields, so extra fields such as
    // "extra" stay out of the text.
    for (const QVariantMap &row : model.rows())
        rows << QVariantMap{{u"key"_s, row.value(u"key"_s)},
                            {u"title"_s, row.value(u"title"_s)},
                            {u"detail"_s, row.value(u"detail"_s)}};
    return describe(rows);
}

std::unique_ptr<KeyedListModel> makeModel()
{
    // Roles are numbered from Qt::UserRole + 1 in this order: key, title, detail.
    return std::make_unique<KeyedListModel>(QList<QByteArray>{"key", "title", "detail"});
}
} // namespace

class TestKeyedListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each announcement is checked by replaying it: the view's copy must end up
    // equal to the new list.
    void diffsByKey_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The exact signal log in emitted order, in the form Listener writes it.
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<QString>("shown"); // the rows shown at the end, when not `after`

        // clang-format off
        QTest::newRow("insert at the start") << "a b c" << "x a b c" << QStringList{"insert 0-0"} << "";
        QTest::newRow("insert in the middle") << "a b c" << "a x y b c" << QStringList{"insert 1-2"} << "";
        QTest::newRow("append") << "a b c" << "a b c x" << QStringList{"insert 3-3"} << "";
        QTest::newRow("inserts in two places") << "a b" << "x a y b" << QStringList{"insert 0-0", "insert 2-2"} << "";
        QTest::newRow("remove one") << "a b c" << "a c" << QStringList{"remove 1-1"} << "";
        // Removals come from the end first, so earlier indexes stay valid: row 4 goes, then rows 1
        // to 2.
        QTest::newRow("remove a run and the last") << "a b c d e" << "a d" << QStringList{"remove 4-4", "remove 1-2"} << "";
        QTest::newRow("last to first") << "a b c d" << "d a b c" << QStringList{"move 3>0"} << "";
        QTest::newRow("first to last") << "a b c d" << "b c d a" << QStringList{"move 0>4"} << "";
        QTest::newRow("swap neighbours") << "a b c d" << "a c b d" << QStringList{"move 2>1"} << "";
        // Each move lifts the current last row: dcba is built as dabc, then dcab, then dcba.
        QTest::newRow("reversed") << "a b c d" << "d c b a" << QStringList{"move 3>0", "move 3>1", "move 3>2"} << "";
        QTest::newRow("one role of one row") << "a b c" << "a b=Bee c" << QStringList{"change 1-1 title"} << "";
        QTest::newRow("the other role") << "a b=B/1 c" << "a b=B/2 c" << QStringList{"change 1-1 detail"} << "";
        QTest::newRow("neighbours with the same roles")
            << "a b c d" << "a b=X/1 c=Y/2 d" << QStringList{"change 1-2 title,detail"} << "";
        QTest::newRow("neighbours with different roles")
            << "a b c" << "a b=X c=C/1" << QStringList{"change 1-1 title", "change 2-2 detail"} << "";
        // Traced: removing c and d leaves a b e, "move 2>0" gives e a b, "move 2>1" gives e b a,
        // the insert gives e x b a, and b's title changes last.
        QTest::newRow("mixed")
            << "a b c d e" << "e x b=Bee a"
            << QStringList{"remove 2-3", "move 2>0", "move 2>1", "insert 1-1", "change 2-2 title"} << "";
        // Changes are announced after the structural signals, using rows of the new list.
        QTest::newRow("an edit and an append")
            << "a b" << "a=Ay b c" << QStringList{"insert 2-2", "change 0-0 title"} << "";
        QTest::newRow("nothing changed") << "a b=B/1" << "a b=B/1" << QStringList{} << "";
        // No key is shared with the old list, so the model resets instead of diffing.
        QTest::newRow("an unrelated list") << "a b c" << "x y" << QStringList{"reset"} << "";
        QTest::newRow("into an empty list") << "" << "a b" << QStringList{"reset"} << "";
        QTest::newRow("emptied") << "a b" << "" << QStringList{"reset"} << "";
        QTest::newRow("empty stays empty") << "" << "" << QStringList{} << "";
        // The last row with a key wins, at its own place.
        QTest::newRow("a key twice") << "a b" << "a=A1 b a=A2" << QStringList{"move 1>0", "change 1-1 title"} << "b=B a=A2";
        QTest::newRow("a key twice in an unrelated list") << "a" << "x=1 y x=2" << QStringList{"reset"} << "y=Y x=2";
        // clang-format on
    }
    void diffsByKey()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, announced);
        QFETCH(QString, shown);
        // An empty "shown" column means the model should end up showing exactly `after`.
        if (shown.isEmpty())
            shown = describe(parse(after));

        auto model = makeModel();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setList(parse(before));
        model->flush();
        Listener listener(*model);
        model->setList(parse(after));
        // setList only queues the new list; nothing is signalled until flush.
        QVERIFY(listener.log.isEmpty()); // nothing before the frame
        model->flush();
        QCOMPARE(listener.log, announced);
        QCOMPARE(modelShows(*model), shown);
        QCOMPARE(listener.shown(), shown);
        // indexOfKey must agree with the position of every row.
        for (int row = 0; row < model->count(); ++row)
            QCOMPARE(model->indexOfKey(model->get(row).value(u"key"_s).toString()), row);
    }

    // The copy the owner keeps and edits shares its untouched rows with the model.
    void anEditedCopyAnnouncesOnlyItsEdit()
    {
        auto model = makeModel();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<QVariantMap> list = parse(u"a b c d e f"_s);
        model->setList(list);
        model->flush();
        Listener listener(*model);
        // The edited copy changes only row 4's detail and appends g, so only those two changes may
        // be announced.
        list[4][u"detail"_s] = u"typed"_s;
        list.append(parse(u"g"_s));
        model->setList(list);
        model->flush();
        QCOMPARE(listener.log, (QStringList{"insert 6-6", "change 4-4 detail"}));
        QCOMPARE(listener.shown(), describe(list));
    }

    void updateRowChangesOneRowByKey()
    {
        auto model = makeModel();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setList(parse(u"a b c"_s));
        model->flush();
        Listener listener(*model);

        // The values are merged into row b. "extra" is not a role, but it is still stored on the
        // row.
        model->updateRow(u"b"_s, {{u"title"_s, u"Bee"_s}, {u"extra"_s, 7}});
        QVERIFY(listener.log.isEmpty());
        model->flush();
        QCOMPARE(listener.log, QStringList{"change 1-1 title"});
        QCOMPARE(model->get(1).value(u"extra"_s).toInt(), 7); // kept, though no role shows it

        listener.log.clear();
        model->updateRow(u"b"_s, {{u"title"_s, u"Bee"_s}});     // the same value
        model->updateRow(u"zz"_s, {{u"title"_s, u"nobody"_s}}); // no such row
        model->updateRow(u"c"_s, {{u"key"_s, u"renamed"_s}});   // a key does not change
        model->updateRow(u"a"_s, {{u"extra"_s, 1}});            // not a role
        model->flush();
        QCOMPARE(listener.log, QStringList{});
        // The key given in the update was ignored, so lookups still use the old key.
        QCOMPARE(model->indexOfKey(u"c"_s), 2);
        QCOMPARE(model->indexOfKey(u"renamed"_s), -1);
        QCOMPARE(listener.shown(), u"a=A b=Bee c=C"_s);
    }

    // A burst before the frame is one update: 100 typing steps on one row are one
    // dataChanged; appends given one by one are one insert; a row update given after
    // a new list lands in that list.
    void aBurstIsOneUpdate()
    {
        auto model = makeModel();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setList(parse(u"a b c"_s));
        model->flush();
        Listener listener(*model);
        QSignalSpy counts(model.get(), &KeyedListModel::countChanged);

        QString text;
        // Each of the 100 steps makes b's detail one 'x' longer; only the final text is announced.
        for (int step = 0; step < 100; ++step)
            model->updateRow(u"b"_s, {{u"detail"_s, text += QLatin1Char('x')}});
        QList<QVariantMap> list = parse(u"a b c"_s);
        list[1][u"detail"_s] = text;
        // Fifty setList calls, each one row longer. Only the last one counts: 3 + 50 = 53 rows,
        // announced as "insert 3-52".
        for (int i = 0; i < 50; ++i) {
            list << parse(u"n%1"_s.arg(i));
            model->setList(list);
        }
        // n49 exists only in the pending list, at row 52, yet the update still reaches it.
        model->updateRow(u"n49"_s, {{u"title"_s, u"last"_s}});
        QVERIFY(model->hasPendingChanges());
        QVERIFY(listener.log.isEmpty());
        // Applied by the model's own timer, within a frame.
        QTRY_VERIFY_WITH_TIMEOUT(!model->hasPendingChanges(), 1000);
        QCOMPARE(listener.log, (QStringList{"insert 3-52", "change 1-1 detail"}));
        // countChanged fires once for the whole burst.
        QCOMPARE(counts.size(), 1);
        QCOMPARE(model->count(), 53);
        QCOMPARE(model->get(52).value(u"title"_s).toString(), u"last"_s);

        // A row update given before a new list is superseded by it.
        listener.log.clear();
        model->updateRow(u"a"_s, {{u"title"_s, u"lost"_s}});
        // This list still holds n49 with its parsed title N49, so the earlier "last" reverts. The
        // update to a is dropped along with it.
        model->setList(list);
        model->flush();
        QCOMPARE(listener.log, QStringList{"change 52-52 title"}); // back to the list's own title
        QCOMPARE(listener.shown(), describe(list));
    }

    // A filter of one set of rows keeps the view's delegates: rows go and come, the
    // model never resets.
    void aFilterNeverResets_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("announced");
        // With Reset::Never, lists that share no key are announced as a removal followed by an
        // insertion.
        QTest::newRow("disjoint") << "a b"
                                  << "c d e" << QStringList{"remove 0-1", "insert 0-2"};
        QTest::newRow("from nothing") << ""
                                      << "a b" << QStringList{"insert 0-1"};
        QTest::newRow("to nothing") << "a b"
                                    << "" << QStringList{"remove 0-1"};
        // As elsewhere, removals run from the end, so row 2 goes before row 0.
        QTest::newRow("narrowed") << "a b c d"
                                  << "b d" << QStringList{"remove 2-2", "remove 0-0"};
    }
    void aFilterNeverResets()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, announced);
        auto model = makeModel();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->setList(parse(before), KeyedListModel::Reset::Never);
        model->flush();
        Listener listener(*model);
        model->setList(parse(after), KeyedListModel::Reset::Never);
        model->flush();
        QCOMPARE(listener.log, announced);
        QCOMPARE(listener.shown(), describe(parse(after)));
    }

    // Random edits, moves, inserts and removals in sequence; every announcement
    // replayed must give the new list, and only an unrelated list resets.
    void randomChangesReplayExactly_data()
    {
        QTest::addColumn<bool>("filter");
        QTest::newRow("lists") << false;
        QTest::newRow("a filter") << true;
    }
    void randomChangesReplayExactly()
    {
        QFETCH(bool, filter);
        auto model = makeModel();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        Listener listener(*model);
        // A fixed seed makes every run produce the same sequence of edits, so a failure can be
        // reproduced.
        QRandomGenerator random(20250307);
        QList<QVariantMap> list;
        int nextKey = 0;
        for (int step = 0; step < 400; ++step) {
            const QList<QVariantMap> previous = list;
            // Each step makes between one and four edits before the list is set.
            const int edits = 1 + int(random.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int at = list.isEmpty() ? 0 : int(random.bounded(list.size()));
                // Cases 0 and 1 both insert, so an insert is twice as likely as any other edit.
                // New keys come from nextKey, so they are never duplicated.
                switch (random.bounded(6)) {
                case 0:
                case 1:
                    list.insert(at, parse(u"k%1"_s.arg(nextKey++)).first());
                    break;
                case 2:
                    if (!list.isEmpty())
                        list.remove(at);
                    break;
                case 3:
                    if (!list.isEmpty())
                        list.move(at, int(random.bounded(list.size())));
                    break;
                case 4:
                    if (!list.isEmpty())
                        list[at][u"title"_s] = u"t%1"_s.arg(step);
                    break;
                case 5:
                    if (!list.isEmpty())
                        list[at][random.bounded(2) ? u"detail"_s : u"title"_s] = u"d%1"_s.arg(step);
                    break;
                }
            }
            // At steps 96, 193, 290 and 387 the list is replaced by two keys named after the step,
            // which share nothing with the previous list.
            if (step % 97 == 96)
                list = parse(u"fresh%1 other%1"_s.arg(step)); // now and then an unrelated list
            listener.log.clear();
            model->setList(list,
                           filter ? KeyedListModel::Reset::Never : KeyedListModel::Reset::WhenUnrelated);
            model->flush();
            QCOMPARE(listener.shown(), describe(list));
            // The lookup by key follows every change.
            QHash<QString, int> rowOf;
            for (int row = 0; row < list.size(); ++row)
                rowOf.insert(list.at(row).value(u"key"_s).toString(), row);
            // Keys of both lists are checked, so a removed key must look up as -1.
            for (const QList<QVariantMap> &rows : {previous, list})
                for (const QVariantMap &row : rows) {
                    const QString key = row.value(u"key"_s).toString();
                    QCOMPARE(model->indexOfKey(key), rowOf.value(key, -1));
                }
            // The lists count as related when they share a key, or when both are empty. An empty
            // list becoming non-empty, or the reverse, is therefore unrelated.
            bool related = previous.isEmpty() && list.isEmpty();
            for (const QVariantMap &row : list)
                for (const QVariantMap &old : previous)
                    related = related || row.value(u"key"_s) == old.value(u"key"_s);
            const bool reset = !filter && !related;
            QVERIFY2(listener.log.contains(u"reset"_s) == reset,
                     qPrintable(describe(previous) + " -> " + describe(list)));
            // A reset is announced on its own, with no other signal beside it.
            if (reset)
                QCOMPARE(listener.log, QStringList{u"reset"_s});
        }
    }

    void rolesAndLookups()
    {
        auto model = makeModel();
        QCOMPARE(model->role("key"), Qt::UserRole + 1);
        QCOMPARE(model->role("detail"), Qt::UserRole + 3);
        QCOMPARE(model->role("nothing"), -1);
        QCOMPARE(model->roleNames().value(Qt::UserRole + 2), QByteArray("title"));
        model->setList(parse(u"a b"_s));
        // Like the row count, key lookups see nothing until the list is flushed.
        QCOMPARE(model->count(), 0); // not before the frame
        QCOMPARE(model->indexOfKey(u"a"_s), -1);
        model->flush();
        QCOMPARE(model->count(), 2);
        QCOMPARE(model->indexOfKey(u"b"_s), 1);
        QCOMPARE(model->get(1).value(u"title"_s).toString(), u"B"_s);
        // Out-of-range rows, above or below, give an empty map.
        QVERIFY(model->get(2).isEmpty());
        QVERIFY(model->get(-1).isEmpty());
        // DisplayRole is not one of the model's roles, so it holds no value.
        QVERIFY(!model->data(model->index(0), Qt::DisplayRole).isValid());
    }
};

// Runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestKeyedListModel)
#include "test_keyed_list_model.moc"
