/*
 * Builds and runs the whole backend. start() opens the database, builds the stores and services on
 * it, wires them into route objects that register on one Router, and opens an HttpServer that
 * passes every request to dispatch(). dispatch() resolves method and path, picks the reply
 * language, lets the AuthGuard refuse, then calls a synchronous or an asynchronous handler,
 * turning a thrown exception into a 500. The status counters read the live HttpServer and
 * PasswordWork. start() must run before any request, and the destructor shuts the HTTP side and
 * the password work before the rest.
 */
#include "lumora_server.h"

#include "accounts/account_routes.h"
#include "accounts/account_store.h"
#include "accounts/credit_ledger.h"
#include "accounts/system_settings.h"
#include "ai/ai_routes.h"
#include "ai/ai_task_store.h"
#include "auth/auth_guard.h"
#include "auth/login_throttle.h"
#include "auth/password_work.h"
#include "auth/token_service.h"
#include "bazi/bazi_calculator.h"
#include "bazi/bazi_routes.h"
#include "bazi/chart_store.h"
#include "catalogue/catalogue_routes.h"
#include "chat/chat_routes.h"
#include "checkin/checkin_routes.h"
#include "checkin/checkin_service.h"
#include "core/basic_routes.h"
#include "core/database.h"
#include "dream/dream_routes.h"
#include "dream/dream_task_store.h"
#include "http/http_server.h"
#include "http/router.h"
#include "media/media_library.h"
#include "testing/test_control.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <exception>

namespace {

QString hostText(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
               : address.toString();
}

} // namespace

LumoraServer::LumoraServer(const ServerSettings &settings, const ServerOptions &options, QObject *parent)
    : QObject(parent), m_settings(settings), m_options(options)
{
}

// Resetting by hand fixes the order whatever the declaration order: HTTP first, then password
// work, both while stores, routes and database still exist; the other members then go in reverse
// declaration order.
LumoraServer::~LumoraServer()
{
    // Stop taking requests before the services behind them go.
    m_http.reset();
    m_passwords.reset();
}

int LumoraServer::openConnections() const
{
    // Each counter reads zero before start() has built the object, after a start() that failed
    // before it, and once the destructor has reset it.
    return m_http ? m_http->openConnections() : 0;
}

qint64 LumoraServer::bodyBytesInFlight() const
{
    return m_http ? m_http->bodyBytesInFlight() : 0;
}

int LumoraServer::answersOwed() const
{
    return m_http ? m_http->answersOwed() : 0;
}

int LumoraServer::passwordChecksInFlight() const
{
    return m_passwords ? m_passwords->inFlight() : 0;
}

QString LumoraServer::listenUrl() const
{
    return QStringLiteral("http://%1:%2").arg(hostText(m_settings.listenAddress)).arg(m_port);
}

