// The keyed list model: one row updated by key in a long list against a short one
// (goal: ratio <= 1.2, a typing step costs the same however long the conversation),
// a whole new 2,000-row list with one changed row (goal < 0.5 ms), and 100 changes
// within one frame (goal: one update).

#include "utils/keyed_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Role names of the model. Every row below sets all five, and "key" is the value rows are updated
// by.
const QList<QByteArray> kRoles{"key", "content", "sender", "time", "sending"};

// A conversation's messages as the chat keeps them.
QList<QVariantMap> messages(int count)
{
    QList<QVariantMap> rows;
    rows.reserve(count);
    // Keys are unique per row, because i is added to a fixed number.
    for (int i = 0; i < count; ++i)
        rows << QVariantMap{
            {QStringLiteral("key"), QStringLiteral("msg_%1").arg(1700000000000LL + i)},
            {QStringLiteral("content"), QStringLiteral("Message %1 with a few words in it").arg(i)},
            {QStringLiteral("sender"), i % 2 ? QStringLiteral("ai") : QStringLiteral("user")},
            {QStringLiteral("time"), QStringLiteral("2025-03-07 10:%1").arg(i % 60)},
            {QStringLiteral("sending"), false}};
    return rows;
}

// Median of `runs` timings of `batch` calls each, per call, in microseconds.
double perCall(int runs, int batch, const std::function<void(int)> &once)
{
    std::vector<double> times;
    int call = 0;
    // Each run averages batch calls. call keeps counting across runs, so every call gets a
    // distinct index: 41 x 10 calls give 0 to 409.
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (int b = 0; b < batch; ++b)
            once(call++);
        times.push_back(double(t.nsecsElapsed()) / 1e3 / batch);
    }
    std::sort(times.begin(), times.end());
    // The upper-middle per-call time; for 41 runs that is times[20].
    return times[times.size() / 2];
}

// Typing into the last message: the row updated by key and applied, step by step.
struct Typing
{
    KeyedListModel model{kRoles};
    QString key;
    QString text;
    std::vector<double> times;

    explicit Typing(int rows)
    {
        // The first list is flushed before the key is read, so rows() already holds it.
        model.setList(messages(rows));
        model.flush();
        // The last row's key, the row every step updates.
        key = model.rows().constLast().value(QStringLiteral("key")).toString();
    }

    void step()
    {
        // Content is capped at 400 characters, so both lists type the same text lengths.
        if (text.size() >= 400)
            text.clear();
        // text += 'y' grows the text and passes the new value as the row's content.
        model.updateRow(key, {{QStringLiteral("content"), text += QLatin1Char('y')}});
        // Flushing after every step applies each change at once, one change per frame.
        model.flush();
    }

    void batch(int steps)
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < steps; ++i)
            step();
        times.push_back(double(t.nsecsElapsed()) / 1e3 / steps);
    }

    double median()
    {
        std::sort(times.begin(), times.end());
        // With 61 runs this is times[30].
        return times[times.size() / 2];
    }
};

