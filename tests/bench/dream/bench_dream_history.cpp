// The dream history page with a full history (50 records) in the real window: the
// time from pushing it to its first frame with the list (goal < 100 ms), the first
// open (its view compiled) and the later ones. Runs under the test script's virtual display.

#include "services/dream/dream_history_service.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Ids are distinct per i, and the long dream text and long result make each record heavy. savedAt
// steps one hour per record.
DreamRecord record(int i)
{
    DreamRecord r;
    r.id = QString::number(1741338330000 + i);
    r.userName = QStringLiteral("王芳%1").arg(i);
    r.dreamContent = QStringLiteral("梦见自己在清澈的河里游泳，水里有很多金色的鱼围着我转，最后游到了一座桥下。") + QString(200, QChar(u'梦'));
    r.result = QJsonObject{{QStringLiteral("content"), QStringLiteral("## 梦境解析\n\n") + QString(3000, QChar(u'解'))}};
    r.gender = QStringLiteral("女");
    r.birthDate = QStringLiteral("1992-04-16");
    r.savedAt = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(3600 * i);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Timing::setScale(0.01); // through the splash screen quickly
    ViewHarness h;
    if (!h.start()) {
        std::printf("the window did not start\n");
        return 1;
    }
    // The run fails with 1 if the splash screen has not moved on within 10 s.
    if (!QTest::qWaitFor([&] {
            const QString route = h.navigator->currentRoute();
            return (route == QStringLiteral("/home") || route == QStringLiteral("/login")) && h.stackSettled();
        }, 10000)) {
        std::printf("the splash screen did not move on\n");
        return 1;
    }
    h.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("bench-session"));
    DreamHistoryService service;
    // Fills the history to its maximum number of records.
    for (int i = 0; i < DreamHistoryService::maxRecords; ++i)
        service.saveDreamRecord(record(i));

    QElapsedTimer reading;
    reading.start();
    // Reading the records is timed alone and printed as part of the open time.
    const qsizetype stored = service.getAllDreamRecords().size();
    const double readMs = double(reading.nsecsElapsed()) / 1e6;

    // Seven opens: the first includes compiling the page's view, the other six are the later
    // opens.
    constexpr int runs = 7;
    std::vector<double> opens;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from a fresh home page, so the history page is built anew every time.
        h.navigator->pushNamedAndRemoveAll(QStringLiteral("/home"));
        if (!QTest::qWaitFor([&] { return h.navigator->currentRoute() == QStringLiteral("/home") && h.stackSettled(); }, 5000)) {
            std::printf("the home page did not show\n");
            return 1;
        }
        // A short pause so the home page's frames do not fall into the open time.
        QTest::qWait(300);
        QElapsedTimer open;
        double openMs = -1;
        // The first frame showing the first record's item marks the list as visible.
        QMetaObject::Connection firstFrame = QObject::connect(h.window, &QQuickWindow::frameSwapped, [&] {
            if (openMs < 0 && h.findItem(QStringLiteral("dreamRecord_0")))
                openMs = double(open.nsecsElapsed()) / 1e6;
        });
        open.start();
        h.navigator->pushNamed(QStringLiteral("/dream-history"));
        const bool shown = QTest::qWaitFor([&] { return openMs >= 0; }, 10000);
        QObject::disconnect(firstFrame);
        if (!shown || !QTest::qWaitFor([&] { return h.stackSettled(); }, 5000)) {
            std::printf("the history page did not show its list\n");
            return 1;
        }
        opens.push_back(openMs);
    }
    // The first open is left out. With six later opens, the median is later[3], the upper of the
    // two middle values.
    std::vector<double> later(opens.begin() + 1, opens.end());
    std::sort(later.begin(), later.end());

    std::printf("Dream history page, %lld records\n", static_cast<long long>(stored));
    std::printf("  %-46s %8.1f ms\n", "of which reading the stored records", readMs);
    std::printf("  %-46s %8.1f ms  (goal < 100 ms)\n", "first open to first frame", opens.front());
    std::printf("  %-46s %8.1f ms  (goal < 100 ms)\n", "later opens to first frame, median", later[later.size() / 2]);
    std::printf("  %-46s %8.1f ms\n", "later opens to first frame, max", later.back());
    return 0;
}
