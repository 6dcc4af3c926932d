// Cost of saving one 30 KB preference while 1,000 others of the same size are stored:
// the SQLite store against rewriting one JSON file (QSaveFile, as a single-file store saves)
// and against the same write into an empty store.

#include "utils/preferences_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Measures one 30 KB string write to the same key in three places: a PreferencesStore that already
// holds 1,000 such values, an empty PreferencesStore, and a compact JSON file holding the same
// 1,000 entries that is rewritten in full through QSaveFile. The three writes take turns over five
// rounds. Each round yields a median per target, and the median of those five medians is printed,
// along with the time to reopen the full store and the json/sqlite and full/empty ratios.
constexpr int kStored = 1000;
constexpr int kValueChars = 30 * 1024;

// Gives the same 30,720 lowercase ASCII letters for a given seed. Each step multiplies and adds to
// x, and its upper 16 bits, taken modulo 26, pick a letter.
QString valueText(int seed)
{
    QString s(kValueChars, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < kValueChars; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = QChar(u'a' + (x >> 16) % 26);
    }
    return s;
}

// Passes the run index so that each run can write a different value. runs must be at least 1. The
// odd counts used here (41 and 5) give an exact middle element.
double medianMs(int runs, const std::function<void(int)> &once)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        once(i);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // Only 64 distinct values are built and reused in a cycle, so the key chat_70 gets values[6].
    std::vector<QString> values;
    for (int i = 0; i < 64; ++i)
        values.push_back(valueText(i));

    // The full store and the JSON object are filled with identical keys and values. Any failed
    // store write ends the program with status 1.
    PreferencesStore full(dir.filePath("full.sqlite"));
    QJsonObject json;
    for (int i = 0; i < kStored; ++i) {
        const QString key = QStringLiteral("chat_%1").arg(i);
        const QString &value = values[size_t(i) % values.size()];
        if (!full.setString(key, value))
            return 1;
        json.insert(key, value);
    }
    PreferencesStore empty(dir.filePath("empty.sqlite"));
    const QString jsonPath = dir.filePath("preferences.json");

    // Returns a closure bound to the store by reference. Every run overwrites the single key
    // chat_bench, so after the first write the full store stays at 1,001 entries and the empty one
    // at 1. The closure aborts on failure because medianMs has no way to report an error.
    auto sqliteWrite = [&](PreferencesStore &store) {
        return [&](int i) {
            if (!store.setString(QStringLiteral("chat_bench"), values[size_t(i) % values.size()]))
                std::abort();
        };
    };
    // Updates the in-memory object, then serializes all 1,001 entries. QSaveFile writes to a
    // temporary file that commit() moves into place, so each run pays for writing the whole file.
    auto jsonWrite = [&](int i) {
        json.insert(QStringLiteral("chat_bench"), values[size_t(i) % values.size()]);
        QSaveFile file(jsonPath);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
        if (!file.commit())
            std::abort();
    };

    // Warm up, then interleave so that disk noise hits all three alike.
    sqliteWrite(full)(0);
    sqliteWrite(empty)(0);
    jsonWrite(0);
    std::vector<double> fullMs, emptyMs, jsonMs;
    for (int round = 0; round < 5; ++round) {
        fullMs.push_back(medianMs(41, sqliteWrite(full)));
        emptyMs.push_back(medianMs(41, sqliteWrite(empty)));
        // Fewer JSON runs per round than SQLite runs, because each JSON run rewrites the entire
        // file.
        jsonMs.push_back(medianMs(5, jsonWrite));
    }
    // Takes the vector by value, so sorting leaves fullMs, emptyMs and jsonMs untouched.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double f = median(fullMs), e = median(emptyMs), j = median(jsonMs);
    // Start-up cost of the full store (opening checks every page once).
    const double open = medianMs(5, [&](int) { PreferencesStore reopened(dir.filePath("full.sqlite")); });
    std::printf("one 30 KB write, median of medians over 5 rounds\n");
    std::printf("sqlite, %d values stored: %.3f ms\n", kStored, f);
    std::printf("sqlite, empty store:      %.3f ms\n", e);
    std::printf("json file (%d values):  %.3f ms\n", kStored, j);
    std::printf("opening the store with %d values: %.1f ms\n", kStored, open);
    // A json/sqlite ratio above 1 means the JSON rewrite is slower. A full/empty ratio near 1
    // means the 1,000 stored values barely affect the write.
    std::printf("ratio json/sqlite = %.1fx; full/empty = %.2f\n", j / f, f / e);
    return 0;
}
