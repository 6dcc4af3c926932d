// The session holder's account steps: which account's records the store shows, and
// what logout, account deletion and a refused session end.
#include "providers/user_provider.h"

#include "providers/locale_provider.h"
#include "providers/theme_provider.h"
#include "providers/user_keys.h"
#include "services/account/account_records.h"
#include "services/api/api_service.h"
#include "services/chart/bazi_result_service.h"
#include "services/dream/dream_history_service.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/file_utils.h"
#include "utils/preferences_store.h"
#include "utils/session_events.h"
#include "utils/spawn.h"

#include <QPointer>

namespace {

namespace Key = UserKeys;

// Addresses differ only in case when typed differently; both mean one account.
bool sameAccount(const std::optional<QString> &stored, const QString &email)
{
    return stored && stored->trimmed().compare(email.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList UserProvider::deviceKeys()
{
    return {ThemeProvider::storageKey, LocaleProvider::storageKey, Key::lowBandwidthMode};
}

QStringList UserProvider::sessionKeys()
{
    return {Key::userName,         Key::email,           Key::avatar,
            Key::avatarCachePath,  Key::memberLevel,     Key::memberExpiry,
            Key::phoneNumber,      Key::hasUnlimitedChat, Key::hasAdvancedFeatures,
            Key::hasPrioritySupport, Key::isLoggedIn,    Key::integral,
            Key::userData,         Key::rememberMe};
}

QStringList UserProvider::sharedKeys()
{
    return deviceKeys() + sessionKeys();
}

namespace {

// Dream records go one by one through their service, so the wipe holds wherever
// they are kept. False when one stayed behind (logged).
bool clearDreamRecords()
{
    DreamHistoryService dreams;
    QStringList ids;
    for (const DreamRecord &record : dreams.getAllDreamRecords()) {
        if (!ids.contains(record.id))
            ids.append(record.id);
    }
    bool cleared = true;
    for (const QString &id : ids)
        cleared = dreams.deleteDreamRecord(id) && cleared;
    if (!cleared)
        AppLogger::error(QStringLiteral("清空解梦记录失败"));
    return cleared;
}

} // namespace

bool UserProvider::removeSessionKeys()
{
    bool removed = true;
    for (const QString &key : sessionKeys())
        removed = AppContext::prefs().remove(key) && removed;
    return removed;
}

void UserProvider::forgetUser()
{
    m_f = Fields{};
    m_registeredUser.reset();
    FileUtils::clearAvatarCache();
}

void UserProvider::openAccount(const QString &email)
{
    PreferencesStore &store = AppContext::prefs();
    const std::optional<QString> owner = store.getString(Key::email);
    // Whatever still runs for the session before stops before the store's account can
    // change: its next save must not land among this account's records.
    endSessionWork();
    const QString shown = store.accountScope();
    const bool another = (owner && !sameAccount(owner, email)) ||
                         (!shown.isEmpty() && shown != AccountRecords::scopeFor(email));
    if (another) {
        // The session fields of the account before are not this one's, even those its
        // server data leave out (a phone number, a picture).
        const Fields before = m_f;
        forgetUser();
        const bool removed = removeSessionKeys();
        notifyChanges(before);
        if (!removed) {
            AppLogger::error(QStringLiteral("清除上一个账户的数据失败"));
            throw GeneralError(QStringLiteral("清除上一个账户的数据失败"));
        }
    }
    AccountRecords::show(email, owner, sharedKeys());
}

QCoro::Task<> UserProvider::logout()
{
    QPointer<UserProvider> self(this);
    try {
        const bool remembered = AppContext::prefs().getBool(Key::rememberMe).value_or(false);
        // The token goes at once: nothing reads it once the session has ended, and a
        // keyring that refuses leaves the session as it was.
        co_await ApiTokenManager::clearToken();
        if (!self)
            co_return;
        // Nothing of this session runs on, writes or is charged after this point.
        endSessionWork();
        SessionEvents::instance().sessionEnded();
        ApiService::instance().clearSessionToken();
        const Fields before = m_f;
        if (remembered) {
            // The remembered fields stay for this account's return; only the session ends.
            m_f.isLoggedIn = false;
            const bool stored = AppContext::prefs().setBool(Key::isLoggedIn, false);
            notifyChanges(before);
            if (!stored)
                throw GeneralError(QStringLiteral("could not store the logged-out state"));
        } else {
            // The session's fields go; the account's records and the device's settings
            // stay for the next login.
            forgetUser();
            if (!removeSessionKeys())
                AppLogger::error(QStringLiteral("清除会话数据失败"));
            notifyChanges(before);
        }
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("Error during logout"), errorText(e));
        throw GeneralError(QStringLiteral("Logout failed: ") + errorText(e));
    }
}

QCoro::Task<> UserProvider::clearUserData()
{
    endSessionWork();
    SessionEvents::instance().sessionEnded();
    const Fields before = m_f;
    // Through their services first, so the clearing holds wherever they are kept; a
    // failure must not stop the rest.
    try {
        BaziResultService::instance().clearAllBaziResults();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("清空八字排盘记录失败"), errorText(e));
    }
    clearDreamRecords();
    // Then everything else of this account; other accounts' records and the device's
    // settings stay.
    AccountRecords::removeShown(sharedKeys());
    removeSessionKeys();
    forgetUser();
    notifyChanges(before);
    co_return;
}

void UserProvider::onSessionExpired()
{
    // The server refused the session: the user is logged out, the records stay.
    const Fields before = m_f;
    m_f.isLoggedIn = false;
    AppContext::prefs().setBool(Key::isLoggedIn, false);
    ApiService::instance().clearSessionToken();
    notifyChanges(before);
}