bool LumoraServer::start(QString *error)
{
    // Order matters: each service takes references to those built before it, so the database opens
    // first, the routes come after every service, and the listener opens last so no request meets
    // a half-filled router. On failure the error goes back through error and objects already built
    // stay for the destructor.
    m_db = std::make_unique<Database>(m_settings.dataDir);
    if (!m_db->open(error))
        return false;
    Database &db = *m_db;
    m_calculator = BaziCalculator::create();
    m_tokens = std::make_unique<TokenService>(db, m_settings.signatureSuffix.toUtf8(), m_securityClock);
    m_accounts = std::make_unique<AccountStore>(db);
    m_credits = std::make_unique<CreditLedger>(db);
    m_systemSettings = std::make_unique<SystemSettings>(db);
    m_checkins = std::make_unique<CheckinService>(db, m_clock, *m_credits);
    m_charts = std::make_unique<ChartStore>(db);
    m_aiTasks = std::make_unique<AiTaskStore>(db);
    m_dreamTasks = std::make_unique<DreamTaskStore>(db);
    m_media = std::make_unique<MediaLibrary>(m_settings.dataDir, db.connectionName());
    m_guard = std::make_unique<AuthGuard>(*m_tokens, m_settings.chatApiKey, m_address);
    m_loginThrottle = std::make_unique<LoginThrottle>(m_securityClock);
    m_passwords = std::make_unique<PasswordWork>();

    // Seeding and media generation finish before the listener opens, so the first request already
    // sees their rows and files.
    m_accounts->seedDemo();
    m_systemSettings->seedDefaults();
    if (m_options.generateMedia)
        m_media->ensureGenerated();

    m_router = std::make_unique<Router>();
    m_accountRoutes = std::make_unique<AccountRoutes>(
        AccountRoutes::Deps{*m_tokens, *m_accounts, *m_systemSettings, *m_passwords, *m_loginThrottle});
    m_checkinRoutes = std::make_unique<CheckinRoutes>(*m_checkins, *m_credits);
    m_baziRoutes = std::make_unique<BaziRoutes>(db, *m_calculator, *m_charts, *m_credits);
    // The lambda captures the raw pointer, not this; it stays valid because m_aiRoutes is declared
    // after m_media and so is destroyed before it.
    MediaLibrary *media = m_media.get();
    m_aiRoutes =
        std::make_unique<AiRoutes>(AiRoutes::Deps{db, m_clock, m_times, *m_credits, *m_charts, *m_aiTasks,
                                                  m_address, [media] { return media->productImagePaths(); }});
    m_dreamRoutes = std::make_unique<DreamRoutes>(
        DreamRoutes::Deps{db, m_clock, m_times, *m_credits, *m_charts, *m_dreamTasks});
    m_chatRoutes = std::make_unique<ChatRoutes>();
    m_catalogueRoutes = std::make_unique<CatalogueRoutes>(*m_media);
    m_basicRoutes = std::make_unique<BasicRoutes>();

    m_accountRoutes->registerRoutes(*m_router);
    m_checkinRoutes->registerRoutes(*m_router);
    m_baziRoutes->registerRoutes(*m_router);
    m_aiRoutes->registerRoutes(*m_router);
    m_dreamRoutes->registerRoutes(*m_router);
    m_chatRoutes->registerRoutes(*m_router);
    m_catalogueRoutes->registerRoutes(*m_router);
    m_basicRoutes->registerRoutes(*m_router);

    // Without testHooks the hooks stay empty and the control routes are never registered, so
    // HttpServer gets no forced replies, delays or cuts.
    RequestHooks hooks;
    if (m_options.testHooks) {
        m_testControl = std::make_unique<TestControl>(m_clock, m_securityClock, m_times);
        LoginThrottle *throttle = m_loginThrottle.get();
        // When the test control resets, the login throttle is reset with it.
        m_testControl->onReset([throttle] { throttle->reset(); });
        m_testControl->registerRoutes(*m_router);
        TestControl *control = m_testControl.get();
        hooks.forcedReply = [control](const ApiRequest &r) { return control->takeForced(r); };
        hooks.delayMs = [control](const ApiRequest &r) { return control->delayFor(r); };
        hooks.cut = [control](const ApiRequest &r) { return control->takeCut(r); };
    }
    ConnectionLimits limits;
    limits.bodyLimit = m_options.bodyLimit;
    limits.headTimeoutMs = m_options.headTimeoutMs;
    limits.idleTimeoutMs = m_options.idleTimeoutMs;
    limits.bodyTimeoutMs = m_options.bodyTimeoutMs;
    limits.maxConnections = m_options.maxConnections;
    limits.maxConnectionsPerAddress = m_options.maxConnectionsPerAddress;
    limits.maxBodyBytesInFlight = m_options.maxBodyBytesInFlight;
    // The handler captures this; the destructor resets m_http first, so it cannot call into a
    // server being torn down.
    m_http = std::make_unique<HttpServer>(
        [this](const ApiRequest &r, const Respond &respond) { dispatch(r, respond); }, std::move(hooks),
        limits);
    // A zero port means failure; otherwise m_port holds the port listenOn reports, which
    // listenUrl() and the public base use.
    m_port = m_http->listenOn(m_settings.listenAddress, m_settings.port, error);
    if (m_port == 0)
        return false;

    const QHostAddress &listen = m_settings.listenAddress;
    const bool everywhere =
        listen == QHostAddress::Any || listen == QHostAddress::AnyIPv4 || listen == QHostAddress::AnyIPv6;
    m_address.base = QStringLiteral("http://%1:%2")
                         .arg(everywhere ? QStringLiteral("127.0.0.1") : hostText(listen))
                         .arg(m_port);
    // Set only now, because the base needs the bound port; media addresses built before this lack
    // it.
    m_media->setPublicBase(m_address.base);
    return true;
}

// Precedence: a non-empty string "language" in a JSON object body, then the query parameter, then
// Accept-Language, else English. Body {"language":"zh"} with ?language=en yields fromCode("zh"). A
// body that starts with '{' but does not parse gives an empty object and falls through, as do a
// non-string or empty field.
Lang LumoraServer::languageOf(const ApiRequest &request) const
{
    if (request.body.trimmed().startsWith('{')) {
        const QJsonValue v = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("language"));
        if (v.isString() && !v.toString().isEmpty())
            return Language::fromCode(v.toString());
    }
    const QString query = request.query.queryItemValue(QStringLiteral("language"));
    if (!query.isEmpty())
        return Language::fromCode(query);
    if (auto accepted = Language::fromAcceptLanguage(QString::fromLatin1(request.header("Accept-Language"))))
        return *accepted;
    return Lang::En;
}

// Each path calls respond once, except the async branch, which hands respond to the handler to
// call later.
void LumoraServer::dispatch(const ApiRequest &request, const std::function<void(const ApiReply &)> &respond)
{
    // Without --test-hooks the test control does not exist, as far as callers can tell.
    if (!m_options.testHooks && TestControl::isControlPath(request.path))
        return respond(ApiReply::fail(404, QStringLiteral("Not found")));
    const Router::Match match = m_router->match(request.method, request.path);
    // pathKnown means a route exists for this path under another method, so a GET to a POST-only
    // path gets 405 instead of 404.
    if (!match.route) {
        if (match.pathKnown)
            return respond(ApiReply::fail(405, QStringLiteral("Method not allowed")));
        return respond(ApiReply::fail(404, QStringLiteral("Not found")));
    }
    // A copy, so route parameters can be attached without touching the caller's request.
    ApiRequest routed = request;
    routed.params = match.params;
    RequestContext context;
    // The language is set before the guard runs, so the context it receives already carries it.
    context.language = languageOf(routed);
    if (auto refusal = m_guard->check(match.route->access, routed, context))
        return respond(*refusal);
    // Only exceptions thrown during the call are caught; their text goes to the log, and the
    // client gets a plain 500 "Server error".
    try {
        if (match.route->asyncHandler)
            return match.route->asyncHandler(routed, context, respond);
        return respond(match.route->handler(routed, context));
    } catch (const std::exception &e) {
        qWarning().noquote() << "Request failed:" << request.method << request.path << e.what();
    } catch (...) {
        qWarning().noquote() << "Request failed:" << request.method << request.path;
    }
    respond(ApiReply::fail(500, QStringLiteral("Server error")));
}
