#include "testing/test_control.h"

#include "core/security_clock.h"
#include "core/server_clock.h"
#include "http/json_body.h"
#include "http/router.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Ten minutes, 600000 ms: the upper bound for a latency rule's ms and for each processing
// duration.
constexpr qint64 kMaxDelayMs = 10 * 60 * 1000;

// Pairs a JSON key with a pointer to the ProcessingTimes member it stands for, so setClock and
// clockState read and write through one table.
struct DurationKey
{
    const char *key;
    qint64 ProcessingTimes::*field;
};
// Adding an entry here makes that duration both settable through setClock and reported by
// clockState, under the same key.
constexpr DurationKey kDurations[] = {
    {"chart_analysis_ms", &ProcessingTimes::chartAnalysisMs},
    {"question_ms", &ProcessingTimes::questionMs},
    {"recommendation_ms", &ProcessingTimes::recommendationMs},
    {"dream_ms", &ProcessingTimes::dreamMs},
};

// Values that parse but cannot be accepted are refused with 422 and the given message.
ApiReply badInput(const QString &message)
{
    return ApiReply::fail(422, message);
}

} // namespace

TestControl::TestControl(ServerClock &clock, SecurityClock &securityClock, ProcessingTimes &times)
    : m_clock(clock), m_securityClock(securityClock), m_times(times)
{
}

bool TestControl::pathMatches(const QString &rule, const QString &path)
{
    if (rule.endsWith(QLatin1Char('*')))
        return path.startsWith(QStringView(rule).chopped(1));
    return rule == path;
}

bool TestControl::isControlPath(const QString &path)
{
    return path.startsWith(QLatin1String("/__test/"));
}

qint64 TestControl::delayFor(const ApiRequest &request) const
{
    if (isControlPath(request.path))
        return 0;
    qint64 delay = 0;
    for (const auto &[rule, ms] : m_latency) {
        if (pathMatches(rule, request.path))
            delay = std::max(delay, ms);
    }
    return delay;
}

// Rules are tried in the order they were added; the first whose path matches and whose method is
// empty or equal is used. The reply is copied before the count drops, because reaching zero
// removes the rule and leaves f referring to a removed element.
std::optional<ApiReply> TestControl::takeForced(const ApiRequest &request)
{
    if (isControlPath(request.path))
        return std::nullopt;
    for (qsizetype i = 0; i < m_forced.size(); ++i) {
        Forced &f = m_forced[i];
        if (!pathMatches(f.path, request.path) || (!f.method.isEmpty() && f.method != request.method))
            continue;
        ApiReply reply = f.reply;
        if (--f.remaining <= 0)
            m_forced.removeAt(i);
        return reply;
    }
    return std::nullopt;
}

// Same first-match order and counting as takeForced: a rule added with count 3 cuts the next three
// matching requests and is then removed. The mode is copied before a spent rule goes.
std::optional<ReplyCut> TestControl::takeCut(const ApiRequest &request)
{
    if (isControlPath(request.path))
        return std::nullopt;
    for (qsizetype i = 0; i < m_cuts.size(); ++i) {
        Cut &c = m_cuts[i];
        if (!pathMatches(c.path, request.path) || (!c.method.isEmpty() && c.method != request.method))
            continue;
        const ReplyCut mode = c.mode;
        if (--c.remaining <= 0)
            m_cuts.removeAt(i);
        return mode;
    }
    return std::nullopt;
}

// Every route is registered with Access::TestHook, and each lambda captures this, so this object
// must live as long as the router can call them.
void TestControl::registerRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/__test/latency"), Access::TestHook,
               [this](const ApiRequest &r, const RequestContext &) { return setLatency(r); });
    router.add("POST", QStringLiteral("/__test/force"), Access::TestHook,
               [this](const ApiRequest &r, const RequestContext &) { return force(r); });
    router.add("POST", QStringLiteral("/__test/cut"), Access::TestHook,
               [this](const ApiRequest &r, const RequestContext &) { return cut(r); });
    router.add("POST", QStringLiteral("/__test/clock"), Access::TestHook,
               [this](const ApiRequest &r, const RequestContext &) { return setClock(r); });
    router.add("GET", QStringLiteral("/__test/clock"), Access::TestHook,
               [this](const ApiRequest &, const RequestContext &) { return clockState(); });
    router.add("POST", QStringLiteral("/__test/reset"), Access::TestHook,
               [this](const ApiRequest &, const RequestContext &) { return reset(); });
}

