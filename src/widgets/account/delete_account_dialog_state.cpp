/*
 * Holds the deletion dialog's expected and typed codes and a deleting flag. It works out
 * codeMismatch and canConfirm from them on each read, and emits those flags' signals only when a
 * setter actually flips them. confirm starts _confirm, which sets deleting, calls the deletion API
 * and reports the outcome through finished.
 */
#include "widgets/account/delete_account_dialog_state.h"

#include "providers/locale_provider.h"
#include "services/api/api_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"

#include <QPointer>

DeleteAccountDialogState::DeleteAccountDialogState(QObject *parent) : QObject(parent) {}

template <typename Change>
void DeleteAccountDialogState::changeAndCompare(Change change)
{
    const bool mismatch = codeMismatch();
    const bool confirmable = canConfirm();
    change();
    if (mismatch != codeMismatch())
        Q_EMIT codeMismatchChanged();
    if (confirmable != canConfirm())
        Q_EMIT canConfirmChanged();
}

void DeleteAccountDialogState::setVerificationCode(const QString &code)
{
    if (code == m_verificationCode)
        return;
    changeAndCompare([&] {
        m_verificationCode = code;
        Q_EMIT verificationCodeChanged();
    });
}

void DeleteAccountDialogState::setTypedCode(const QString &text)
{
    if (text == m_typedCode)
        return;
    changeAndCompare([&] {
        m_typedCode = text;
        Q_EMIT typedCodeChanged();
    });
}

void DeleteAccountDialogState::setDeleting(bool on)
{
    if (on == m_deleting)
        return;
    changeAndCompare([&] {
        m_deleting = on;
        Q_EMIT deletingChanged();
    });
}

QCoro::Task<> DeleteAccountDialogState::_confirm()
{
    // Checked again here, so a call while deleting or without a matching code does nothing.
    if (!canConfirm())
        co_return;
    QPointer<DeleteAccountDialogState> self(this);
    setDeleting(true);

    const LocaleProvider *locale = LocaleProvider::instance();
    // English is the fallback when there is no locale provider.
    const QString language = locale ? locale->languageCode() : QStringLiteral("en");
    bool deleted = false;
    try {
        co_await ApiService::instance().deleteUser(language);
        deleted = true;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("删除用户失败"), errorText(e));
    }
    // A destroyed dialog gets no signal; otherwise deleting is cleared before finished, so
    // handlers see it false.
    if (!self)
        co_return;
    setDeleting(false);
    Q_EMIT finished(deleted);
}

void DeleteAccountDialogState::confirm()
{
    spawn(_confirm(), QStringLiteral("删除用户失败"));
}
