/*
 * Holds the registration form's state for QML. Each setter stores its field, marks it touched and
 * revalidates it at once through FormValidators, and errors already shown are rewritten when the
 * UI language changes. submit spawns _handleRegister, which refuses to start while errors show or
 * required fields are empty, then calls UserProvider::registerUser up to three times, retrying
 * only network failures that are not a missing keyring. The line above the button is kept as a
 * Notice plus the stored exception, and its text is built only when generalError is read. A
 * QPointer is checked after every await, because closing the dialog can destroy this object in the
 * middle of an attempt.
 */
#include "widgets/account/register_dialog_state.h"

#include "l10n/tr3.h"
#include "providers/locale_provider.h"
#include "providers/user_provider.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_classifier.h"
#include "utils/form_validators.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace {
// With retry counting 0, 1 and 2, the loop makes at most three calls and waits loginRetryWait at
// most twice, once after each of the first two failures.
constexpr int kMaxRetries = 2; // three attempts in all

// Turns a stored exception back into text by rethrowing it: std::exception types go to the
// overload that can detect a missing keyring, and anything else is classified by its errorText.
QString friendlyMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return RegisterDialogState::_getUserFriendlyErrorMessage(e);
    } catch (...) {
        return RegisterDialogState::_getUserFriendlyErrorMessage(errorText(failure));
    }
}

} // namespace

RegisterDialogState::RegisterDialogState(QObject *parent) : QObject(parent)
{
    // Shown field errors are texts: they are written again in the new language.
    if (LocaleProvider *locale = LocaleProvider::instance()) {
        // Only fields that currently show an error are revalidated, so a language change never
        // reveals errors on untouched fields; for the notice, emitting generalErrorChanged is
        // enough because its text is built on read.
        connect(locale, &LocaleProvider::uiLanguageChanged, this, [this] {
            if (m_notice != Notice::None)
                Q_EMIT generalErrorChanged();
            if (!m_nameError.isEmpty())
                update(m_nameError, FormValidators::nameError(m_name), &RegisterDialogState::nameErrorChanged);
            if (!m_emailError.isEmpty())
                update(m_emailError, FormValidators::emailError(m_email), &RegisterDialogState::emailErrorChanged);
            if (!m_passwordError.isEmpty())
                update(m_passwordError, FormValidators::registrationPasswordError(m_password),
                       &RegisterDialogState::passwordErrorChanged);
            if (!m_confirmationError.isEmpty())
                update(m_confirmationError, FormValidators::confirmationError(m_confirmation, m_password),
                       &RegisterDialogState::confirmationErrorChanged);
            if (!m_phoneError.isEmpty())
                update(m_phoneError, FormValidators::phoneError(m_phone), &RegisterDialogState::phoneErrorChanged);
        });
    }
}

QString RegisterDialogState::generalError() const
{
    // Retrying puts the network error text and the retry word on two lines, for example the
    // network text, a newline, then "Retry" in English.
    switch (m_notice) {
    case Notice::None:
        return {};
    case Notice::Failure:
        return friendlyMessage(m_failure);
    case Notice::Retrying:
        return ErrorClassifier::networkErrorText() + QLatin1Char('\n') +
               tr3(QStringLiteral("重试"), QStringLiteral("重試"), QStringLiteral("Retry"));
    }
    // Reached only if m_notice holds a value outside the enum.
    return {};
}

void RegisterDialogState::setNotice(Notice notice, std::exception_ptr failure)
{
    // Clearing an already clear notice emits nothing; every other call emits even when the kind is
    // unchanged, since the stored failure may differ.
    if (notice == Notice::None && m_notice == Notice::None)
        return;
    m_notice = notice;
    m_failure = std::move(failure);
    Q_EMIT generalErrorChanged();
}

// Takes the signal as a member-function pointer so that one helper serves every error field.
void RegisterDialogState::update(QString &field, const QString &value, void (RegisterDialogState::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
}

void RegisterDialogState::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void RegisterDialogState::setName(const QString &text)
{
    if (text == m_name)
        return;
    m_name = text;
    // Touched fields keep the error their own validator computed, and submit fills in
    // required-field errors only for untouched ones.
    m_nameTouched = true;
    Q_EMIT nameChanged();
    update(m_nameError, FormValidators::nameError(m_name), &RegisterDialogState::nameErrorChanged);
}

void RegisterDialogState::setEmail(const QString &text)
{
    if (text == m_email)
        return;
    m_email = text;
    m_emailTouched = true;
    Q_EMIT emailChanged();
    update(m_emailError, FormValidators::emailError(m_email), &RegisterDialogState::emailErrorChanged);
}

void RegisterDialogState::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    m_password = text;
    m_passwordTouched = true;
    Q_EMIT passwordChanged();
    update(m_passwordError, FormValidators::registrationPasswordError(m_password),
           &RegisterDialogState::passwordErrorChanged);
    // The confirmation is judged against the new password; an empty one shows nothing here.
    QString confirmationError;
    // An empty confirmation or an exact match clears the error: with confirmation "abc", typing
    // the password "abcd" shows the mismatch, and changing it back to "abc" clears it.
    if (!m_confirmation.isEmpty() && m_confirmation != m_password)
        confirmationError = FormValidators::confirmationError(m_confirmation, m_password);
    update(m_confirmationError, confirmationError, &RegisterDialogState::confirmationErrorChanged);
}

