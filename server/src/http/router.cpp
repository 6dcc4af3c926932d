/*
 * Matches requests against routes in the order they were added. Patterns and paths are split on
 * '/' with empty segments dropped, so "/a//b/" matches the pattern "a/b". The first route whose
 * segments and method both match wins. When the path matches some route only under another method,
 * pathKnown is set.
 */
#include "http/router.h"

namespace {

QStringList splitPath(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

void Router::add(const QByteArray &method, const QString &pattern, Access access, Handler handler)
{
    m_routes.append(Route{method, splitPath(pattern), access, std::move(handler), {}});
}

void Router::addAsync(const QByteArray &method, const QString &pattern, Access access, AsyncHandler handler)
{
    m_routes.append(Route{method, splitPath(pattern), access, {}, std::move(handler)});
}

bool Router::matchSegments(const QStringList &pattern, const QStringList &path,
                           QHash<QString, QString> *params)
{
    params->clear();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &p = pattern[i];
        if (p.startsWith(QLatin1String("{*"))) {
            if (i >= path.size())
                return false;
            // A catch-all needs at least one segment: with pattern "files/{*rest}", the path
            // "files/a/b" captures "a/b", while "files" alone fails. The mid call drops "{*" and
            // "}".
            params->insert(p.mid(2, p.size() - 3), path.mid(i).join(QLatin1Char('/')));
            return true;
        }
        if (i >= path.size())
            return false;
        if (p.startsWith(QLatin1Char('{'))) {
            params->insert(p.mid(1, p.size() - 2), path[i]);
            continue;
        }
        if (p != path[i])
            return false;
    }
    // Without a catch-all, a path longer than the pattern fails here.
    return pattern.size() == path.size();
}

Router::Match Router::match(const QByteArray &method, const QString &path) const
{
    Match result;
    const QStringList segments = splitPath(path);
    QHash<QString, QString> params;
    const Route *headFallback = nullptr;
    QHash<QString, QString> headParams;
    for (const Route &route : m_routes) {
        if (!matchSegments(route.segments, segments, &params))
            continue;
        result.pathKnown = true;
        if (route.method == method) {
            result.route = &route;
            result.params = params;
            return result;
        }
        // HEAD uses the first matching GET route only when no HEAD route matches anywhere in the
        // list.
        if (method == "HEAD" && route.method == "GET" && !headFallback) {
            headFallback = &route;
            headParams = params;
        }
    }
    if (headFallback) {
        result.route = headFallback;
        result.params = headParams;
    }
    return result;
}
