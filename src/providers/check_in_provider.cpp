#include "providers/check_in_provider.h"

#include "services/account/check_in_service.h"
#include "utils/api_token_manager.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_classifier.h"
#include "utils/session_events.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace {
CheckInProvider *g_instance = nullptr;
}

CheckInProvider::CheckInProvider(QObject *parent) : QObject(parent), m_service(CheckInService::instance())
{
    g_instance = this;
    // Another account's streak and calendar are not shown to the next one.
    connect(&SessionEvents::instance(), &SessionEvents::accountChanged, this, [this] {
        if (m_status) {
            m_status.reset();
            Q_EMIT statusChanged();
        }
        // The next account's status is not known to have failed either.
        if (m_statusFailed) {
            m_statusFailed = false;
            Q_EMIT statusLoadChanged();
            if (!refreshFailed())
                Q_EMIT refreshFailedChanged();
        }
    });
}

CheckInProvider::~CheckInProvider()
{
    if (g_instance == this)
        g_instance = nullptr;
}

CheckInProvider *CheckInProvider::instance()
{
    return g_instance;
}

CheckInProvider *CheckInProvider::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

QVariantList CheckInProvider::rules() const
{
    QVariantList out;
    if (!m_settings)
        return out;
    for (const auto &[days, points] : m_settings->continuousRule)
        out.append(QVariantMap{{QStringLiteral("days"), days}, {QStringLiteral("points"), points}});
    return out;
}

// Each step below re-checks `self`: the holder may be gone when a request returns
// (tests tear it down; the app never does).

namespace {

// Replaces a record and announces it only when it differs.
template <typename Record>
void store(CheckInProvider *provider, std::optional<Record> &field, std::optional<Record> value,
           void (CheckInProvider::*changed)())
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(provider->*changed)();
}

// One refresh: nothing without a session; otherwise fetch and store. A failure is
// logged as failureLog and keeps the record that was known: a passing fault must not
// show a streak of 0 days as if all were well.
template <typename Record, typename Fetch>
QCoro::Task<> refreshRecord(CheckInProvider *provider, std::optional<Record> &field, bool &failed, Fetch fetch,
                            void (CheckInProvider::*changed)(), QString failureLog)
{
    QPointer<CheckInProvider> self(provider);
    const std::optional<QString> token = co_await ApiTokenManager::getToken();
    if (!self || !token)
        co_return;
    std::optional<Record> fetched;
    bool failure = false;
    try {
        fetched = co_await fetch(*token);
    } catch (const std::exception &e) {
        AppLogger::error(failureLog, errorText(e));
        failure = true;
    }
    if (!self)
        co_return;
    const bool wasFailing = provider->refreshFailed();
    failed = failure;
    if (!failure)
        store(provider, field, std::move(fetched), changed);
    if (provider->refreshFailed() != wasFailing)
        Q_EMIT provider->refreshFailedChanged();
}

} // namespace

QCoro::Task<> CheckInProvider::refreshCheckInStatus(QString language)
{
    QPointer<CheckInProvider> self(this);
    if (m_statusRequests++ == 0)
        Q_EMIT statusLoadChanged();
    auto fetch = [service = &m_service, language](const QString &token) {
        return service->getCheckInStatus(token, language);
    };
    co_await refreshRecord(this, m_status, m_statusFailed, fetch, &CheckInProvider::statusChanged,
                           QStringLiteral("获取签到状态异常"));
    if (!self)
        co_return;
    --m_statusRequests;
    Q_EMIT statusLoadChanged();
}

QCoro::Task<> CheckInProvider::refreshCheckInSettings(QString language)
{
    auto fetch = [service = &m_service, language](const QString &token) {
        return service->getCheckInSettings(token, language);
    };
    co_await refreshRecord(this, m_settings, m_settingsFailed, fetch, &CheckInProvider::settingsChanged,
                           QStringLiteral("获取签到设置异常"));
}

QCoro::Task<> CheckInProvider::initialize(QString language)
{
    QPointer<CheckInProvider> self(this);
    co_await refreshCheckInStatus(language);
    if (self)
        co_await refreshCheckInSettings(language);
}

QCoro::Task<std::optional<QJsonObject>> CheckInProvider::checkIn(QString language)
{
    QPointer<CheckInProvider> self(this);
    const std::optional<QString> token = co_await ApiTokenManager::getToken();
    if (!self || !token)
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        QJsonObject data = co_await m_service.checkIn(*token, language);
        if (self)
            co_await refreshCheckInStatus(language);
        co_return data;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("签到异常"), errorText(e));
        failure = std::current_exception();
    }
    if (errorText(failure).contains(CheckInService::alreadyCheckedIn)) {
        if (self)
            co_await refreshCheckInStatus(language);
        throw GeneralError(CheckInService::alreadyCheckedIn);
    }
    // The server may have checked in before the answer was lost: its status says.
    if (self && ErrorClassifier::answerMayBeLost(failure))
        co_await refreshCheckInStatus(language);
    std::rethrow_exception(failure);
}
