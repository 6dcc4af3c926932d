/*
 * Drives the member centre's three actions as coroutines that the invokable methods start through
 * spawn: refreshing the points balance, logging out after a confirmation dialog, and deleting the
 * account through a dialog that is given a six-digit code made locally. Each coroutine holds a
 * QPointer to this object and checks it after every await, because the dialog and this object can
 * be destroyed while a request or dialog is pending. Steps that follow the end of the session,
 * such as going to the login page, still run after the object is gone. The refreshing flag keeps
 * refreshes from overlapping and is exposed to the view.
 */
#include "widgets/account/member_center_dialog_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "providers/user_provider.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"

#include <QPointer>
#include <QRandomGenerator>

namespace {
// One second, given in milliseconds, and used by both the success bar and the failure bar of a
// refresh.
constexpr int kRefreshedMessageMs = 1000;

// Throws GeneralError instead of returning null, so a missing provider inside a coroutine surfaces
// as an ordinary exception to the caller's catch or to spawn.
UserProvider &user()
{
    UserProvider *provider = UserProvider::instance();
    if (!provider)
        throw GeneralError(QStringLiteral("no user session holder"));
    return *provider;
}

// Only a real bool equal to value matches, so an invalid QVariant from a cancelled dialog, or a
// non-bool such as the int 1, matches neither true nor false.
bool isAnswer(const QVariant &answer, bool value)
{
    return answer.typeId() == QMetaType::Bool && answer.toBool() == value;
}
} // namespace

MemberCenterDialogState::MemberCenterDialogState(QObject *parent) : QObject(parent) {}

void MemberCenterDialogState::setCanDeleteAccount(bool on)
{
    if (on == m_canDeleteAccount)
        return;
    m_canDeleteAccount = on;
    Q_EMIT canDeleteAccountChanged();
}

void MemberCenterDialogState::setRefreshing(bool on)
{
    if (on == m_refreshing)
        return;
    m_refreshing = on;
    Q_EMIT refreshingChanged();
}

QCoro::Task<> MemberCenterDialogState::_refreshIntegral()
{
    // A call made while a refresh is pending returns at once, so this object never has two refresh
    // requests in flight.
    if (m_refreshing)
        co_return;
    // Taken before the await, so that after it the code can tell whether the object was destroyed
    // meanwhile and avoid touching members.
    QPointer<MemberCenterDialogState> self(this);
    setRefreshing(true);
    // Three failed attempts keep the old balance; that is no refresh to announce.
    const std::optional<qint64> balance = co_await user().tryRefreshIntegral();
    // If the object went during the request, no message bar is shown at all.
    if (!self)
        co_return;
    // An engaged optional means a new balance arrived; an empty one shows the error bar instead.
    if (balance)
        AppContext::nav().showMessageBar(tr3(u"积分刷新成功", u"積分刷新成功", u"Points refreshed successfully"),
                                         MessageKind::Info, kRefreshedMessageMs);
    else
        AppContext::nav().showMessageBar(tr3(u"积分刷新失败", u"積分刷新失敗", u"Failed to refresh points"),
                                         MessageKind::Error, kRefreshedMessageMs);
    // Reset only after the message is shown, so the busy state lasts until the user has been told
    // the outcome.
    setRefreshing(false);
}

