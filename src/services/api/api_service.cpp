#include "services/api/api_service.h"

#include "config/api_config.h"
#include "config/app_settings.h"
#include "utils/api_response_handler.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_logger.h"
#include "utils/download_cap.h"
#include "utils/owned_call.h"
#include "utils/session_events.h"
#include "utils/spawn.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <cstring>

namespace {
// A request body that cannot be rewound: the transport cannot send it a second time.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_pos + QIODevice::bytesAvailable(); }
    qint64 size() const override { return m_data.size(); }
    bool atEnd() const override { return m_pos >= m_data.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_pos);
        if (n <= 0)
            return m_pos >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};
} // namespace

namespace {
const QByteArray kJson = QByteArrayLiteral("application/json");

HttpHeaders jsonHeaders()
{
    return {{QByteArrayLiteral("Content-Type"), kJson}, {QByteArrayLiteral("Accept"), kJson}};
}

// Query text with every reserved character escaped, so "+" and "&" in a value
// arrive as written.
QString encodeQuery(const QMap<QString, QString> &parameters)
{
    QStringList items;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        items << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' +
                                     QUrl::toPercentEncoding(it.value()));
    return items.join(QLatin1Char('&'));
}
} // namespace

ApiService &ApiService::instance()
{
    static ApiService service;
    return service;
}

void ApiService::resetForTests()
{
    instance()._token.reset();
    instance()._deviceIp.reset();
    SessionEvents::instance().resetForTests();
}

void ApiService::setSessionToken(const QString &token)
{
    AppLogger::addSecret(token);
    _token = token;
}

void ApiService::clearSessionToken()
{
    _token.reset();
}

HttpHeaders ApiService::_headers() const
{
    HttpHeaders headers = jsonHeaders();
    if (_token) {
        headers.insert(QByteArrayLiteral("X-API-TOKEN"), _token->toUtf8());
        headers.insert(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + _token->toUtf8());
    } else if (const auto token = ApiTokenManager::getSyncToken()) {
        headers.insert(QByteArrayLiteral("X-API-TOKEN"), token->toUtf8());
    }
    return headers;
}

bool ApiService::carriesSession(const HttpHeaders &headers) const
{
    if (!_token)
        return false;
    const QByteArray token = _token->toUtf8();
    return headers.value(QByteArrayLiteral("X-API-TOKEN")) == token ||
           headers.value(QByteArrayLiteral("Authorization")) == QByteArrayLiteral("Bearer ") + token;
}

HttpHeaders ApiService::tokenOnlyHeaders(const QString &token)
{
    HttpHeaders headers = jsonHeaders();
    headers.insert(QByteArrayLiteral("X-API-TOKEN"), token.toUtf8());
    return headers;
}

QCoro::Task<> ApiService::_checkToken()
{
    if (_token)
        co_return;
    const std::optional<QString> saved = co_await ApiTokenManager::getToken();
    if (!saved)
        throw ApiException(QStringLiteral("未登录，无法进行操作"), ErrorKind::Unauthorized);
    setSessionToken(*saved);
}

QUrl ApiService::url(const QString &path, const QMap<QString, QString> &parameters)
{
    QUrl url = ApiConfig::endpoint(path);
    if (!parameters.isEmpty())
        url.setQuery(encodeQuery(parameters), QUrl::StrictMode);
    return url;
}

QCoro::Task<HttpReply> ApiService::get(QString path, QMap<QString, QString> parameters)
{
    const QString useip = QStringLiteral("useip");
    if (!parameters.contains(useip)) {
        try {
            const QString ip = co_await _getDeviceIp();
            if (!ip.isEmpty())
                parameters.insert(useip, ip);
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("【API请求】获取设备IP失败，无法添加useip参数"), errorText(e));
        }
    }
    // Named, not braced inside co_await: g++ 12 destroys such temporaries twice.
    HttpRequest request{.method = "GET", .url = url(path, parameters), .headers = _headers()};
    co_return co_await send(std::move(request));
}

QCoro::Task<QString> ApiService::_getDeviceIp()
{
    if (_deviceIp)
        co_return *_deviceIp;
    const QString fallback = QStringLiteral("0.0.0.0");
    try {
        HttpRequest request = ipEchoRequest();
        const HttpReply reply = co_await send(std::move(request));
        if (reply.statusCode != 200)
            co_return fallback;
        const QString ip = reply.text().trimmed();
        // A captive portal or error page answers 200 too; only an address is kept.
        if (QHostAddress(ip).isNull())
            throw ApiException(QStringLiteral("IP-echo reply is not an IP address"));
        _deviceIp = ip;
        co_return ip;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("【API请求】获取IP地址失败"), errorText(e));
    }
    co_return fallback;
}

