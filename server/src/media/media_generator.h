#pragma once

#include "media/media_seed.h"

#include <QString>

// Writes the catalogue's files into the media folder: pictures painted with
// QPainter, videos encoded by gst-launch-1.0 from painted frames. A file that
// already exists is left alone, and every file appears under its final name
// only once it is complete.
class MediaGenerator
{
public:
    explicit MediaGenerator(const QString &mediaDir);

    // The encoder program; by default gst-launch-1.0 from PATH.
    void setEncoderProgram(const QString &program);

    struct Result
    {
        int written = 0;
        int failed = 0;
    };
    Result generateWallpapers(const QList<MediaSeed::Content> &wallpapers);
    Result generateVideos(const QList<MediaSeed::Content> &videos);
    Result generateProducts(const QList<MediaSeed::ProductImage> &products);

private:
    QString path(const QString &relative) const { return m_mediaDir + u'/' + relative; }
    bool saveJpeg(const QImage &image, const QString &relative) const;
    QString encoder() const;

    QString m_mediaDir;
    QString m_encoder;
};
