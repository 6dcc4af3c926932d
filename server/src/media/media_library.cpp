/*
 * Turns the catalogue's HTTP calls into MediaReply answers. Each call first validates its request
 * fields, then hands the work to a short-lived MediaCatalogue or MediaFileServer built from the
 * connection name, media folder and public base. Because a fresh helper is built per call, a later
 * setPublicBase takes effect on the next request. The constructor creates the tables.
 * ensureGenerated writes the pictures and videos, then seeds the catalogue the first time or
 * refreshes file sizes after new files. Bad fields answer 422, a catalogue NotFound answers 404,
 * and a catalogue Failed answers a bare 500 through failed().
 */
#include "media/media_library.h"

#include "media/media_catalogue.h"
#include "media/media_catalogue_setup.h"
#include "media/media_file_server.h"
#include "media/media_generator.h"
#include "media/media_json.h"
#include "media/media_seed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <memory>

// Category under which the generation summary and setup warnings below are logged.
Q_LOGGING_CATEGORY(lcMedia, "lumora.server.media")

using MediaJson::error;
using MediaJson::ok;

namespace {

// Used when page_size is absent. An explicit page_size outside 1..kMaxPageSize is rejected with
// 422, not clamped.
constexpr qint64 kDefaultPageSize = 10;
constexpr qint64 kMaxPageSize = 100;

const QString kVideo = QStringLiteral("video");
const QString kImage = QStringLiteral("image");

// A generic 500 that carries no detail of what failed in the catalogue.
MediaReply failed()
{
    return error(500, QStringLiteral("Server error"));
}

} // namespace

MediaLibrary::MediaLibrary(const QString &dataDir, const QString &sqlConnectionName)
    : m_dataDir(dataDir), m_connectionName(sqlConnectionName)
{
    // A failure here is only logged. The object is still built, and ensureGenerated tries
    // createTables again.
    if (!MediaCatalogueSetup(m_connectionName, mediaDir()).createTables())
        qCWarning(lcMedia) << "media tables could not be created";
}

QString MediaLibrary::mediaDir() const
{
    return QDir(m_dataDir).absoluteFilePath(QStringLiteral("media"));
}

void MediaLibrary::setPublicBase(const QString &base)
{
    m_publicBase = base;
}

void MediaLibrary::setVideoEncoderProgram(const QString &program)
{
    m_encoderProgram = program;
}

void MediaLibrary::ensureGenerated()
{
    QElapsedTimer timer;
    timer.start();
    // Without the media folder nothing is generated or seeded, and no summary is logged.
    if (!QDir().mkpath(mediaDir())) {
        qCWarning(lcMedia) << "cannot create" << mediaDir();
        return;
    }
    MediaGenerator generator(mediaDir());
    generator.setEncoderProgram(m_encoderProgram);
    // Pictures are painted on a second thread while the videos' frames are
    // painted and encoded here; both only write their own files.
    MediaGenerator::Result wallpapers;
    MediaGenerator::Result products;
    // The lambda captures wallpapers, products and generator by reference. Those results are valid
    // only after wait() returns.
    std::unique_ptr<QThread> pictures(QThread::create([&] {
        wallpapers = generator.generateWallpapers(MediaSeed::wallpapers());
        products = generator.generateProducts(MediaSeed::products());
    }));
    pictures->start();
    // Videos run on this thread at the same time as the picture thread, so the slowest of the two
    // sets the total time.
    const MediaGenerator::Result videos = generator.generateVideos(MediaSeed::videos());
    // Must come before the results are summed and before the unique_ptr destroys the QThread;
    // destroying a QThread that is still running aborts the program.
    pictures->wait();
    const int written = wallpapers.written + products.written + videos.written;
    const int missing = wallpapers.failed + products.failed + videos.failed;

    MediaCatalogueSetup catalogue(m_connectionName, mediaDir());
    // If the tables cannot be created, the function returns without seeding and without the
    // summary log.
    if (!catalogue.createTables())
        return;
    // Seeding happens once. It lists the videos and wallpapers; the product pictures are not
    // catalogue rows and are reached through productImages.
    if (!catalogue.isSeeded()) {
        QList<MediaSeed::Content> contents = MediaSeed::videos();
        contents += MediaSeed::wallpapers();
        if (!catalogue.seed(MediaSeed::categories(), contents))
            qCWarning(lcMedia) << "the catalogue could not be seeded";
    } else if (written > 0 && !catalogue.refreshFileSizes()) {
        qCWarning(lcMedia) << "file sizes could not be refreshed";
    }
    // A run where every file already existed and nothing failed stays silent.
    if (written > 0 || missing > 0)
        qCInfo(lcMedia) << "media generated:" << written << "written," << missing << "missing, in"
                        << timer.elapsed() << "ms";
}

