#pragma once

#include "http/api_reply.h"
#include "http/api_request.h"
#include "l10n/language.h"

#include <QStringList>
#include <functional>

// Who may call a route.
enum class Access {
    Open,       // anyone: ping, IP echo, media files
    Identified, // a session, a fresh API token or a recent request signature
    ApiToken,   // a fresh API token from the token endpoint (login, registration)
    Session,    // a valid session token
    ChatKey,    // the chat key as a Bearer token
    TestHook,   // test control: this machine only, JSON bodies, no web page of another origin
};

struct RequestContext
{
    qint64 userId = 0; // 0 without a session
    Lang language = Lang::En;
};

using Handler = std::function<ApiReply(const ApiRequest &, const RequestContext &)>;
// A handler whose answer may come later (work on another thread): it calls
// `respond` once, possibly after it has returned.
using AsyncHandler =
    std::function<void(const ApiRequest &, const RequestContext &, std::function<void(const ApiReply &)>)>;

// Method + path patterns. A pattern segment "{name}" captures one segment,
// a last segment "{*name}" captures the rest of the path.
class Router
{
public:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Access access;
        Handler handler;           // either this
        AsyncHandler asyncHandler; // or this
    };
    struct Match
    {
        const Route *route = nullptr;
        bool pathKnown = false; // some route has this path, with another method
        QHash<QString, QString> params;
    };

    void add(const QByteArray &method, const QString &pattern, Access access, Handler handler);
    void addAsync(const QByteArray &method, const QString &pattern, Access access, AsyncHandler handler);
    // HEAD falls back to the GET route of the same path.
    Match match(const QByteArray &method, const QString &path) const;

private:
    static bool matchSegments(const QStringList &pattern, const QStringList &path,
                              QHash<QString, QString> *params);

    QList<Route> m_routes;
};
