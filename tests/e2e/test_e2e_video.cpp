/*
 * Checks the video screens end to end through E2eSession. The single slot logs in, opens the video
 * grid from the menu, and plays the first video until the player's position passes 1000. It then
 * returns home, opens the first video in the vertical feed and pages down to the second slide. A
 * private static helper taps the first grid cell, then taps the entry named by the caller in the
 * sheet that appears.
 */
#include "e2e_session.h"

#include <QTest>

// The video road on the real backend: the demo account opens the videos in the menu,
// plays one in the player (its position moves on), comes back, opens one in the
// vertical feed and pages to the next video.
class TestE2eVideo : public QObject
{
    Q_OBJECT

    static bool chooseFirstVideo(E2eSession &s, const QString &entry)
    {
        // Fails fast when the cell or the entry never appears, before paying the fixed wait.
        if (!(s.waitFor(QStringLiteral("videoCell0")) && s.click(QStringLiteral("videoCell0")) && s.waitFor(entry)))
            return false;
        // The sheet slides in before it takes the click.
        QTest::qWait(700);
        return s.click(entry);
    }

private Q_SLOTS:
    void playerAndFeed()
    {
        E2eSession s;
        QVERIFY(s.startServer());
        // Started with no arguments, so unlike the other suites no time scale is passed.
        QVERIFY(s.startApp());
        QVERIFY(s.waitForRoute(QStringLiteral("/login"), 20000));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), true));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));

        QVERIFY(s.click(QStringLiteral("menuItem3")));
        QVERIFY(s.waitFor(QStringLiteral("videoCategoryChip1"), 20000));
        QTest::qWait(1000);
        s.screenshot(QStringLiteral("video-01-grid"));

        QVERIFY(chooseFirstVideo(s, QStringLiteral("normalPlaybackEntry")));
        QVERIFY(s.waitForRoute(QStringLiteral("/video-player")));
        // Polled for up to 30 s; only a position that keeps moving past 1000 shows playback really
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(
            s.property(QStringLiteral("videoPlayerPage"), QStringLiteral("playbackPosition")).toInt() > 1000, 30000);
        s.screenshot(QStringLiteral("video-02-player"));
        QVERIFY(s.click(QStringLiteral("videoPlayerBack")));
        QVERIFY(s.waitForRoute(QStringLiteral("/home")));

        QVERIFY(chooseFirstVideo(s, QStringLiteral("verticalSwipeEntry")));
        QVERIFY(s.waitForRoute(QStringLiteral("/video-feed")));
        QVERIFY(s.waitFor(QStringLiteral("videoFeedPlayer"), 30000));
        QTest::qWait(1000);
        s.screenshot(QStringLiteral("video-03-feed"));
        // PageDown is sent through the session's raw call; a false ok field fails the test at
        // once.
        QVERIFY(s.call({{QStringLiteral("cmd"), QStringLiteral("key")}, {QStringLiteral("key"), QStringLiteral("PageDown")}})
                    .value(QStringLiteral("ok")).toBool());
        // Index 1 is the second video, so exactly one page was turned.
        QTRY_COMPARE_WITH_TIMEOUT(s.property(QStringLiteral("videoFeedPager"), QStringLiteral("currentIndex")).toInt(), 1,
                                  10000);
        QVERIFY(s.waitFor(QStringLiteral("videoFeedSlide1")));
        QTest::qWait(1500);
        s.screenshot(QStringLiteral("video-04-feed-next"));
        QVERIFY(s.click(QStringLiteral("videoFeedBack")));
        QVERIFY(s.waitForRoute(QStringLiteral("/home")));
    }
};

QTEST_GUILESS_MAIN(TestE2eVideo)
#include "test_e2e_video.moc"
