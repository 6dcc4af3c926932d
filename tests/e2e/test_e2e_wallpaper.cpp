#include "e2e_session.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The wallpaper road: the demo account opens the wallpapers from the menu, scrolls
// until a further page arrives, opens one, likes it and saves it; the saved file lies
// in the Documents folder under the app's home and is a JPEG.
class TestE2eWallpaper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void browseLikeAndSave()
    {
        E2eSession s;
        QVERIFY(s.startServer());
        QVERIFY(s.startApp({QStringLiteral("--time-scale"), QStringLiteral("0.2")}));
        QVERIFY(s.waitForRoute(QStringLiteral("/login"), 20000));
        QVERIFY(s.waitFor(QStringLiteral("loginButton")));
        QVERIFY(s.logIn(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025"), true));
        QVERIFY(s.waitFor(QStringLiteral("baziName")));

        QVERIFY(s.click(QStringLiteral("menuItem2")));
        QVERIFY(s.waitFor(QStringLiteral("wallpaperCell0")));
        QVERIFY(s.waitFor(QStringLiteral("wallpaperThumb")));
        const auto count = [&] { return s.property(QStringLiteral("wallpaperGrid"), QStringLiteral("count")).toInt(); };
        QCOMPARE(count(), 6);
        s.screenshot(QStringLiteral("wallpaper-01-grid"));

        // Turning the wheel down the grid brings the next page.
        const QJsonObject wheel{{QStringLiteral("cmd"), QStringLiteral("wheel")},
                                {QStringLiteral("objectName"), QStringLiteral("wallpaperGrid")},
                                {QStringLiteral("dy"), -720}};
        QTRY_VERIFY_WITH_TIMEOUT((s.call(wheel), count() >= 12), 15000);
        s.screenshot(QStringLiteral("wallpaper-02-more"));

        // Open the first one, like it, save it.
        const QString likesBefore = s.property(QStringLiteral("wallpaperLikes0"), QStringLiteral("text")).toString();
        // Back to the top; a click on a grid still gliding would only stop it.
        const auto grid = [&](const char *name) {
            return s.property(QStringLiteral("wallpaperGrid"), QString::fromLatin1(name)).toDouble();
        };
        QJsonObject wheelUp = wheel;
        wheelUp.insert(QStringLiteral("dy"), 1200);
        QTRY_VERIFY_WITH_TIMEOUT((s.call(wheelUp), grid("contentY") <= grid("originY") + 1), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!grid("moving"), 10000);
        QVERIFY(s.click(QStringLiteral("wallpaperCell0")));
        QVERIFY(s.waitForRoute(QStringLiteral("/wallpaper-viewer")));
        QVERIFY(s.waitFor(QStringLiteral("wallpaperTitle")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("wallpaperPicture0"), QStringLiteral("status")).toInt() == 1, 15000);
        QTest::qWait(500);
        s.screenshot(QStringLiteral("wallpaper-03-viewer"));

        QVERIFY(s.click(QStringLiteral("wallpaperLike")));
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("wallpaperMessageText"), QStringLiteral("text")).toString()
                                     == QStringLiteral("Liked successfully"), 10000);
        s.screenshot(QStringLiteral("wallpaper-04-liked"));

        QVERIFY(s.click(QStringLiteral("wallpaperDownload")));
        QVERIFY(s.waitFor(QStringLiteral("wallpaperOpenFolder"), 20000));
        s.screenshot(QStringLiteral("wallpaper-05-saved"));
        const QDir folder(s.homePath() + QStringLiteral("/Documents/Wallpapers"));
        const QStringList saved = folder.entryList(QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().startsWith(QStringLiteral("壁纸_")) && saved.first().endsWith(QStringLiteral(".jpg")));
        QFile file(folder.filePath(saved.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.size() > 1000);
        QVERIFY(file.read(3) == QByteArray("\xFF\xD8\xFF"));

        // Back in the grid, the like shows.
        QVERIFY(s.waitForDialogClosed(QStringLiteral("wallpaperDownloadDialog")));
        // The first synthetic click after a modal dialog closed can be taken by the overlay.
        bool back = false;
        for (int i = 0; i < 3 && !back; ++i)
            back = s.click(QStringLiteral("wallpaperBack")) && s.waitForRoute(QStringLiteral("/home"), 3000);
        QVERIFY(back);
        QTRY_VERIFY_WITH_TIMEOUT(s.property(QStringLiteral("wallpaperLikes0"), QStringLiteral("text")).toString()
                                     == QString::number(likesBefore.toInt() + 1), 10000);
        s.stopApp();
    }
};

QTEST_GUILESS_MAIN(TestE2eWallpaper)
#include "test_e2e_wallpaper.moc"
