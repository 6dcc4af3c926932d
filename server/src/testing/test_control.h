#pragma once

#include "core/processing_times.h"
#include "http/api_reply.h"
#include "http/api_request.h"
#include "http/http_server.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

class Router;
class SecurityClock;
class ServerClock;

// Fault injection for tests, only when the server runs with --test-hooks, and
// then only from this machine, with a JSON body and no foreign Origin:
//   POST /__test/latency  {"path", "ms"}                  delay answers of a path
//   POST /__test/force    {"path", "method"?, "status", "body", "content_type"?, "count"}
//   POST /__test/cut      {"path", "method"?, "mode"?, "count"?}  do the work, lose the answer
//   POST /__test/clock    {"now"?, "advance_ms"?, "security_advance_ms"?, "reset"?, "durations"?, ...}
//   GET  /__test/clock    the clocks and the processing times
//   POST /__test/reset    everything back to normal
// A rule's path matches a request path exactly, or as a prefix when it ends in "*".
class TestControl
{
public:
    TestControl(ServerClock &clock, SecurityClock &securityClock, ProcessingTimes &times);

    static bool isControlPath(const QString &path);
    // Also done by POST /__test/reset (state kept elsewhere, such as login counts).
    void onReset(std::function<void()> action) { m_resetActions.append(std::move(action)); }

    qint64 delayFor(const ApiRequest &request) const;
    // Takes one use of the first matching forced answer.
    std::optional<ApiReply> takeForced(const ApiRequest &request);
    // Takes one use of the first matching cut.
    std::optional<ReplyCut> takeCut(const ApiRequest &request);

    void registerRoutes(Router &router);

private:
    struct Forced
    {
        QString path;
        QByteArray method; // empty: any
        ApiReply reply;
        int remaining = 1;
    };
    struct Cut
    {
        QString path;
        QByteArray method; // empty: any
        ReplyCut mode = ReplyCut::Close;
        int remaining = 1;
    };

    static bool pathMatches(const QString &rule, const QString &path);

    ApiReply setLatency(const ApiRequest &request);
    ApiReply force(const ApiRequest &request);
    ApiReply cut(const ApiRequest &request);
    ApiReply setClock(const ApiRequest &request);
    ApiReply clockState() const;
    ApiReply reset();

    ServerClock &m_clock;
    SecurityClock &m_securityClock;
    ProcessingTimes &m_times;
    QList<QPair<QString, qint64>> m_latency;
    QList<Forced> m_forced;
    QList<Cut> m_cuts;
    QList<std::function<void()>> m_resetActions;
};
