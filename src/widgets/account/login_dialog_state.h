#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>

// The login form: its fields, the checks on submit, the login with up to three
// attempts, the registration dialog and the language choice. The view binds to it
// and forwards what the user does.
class LoginDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY rememberMeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY passwordHiddenChanged)
    // Shown under the fields after a submit; empty when fine.
    Q_PROPERTY(QString emailError READ emailError NOTIFY emailErrorChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)
    // The language selector's value: "zh_CN", "zh_Hant", "en_US", ...
    Q_PROPERTY(QString languageCode READ _getLanguageCode NOTIFY languageChanged)
public:
    explicit LoginDialogState(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool rememberMe() const { return m_rememberMe; }
    void setRememberMe(bool on);
    bool loading() const { return m_loading; }
    bool passwordHidden() const { return m_passwordHidden; }
    void setPasswordHidden(bool hidden);
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    // Runs the field checks; true when both pass.
    bool validate();

    // Does nothing while a login runs (the Enter key reaches it even then).
    QCoro::Task<> _handleLogin();
    QCoro::Task<> _showRegisterDialog();

    // The message a person sees for a failed login.
    static QString _getUserFriendlyErrorMessage(const std::exception &error);
    static QString _getUserFriendlyErrorMessage(const QString &errorText);

    QString _getLanguageCode() const;
    Q_INVOKABLE void _changeLanguage(const QString &value);

    // For the view.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void showRegisterDialog();

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void rememberMeChanged();
    void loadingChanged();
    void passwordHiddenChanged();
    void emailErrorChanged();
    void passwordErrorChanged();
    void languageChanged();

private:
    void setLoading(bool on);
    void setEmailError(const QString &text);
    void setPasswordError(const QString &text);

    QString m_email;
    QString m_password;
    bool m_rememberMe = false;
    bool m_loading = false;
    bool m_passwordHidden = true;
    QString m_emailError;
    QString m_passwordError;
    bool m_validated = false;
};
