/*
 * Registers the catalogue and media-file routes on a Router and hands each request to
 * MediaLibrary, turning its MediaReply into an ApiReply. The JSON routes parse the body first and
 * return the parser's error reply as it is. The counter routes check the path id first. The file
 * routes pass the path, the Range header and the query straight through. Every result goes through
 * fromMedia, so status, headers and body reach the client unchanged.
 */
#include "catalogue/catalogue_routes.h"

#include "http/json_body.h"
#include "media/media_library.h"

namespace {

// Copies status, headers and body one to one. A file slice is attached only when the reply names a
// file path, so an empty path means only the body is sent.
ApiReply fromMedia(const MediaReply &reply)
{
    ApiReply r;
    r.status = reply.status;
    r.headers = reply.headers;
    r.body = reply.body;
    if (!reply.filePath.isEmpty())
        r.file = FileSlice{reply.filePath, reply.fileOffset, reply.fileLength};
    return r;
}

} // namespace

CatalogueRoutes::CatalogueRoutes(MediaLibrary &media) : m_media(media) {}

void CatalogueRoutes::registerRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/api/v1/contents"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return contents(r, c); });
    router.add("POST", QStringLiteral("/api/v1/categories"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return categories(r, c); });
    // View and like share one handler, and the boolean picks which MediaLibrary counter the call
    // goes to.
    router.add("POST", QStringLiteral("/api/v1/contents/{id}/view"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return counter(r, c, false); });
    router.add("POST", QStringLiteral("/api/v1/contents/{id}/like"), Access::Session,
               [this](const ApiRequest &r, const RequestContext &c) { return counter(r, c, true); });
    // Both file routes run the same handler with Access::Open, so fetching media needs no session.
    router.add("GET", QStringLiteral("/media/{*path}"), Access::Open,
               [this](const ApiRequest &r, const RequestContext &) { return file(r); });
    router.add("GET", QStringLiteral("/api/media/{*path}"), Access::Open,
               [this](const ApiRequest &r, const RequestContext &) { return file(r); });
}

ApiReply CatalogueRoutes::contents(const ApiRequest &request, const RequestContext &context) const
{
    const JsonBody body = JsonBody::parse(request, context.language);
    if (body.error)
        return *body.error;
    return fromMedia(m_media.contents(body.object, request.query, context.userId));
}

ApiReply CatalogueRoutes::categories(const ApiRequest &request, const RequestContext &context) const
{
    const JsonBody body = JsonBody::parse(request, context.language);
    if (body.error)
        return *body.error;
    return fromMedia(m_media.categories(body.object, request.query, context.userId));
}

ApiReply CatalogueRoutes::counter(const ApiRequest &request, const RequestContext &context, bool like) const
{
    bool ok = false;
    // A non-numeric, zero or negative id, such as "abc" or "0", gets a 404 in the caller's
    // language, and MediaLibrary is never asked.
    const qint64 id = request.param(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || id <= 0)
        return ApiReply::fail(404, Language::pick(context.language, QStringLiteral("内容不存在"),
                                                  QStringLiteral("Content not found")));
    return fromMedia(like ? m_media.like(id, context.userId) : m_media.view(id, context.userId));
}

ApiReply CatalogueRoutes::file(const ApiRequest &request) const
{
    return fromMedia(
        m_media.fileSlice(request.param(QStringLiteral("path")), request.header("Range"), request.query));
}
