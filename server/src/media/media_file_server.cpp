/*
 * Maps request paths to files inside the media folder and turns an optional HTTP Range header into
 * a full (200), partial (206) or unsatisfiable (416) reply. resolve() checks the path,
 * parseRange() reads the header against the file's size, and locate() combines them into a status,
 * headers and the byte slice to send. serve() calls locate() and then reads that slice into the
 * body. A path that fails any check is answered with the same 404 as a missing file.
 */
#include "media/media_file_server.h"

#include "media/media_json.h"
#include "media/media_seed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <limits>

Q_LOGGING_CATEGORY(lcMediaFiles, "lumora.server.media.files")

MediaFileServer::MediaFileServer(const QString &mediaDir) : m_mediaDir(mediaDir) {}

std::optional<QString> MediaFileServer::resolve(const QString &pathUnderMedia) const
{
    // Refused before the disk is touched: empty paths, a leading slash, backslashes, NUL
    // characters and anything Qt counts as absolute.
    if (pathUnderMedia.isEmpty() || pathUnderMedia.startsWith(u'/') || pathUnderMedia.contains(u'\\') ||
        pathUnderMedia.contains(QChar(0)) || QDir::isAbsolutePath(pathUnderMedia))
        return std::nullopt;
    // Every segment must be a real name, so "a//b", "a/" and "./a" are refused along with "..".
    const QStringList segments = pathUnderMedia.split(u'/');
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return std::nullopt;
    }
    // An empty canonical root means the media folder does not exist, so nothing can be served.
    const QString root = QFileInfo(m_mediaDir).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    // The canonical path follows symlinks, so a link that leads out of the folder fails here.
    const QFileInfo target(root + u'/' + pathUnderMedia);
    const QString canonical = target.canonicalFilePath();
    // canonicalFilePath() is empty for a missing target. The prefix includes the slash, so a
    // sibling folder such as root-old is not taken as lying inside root, and isFile() refuses
    // directories.
    if (canonical.isEmpty() || !canonical.startsWith(root + u'/') || !QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}

QByteArray MediaFileServer::contentType(const QString &fileName)
{
    // Suffixes are compared case-insensitively in list order and the first match wins, so "A.JPG"
    // gives image/jpeg.
    static const QList<QPair<QString, QByteArray>> types = {
        {".webm", "video/webm"}, {".mp4", "video/mp4"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"}, {".png", "image/png"},         {".webp", "image/webp"},
        {".gif", "image/gif"},   {".json", "application/json"},
    };
    for (const auto &[extension, type] : types) {
        if (fileName.endsWith(extension, Qt::CaseInsensitive))
            return type;
    }
    return "application/octet-stream";
}

// Digits only; a number too large for qint64 reads as the largest value.
static std::optional<qint64> parsePosition(QByteArrayView text)
{
    // An empty text or any non-digit, including a sign or an inner space, gives nothing.
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        const int digit = ch - '0';
        // Once value would pass the maximum after ×10 + digit, it is pinned there for every
        // following digit, so "99999999999999999999" reads as the qint64 maximum.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + digit;
    }
    return value;
}

std::optional<MediaFileServer::Range> MediaFileServer::parseRange(const QByteArray &header, qint64 fileSize)
{
    // The unit is matched after trimming and lowercasing, so "Bytes = 0-99" is accepted; a missing
    // "=" or another unit gives nothing.
    const QByteArray trimmed = header.trimmed();
    const qsizetype equals = trimmed.indexOf('=');
    if (equals < 0 || trimmed.left(equals).trimmed().toLower() != "bytes")
        return std::nullopt;
    const QByteArray rangeText = trimmed.mid(equals + 1).trimmed();
    if (rangeText.contains(','))
        return std::nullopt;
    const qsizetype dash = rangeText.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArray firstText = rangeText.left(dash).trimmed();
    const QByteArray lastText = rangeText.mid(dash + 1).trimmed();

    if (firstText.isEmpty()) {
        // "-n": the last n bytes.
        const std::optional<qint64> suffixLength = parsePosition(lastText);
        if (!suffixLength)
            return std::nullopt;
        // With a 1000-byte file, "-200" gives 800–999 and "-5000" is clamped to 0–999; "-0" and
        // any suffix on an empty file are unsatisfiable.
        if (*suffixLength == 0 || fileSize == 0)
            return Range{.satisfiable = false};
        return Range{fileSize - qMin(*suffixLength, fileSize), fileSize - 1, true};
    }
    const std::optional<qint64> first = parsePosition(firstText);
    if (!first)
        return std::nullopt;
    // An open end runs to the last byte and a larger end is clamped, so with 1000 bytes "500-" and
    // "500-2000" both give 500–999, while "600-500" is malformed and gives nothing.
    qint64 last = fileSize - 1;
    if (!lastText.isEmpty()) {
        const std::optional<qint64> parsedLast = parsePosition(lastText);
        if (!parsedLast || *parsedLast < *first)
            return std::nullopt;
        last = qMin(*parsedLast, fileSize - 1);
    }
    // A start at or past the end is unsatisfiable, for example "1000-" on 1000 bytes or any start
    // on an empty file.
    if (*first >= fileSize)
        return Range{.satisfiable = false};
    return Range{*first, last, true};
}

