/*
 * Builds each video test on the API fixture and undoes its setup on teardown. The constructor
 * shrinks timing, puts a session token in the fake credential store, points TMPDIR at a private
 * temporary directory and resets the VideoService singleton. The destructor resets the service
 * again, then restores TMPDIR and the timing scale, in reverse order. Static helpers build JSON
 * replies in the backend's envelope of code, message and data. The instance helpers read back the
 * contents requests the code sent and the files it left in VideoFiles' folder.
 */
#pragma once

#include "../api/api_fixture.h"
#include "services/video/video_files.h"
#include "services/video/video_service.h"
#include "utils/timing.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

// A test case of the video pages: a signed-in session on the fake backend (which is
// also the media host), a temporary directory of its own, a fresh VideoService, and
// waits shrunk a hundredfold.
struct VideoFixture : ApiFixture
{
    QTemporaryDir temp;
    // Member initializers run before the constructor body, so this holds the caller's TMPDIR
    // before it is redirected, and the destructor can put it back.
    QByteArray oldTmp = qgetenv("TMPDIR");

    VideoFixture()
    {
        Timing::setScale(0.01);
        credentials.entries.insert(ApiTokenManager::storageKey, QStringLiteral("sess-v"));
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // Reset only after TMPDIR points here, so no service state from an earlier test carries
        // into this one.
        VideoService::resetForTests();
        // The probe answers fast unless a test says otherwise.
        backend.setDefault("GET", QStringLiteral("/api/ping"), FakeReply::text("pong"));
    }
    ~VideoFixture()
    {
        VideoService::resetForTests();
        qputenv("TMPDIR", oldTmp);
        Timing::setScale(1);
    }

    // Keys in extra overwrite the defaults. For example, video(3, {{"title","x"}}) keeps id 3 and
    // path /media/videos/v3.webm but has the title x.
    static QJsonObject video(qint64 id, const QJsonObject &extra = {})
    {
        QJsonObject v{{QStringLiteral("id"), double(id)},
                      {QStringLiteral("title"), QStringLiteral("Video %1").arg(id)},
                      {QStringLiteral("file_path"), QStringLiteral("/media/videos/v%1.webm").arg(id)}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            v.insert(it.key(), it.value());
        return v;
    }
    static QJsonArray videos(qint64 from, qint64 to)
    {
        QJsonArray list;
        for (qint64 id = from; id <= to; ++id)
            list.append(video(id));
        return list;
    }
    // A successful page of contents.
    static FakeReply page(const QJsonArray &list, int page, int totalPages, int total = -1)
    {
        // With total left at -1, the total is the list's own size. For example, three videos give
        // total 3.
        return FakeReply::json({{QStringLiteral("code"), 0},
                                {QStringLiteral("message"), QStringLiteral("ok")},
                                {QStringLiteral("data"),
                                 QJsonObject{{QStringLiteral("list"), list},
                                             {QStringLiteral("page"), page},
                                             {QStringLiteral("total_pages"), totalPages},
                                             {QStringLiteral("total"), total < 0 ? int(list.size()) : total}}}});
    }
    static FakeReply categories(const QJsonArray &list)
    {
        return FakeReply::json({{QStringLiteral("code"), 0},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("list"), list}}}});
    }
    static FakeReply ok() { return FakeReply::json({{QStringLiteral("code"), 0}}); }

    QList<QJsonObject> contentBodies() const
    {
        QList<QJsonObject> out;
        for (const RecordedRequest &r : backend.requestsTo(QStringLiteral("/api/v1/contents")))
            out << r.json();
        return out;
    }
    QStringList videoFiles() const
    {
        // Hidden and system entries are listed too, so a test sees every file left in the folder,
        // dot-files included.
        return QDir(VideoFiles::folderPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};