void RegisterDialogState::setConfirmation(const QString &text)
{
    if (text == m_confirmation)
        return;
    m_confirmation = text;
    m_confirmationTouched = true;
    Q_EMIT confirmationChanged();
    update(m_confirmationError, FormValidators::confirmationError(m_confirmation, m_password),
           &RegisterDialogState::confirmationErrorChanged);
}

// The phone is optional: it has no touched flag, submit never forces an error on it, and an empty
// phone is later sent as no phone.
void RegisterDialogState::setPhone(const QString &text)
{
    if (text == m_phone)
        return;
    m_phone = text;
    Q_EMIT phoneChanged();
    update(m_phoneError, FormValidators::phoneError(m_phone), &RegisterDialogState::phoneErrorChanged);
}

QCoro::Task<> RegisterDialogState::_handleRegister()
{
    // A second submit while attempts are running is ignored.
    if (m_loading)
        co_return;
    // Any error that is shown, or an empty name, email, password or confirmation, blocks
    // submission; the phone is not required.
    const bool fieldsFine = m_nameError.isEmpty() && m_emailError.isEmpty() && m_passwordError.isEmpty() &&
                            m_confirmationError.isEmpty() && m_phoneError.isEmpty();
    if (!fieldsFine || m_name.isEmpty() || m_email.isEmpty() || m_password.isEmpty() ||
        m_confirmation.isEmpty()) {
        // Only untouched fields get an error here, built from empty text. For example, a form
        // submitted as soon as it opens shows required errors under name, email, password and
        // confirmation.
        if (!m_nameTouched)
            update(m_nameError, FormValidators::nameError({}), &RegisterDialogState::nameErrorChanged);
        if (!m_emailTouched)
            update(m_emailError, FormValidators::emailError({}), &RegisterDialogState::emailErrorChanged);
        if (!m_passwordTouched)
            update(m_passwordError, FormValidators::requiredPasswordError({}),
                   &RegisterDialogState::passwordErrorChanged);
        if (!m_confirmationTouched)
            update(m_confirmationError, FormValidators::requiredPasswordError({}),
                   &RegisterDialogState::confirmationErrorChanged);
        co_return;
    }

    QPointer<RegisterDialogState> self(this);
    setLoading(true);
    // Clears a failure left over from an earlier submit before the first attempt starts.
    setNotice(Notice::None);

    // A closed dialog ends the attempts: the user has cancelled.
    for (int retry = 0; retry <= kMaxRetries && self; ++retry) {
        const int attempt = retry + 1;
        // Clears the retry notice from the previous pass while this attempt runs.
        setNotice(Notice::None);

        std::exception_ptr failure;
        try {
            // The provider is fetched again for each attempt, and its absence is thrown inside the
            // try so that it is reported like any other failure.
            UserProvider *user = UserProvider::instance();
            if (!user)
                throw GeneralError(QStringLiteral("no user session holder"));
            // An empty phone is passed as nullopt, not as an empty string.
            const std::optional<QString> phone = m_phone.isEmpty() ? std::nullopt : std::optional(m_phone);
            co_await user->registerUser(m_email, m_name, m_password, phone);
        } catch (const OwnerGone &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }

        if (!failure) {
            // Logged before the self check, so a success is recorded even when the dialog has
            // gone.
            AppLogger::info(QStringLiteral("Registration successful"));
            if (!self)
                co_return;
            setLoading(false);
            setNotice(Notice::None);
            // Waits registerCloseDelay with loading off and no error shown before closing with
            // true; the object can go during the wait, hence the check.
            co_await Timing::delay(Timing::registerCloseDelay);
            if (self)
                Q_EMIT closeRequested(true);
            co_return;
        }

        const QString text = errorText(failure);
        AppLogger::error(QStringLiteral("Registration error (attempt %1)").arg(attempt), text);
        if (!self)
            co_return;
        // Ends on the third failure, on any non-network failure, or on a missing keyring even if
        // that is classed as network. For example, a network failure on attempt 1 shows the retry
        // notice, waits, and tries again.
        if (retry == kMaxRetries || !ErrorClassifier::isNetworkFailure(failure) ||
            FormValidators::isKeyringMissing(failure)) {
            setNotice(Notice::Failure, failure);
            break;
        }
        setNotice(Notice::Retrying);
        co_await Timing::delay(Timing::loginRetryWait);
    }
    // Reached after a break; loading is reset only if the object still exists.
    if (self)
        setLoading(false);
}

// A missing keyring gets its own text, and everything else goes through the registration message
// classifier.
QString RegisterDialogState::_getUserFriendlyErrorMessage(const std::exception &error)
{
    if (FormValidators::isKeyringMissing(error))
        return FormValidators::keyringMissingText();
    return ErrorClassifier::registrationMessage(error);
}

QString RegisterDialogState::_getUserFriendlyErrorMessage(const QString &errorText)
{
    return ErrorClassifier::registrationMessage(errorText);
}

void RegisterDialogState::submit()
{
    spawn(_handleRegister(), QStringLiteral("Registration error"));
}