MediaReply MediaLibrary::contents(const QJsonObject &body, const QUrlQuery &query, qint64 userId)
{
    using MediaJson::IntField;
    MediaCatalogue::PageRequest request;
    request.userId = userId;
    // The language is parsed up front so it reaches the catalogue even when no other field is
    // sent.
    request.language = MediaJson::requestLanguage(body, query);

    const IntField page = MediaJson::readInt(body, query, QStringLiteral("page"));
    // An absent page defaults to 1. "abc", 0 and -3 are each answered with 422.
    if (!page.valid || (page.present && page.value < 1))
        return error(422, QStringLiteral("The page must be a positive integer"));
    request.page = page.present ? page.value : 1;

    const IntField pageSize = MediaJson::readInt(body, query, QStringLiteral("page_size"));
    // For example, page_size 100 is accepted and 101 gets 422 with the bound in the message.
    if (!pageSize.valid || (pageSize.present && (pageSize.value < 1 || pageSize.value > kMaxPageSize)))
        return error(422, QStringLiteral("The page_size must be an integer from 1 to %1").arg(kMaxPageSize));
    request.pageSize = pageSize.present ? pageSize.value : kDefaultPageSize;

    const IntField category = MediaJson::readInt(body, query, QStringLiteral("category_id"));
    // category_id must be 0 or more. Only a positive value sets a filter, so an absent id and 0
    // behave the same.
    if (!category.valid || (category.present && category.value < 0))
        return error(422, QStringLiteral("The category_id must be a non-negative integer"));
    // Category 0 is the root: no filter.
    if (category.present && category.value > 0)
        request.categoryId = category.value;

    const MediaJson::TextField type = MediaJson::readText(body, query, QStringLiteral("type"));
    // An empty text passes like an absent one. In both cases request.type stays empty.
    if (!type.valid ||
        (type.present && !type.value.isEmpty() && type.value != kVideo && type.value != kImage))
        return error(422, QStringLiteral("The type must be \"video\" or \"image\""));
    request.type = type.value;

    // Any outcome not handled by the switch falls through to failed().
    const MediaCatalogue::PageResult result =
        MediaCatalogue(m_connectionName, mediaDir(), m_publicBase).contents(request);
    switch (result.outcome) {
    case MediaCatalogue::Outcome::Ok:
        return ok(result.data);
    case MediaCatalogue::Outcome::NotFound:
        return error(404, QStringLiteral("Category not found"));
    case MediaCatalogue::Outcome::Failed:
        break;
    }
    return failed();
}

MediaReply MediaLibrary::categories(const QJsonObject &body, const QUrlQuery &query, qint64 userId)
{
    // userId is not used; categories are the same for every caller.
    Q_UNUSED(userId)
    const MediaJson::IntField parent = MediaJson::readInt(body, query, QStringLiteral("parent_id"));
    if (!parent.valid || (parent.present && parent.value < 0))
        return error(422, QStringLiteral("The parent_id must be a non-negative integer"));
    const MediaJson::TextField type = MediaJson::readText(body, query, QStringLiteral("type"));
    if (!type.valid ||
        (type.present && !type.value.isEmpty() && type.value != kVideo && type.value != kImage))
        return error(422, QStringLiteral("The type must be \"video\" or \"image\""));

    // An absent parent_id asks for the children of root 0.
    const MediaCatalogue::CategoryResult result =
        MediaCatalogue(m_connectionName, mediaDir(), m_publicBase)
            .categories(type.value, parent.present ? parent.value : 0,
                        MediaJson::requestLanguage(body, query));
    switch (result.outcome) {
    case MediaCatalogue::Outcome::Ok:
        // total is the number of items in this list.
        return ok(QJsonObject{{"list", result.list}, {"total", result.list.size()}});
    case MediaCatalogue::Outcome::NotFound:
        return error(404, QStringLiteral("Category not found"));
    case MediaCatalogue::Outcome::Failed:
        break;
    }
    return failed();
}

