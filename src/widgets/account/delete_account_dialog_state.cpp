#include "widgets/account/delete_account_dialog_state.h"

#include "providers/locale_provider.h"
#include "services/api/api_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"

#include <QPointer>

DeleteAccountDialogState::DeleteAccountDialogState(QObject *parent) : QObject(parent) {}

void DeleteAccountDialogState::setVerificationCode(const QString &code)
{
    if (code == m_verificationCode)
        return;
    m_verificationCode = code;
    Q_EMIT changed();
}

void DeleteAccountDialogState::setTypedCode(const QString &text)
{
    if (text == m_typedCode)
        return;
    m_typedCode = text;
    Q_EMIT changed();
}

QCoro::Task<> DeleteAccountDialogState::_confirm()
{
    if (!canConfirm())
        co_return;
    QPointer<DeleteAccountDialogState> self(this);
    m_deleting = true;
    Q_EMIT changed();

    const LocaleProvider *locale = LocaleProvider::instance();
    const QString language = locale ? locale->languageCode() : QStringLiteral("en");
    bool deleted = false;
    try {
        co_await ApiService::instance().deleteUser(language);
        deleted = true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("删除用户失败"), errorText(e));
    }
    if (!self)
        co_return;
    m_deleting = false;
    Q_EMIT changed();
    Q_EMIT finished(deleted);
}

void DeleteAccountDialogState::confirm()
{
    spawn(_confirm(), QStringLiteral("删除用户失败"));
}
