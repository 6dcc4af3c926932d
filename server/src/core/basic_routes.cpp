/*
 * Registers two open routes: a ping that answers "pong", and "/", which returns the caller's
 * address as plain text.
 */
#include "core/basic_routes.h"

void BasicRoutes::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/api/ping"), Access::Open,
               [](const ApiRequest &, const RequestContext &) {
                   return ApiReply::ok(QJsonObject{{QStringLiteral("pong"), true}}, QStringLiteral("pong"));
               });
    router.add("GET", QStringLiteral("/"), Access::Open, [](const ApiRequest &r, const RequestContext &) {
        bool mapped = false;
        // An IPv4 address carried in IPv6-mapped form is printed in dotted IPv4 form; other
        // addresses print as they are.
        const quint32 v4 = r.remote.toIPv4Address(&mapped);
        const QString ip = mapped ? QHostAddress(v4).toString() : r.remote.toString();
        return ApiReply::text(200, ip.toLatin1());
    });
}
