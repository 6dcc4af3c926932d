#pragma once

#include "core/processing_times.h"
#include "http/api_reply.h"
#include "http/api_request.h"

#include <QHash>
#include <QList>
#include <optional>

class Router;
class ServerClock;

// Fault injection for tests, reachable from this machine only:
//   POST /__test/latency  {"path", "ms"}                  delay answers of a path
//   POST /__test/force    {"path", "method"?, "status", "body", "content_type"?, "count"}
//   POST /__test/clock    {"now"?, "advance_ms"?, "reset"?, "durations"?, "fail_next_analyses"?, ...}
//   GET  /__test/clock    the business clock and the processing times
//   POST /__test/reset    everything back to normal
// A rule's path matches a request path exactly, or as a prefix when it ends in "*".
class TestControl
{
public:
    TestControl(ServerClock &clock, ProcessingTimes &times);

    qint64 delayFor(const ApiRequest &request) const;
    // Takes one use of the first matching forced answer.
    std::optional<ApiReply> takeForced(const ApiRequest &request);

    void registerRoutes(Router &router);

private:
    struct Forced
    {
        QString path;
        QByteArray method; // empty: any
        ApiReply reply;
        int remaining = 1;
    };

    static bool pathMatches(const QString &rule, const QString &path);
    static bool isControlPath(const QString &path);

    ApiReply setLatency(const ApiRequest &request);
    ApiReply force(const ApiRequest &request);
    ApiReply setClock(const ApiRequest &request);
    ApiReply clockState() const;
    ApiReply reset();

    ServerClock &m_clock;
    ProcessingTimes &m_times;
    QList<QPair<QString, qint64>> m_latency;
    QList<Forced> m_forced;
};
