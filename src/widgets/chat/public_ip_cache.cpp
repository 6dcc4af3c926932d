#include "widgets/chat/public_ip_cache.h"

#include "services/api/api_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"

#include <QHostAddress>
#include <QQmlEngine>

PublicIpCache *PublicIpCache::instance()
{
    // Created on first use and parented to processOwner.
    static PublicIpCache *cache = new PublicIpCache(processOwner());
    return cache;
}

PublicIpCache *PublicIpCache::create(QQmlEngine *, QJSEngine *)
{
    PublicIpCache *cache = instance();
    // C++ ownership keeps a QML engine from deleting the shared instance.
    QQmlEngine::setObjectOwnership(cache, QQmlEngine::CppOwnership);
    return cache;
}

void PublicIpCache::_ensureInitialized()
{
    if (m_initialized)
        return;
    m_initialized = true;
    spawn(_initIPFetch(), QStringLiteral("【推荐商品】获取IP地址发生异常"));
}

QCoro::Task<> PublicIpCache::_initIPFetch()
{
    // Skips the fetch when an address is already stored or a fetch is still waiting on its reply.
    if (!m_address.isEmpty() || m_fetching)
        co_return;
    m_fetching = true;
    const QString ip = co_await _getUserIp();
    m_fetching = false;
    m_address = ip;
    Q_EMIT addressChanged();
}

QCoro::Task<QString> PublicIpCache::_getUserIp()
{
    const QString fallback = QStringLiteral("0.0.0.0");
    try {
        HttpRequest request = ApiService::ipEchoRequest();
        const HttpReply reply = co_await ApiService::instance().send(std::move(request));
        if (reply.statusCode != 200) {
            AppLogger::error(QStringLiteral("【推荐商品】获取IP地址失败: HTTP状态码 ") + QString::number(reply.statusCode));
            co_return fallback;
        }
        const QString ip = reply.text().trimmed();
        // A portal page answers 200 too; only an address goes on to the server.
        if (QHostAddress(ip).isNull())
            throw GeneralError(QStringLiteral("IP-echo reply is not an IP address"));
        co_return ip;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("【推荐商品】获取IP地址发生异常"), errorText(e));
    }
    co_return fallback;
}

void PublicIpCache::resetForTests()
{
    m_address.clear();
    m_fetching = false;
    m_initialized = false;
}
