/*
 * Sets up a test fixture for the wallpaper screens on top of the API fixture. The constructor
 * speeds up timing, stores a session token and points HOME and TMPDIR at directories inside the
 * fixture's own temp folder. It also installs a fake folder launcher that records each URL it
 * gets. The destructor undoes each of these steps. Static helpers build the JSON replies the fake
 * backend serves, plus small encoded images, and contentRequests reads back what was posted.
 */
#pragma once

#include "../api/api_fixture.h"
#include "services/wallpaper/folder_launcher.h"
#include "utils/timing.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QUrl>

// A test case of the wallpaper screens: a signed-in session on the fake backend, a
// home folder (Documents) and a temporary directory of its own, a recording folder
// launcher and waits shrunk a thousandfold.
struct WallpaperFixture : ApiFixture
{
    // The values are saved before the constructor body overwrites them, so the destructor can put
    // them back.
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldTmp = qgetenv("TMPDIR");
    QList<QUrl> launched;
    // The fake launcher returns this value, so a test can set it to false to simulate a launch
    // that fails.
    bool launcherAnswer = true;

    WallpaperFixture()
    {
        Timing::setScale(0.001);
        // Storing a token under the manager's key makes the session start out signed in.
        credentials.entries.insert(ApiTokenManager::storageKey, QStringLiteral("sess-w"));
        QDir(ctx.dir.path()).mkpath(QStringLiteral("home"));
        QDir(ctx.dir.path()).mkpath(QStringLiteral("tmp"));
        qputenv("HOME", ctx.dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("TMPDIR", ctx.dir.filePath(QStringLiteral("tmp")).toUtf8());
        // The lambda captures this, so the destructor unregisters it first to leave no launcher
        // pointing at a destroyed fixture.
        FolderLauncher::setLauncherForTests([this](const QUrl &url) {
            launched << url;
            return launcherAnswer;
        });
    }
    ~WallpaperFixture()
    {
        FolderLauncher::setLauncherForTests({});
        qputenv("HOME", oldHome);
        qputenv("TMPDIR", oldTmp);
        Timing::setScale(1);
    }

    // The path is only built here and is not created; it lies under the HOME set above.
    QString documents() const { return ctx.dir.filePath(QStringLiteral("home/Documents")); }

    // The id is used in the title and both paths, so id 5 gives /media/wallpapers/w5.jpg.
    static QJsonObject wallpaper(qint64 id, qint64 likes = 3)
    {
        return {{QStringLiteral("id"), double(id)},
                {QStringLiteral("title"), QStringLiteral("壁纸%1").arg(id)},
                {QStringLiteral("type"), QStringLiteral("image")},
                {QStringLiteral("file_path"), QStringLiteral("/media/wallpapers/w%1.jpg").arg(id)},
                {QStringLiteral("thumbnail"), QStringLiteral("/media/wallpapers/thumbs/w%1.jpg").arg(id)},
                {QStringLiteral("width"), 1080},
                {QStringLiteral("height"), 1920},
                {QStringLiteral("views"), 10},
                {QStringLiteral("likes"), double(likes)}};
    }
    // A page of the catalogue with the wallpapers first..first+count-1.
    static FakeReply page(qint64 first, int count, int page, int totalPages, int delayMs = 0)
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(wallpaper(first + i));
        // The total is always totalPages times 6, whatever count is: totalPages 3 reports a total
        // of 18.
        return FakeReply::json({{QStringLiteral("code"), 0},
                                {QStringLiteral("data"),
                                 QJsonObject{{QStringLiteral("list"), list},
                                             {QStringLiteral("page"), page},
                                             {QStringLiteral("total_pages"), totalPages},
                                             {QStringLiteral("total"), totalPages * 6}}}},
                               200, delayMs);
    }
    static FakeReply categories()
    {
        const QJsonArray list{QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("山水")}},
                              QJsonObject{{QStringLiteral("id"), 8}, {QStringLiteral("name"), QStringLiteral("八卦")}}};
        return FakeReply::json({{QStringLiteral("code"), 0}, {QStringLiteral("data"), QJsonObject{{QStringLiteral("list"), list}}}});
    }
    static QByteArray picture(const char *format, QImage::Format pixels = QImage::Format_ARGB32)
    {
        // Draws a 24x16 half-transparent red image, then encodes it in the given format into a
        // byte array.
        QImage image(24, 16, pixels);
        image.fill(QColor(200, 30, 30, 128));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    // Returns the body of each recorded request to the given path as UTF-8 text, in the order
    // requestsTo gives them.
    QStringList contentRequests(const QString &path = QStringLiteral("/api/v1/contents")) const
    {
        QStringList out;
        for (const RecordedRequest &r : backend.requestsTo(path))
            out << QString::fromUtf8(r.body);
        return out;
    }
};
