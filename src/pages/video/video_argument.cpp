/*
 * Converts a video to and from a QVariant map through its JSON form, and derives from a video or
 * address its play address, its relay source for a network player and its stored like key.
 */
#include "pages/video/video_argument.h"

#include "services/video/media_relay.h"
#include "services/video/video_files.h"

#include <QJsonObject>

namespace VideoArgument {

QVariantMap toVariant(const VideoContent &video) { return video.toJson().toVariantMap(); }

std::optional<VideoContent> fromVariant(const QVariant &value)
{
    if (!value.canConvert<QVariantMap>())
        return std::nullopt;
    // Any exception from fromJson becomes nullopt, so callers test the optional instead of
    // catching.
    try {
        return VideoContent::fromJson(QJsonObject::fromVariantMap(value.toMap()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString playbackAddress(const VideoContent &video) { return VideoFiles::completeAddress(video.filePath); }

std::optional<QUrl> networkSource(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid())
        return std::nullopt;
    return MediaRelay::instance().localAddress(url);
}

QString likeKey(qint64 id) { return QStringLiteral("video_liked_") + QString::number(id); }

} // namespace VideoArgument
