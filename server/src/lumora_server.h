#pragma once

#include "core/processing_times.h"
#include "core/public_address.h"
#include "core/security_clock.h"
#include "core/server_clock.h"
#include "http/api_reply.h"
#include "http/api_request.h"
#include "l10n/language.h"
#include "settings/server_settings.h"

#include <QObject>
#include <functional>
#include <memory>

class AccountRoutes;
class AccountStore;
class AiRoutes;
class AiTaskStore;
class AuthGuard;
class BaziCalculator;
class BaziRoutes;
class BasicRoutes;
class CatalogueRoutes;
class ChartStore;
class ChatRoutes;
class CheckinRoutes;
class CheckinService;
class CreditLedger;
class Database;
class DreamRoutes;
class DreamTaskStore;
class HttpServer;
class LoginThrottle;
class MediaLibrary;
class PasswordWork;
class Router;
class SystemSettings;
class TestControl;
class TokenService;

struct ServerOptions
{
    bool generateMedia = true;      // tests of other areas skip the media files
    qint64 bodyLimit = 1024 * 1024; // larger request bodies get 413
    bool testHooks = false;         // the fault injection under "/__test/"; otherwise those paths are unknown
    int headTimeoutMs = 10 * 1000;  // a request's head must be complete within this (else 408)
    int idleTimeoutMs = 30 * 1000;  // a kept-alive connection with nothing to do is closed after this
    int bodyTimeoutMs = 30 * 1000;  // a request's body must be complete within this after its head (else 408)
    int maxConnections = 512;       // open connections in all; more are answered 503 and closed
    int maxConnectionsPerAddress = 256;     // from one client address
    qint64 maxBodyBytesInFlight = 16 << 20; // unfinished bodies of all connections (else 503)
};

// The whole local backend on one port: "/api" (backend and media host),
// "/media/...", the IP echo at "/", "/v1/chat/completions" and, with
// testHooks, the test control under "/__test/".
class LumoraServer : public QObject
{
    Q_OBJECT
public:
    explicit LumoraServer(const ServerSettings &settings, const ServerOptions &options = {},
                          QObject *parent = nullptr);
    ~LumoraServer() override;

    bool start(QString *error);
    quint16 port() const { return m_port; }
    // "http://ADDR:PORT" as printed at start-up.
    QString listenUrl() const;
    // The address clients use (loopback when listening on every interface).
    QString publicBase() const { return m_address.base; }

    ServerClock &clock() { return m_clock; }
    SecurityClock &securityClock() { return m_securityClock; }
    ProcessingTimes &processingTimes() { return m_times; }

    // What the server holds for its clients now.
    int openConnections() const;
    qint64 bodyBytesInFlight() const;
    int answersOwed() const;
    int passwordChecksInFlight() const;

private:
    void dispatch(const ApiRequest &request, const std::function<void(const ApiReply &)> &respond);
    Lang languageOf(const ApiRequest &request) const;

    ServerSettings m_settings;
    ServerOptions m_options;
    ServerClock m_clock;
    SecurityClock m_securityClock;
    ProcessingTimes m_times;
    PublicAddress m_address;
    quint16 m_port = 0;

    std::unique_ptr<Database> m_db;
    std::unique_ptr<BaziCalculator> m_calculator;
    std::unique_ptr<TokenService> m_tokens;
    std::unique_ptr<AccountStore> m_accounts;
    std::unique_ptr<CreditLedger> m_credits;
    std::unique_ptr<SystemSettings> m_systemSettings;
    std::unique_ptr<CheckinService> m_checkins;
    std::unique_ptr<ChartStore> m_charts;
    std::unique_ptr<AiTaskStore> m_aiTasks;
    std::unique_ptr<DreamTaskStore> m_dreamTasks;
    std::unique_ptr<MediaLibrary> m_media;
    std::unique_ptr<AuthGuard> m_guard;
    std::unique_ptr<LoginThrottle> m_loginThrottle;
    std::unique_ptr<TestControl> m_testControl;
    std::unique_ptr<AccountRoutes> m_accountRoutes;
    std::unique_ptr<CheckinRoutes> m_checkinRoutes;
    std::unique_ptr<BaziRoutes> m_baziRoutes;
    std::unique_ptr<AiRoutes> m_aiRoutes;
    std::unique_ptr<DreamRoutes> m_dreamRoutes;
    std::unique_ptr<ChatRoutes> m_chatRoutes;
    std::unique_ptr<CatalogueRoutes> m_catalogueRoutes;
    std::unique_ptr<BasicRoutes> m_basicRoutes;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<HttpServer> m_http;
    // Last, so that it goes first: work still running is waited for, and its
    // answers dropped, while everything it reports to still exists.
    std::unique_ptr<PasswordWork> m_passwords;
};