MediaReply MediaFileServer::locate(const QString &pathUnderMedia, const QByteArray &rangeHeader,
                                   const QUrlQuery &query) const
{
    std::optional<QString> path;
    // quality=low, in any case, tries the low rendition first and falls back to the original path
    // when that does not resolve.
    if (query.queryItemValue(QStringLiteral("quality")).compare(u"low", Qt::CaseInsensitive) == 0)
        path = resolve(MediaSeed::lowRenditionPath(pathUnderMedia));
    if (!path)
        path = resolve(pathUnderMedia);
    if (!path)
        return MediaJson::error(404, QStringLiteral("File not found"));

    QFile file(*path);
    // The file is opened here only to learn its size and confirm it can be read; it closes when
    // file goes out of scope.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcMediaFiles) << "cannot open" << pathUnderMedia << file.errorString();
        return MediaJson::error(404, QStringLiteral("File not found"));
    }
    const qint64 size = file.size();

    MediaReply reply;
    reply.headers.emplaceBack("Accept-Ranges", "bytes");
    // An empty header, or one that parseRange() rejects, leaves range empty, so the whole file
    // goes out with 200.
    const std::optional<Range> range = rangeHeader.isEmpty() ? std::nullopt : parseRange(rangeHeader, size);
    // The 416 reply carries only Accept-Ranges and a Content-Range with the full size, and names
    // no file slice.
    if (range && !range->satisfiable) {
        reply.status = 416;
        reply.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
        return reply;
    }

    const bool partial = range.has_value();
    const qint64 first = partial ? range->first : 0;
    // Without a range the slice is 0 to size − 1, so an empty file gives fileLength 0; a range of
    // 800–999 gives offset 800 and length 200.
    const qint64 last = partial ? range->last : size - 1;
    reply.status = partial ? 206 : 200;
    reply.headers.emplaceBack("Content-Type", contentType(*path));
    if (partial) {
        reply.headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                       QByteArray::number(last) + '/' +
                                                       QByteArray::number(size));
    }
    reply.filePath = *path;
    reply.fileOffset = first;
    reply.fileLength = last - first + 1;
    return reply;
}

MediaReply MediaFileServer::serve(const QString &pathUnderMedia, const QByteArray &rangeHeader,
                                  const QUrlQuery &query) const
{
    MediaReply reply = locate(pathUnderMedia, rangeHeader, query);
    // When locate() gave no file path, for example on a 404, its reply is passed on unchanged.
    if (reply.filePath.isEmpty())
        return reply;
    // The file is opened a second time; an empty slice skips both the seek and the read and leaves
    // an empty body.
    QFile file(reply.filePath);
    // Only the asked slice is read.
    if (!file.open(QIODevice::ReadOnly) || (reply.fileLength > 0 && !file.seek(reply.fileOffset))) {
        qCWarning(lcMediaFiles) << "cannot read" << pathUnderMedia;
        return MediaJson::error(500, QStringLiteral("Server error"));
    }
    reply.body = reply.fileLength > 0 ? file.read(reply.fileLength) : QByteArray();
    // A body shorter than fileLength becomes a 500 instead of a truncated reply.
    if (reply.body.size() != reply.fileLength) {
        qCWarning(lcMediaFiles) << "short read of" << pathUnderMedia;
        return MediaJson::error(500, QStringLiteral("Server error"));
    }
    // The file fields are cleared so that the reply carries its bytes only in body.
    reply.filePath.clear();
    reply.fileOffset = 0;
    reply.fileLength = 0;
    return reply;
}
