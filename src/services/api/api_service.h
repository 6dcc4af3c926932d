#pragma once

#include "services/api/api_exception.h"
#include "utils/http_types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

struct BaziRequest;
class QObject;

// The backend client: holds the in-memory session token, builds the header sets and
// sends every request through the context's one network manager.
class ApiService : public HttpSender
{
public:
    static ApiService &instance();
    // Forgets the session token, the public IP and whether a session runs (singletons
    // outlive test cases).
    static void resetForTests();

    static constexpr std::chrono::milliseconds ipLookupTimeout{10000};
    // An address in plain text, a line break at most; room for a short greeting.
    static constexpr qint64 ipReplyMaxBytes = 4 * 1024;
    // The echo service's GET with its time limit and cap.
    static HttpRequest ipEchoRequest();

    std::optional<QString> sessionToken() const { return _token; }
    // Also registers the token with the log so it never appears there in clear.
    void setSessionToken(const QString &token);
    void clearSessionToken();

    // The standard set: with the session when one is in memory, otherwise the API
    // token or a request signature in "X-API-TOKEN" (left out when neither exists).
    HttpHeaders _headers() const;
    // The headers authenticate with the session token in memory.
    bool carriesSession(const HttpHeaders &headers) const;
    static HttpHeaders tokenOnlyHeaders(const QString &token);

    // Makes sure a session token is in memory, adopting the saved one; throws
    // ApiException "未登录，无法进行操作" when there is none.
    QCoro::Task<> _checkToken();

    // GET base URL + path with the standard headers and "useip" added when the
    // caller did not set it. Returns the raw reply.
    QCoro::Task<HttpReply> get(QString path, QMap<QString, QString> parameters = {});

    // The device's public IP from the echo service; "0.0.0.0" (not remembered) when
    // the lookup fails.
    QCoro::Task<QString> _getDeviceIp();

    // The "message" of a JSON reply, or "请求失败，状态码: " + status.
    static QString _getErrorMessage(const HttpReply &reply);

    // base URL + path with the query built from parameters.
    static QUrl url(const QString &path, const QMap<QString, QString> &parameters = {});

    // Accounts (paths from the server root; base URL + "/auth/login" etc.).
    // Logs in with a fresh API token; saves the session token; returns "data".
    QCoro::Task<QJsonObject> login(QString email, QString password);
    // `register` is a C++ keyword. Raises "errorNetwork" for connection failures.
    QCoro::Task<QJsonObject> registerUser(QString name, QString email, QString password,
                                          std::optional<QString> phoneNumber);
    // none without a saved session, on 401 and on any failure (never raises).
    QCoro::Task<std::optional<QJsonObject>> getUserProfile();
    // The same request, telling a refused session (none saved, 401, or a reply that
    // says the token is invalid) from a failure to get an answer. Never raises.
    struct ProfileAnswer
    {
        enum class Outcome { Found, Refused, Failed };
        Outcome outcome = Outcome::Failed;
        QJsonObject profile;
    };
    QCoro::Task<ProfileAnswer> fetchUserProfile();
    // An object holding "integral"; raises "刷新积分请求失败: " + cause.
    QCoro::Task<QJsonObject> refreshIntegral();
    // The whole reply of GET /setting/deluser; raises "获取系统设置请求失败: " + cause.
    QCoro::Task<QJsonObject> getSystemSetting();
    // DELETE /auth/delete-user; clears the saved session on success.
    QCoro::Task<QJsonObject> deleteUser(QString language);

    // POST /bazi/analysis for the dream page: the standard headers with the session,
    // "phone" always sent. The whole reply when its "code" is 0; ApiException with
    // its "message" for another code; otherwise the envelope's payload.
    QCoro::Task<QJsonObject> analyzeBazi(BaziRequest request, QObject *owner = nullptr);

    // POST /dream/analyze: the parameters as the body ("question" defaults to the dream
    // text); the decoded reply. ApiException with the server's message otherwise.
    QCoro::Task<QJsonObject> analyzeDream(QString dreamText, QJsonObject parameters, QObject *owner = nullptr);
    // GET /dream/status/<taskId>: the decoded reply, whatever its "status".
    QCoro::Task<QJsonObject> getDreamAnalysisById(QString taskId, QObject *owner = nullptr);

    // Media catalogue (POST /v1/...). Each returns the decoded reply of a 200 without
    // looking at its "code"; another status, or a body that is no JSON object, throws
    // ApiException. The body keys go in the order the server documents.
    // "page", "page_size", "category_id" (only when given), "type".
    QCoro::Task<QJsonObject> getContents(std::optional<qint64> categoryId, int page, int pageSize, QString type,
                                         QObject *owner = nullptr);
    // "parent_id" (always the text "0"), "type".
    QCoro::Task<QJsonObject> getCategories(QString type, QObject *owner = nullptr);
    QCoro::Task<QJsonObject> viewContent(qint64 contentId, QObject *owner = nullptr);
    QCoro::Task<QJsonObject> likeContent(qint64 contentId, QObject *owner = nullptr);

    // Time limits of the calls above.
    static constexpr std::chrono::milliseconds integralTimeout{5000};
    static constexpr std::chrono::milliseconds settingTimeout{5000};
    static constexpr std::chrono::milliseconds deleteUserTimeout{10000};

    // Sends one request. Throws ApiException (kind NotSent) without sending when the
    // address is plain http to anything but this computer, ClientException when no whole
    // HTTP answer arrives, also when the answer is larger than the request's cap.
    // Redirects are followed only within the same scheme, host and port.
    // Inside a coroutine pass a named HttpRequest, never a braced temporary within the
    // co_await expression: g++ 12 destroys such temporaries twice.
    QCoro::Task<HttpReply> send(HttpRequest request) override;
    // The same call belonging to `owner` (a page): when the owner is destroyed first the
    // request is aborted and OwnerGone ends the awaiting flow quietly (utils/owned_call.h).
    QCoro::Task<HttpReply> send(HttpRequest request, QObject *owner);

private:
    ApiService() = default;

    std::optional<QString> _token;
    std::optional<QString> _deviceIp;
};
