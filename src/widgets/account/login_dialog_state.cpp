/*
 * Holds the login form's fields and their error texts, checks them on submit and runs the login as
 * a coroutine with up to three attempts. Errors appear only after a submit: validate fills them,
 * and from then on each edit and each UI-language change rewrites a shown error. A successful
 * login replaces the route with the root route. A final failure shows an alert built from the
 * exception, while network failures on earlier attempts show a short message bar and wait before
 * the next try. The language selector's value is read from and written back to the locale provider
 * as a language and an optional region joined by an underscore.
 */
#include "widgets/account/login_dialog_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "providers/locale_provider.h"
#include "providers/user_provider.h"
#include "utils/app_context.h"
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
// Total tries, the first one included.
constexpr int kAttempts = 3;
// How long the retry message bar stays up, in milliseconds.
constexpr int kRetryMessageMs = 1000;

// Rethrows so that the std::exception overload, which can detect a missing keyring, gets the typed
// object; any other exception is reduced to its text.
QString friendlyMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return LoginDialogState::_getUserFriendlyErrorMessage(e);
    } catch (...) {
        return LoginDialogState::_getUserFriendlyErrorMessage(errorText(failure));
    }
}
} // namespace

LoginDialogState::LoginDialogState(QObject *parent) : QObject(parent)
{
    if (LocaleProvider *locale = LocaleProvider::instance()) {
        connect(locale, &LocaleProvider::localeChanged, this, &LoginDialogState::languageChanged);
        // Shown errors are texts: they are written again in the new language.
        connect(locale, &LocaleProvider::uiLanguageChanged, this, [this] {
            // Only fields already showing an error are checked again; a clean field stays clean.
            if (!m_emailError.isEmpty())
                setEmailError(FormValidators::emailError(m_email));
            if (!m_passwordError.isEmpty())
                setPasswordError(FormValidators::requiredPasswordError(m_password));
        });
    }
}

void LoginDialogState::setEmailError(const QString &text)
{
    if (text == m_emailError)
        return;
    m_emailError = text;
    Q_EMIT emailErrorChanged();
}

void LoginDialogState::setPasswordError(const QString &text)
{
    if (text == m_passwordError)
        return;
    m_passwordError = text;
    Q_EMIT passwordErrorChanged();
}

void LoginDialogState::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
    // A shown error follows the text; a field without one waits for the next submit.
    if (!m_emailError.isEmpty())
        setEmailError(FormValidators::emailError(m_email));
}

void LoginDialogState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
    if (!m_passwordError.isEmpty())
        setPasswordError(FormValidators::requiredPasswordError(m_password));
}

void LoginDialogState::setRememberMe(bool on)
{
    if (on == m_rememberMe)
        return;
    m_rememberMe = on;
    Q_EMIT rememberMeChanged();
}

void LoginDialogState::setPasswordHidden(bool hidden)
{
    if (hidden == m_passwordHidden)
        return;
    m_passwordHidden = hidden;
    Q_EMIT passwordHiddenChanged();
}

void LoginDialogState::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

bool LoginDialogState::validate()
{
    // Both validators run even when the first fails, so one submit shows every field's error at
    // once.
    setEmailError(FormValidators::emailError(m_email));
    setPasswordError(FormValidators::requiredPasswordError(m_password));
    return m_emailError.isEmpty() && m_passwordError.isEmpty();
}

