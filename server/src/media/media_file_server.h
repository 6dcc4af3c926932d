#pragma once

#include "media/media_library.h"

#include <QString>
#include <optional>

// Serves files under the media folder with byte ranges. A path that names
// anything outside the folder, by "..", an absolute path or a symlink, is
// answered like a missing file.
class MediaFileServer
{
public:
    explicit MediaFileServer(const QString &mediaDir);

    MediaReply serve(const QString &pathUnderMedia, const QByteArray &rangeHeader,
                     const QUrlQuery &query) const;
    // As serve(), with the slice to send named in filePath, fileOffset and
    // fileLength instead of read into the body.
    MediaReply locate(const QString &pathUnderMedia, const QByteArray &rangeHeader,
                      const QUrlQuery &query) const;

    // The checked absolute path of a file in the folder, or nothing.
    std::optional<QString> resolve(const QString &pathUnderMedia) const;

    static QByteArray contentType(const QString &fileName);

    // A single byte range; `satisfiable` false means 416.
    struct Range
    {
        qint64 first = 0;
        qint64 last = 0;
        bool satisfiable = true;
    };
    // Nothing when the header is absent, malformed or asks for several
    // ranges: the whole file is sent then.
    static std::optional<Range> parseRange(const QByteArray &header, qint64 fileSize);

private:
    QString m_mediaDir;
};