HttpRequest ApiService::ipEchoRequest()
{
    return {.method = "GET", .url = ApiConfig::ipEchoUrl(), .timeout = ipLookupTimeout, .maxReplyBytes = ipReplyMaxBytes};
}

QString ApiService::_getErrorMessage(const HttpReply &reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject()) {
        const QJsonValue message = doc.object().value(QStringLiteral("message"));
        if (message.isString())
            return message.toString();
    }
    return QStringLiteral("请求失败，状态码: %1").arg(reply.statusCode);
}

QCoro::Task<HttpReply> ApiService::send(HttpRequest request)
{
    return send(std::move(request), nullptr);
}

QCoro::Task<HttpReply> ApiService::send(HttpRequest request, QObject *owner)
{
    if (const auto problem = AppSettings::checkAddress(request.url, QStringLiteral("request address")))
        throw ApiException(QStringLiteral("Request not sent: ") + *problem, ErrorKind::NotSent);

    QNetworkAccessManager *network = AppContext::current().network;
    Q_ASSERT_X(network, "ApiService::send", "no network manager in the context");

    QNetworkRequest req(request.url);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        req.setRawHeader(it.key(), it.value());
    req.setTransferTimeout(int(request.timeout.count()));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply *reply = nullptr;
    if (request.method == "GET" || request.method == "HEAD") {
        reply = request.body.isEmpty() ? network->get(req) : network->sendCustomRequest(req, request.method, request.body);
    } else {
        // Qt sends a request again, unasked, when a kept-alive connection closes before
        // the answer; for a request that charges that is a second charge. A body that can
        // be read only once makes that a failure the caller sees instead.
        auto *body = new OneShotBody(request.body);
        req.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = network->sendCustomRequest(req, request.method, body);
        body->setParent(reply);
    }
    // At exit the network manager may take its replies with it before this unwinds.
    auto cleanup = qScopeGuard([guard = QPointer<QNetworkReply>(reply)] {
        if (guard)
            guard->deleteLater();
    });
    const qint64 cap = request.maxReplyBytes > 0 ? request.maxReplyBytes : kDefaultMaxReplyBytes;
    DownloadCap::apply(reply, cap);
    co_await Owned::finished(reply, owner);
    // What came is not the whole answer, and the server may have acted on the request:
    // to the caller this is a connection broken mid-answer.
    if (DownloadCap::wasCapped(reply) || reply->bytesAvailable() > cap)
        throw ClientException(QStringLiteral("reply too large (over %1 bytes)").arg(cap), request.url);

    // Errors from 201 on describe an HTTP status, which the caller judges; the ones
    // below it (and a protocol breakdown) mean the answer is missing or cut short.
    const QNetworkReply::NetworkError error = reply->error();
    const bool transportFailed =
        error != QNetworkReply::NoError &&
        (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt's texts may spell out the address, query and all; after a redirect it is the
    // reply's own address.
    const QString why = withLoggableAddress(reply->errorString(), reply->url());
    // Nothing else aborts a reply, so a cancelled one ran out of time.
    if (error == QNetworkReply::OperationCanceledError)
        throw RequestTimeout(why, request.url);
    if (transportFailed || !status.isValid() || status.toInt() <= 0) {
        // Without a connection the server cannot have seen the request: only then is
        // sending it again certain not to repeat what it did (a charge).
        const bool unreachable =
            error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError;
        throw ClientException(why, request.url, unreachable ? ErrorKind::Unreachable : ErrorKind::Connection);
    }

    HttpReply out;
    out.statusCode = status.toInt();
    out.headers = reply->rawHeaderPairs();
    out.body = reply->readAll();
    // The server refuses the session itself, whichever call asked: the session ends
    // (once, however many calls fail together), whether or not the caller reads the
    // envelope.
    if (out.statusCode == 401 && carriesSession(request.headers))
        spawn(ApiResponseHandler::_handleTokenExpired(_getErrorMessage(out)), QStringLiteral("会话过期处理失败"));
    co_return out;
}
