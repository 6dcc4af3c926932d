/*
 * Copies the parts of a Qt HTTP request that handlers need into a plain ApiRequest value. The
 * method enum becomes its upper-case name and an empty path becomes "/". Header and loopback
 * questions are then answered from that copy. Header lookups scan the list in order, ignoring
 * case, and params is left empty here.
 */
#include "http/api_request.h"

#include <QHttpServerRequest>

#include <algorithm>

namespace {

// Methods other than the seven listed map to "UNKNOWN", so a caller comparing against "GET" or
// "HEAD" never matches them.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        break;
    }
    return "UNKNOWN";
}

} // namespace

ApiRequest ApiRequest::from(const QHttpServerRequest &request)
{
    ApiRequest r;
    r.method = methodName(request.method());
    const QUrl url = request.url();
    r.path = url.path(QUrl::FullyDecoded);
    // A URL with no path gives an empty string here; "/" keeps every path starting with a slash.
    if (r.path.isEmpty())
        r.path = QStringLiteral("/");
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    r.remote = request.remoteAddress();
    return r;
}

QByteArray ApiRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool ApiRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool ApiRequest::fromLoopback() const
{
    bool mapped = false;
    const QHostAddress v4(remote.toIPv4Address(&mapped));
    return remote.isLoopback() || (mapped && v4.isLoopback());
}
