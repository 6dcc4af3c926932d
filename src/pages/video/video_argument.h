#pragma once

#include "models/media/video_models.h"

#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// How a video travels between the video pages (a route argument, a QML value).
namespace VideoArgument {

QVariantMap toVariant(const VideoContent &video);
// None when the value is no video record.
std::optional<VideoContent> fromVariant(const QVariant &value);
// The video's address: its file path, on the media host when relative.
QString playbackAddress(const VideoContent &video);
// The address as a player may open it over the network: https anywhere, http only on
// this computer, redirects within its origin only, as every request of the app; the
// player reaches it through the media relay. None otherwise.
std::optional<QUrl> networkSource(const QString &address);
// "video_liked_<id>"
QString likeKey(qint64 id);

} // namespace VideoArgument
