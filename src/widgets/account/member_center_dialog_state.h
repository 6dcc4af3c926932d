#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The member centre's actions: credit refresh, logout with confirmation and account
// deletion through the code-confirmed deletion dialog. The user's data the dialog
// shows come from UserProvider directly.
class MemberCenterDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // Decided before the dialog opens (MemberCenter::show).
    Q_PROPERTY(bool canDeleteAccount READ canDeleteAccount WRITE setCanDeleteAccount NOTIFY canDeleteAccountChanged)
public:
    explicit MemberCenterDialogState(QObject *parent = nullptr);

    bool refreshing() const { return m_refreshing; }
    bool canDeleteAccount() const { return m_canDeleteAccount; }
    void setCanDeleteAccount(bool on);

    // Ignored while one runs. Tells the user whether the balance was refreshed or every
    // attempt failed.
    QCoro::Task<> _refreshIntegral();
    QCoro::Task<> _logout();
    QCoro::Task<> _showDeleteAccountDialog();

    // Six independent uniform decimal digits; leading zeros possible.
    static QString _generateVerificationCode();

    // For the view.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void refreshingChanged();
    void canDeleteAccountChanged();
    // The member centre closes.
    void closeRequested();

private:
    void setRefreshing(bool on);

    bool m_refreshing = false;
    bool m_canDeleteAccount = false;
};