// Signals a view would act on.
int countUpdates(KeyedListModel &model, const std::function<void()> &burst)
{
    int updates = 0;
    const auto count = [&] { ++updates; };
    // The five signals a view reacts to; each emission counts as one update.
    QList<QMetaObject::Connection> connections{
        QObject::connect(&model, &QAbstractItemModel::dataChanged, count),
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, count),
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count),
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, count),
        QObject::connect(&model, &QAbstractItemModel::modelReset, count)};
    burst();
    // Three frames: whatever the model's timer will apply has been applied.
    QElapsedTimer t;
    t.start();
    // Events are processed for three of the model's frame lengths, in slices of at most 5 ms, so
    // any pending timed flush has fired before counting stops.
    while (t.elapsed() < 3 * KeyedListModel::frame.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (const auto &c : connections)
        QObject::disconnect(c);
    return updates;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    std::printf("Typing step: one row updated by key and applied\n");
    // Batches of the two lists take turns, so both see the same machine.
    Typing shortTyping(10), longTyping(2000);
    for (int warm = 0; warm < 5; ++warm) {
        shortTyping.batch(1000);
        longTyping.batch(1000);
    }
    // The five warm-up batches per model are dropped.
    shortTyping.times.clear();
    longTyping.times.clear();
    for (int run = 0; run < 61; ++run) {
        shortTyping.batch(1000);
        longTyping.batch(1000);
    }
    const double shortList = shortTyping.median();
    const double longList = longTyping.median();
    std::printf("  %-50s %8.3f us\n", "10 rows", shortList);
    std::printf("  %-50s %8.3f us\n", "2,000 rows", longList);

    std::printf("\nA whole new 2,000-row list with one changed row\n");
    {
        KeyedListModel model(kRoles);
        QList<QVariantMap> list = messages(2000);
        model.setList(list);
        model.flush();
        // Row 1000 is edited in a copy that shares its other rows with the model's list, then
        // handed over whole.
        const double shared = perCall(41, 50, [&](int i) {
            list[1000][QStringLiteral("content")] = QStringLiteral("edit %1").arg(i);
            model.setList(list);
            model.flush();
        });
        std::printf("  %-50s %8.3f ms  (goal < 0.5 ms)\n", "an edited copy of the list", shared / 1e3);

        const double appended = perCall(41, 10, [&](int i) {
            // The model's rows plus one row with a new unique key.
            QList<QVariantMap> longer = model.rows();
            longer.append(messages(1).constFirst());
            longer.last()[QStringLiteral("key")] = QStringLiteral("new_%1").arg(i);
            model.setList(longer);
            model.flush();
        });
        std::printf("  %-50s %8.3f ms\n", "one message appended", appended / 1e3);

        // A fresh 2,000-row list, so this measurement does not start from the rows appended above.
        model.setList(messages(2000));
        model.flush();
        // The oldest row is removed and one with a new unique key is appended, so the list stays
        // at 2,000 rows.
        const double sliding = perCall(41, 10, [&](int i) {
            QList<QVariantMap> next = model.rows();
            next.removeFirst();
            next.append(messages(1).constFirst());
            next.last()[QStringLiteral("key")] = QStringLiteral("slide_%1").arg(i);
            model.setList(next);
            model.flush();
        });
        std::printf("  %-50s %8.3f ms\n", "the oldest dropped and one appended", sliding / 1e3);

        // Every row rebuilt, as a caller that does not keep its list would send it.
        model.setList(messages(2000));
        model.flush();
        // All 410 lists, one per timed call, are built before timing, so only setList and flush
        // are measured. Each changes row 1000.
        std::vector<QList<QVariantMap>> fresh;
        for (int i = 0; i < 41 * 10; ++i) {
            fresh.push_back(messages(2000));
            fresh.back()[1000][QStringLiteral("content")] = QStringLiteral("fresh %1").arg(i);
        }
        const double rebuilt = perCall(41, 10, [&](int i) {
            model.setList(fresh[size_t(i)]);
            model.flush();
        });
        std::printf("  %-50s %8.3f ms\n", "the same list with every row rebuilt", rebuilt / 1e3);
    }

    std::printf("\n100 changes within one frame\n");
    {
        KeyedListModel model(kRoles);
        model.setList(messages(2000));
        model.flush();
        const QString key = model.rows().constLast().value(QStringLiteral("key")).toString();
        QString text;
        // A hundred updates of the same row with no flush in between, counted over the frames that
        // follow.
        const int typed = countUpdates(model, [&] {
            for (int i = 0; i < 100; ++i)
                model.updateRow(key, {{QStringLiteral("content"), text += QLatin1Char('z')}});
        });
        std::printf("  %-50s %8d update(s)  (goal 1)\n", "100 typing steps in a row", typed);

        const int turns = countUpdates(model, [&] {
            for (int i = 0; i < 100; ++i)
                QTimer::singleShot(0, &model, [&, i] {
                    model.updateRow(key, {{QStringLiteral("content"), text + QString::number(i)}});
                });
        });
        std::printf("  %-50s %8d update(s)  (goal 1)\n", "100 typing steps, each on its own event-loop turn",
                    turns);

        QList<QVariantMap> list = model.rows();
        // A hundred setList calls, each with one more row and no flush between them.
        const int appends = countUpdates(model, [&] {
            for (int i = 0; i < 100; ++i) {
                list << messages(1).constFirst();
                list.last()[QStringLiteral("key")] = QStringLiteral("burst_%1").arg(i);
                model.setList(list);
            }
        });
        std::printf("  %-50s %8d update(s)  (goal 1)\n", "100 lists, one message appended each", appends);
    }

    // A ratio near 1 means a typing step costs the same on 2,000 rows as on 10.
    std::printf("\nratio 2,000 rows / 10 rows per typing step: %.2f (goal <= 1.2)\n", longList / shortList);
    return 0;
}