QCoro::Task<> LoginDialogState::_handleLogin()
{
    // loading stops a second login from starting while one runs; a failed check returns with the
    // errors already set.
    if (m_loading || !validate())
        co_return;
    QPointer<LoginDialogState> self(this);
    setLoading(true);

    // The loop ends on success, on a shown alert, after the last attempt, or once the object is
    // gone.
    for (int attempt = 1; attempt <= kAttempts && self; ++attempt) {
        std::exception_ptr failure;
        try {
            UserProvider *user = UserProvider::instance();
            // A missing user provider is thrown as an ordinary error, so it takes the same alert
            // path as a failed login.
            if (!user)
                throw GeneralError(QStringLiteral("no user session holder"));
            co_await user->login(m_email, m_password, m_rememberMe);
        } catch (const OwnerGone &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            // The root route is the splash screen, which goes on to the home page.
            AppContext::nav().pushReplacementNamed(QStringLiteral("/"));
            break;
        }

        const QString text = errorText(failure);
        AppLogger::error(QStringLiteral("Login error (attempt %1)").arg(attempt), text);
        // Retries only network failures before the last attempt, and never when the keyring is
        // missing. Example: a network failure on attempt 2 retries, while the same failure on
        // attempt 3 shows the alert.
        const bool retry = attempt < kAttempts && ErrorClassifier::isNetworkFailure(failure) &&
                           !FormValidators::isKeyringMissing(failure);
        if (!retry) {
            DialogRequest alert{
                .name = QStringLiteral("AlertDialog"),
                .properties = {{QStringLiteral("title"),
                                tr3(QStringLiteral("登录错误"), QStringLiteral("登錄錯誤"),
                                    QStringLiteral("Login Error"))},
                               {QStringLiteral("message"), friendlyMessage(failure)},
                               {QStringLiteral("buttonText"),
                                tr3(QStringLiteral("关闭"), QStringLiteral("關閉"),
                                    QStringLiteral("Close"))}},
            };
            // Waits for the alert to close before the loop ends and loading is cleared.
            co_await AppContext::nav().showDialog(std::move(alert));
            break;
        }
        AppContext::nav().showMessageBar(
            ErrorClassifier::networkErrorText() + QLatin1Char(' ') +
                tr3(QStringLiteral("重试"), QStringLiteral("重試"), QStringLiteral("Retry")),
            MessageKind::Info, kRetryMessageMs);
        // The next attempt starts after this wait; the loop condition then checks self again.
        co_await Timing::delay(Timing::loginRetryWait);
    }
    if (self)
        setLoading(false);
}

QCoro::Task<> LoginDialogState::_showRegisterDialog()
{
    QPointer<LoginDialogState> self(this);
    DialogRequest request{.name = QStringLiteral("RegisterDialog")};
    const QVariant answer = co_await AppContext::nav().showDialog(std::move(request));
    // A false or empty answer means the register dialog closed without a registration, so nothing
    // is shown.
    if (!self || !answer.toBool())
        co_return;
    AppContext::nav().showMessageBar(tr3(QStringLiteral("注册成功，请登录"), QStringLiteral("註冊成功，請登錄"),
                                   QStringLiteral("Registration successful, please login")),
                               MessageKind::Success);
}

QString LoginDialogState::_getUserFriendlyErrorMessage(const std::exception &error)
{
    // A missing keyring gets its own text ahead of the general login mapping.
    if (FormValidators::isKeyringMissing(error))
        return FormValidators::keyringMissingText();
    return ErrorClassifier::loginMessage(error);
}

QString LoginDialogState::_getUserFriendlyErrorMessage(const QString &errorText)
{
    return ErrorClassifier::loginMessage(errorText);
}

QString LoginDialogState::_getLanguageCode() const
{
    const LocaleProvider *provider = LocaleProvider::instance();
    if (!provider)
        return {};
    const AppLocale &locale = provider->locale();
    // A stored region is used as it is: language zh with region Hant gives "zh_Hant".
    if (!locale.region.isEmpty())
        return locale.languageCode + QLatin1Char('_') + locale.region;
    // Without a region, zh becomes "zh_CN" and en becomes "en_US"; any other language stays bare.
    if (locale.languageCode == QLatin1String("zh"))
        return QStringLiteral("zh_CN");
    if (locale.languageCode == QLatin1String("en"))
        return QStringLiteral("en_US");
    return locale.languageCode;
}

void LoginDialogState::_changeLanguage(const QString &value)
{
    LocaleProvider *provider = LocaleProvider::instance();
    if (value.isEmpty() || !provider)
        return;
    // Only the first two parts are used: "zh_Hant" gives language zh and region Hant, and a bare
    // "en" gives an empty region.
    const QStringList parts = value.split(QLatin1Char('_'));
    provider->setLocale(AppLocale{parts.at(0), parts.size() > 1 ? parts.at(1) : QString()});
}

void LoginDialogState::submit()
{
    spawn(_handleLogin(), QStringLiteral("Login error"));
}

void LoginDialogState::showRegisterDialog()
{
    spawn(_showRegisterDialog(), QStringLiteral("Register dialog error"));
}