// A body with "clear": true drops every latency rule and ignores the other fields. Otherwise the
// new rule replaces any with the same path text, and ms 0 only removes, which is how a single rule
// is turned off.
ApiReply TestControl::setLatency(const ApiRequest &request)
{
    const JsonBody body = JsonBody::parse(request, Lang::En);
    if (body.error)
        return *body.error;
    if (body.object.value(QStringLiteral("clear")).toBool()) {
        m_latency.clear();
        return ApiReply::ok(QJsonObject{});
    }
    FieldReader fields(body.object, Lang::En);
    const QString path = fields.requiredString(QStringLiteral("path"), 1000);
    const auto ms = fields.requiredInteger(QStringLiteral("ms"), 0, kMaxDelayMs);
    if (!fields.ok())
        return fields.error();
    m_latency.removeIf([&](const auto &entry) { return entry.first == path; });
    if (*ms > 0)
        m_latency.append({path, *ms});
    return ApiReply::ok(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("ms"), *ms}});
}

// Each call appends, so two rules for one path are used in turn: the earlier one until its count
// runs out, then the next. count defaults to 1, and status must also pass
// ApiReply::isSupportedStatus, not only fall within 100 to 599.
ApiReply TestControl::force(const ApiRequest &request)
{
    const JsonBody body = JsonBody::parse(request, Lang::En);
    if (body.error)
        return *body.error;
    if (body.object.value(QStringLiteral("clear")).toBool()) {
        m_forced.clear();
        return ApiReply::ok(QJsonObject{});
    }
    FieldReader fields(body.object, Lang::En);
    Forced rule;
    rule.path = fields.requiredString(QStringLiteral("path"), 1000);
    // Stored upper-cased; an empty method matches requests of any method.
    rule.method = fields.optionalString(QStringLiteral("method"), 10).toUpper().toLatin1();
    const auto status = fields.requiredInteger(QStringLiteral("status"), 100, 599);
    const auto count = fields.optionalInteger(QStringLiteral("count"), 1, 1000000);
    const QString contentType = fields.optionalString(QStringLiteral("content_type"), 200);
    if (!fields.ok())
        return fields.error();
    if (!ApiReply::isSupportedStatus(int(*status)))
        return badInput(QStringLiteral("Unsupported status %1").arg(*status));
    rule.remaining = int(count.value_or(1));

    // An object or array is re-serialized as compact JSON; a string is sent as its UTF-8 bytes; a
    // missing or null body gives an empty one. Numbers and booleans are refused.
    const QJsonValue forcedBody = body.object.value(QStringLiteral("body"));
    if (forcedBody.isObject() || forcedBody.isArray()) {
        const QJsonDocument doc = forcedBody.isObject() ? QJsonDocument(forcedBody.toObject())
                                                        : QJsonDocument(forcedBody.toArray());
        rule.reply = ApiReply::rawJson(int(*status), doc.toJson(QJsonDocument::Compact));
    } else if (forcedBody.isString() || forcedBody.isUndefined() || forcedBody.isNull()) {
        rule.reply = ApiReply::text(int(*status), forcedBody.toString().toUtf8(),
                                    contentType.isEmpty() ? QByteArray("application/json; charset=utf-8")
                                                          : contentType.toLatin1());
    } else {
        return badInput(QStringLiteral("The body field must be an object, an array or a string"));
    }
    // A given content_type replaces the reply's whole header list with that single header.
    if (!contentType.isEmpty())
        rule.reply.headers = {{"Content-Type", contentType.toLatin1()}};
    m_forced.append(rule);
    return ApiReply::ok(
        QJsonObject{{QStringLiteral("path"), rule.path}, {QStringLiteral("count"), rule.remaining}});
}

// Mode "truncate" selects ReplyCut::Truncate; "close" or no mode keeps the default Close from the
// Cut struct; any other text is refused before a rule is stored.
ApiReply TestControl::cut(const ApiRequest &request)
{
    const JsonBody body = JsonBody::parse(request, Lang::En);
    if (body.error)
        return *body.error;
    if (body.object.value(QStringLiteral("clear")).toBool()) {
        m_cuts.clear();
        return ApiReply::ok(QJsonObject{});
    }
    FieldReader fields(body.object, Lang::En);
    Cut rule;
    rule.path = fields.requiredString(QStringLiteral("path"), 1000);
    rule.method = fields.optionalString(QStringLiteral("method"), 10).toUpper().toLatin1();
    const QString mode = fields.optionalString(QStringLiteral("mode"), 20);
    const auto count = fields.optionalInteger(QStringLiteral("count"), 1, 1000000);
    if (!fields.ok())
        return fields.error();
    if (mode == QLatin1String("truncate"))
        rule.mode = ReplyCut::Truncate;
    else if (!mode.isEmpty() && mode != QLatin1String("close"))
        return badInput(QStringLiteral("The mode field must be \"close\" or \"truncate\""));
    rule.remaining = int(count.value_or(1));
    m_cuts.append(rule);
    return ApiReply::ok(
        QJsonObject{{QStringLiteral("path"), rule.path}, {QStringLiteral("count"), rule.remaining}});
}

