#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>

// The registration dialog: five fields checked while typing, the registration with
// up to three attempts (retry notices in the error line) and the close with true
// after success.
class RegisterDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Each change of a field marks it touched and checks it at once.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The line above the button: the last failure or the retry notice; empty when none.
    Q_PROPERTY(QString generalError READ generalError NOTIFY generalErrorChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY emailErrorChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY passwordErrorChanged)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY confirmationErrorChanged)
    Q_PROPERTY(QString phoneError READ phoneError NOTIFY phoneErrorChanged)
public:
    explicit RegisterDialogState(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &text);
    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString confirmation() const { return m_confirmation; }
    void setConfirmation(const QString &text);
    QString phone() const { return m_phone; }
    void setPhone(const QString &text);

    bool loading() const { return m_loading; }
    QString generalError() const;
    QString nameError() const { return m_nameError; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString confirmationError() const { return m_confirmationError; }
    QString phoneError() const { return m_phoneError; }

    QCoro::Task<> _handleRegister();

    static QString _getUserFriendlyErrorMessage(const std::exception &error);
    static QString _getUserFriendlyErrorMessage(const QString &errorText);

    // For the view.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void nameChanged();
    void emailChanged();
    void passwordChanged();
    void confirmationChanged();
    void phoneChanged();
    void loadingChanged();
    void generalErrorChanged();
    void nameErrorChanged();
    void emailErrorChanged();
    void passwordErrorChanged();
    void confirmationErrorChanged();
    void phoneErrorChanged();
    // The dialog closes with this answer.
    void closeRequested(bool result);

private:
    // Sets a text and emits its signal when it differs.
    void update(QString &field, const QString &value, void (RegisterDialogState::*changed)());
    void setLoading(bool on);
    // What the line above the button reports; its text is written when read, so it
    // follows a change of language.
    enum class Notice { None, Failure, Retrying };
    void setNotice(Notice notice, std::exception_ptr failure = {});

    QString m_name;
    QString m_email;
    QString m_password;
    QString m_confirmation;
    QString m_phone;
    bool m_loading = false;
    Notice m_notice = Notice::None;
    std::exception_ptr m_failure;
    bool m_nameTouched = false;
    bool m_emailTouched = false;
    bool m_passwordTouched = false;
    bool m_confirmationTouched = false;
    QString m_nameError;
    QString m_emailError;
    QString m_passwordError;
    QString m_confirmationError;
    QString m_phoneError;
};
