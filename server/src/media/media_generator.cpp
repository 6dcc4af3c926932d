/*
 * Writes the catalogue's media files. Wallpapers and product pictures are painted with QPainter
 * and saved as JPEG. Videos are painted frame by frame, converted to I420 and piped into an
 * external gst-launch-1.0 process, which writes a full-size and a half-size WebM from the same
 * stream. Each generate method skips items already on disk and returns counts of written and
 * failed items. generateVideos keeps up to kParallelEncoders encoder processes in a queue, waits
 * for the oldest before starting another, and settles all that remain at the end.
 */
#include "media/media_generator.h"

#include "media/media_art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <deque>
#include <memory>

Q_LOGGING_CATEGORY(lcMediaGen, "lumora.server.media.generator")

namespace {

constexpr int kJpegQuality = 88;
// Product pictures are square, 600 by 600 pixels.
constexpr int kProductSide = 600;
// How long finish() waits for an encoder to exit before killing it.
constexpr int kEncoderTimeoutMs = 60000;
// Two encoders at a time: one encodes while the next one's frames are painted.
constexpr int kParallelEncoders = 2;

// QDir::mkpath() also succeeds when the folder already exists.
bool ensureParent(const QString &filePath)
{
    return QDir().mkpath(QFileInfo(filePath).absolutePath());
}

// One video being encoded: the full rendition and the half-size "low" one
// come out of one pipeline, each under a temporary name until it succeeds.
struct Encoding
{
    // Held through a unique_ptr so an Encoding can be moved into the deque, since a QProcess can
    // be neither copied nor moved; name is the relative path used in log messages.
    std::unique_ptr<QProcess> process;
    QString fullPath;
    QString lowPath;
    QString name;
};

// BT.601 limited-range I420, what the encoder takes: 1.5 bytes a pixel
// through the pipe instead of 4, and no conversion step in the pipeline.
void toI420(const QImage &frame, QByteArray &out)
{
    const int w = frame.width();
    const int h = frame.height();
    // The Y plane at full size is followed by the U and V planes at quarter size each: a 4×2 frame
    // takes 12 bytes, 8 for Y and 2 each for U and V.
    out.resize(qsizetype(w) * h * 3 / 2);
    uchar *y = reinterpret_cast<uchar *>(out.data());
    uchar *u = y + qsizetype(w) * h;
    uchar *v = u + qsizetype(w / 2) * (h / 2);
    for (int row = 0; row < h; ++row) {
        const QRgb *line = reinterpret_cast<const QRgb *>(frame.constScanLine(row));
        for (int col = 0; col < w; ++col) {
            const int r = qRed(line[col]), g = qGreen(line[col]), b = qBlue(line[col]);
            // Luma lands in 16..235: white gives (220 × 255 + 128) >> 8 = 219, plus 16 = 235, and
            // black gives 16.
            y[qsizetype(row) * w + col] = uchar(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    // Each chroma sample averages a 2×2 block of pixels; for any grey the U and V weights sum to
    // zero, so both come out as 128.
    for (int row = 0; row < h / 2; ++row) {
        const QRgb *top = reinterpret_cast<const QRgb *>(frame.constScanLine(2 * row));
        const QRgb *bottom = reinterpret_cast<const QRgb *>(frame.constScanLine(2 * row + 1));
        for (int col = 0; col < w / 2; ++col) {
            const QRgb p[4] = {top[2 * col], top[2 * col + 1], bottom[2 * col], bottom[2 * col + 1]};
            int r = 0, g = 0, b = 0;
            for (const QRgb px : p) {
                r += qRed(px);
                g += qGreen(px);
                b += qBlue(px);
            }
            r /= 4;
            g /= 4;
            b /= 4;
            u[qsizetype(row) * (w / 2) + col] = uchar(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            v[qsizetype(row) * (w / 2) + col] = uchar(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

QString partName(const QString &path)
{
    return path + QStringLiteral(".part");
}

bool finish(Encoding &encoding)
{
    QProcess &process = *encoding.process;
    // On a timeout the process is killed and given one more second to end.
    if (!process.waitForFinished(kEncoderTimeoutMs)) {
        qCWarning(lcMediaGen) << "encoder timed out for" << encoding.name;
        process.kill();
        process.waitForFinished(1000);
    }
    // Success needs a normal exit with code 0 and both .part files non-empty; a missing part reads
    // as size 0 and so also fails.
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                    QFileInfo(partName(encoding.fullPath)).size() > 0 &&
                    QFileInfo(partName(encoding.lowPath)).size() > 0;
    if (!ok) {
        qCWarning(lcMediaGen) << "encoding failed for" << encoding.name
                              << process.readAllStandardError().left(500);
        // On failure both partial files are deleted and up to 500 bytes of stderr are logged.
        QFile::remove(partName(encoding.fullPath));
        QFile::remove(partName(encoding.lowPath));
        return false;
    }
    // QFile::rename() does not replace an existing file, so older finals are removed first; the
    // result is true only when both renames succeed.
    QFile::remove(encoding.fullPath);
    QFile::remove(encoding.lowPath);
    return QFile::rename(partName(encoding.lowPath), encoding.lowPath) &&
           QFile::rename(partName(encoding.fullPath), encoding.fullPath);
}

} // namespace

MediaGenerator::MediaGenerator(const QString &mediaDir) : m_mediaDir(mediaDir) {}

void MediaGenerator::setEncoderProgram(const QString &program)
{
    m_encoder = program;
}

QString MediaGenerator::encoder() const
{
    // An explicit program is used only if it is executable, and otherwise the result is empty
    // rather than a PATH lookup; generateVideos then counts each missing video as failed.
    if (!m_encoder.isEmpty())
        return QFileInfo(m_encoder).isExecutable() ? m_encoder : QString();
    return QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
}

bool MediaGenerator::saveJpeg(const QImage &image, const QString &relative) const
{
    const QString target = path(relative);
    if (!ensureParent(target))
        return false;
    // QSaveFile writes to a temporary file that commit() moves onto the target, and
    // cancelWriting() discards it, so a failed encode leaves any existing file untouched.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "jpg");
    writer.setQuality(kJpegQuality);
    writer.setOptimizedWrite(true);
    if (!writer.write(image)) {
        qCWarning(lcMediaGen) << "cannot encode" << relative << writer.errorString();
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

MediaGenerator::Result MediaGenerator::generateWallpapers(const QList<MediaSeed::Content> &wallpapers)
{
    Result result;
    for (const MediaSeed::Content &design : wallpapers) {
        // A design is redone only when its picture or its thumbnail is missing, and only the
        // missing ones are written, both from one painted image.
        if (QFileInfo::exists(path(design.filePath)) && QFileInfo::exists(path(design.thumbnail)))
            continue;
        QImage image(design.size, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            MediaArt::paintScene(painter, design.size, design, 0.1, false);
        }
        bool saved = true;
        if (!QFileInfo::exists(path(design.filePath)))
            saved = saveJpeg(image, design.filePath);
        // The thumbnail is tried only after the main picture saved, scaled to kThumbWidth with the
        // aspect ratio kept; each design counts once as written or failed.
        if (saved && !QFileInfo::exists(path(design.thumbnail)))
            saved = saveJpeg(image.scaledToWidth(MediaSeed::kThumbWidth, Qt::SmoothTransformation),
                             design.thumbnail);
        if (saved)
            ++result.written;
        else
            ++result.failed;
    }
    return result;
}

MediaGenerator::Result MediaGenerator::generateProducts(const QList<MediaSeed::ProductImage> &products)
{
    Result result;
    for (const MediaSeed::ProductImage &product : products) {
        if (QFileInfo::exists(path(product.filePath)))
            continue;
        const QSize size(kProductSide, kProductSide);
        QImage image(size, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            MediaArt::paintProduct(painter, size, product.kind);
        }
        if (saveJpeg(image, product.filePath))
            ++result.written;
        else
            ++result.failed;
    }
    return result;
}

MediaGenerator::Result MediaGenerator::generateVideos(const QList<MediaSeed::Content> &videos)
{
    Result result;
    const QString program = encoder();
    std::deque<Encoding> running;
    auto settle = [&result](Encoding &encoding) {
        if (finish(encoding))
            ++result.written;
        else
            ++result.failed;
    };

    for (const MediaSeed::Content &design : videos) {
        const QString fullPath = path(design.filePath);
        const QString lowPath = path(MediaSeed::lowRenditionPath(design.filePath));
        // A duration of zero or less still yields one second of frames, kVideoFps of them.
        const int frames = qMax(1, design.durationSeconds) * MediaSeed::kVideoFps;

        // The cover is made even when no encoder exists, and whether it saves does not enter the
        // result.
        if (!QFileInfo::exists(path(design.thumbnail))) {
            QImage cover(design.size, QImage::Format_RGB32);
            {
                QPainter painter(&cover);
                MediaArt::paintScene(painter, design.size, design, 0.75, true);
            }
            saveJpeg(cover.scaledToWidth(MediaSeed::kThumbWidth, Qt::SmoothTransformation), design.thumbnail);
        }
        // Both renditions are encoded again when either one is missing.
        if (QFileInfo::exists(fullPath) && QFileInfo::exists(lowPath))
            continue;
        if (program.isEmpty()) {
            ++result.failed;
            continue;
        }
        if (!ensureParent(fullPath) || !ensureParent(lowPath)) {
            ++result.failed;
            continue;
        }
        // With kParallelEncoders processes already queued, the oldest is waited for first, so at
        // most that many encoders run while this video's frames are painted.
        if (running.size() >= size_t(kParallelEncoders)) {
            settle(running.front());
            running.pop_front();
        }

        const int width = design.size.width();
        const int height = design.size.height();
        // Even sizes keep the chroma planes whole.
        const qint64 frameBytes = qint64(width) * height * 3 / 2;
        // Paths are passed relative to the media folder, so the data dir's
        // own name never goes through gst-launch's pipeline parser.
        const QString fullName = design.filePath + QStringLiteral(".part");
        const QString lowName = MediaSeed::lowRenditionPath(design.filePath) + QStringLiteral(".part");
        // The source reads stdin one frame at a time (blocksize is frameBytes: 640×360 gives
        // 345600). tee sends the stream to a full-size VP8 encoder at 700 kbit/s and to a
        // half-size one at 160 kbit/s, and each is muxed to WebM with a keyframe every kVideoFps
        // frames.
        const QString pipeline =
            QStringLiteral(
                "fdsrc fd=0 blocksize=%1 ! rawvideoparse format=i420 width=%2 height=%3 framerate=%4/1"
                " ! tee name=t"
                " t. ! queue ! vp8enc deadline=1 cpu-used=16 target-bitrate=700000 keyframe-max-dist=%4"
                " ! webmmux ! filesink location=%5"
                " t. ! queue ! videoscale ! video/x-raw,width=%6,height=%7"
                " ! vp8enc deadline=1 cpu-used=16 target-bitrate=160000 keyframe-max-dist=%4"
                " ! webmmux ! filesink location=%8")
                .arg(frameBytes)
                .arg(width)
                .arg(height)
                .arg(MediaSeed::kVideoFps)
                .arg(fullName)
                .arg(width / 2)
                .arg(height / 2)
                .arg(lowName);

        Encoding encoding{std::make_unique<QProcess>(), fullPath, lowPath, design.filePath};
        QProcess &process = *encoding.process;
        // Running in the media folder makes the relative ".part" names in the pipeline land inside
        // it.
        process.setWorkingDirectory(m_mediaDir);
        // Standard output is thrown away, while standard error is kept for finish() to log on
        // failure.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardOutputFile(QProcess::nullDevice());
        // The pipeline text is split into separate arguments after -q, which quiets
        // gst-launch-1.0.
        process.start(program, QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline));
        // The video counts as failed, and this Encoding and its QProcess are destroyed at the end
        // of the iteration.
        if (!process.waitForStarted(5000)) {
            qCWarning(lcMediaGen) << "cannot start" << program << process.errorString();
            ++result.failed;
            continue;
        }
        QImage frame(design.size, QImage::Format_RGB32);
        QByteArray planes;
        // One image is repainted for every frame, with the painter closed before toI420() reads
        // it; the progress value runs from 0 up to (frames − 1) / frames.
        for (int i = 0; i < frames; ++i) {
            {
                QPainter painter(&frame);
                MediaArt::paintScene(painter, design.size, design, double(i) / frames, true);
            }
            toI420(frame, planes);
            process.write(planes);
            // Keep at most a couple of frames queued in memory.
            while (process.bytesToWrite() > 2 * frameBytes && process.state() == QProcess::Running)
                process.waitForBytesWritten(1000);
        }
        // The buffered rest is flushed while the process runs, and closing stdin then ends the
        // stream so the encoder can finish both files.
        while (process.bytesToWrite() > 0 && process.state() == QProcess::Running)
            process.waitForBytesWritten(1000);
        process.closeWriteChannel();
        // The process keeps encoding in the background until settle() waits for it.
        running.push_back(std::move(encoding));
    }
    // Every process still queued is waited for here, in the order it started.
    for (Encoding &encoding : running)
        settle(encoding);
    // Warns only when no encoder was found and at least one video failed for that reason.
    if (program.isEmpty() && result.failed > 0)
        qCWarning(lcMediaGen) << "gst-launch-1.0 not found:" << result.failed
                              << "videos are not generated and answer 404";
    return result;
}