// Steps run in a fixed order: reset, then an absolute now, then the relative advances and
// counters, so in {"reset": true, "advance_ms": 1000} the advance applies to the clock that was
// just reset.
ApiReply TestControl::setClock(const ApiRequest &request)
{
    const JsonBody body = JsonBody::parse(request, Lang::En);
    if (body.error)
        return *body.error;
    const QJsonObject &o = body.object;
    if (o.value(QStringLiteral("reset")).toBool()) {
        m_clock.reset();
        m_securityClock.reset();
        m_times = ProcessingTimes{};
    }
    const QJsonValue now = o.value(QStringLiteral("now"));
    if (now.isString()) {
        // A string must parse as an ISO date-time, or the request is refused with 422.
        const QDateTime target = QDateTime::fromString(now.toString(), Qt::ISODateWithMs);
        if (!target.isValid())
            return badInput(QStringLiteral("The now field must be an ISO date-time"));
        m_clock.setNow(target);
    } else if (now.isDouble()) {
        m_clock.setNow(QDateTime::fromMSecsSinceEpoch(qint64(now.toDouble())));
    } else if (!now.isUndefined() && !now.isNull()) {
        return badInput(
            QStringLiteral("The now field must be an ISO date-time or milliseconds since the epoch"));
    }
    FieldReader fields(o, Lang::En);
    // Advances may reach ten years, 315360000000 ms; the 10LL keeps that product in 64 bits.
    const auto advance =
        fields.optionalInteger(QStringLiteral("advance_ms"), 0, 10LL * 365 * 24 * 3600 * 1000);
    const auto securityAdvance =
        fields.optionalInteger(QStringLiteral("security_advance_ms"), 0, 10LL * 365 * 24 * 3600 * 1000);
    const auto failAnalyses = fields.optionalInteger(QStringLiteral("fail_next_analyses"), 0, 1000);
    const auto failDreams = fields.optionalInteger(QStringLiteral("fail_next_dreams"), 0, 1000);
    // A missing or non-object durations value becomes an empty object, so no duration changes.
    const QJsonObject durations = o.value(QStringLiteral("durations")).toObject();
    FieldReader durationFields(durations, Lang::En);
    // Durations are gathered into a copy, so m_times changes only after both readers pass; a key
    // left out keeps its current value.
    ProcessingTimes updated = m_times;
    for (const DurationKey &d : kDurations) {
        if (auto v = durationFields.optionalInteger(QString::fromLatin1(d.key), 0, kMaxDelayMs))
            updated.*(d.field) = *v;
    }
    if (!fields.ok())
        return fields.error();
    if (!durationFields.ok())
        return durationFields.error();
    // An empty optional means the field was absent; a present 0 is still applied, which sets a
    // fail counter back to zero.
    if (advance)
        m_clock.advance(*advance);
    if (securityAdvance)
        m_securityClock.advance(*securityAdvance);
    if (failAnalyses)
        updated.failNextAnalyses = int(*failAnalyses);
    if (failDreams)
        updated.failNextDreams = int(*failDreams);
    m_times = updated;
    return clockState();
}

// Reports the server clock's current, possibly shifted, time both as ISO text and in milliseconds,
// next to both clock offsets and every entry of kDurations.
ApiReply TestControl::clockState() const
{
    QJsonObject durations;
    for (const DurationKey &d : kDurations)
        durations.insert(QString::fromLatin1(d.key), m_times.*(d.field));
    return ApiReply::ok(QJsonObject{
        {QStringLiteral("now"), m_clock.now().toString(Qt::ISODateWithMs)},
        {QStringLiteral("now_ms"), m_clock.nowMs()},
        {QStringLiteral("offset_ms"), m_clock.offsetMs()},
        {QStringLiteral("security_offset_ms"), m_securityClock.offsetMs()},
        {QStringLiteral("durations"), durations},
        {QStringLiteral("fail_next_analyses"), m_times.failNextAnalyses},
        {QStringLiteral("fail_next_dreams"), m_times.failNextDreams},
    });
}

// Clears the three rule lists, both clocks and the processing times, then runs the onReset actions
// in the order they were added. std::as_const avoids detaching the QList during the loop.
ApiReply TestControl::reset()
{
    m_latency.clear();
    m_forced.clear();
    m_cuts.clear();
    m_clock.reset();
    m_securityClock.reset();
    m_times = ProcessingTimes{};
    for (const auto &action : std::as_const(m_resetActions))
        action();
    return clockState();
}