QCoro::Task<> MemberCenterDialogState::_logout()
{
    QPointer<MemberCenterDialogState> self(this);
    // The four texts are resolved in the current language when the request is built.
    DialogRequest ask{
        .name = QStringLiteral("LogoutConfirmDialog"),
        .properties = {{QStringLiteral("title"), tr3(QStringLiteral("确认退出"), QStringLiteral("確認退出"),
                                                     QStringLiteral("Confirm Logout"))},
                       {QStringLiteral("message"),
                        tr3(QStringLiteral("确定要退出登录吗？"), QStringLiteral("確定要退出登錄嗎？"),
                            QStringLiteral("Are you sure you want to logout?"))},
                       {QStringLiteral("cancelText"),
                        tr3(QStringLiteral("取消"), QStringLiteral("取消"), QStringLiteral("Cancel"))},
                       {QStringLiteral("confirmText"),
                        tr3(QStringLiteral("退出登录"), QStringLiteral("退出登錄"),
                            QStringLiteral("Logout"))}},
    };
    const QVariant answer = co_await AppContext::nav().showDialog(std::move(ask));
    // Anything but an explicit true, such as a cancel or dismissal, or a destroyed state object,
    // ends here without calling the server.
    if (!self || !isAnswer(answer, true))
        co_return;

    std::exception_ptr failure;
    try {
        // OwnerGone is rethrown untouched so that it reaches spawn, while any other failure is
        // kept and shown as a message bar.
        co_await user().logout();
    } catch (const OwnerGone &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the user stays logged in, and the error text appears only if the state object
    // still exists.
    if (failure) {
        if (self)
            AppContext::nav().showMessageBar(errorText(failure));
        co_return;
    }
    // The session has ended: the login page follows even if the dialog went meanwhile.
    if (self)
        Q_EMIT closeRequested();
    // Navigation and the success bar use only the global navigator and no members, so they run
    // even when self is null.
    AppContext::nav().pushNamedAndRemoveAll(QStringLiteral("/login"));
    AppContext::nav().showMessageBar(tr3(QStringLiteral("已成功退出登录"), QStringLiteral("已成功退出登錄"),
                                   QStringLiteral("Logged out successfully")));
}

QCoro::Task<> MemberCenterDialogState::_showDeleteAccountDialog()
{
    QPointer<MemberCenterDialogState> self(this);
    // A fresh code for every opening; it never leaves this computer.
    DialogRequest request{.name = QStringLiteral("DeleteAccountDialog"),
                          .properties = {{QStringLiteral("verificationCode"), _generateVerificationCode()}},
                          .dismissible = true};
    // The deletion dialog answers true once the server deleted the account, false when
    // the deletion failed, nothing when cancelled.
    const QVariant answer = co_await AppContext::nav().showDialog(std::move(request));
    // Only an explicit true counts as a deletion; false shows the failure bar, and an invalid
    // answer from a cancel does nothing.
    if (isAnswer(answer, true)) {
        // The account is gone on the server, so the local data go too, dialog or not.
        if (self)
            Q_EMIT closeRequested();
        // A failure to clear local data is only logged, so the user is still told of the deletion
        // and sent to login.
        try {
            co_await user().clearUserData();
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("清除用户数据失败"), errorText(e));
        }
        AppContext::nav().showMessageBar(tr3(QStringLiteral("账户已成功删除"), QStringLiteral("賬戶已成功刪除"),
                                       QStringLiteral("Account successfully deleted")));
        AppContext::nav().pushNamedAndRemoveAll(QStringLiteral("/login"));
    } else if (isAnswer(answer, false) && self) {
        AppContext::nav().showMessageBar(tr3(QStringLiteral("账户删除失败"), QStringLiteral("賬戶刪除失敗"),
                                       QStringLiteral("Account deletion failed")),
                                   MessageKind::Error);
    }
}

// Builds the code one digit at a time, adding bounded(10), a value from 0 to 9, to '0'; for
// example, the draws 0,4,7,1,9,3 give "047193".
QString MemberCenterDialogState::_generateVerificationCode()
{
    QString code;
    for (int i = 0; i < 6; ++i)
        code += QChar(u'0' + QRandomGenerator::global()->bounded(10));
    return code;
}

// Each invokable hands its coroutine and a label to spawn and returns at once, so the view never
// awaits the outcome.
void MemberCenterDialogState::refresh()
{
    spawn(_refreshIntegral(), QStringLiteral("刷新积分失败"));
}
void MemberCenterDialogState::logout()
{
    spawn(_logout(), QStringLiteral("退出登录失败"));
}
void MemberCenterDialogState::deleteAccount()
{
    spawn(_showDeleteAccountDialog(), QStringLiteral("删除用户失败"));
}
