#pragma once

#include "http/router.h"

class MediaLibrary;

// The media module behind HTTP: the catalogue calls (with a session) and the
// files of the media host (open to all, also under "/api/media/" because the
// app completes "/..." picture paths with its API base).
class CatalogueRoutes
{
public:
    explicit CatalogueRoutes(MediaLibrary &media);

    void registerRoutes(Router &router);

private:
    ApiReply contents(const ApiRequest &request, const RequestContext &context) const;
    ApiReply categories(const ApiRequest &request, const RequestContext &context) const;
    ApiReply counter(const ApiRequest &request, const RequestContext &context, bool like) const;
    ApiReply file(const ApiRequest &request) const;

    MediaLibrary &m_media;
};
