#pragma once

#include "lumora_server.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <memory>

// One answer as the tests see it.
struct HttpResult
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QJsonObject json() const;
    QJsonObject data() const { return json().value(QStringLiteral("data")).toObject(); }
    QString message() const { return json().value(QStringLiteral("message")).toString(); }
    QByteArray header(const QByteArray &name) const;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A small blocking client: each call runs the event loop (which also serves
// the in-process server) until the answer is in.
class Http
{
public:
    explicit Http(const QString &base) : m_base(base) {}

    HttpResult send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                    const Headers &headers = {});
    HttpResult get(const QString &path, const Headers &headers = {})
    {
        return send("GET", path, {}, headers);
    }
    HttpResult post(const QString &path, const QJsonObject &body, const Headers &headers = {});
    HttpResult postRaw(const QString &path, const QByteArray &body, const Headers &headers = {})
    {
        return send("POST", path, body, headers);
    }
    HttpResult del(const QString &path, const Headers &headers = {})
    {
        return send("DELETE", path, {}, headers);
    }

    QString base() const { return m_base; }
    void setBase(const QString &base) { m_base = base; }

private:
    QString m_base;
    QNetworkAccessManager m_nam;
};

// A server in this process on a free loopback port with its own data folder,
// plus helpers for the usual ways in.
class TestServer
{
public:
    static const QByteArray suffix;
    static const QString chatKey;

    explicit TestServer(const ServerOptions &options = {
                            .generateMedia = false, .bodyLimit = 1024 * 1024, .testHooks = true});
    ~TestServer();

    QString base() const { return m_server->publicBase(); }
    QString dataDir() const { return m_dir.path(); }
    LumoraServer &server() { return *m_server; }
    Http &http() { return m_http; }

    static QByteArray sign(qint64 timestampMs);
    QString apiToken();
    // A session token of the account; fails the test when the login fails.
    QString login(const QString &email, const QString &password);
    QString demoSession() { return login(QStringLiteral("demo@lumora.local"), QStringLiteral("lumora2025")); }
    // Registers a new account and logs in; returns the session token.
    QString newUserSession(const QString &email, qint64 credits = -1);
    // Sets the account's balance directly in the database.
    void setCredits(const QString &email, qint64 credits);
    // Runs one statement on the server's database through a second connection;
    // returns the number of rows changed.
    int sql(const QString &statement, const QVariantList &values = {});
    qint64 credits(const QString &session);

    // Test control.
    void setClock(const QDateTime &now);
    void advanceClock(qint64 ms);
    // Fails the test unless the hook takes the call (a server without test hooks answers 404).
    HttpResult control(const QString &path, const QJsonObject &body);

    static Headers session(const QString &token);   // X-API-TOKEN and Bearer
    static Headers tokenOnly(const QString &token); // X-API-TOKEN only

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LumoraServer> m_server;
    Http m_http;
};
