#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The account-deletion dialog: confirm works only once the shown code is typed exactly;
// it then asks the server to delete the account and reports the outcome.
class DeleteAccountDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY verificationCodeChanged)
    Q_PROPERTY(QString typedCode READ typedCode WRITE setTypedCode NOTIFY typedCodeChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    // Something typed that is not the code.
    Q_PROPERTY(bool codeMismatch READ codeMismatch NOTIFY codeMismatchChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)
public:
    explicit DeleteAccountDialogState(QObject *parent = nullptr);

    QString verificationCode() const { return m_verificationCode; }
    void setVerificationCode(const QString &code);
    QString typedCode() const { return m_typedCode; }
    void setTypedCode(const QString &text);
    bool deleting() const { return m_deleting; }
    bool codeMismatch() const { return !m_typedCode.isEmpty() && m_typedCode != m_verificationCode; }
    bool canConfirm() const
    {
        return !m_deleting && !m_verificationCode.isEmpty() && m_typedCode == m_verificationCode;
    }

    // Deletes the account on the server with the UI language's code.
    QCoro::Task<> _confirm();
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void verificationCodeChanged();
    void typedCodeChanged();
    void deletingChanged();
    void codeMismatchChanged();
    void canConfirmChanged();
    // true: the server deleted the account; false: it did not (logged).
    void finished(bool deleted);

private:
    // Runs a change and emits the signals of the derived flags that it flipped.
    template <typename Change>
    void changeAndCompare(Change change);
    void setDeleting(bool on);

    QString m_verificationCode;
    QString m_typedCode;
    bool m_deleting = false;
};