MediaReply MediaLibrary::view(qint64 contentId, qint64 userId)
{
    // userId is not used, so views are counted for any caller. Ids of 0 or less answer 404 without
    // touching the catalogue.
    Q_UNUSED(userId)
    if (contentId <= 0)
        return error(404, QStringLiteral("Content not found"));
    const MediaCatalogue::Counter counter =
        MediaCatalogue(m_connectionName, mediaDir(), m_publicBase).addView(contentId);
    switch (counter.outcome) {
    case MediaCatalogue::Outcome::Ok:
        return ok(QJsonObject{{"id", contentId}, {"views", counter.value}});
    case MediaCatalogue::Outcome::NotFound:
        return error(404, QStringLiteral("Content not found"));
    case MediaCatalogue::Outcome::Failed:
        break;
    }
    return failed();
}

MediaReply MediaLibrary::like(qint64 contentId, qint64 userId)
{
    // The user is checked before the content, so a call with no user and a bad id gets 401, not
    // 404.
    if (userId <= 0)
        return error(401, QStringLiteral("Authentication failed"));
    if (contentId <= 0)
        return error(404, QStringLiteral("Content not found"));
    const MediaCatalogue::Counter counter =
        MediaCatalogue(m_connectionName, mediaDir(), m_publicBase).addLike(contentId, userId);
    // counter.changed tells a first like from a repeat. A repeat sets already_liked true and sends
    // a different message, but both answer 200.
    switch (counter.outcome) {
    case MediaCatalogue::Outcome::Ok:
        // A repeated like is answered like the first one, with the unchanged count.
        return ok(QJsonObject{{"id", contentId},
                              {"likes", counter.value},
                              {"liked", true},
                              {"already_liked", !counter.changed}},
                  counter.changed ? QStringLiteral("点赞成功") : QStringLiteral("已经点过赞了"));
    case MediaCatalogue::Outcome::NotFound:
        return error(404, QStringLiteral("Content not found"));
    case MediaCatalogue::Outcome::Failed:
        break;
    }
    return failed();
}

MediaReply MediaLibrary::file(const QString &pathUnderMedia, const QByteArray &rangeHeader,
                              const QUrlQuery &query)
{
    // serve puts the file's bytes in the body. fileSlice's locate only names the path, offset and
    // length.
    return MediaFileServer(mediaDir()).serve(pathUnderMedia, rangeHeader, query);
}

MediaReply MediaLibrary::fileSlice(const QString &pathUnderMedia, const QByteArray &rangeHeader,
                                   const QUrlQuery &query)
{
    return MediaFileServer(mediaDir()).locate(pathUnderMedia, rangeHeader, query);
}

QStringList MediaLibrary::productImagePaths() const
{
    QStringList paths;
    // Keeps the order of productImages, which follows the seed list.
    for (const MediaProductImage &product : productImages())
        paths.append(product.path);
    return paths;
}

QList<MediaProductImage> MediaLibrary::productImages() const
{
    QList<MediaProductImage> list;
    // Each path is the seed's relative file path under "/media/". The public base is not applied
    // here.
    for (const MediaSeed::ProductImage &product : MediaSeed::products())
        list.append({QStringLiteral("/media/") + product.filePath, product.name.zh, product.name.zhTw,
                     product.name.en});
    return list;
}
