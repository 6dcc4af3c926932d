#pragma once

#include "providers/user_data_update.h"
#include "utils/text_cut.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QTimer;

// The signed-in user: identity, membership, credits and whether a session exists.
// Every field is mirrored in the preferences store so that a remembered session
// survives a restart. Created once by start-up; the load it starts is awaited
// through initializeAuth().
class UserProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Texts read as "" when none; the has* properties tell none from empty.
    Q_PROPERTY(QString userName READ userNameText NOTIFY userNameChanged)
    Q_PROPERTY(bool hasUserName READ hasUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString email READ emailText NOTIFY emailChanged)
    // The picture: its address and cached file are set in one step.
    Q_PROPERTY(QString avatar READ avatarText NOTIFY avatarChanged)
    Q_PROPERTY(QString avatarCachePath READ avatarCachePathText NOTIFY avatarChanged)
    // The image the top bars show: the cached file first, then the address; "" when
    // neither is set or the local file is missing.
    Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY avatarChanged)
    Q_PROPERTY(QString memberLevel READ memberLevelText NOTIFY memberLevelChanged)
    Q_PROPERTY(QString memberExpiry READ memberExpiryText NOTIFY memberExpiryChanged)
    Q_PROPERTY(QString phoneNumber READ phoneNumberText NOTIFY phoneNumberChanged)
    Q_PROPERTY(bool hasUnlimitedChat READ hasUnlimitedChat NOTIFY hasUnlimitedChatChanged)
    Q_PROPERTY(bool hasAdvancedFeatures READ hasAdvancedFeatures NOTIFY hasAdvancedFeaturesChanged)
    Q_PROPERTY(bool hasPrioritySupport READ hasPrioritySupport NOTIFY hasPrioritySupportChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(qint64 integral READ integral NOTIFY integralChanged)
public:
    // Starts the load of the saved session (not awaited).
    // No default constructor: QML must get the instance start-up made, through create().
    explicit UserProvider(QObject *parent);
    ~UserProvider() override;

    static UserProvider *instance();
    static UserProvider *create(QQmlEngine *, QJSEngine *);

    // Completes when the start-up load has ended (at once if it has).
    QCoro::Task<> initializeAuth();
    bool loadDone() const { return m_loadDone; }

    QCoro::Task<> setUserData(UserDataUpdate update);
    // Raises the error of the failed step unchanged.
    QCoro::Task<> login(QString email, QString password, bool rememberMe);
    // `register` is a C++ keyword. Returns true; raises the error of the failed step.
    QCoro::Task<bool> registerUser(QString email, QString name, QString password,
                                   std::optional<QString> phoneNumber);
    // Raises GeneralError "Logout failed: " + cause.
    QCoro::Task<> logout();
    // The account is gone: its records, the session's fields and the avatar cache are
    // removed; the device's settings and other accounts' records stay.
    QCoro::Task<> clearUserData();
    // Up to three attempts (1 s, then 2 s apart); the old balance after three failures.
    // Never raises.
    QCoro::Task<qint64> refreshIntegral();
    // The same, but none when every attempt failed, for screens that must not call
    // a failed refresh a success.
    QCoro::Task<std::optional<qint64>> tryRefreshIntegral();

    const std::optional<QString> &userName() const { return m_f.userName; }
    const std::optional<QString> &email() const { return m_f.email; }
    const std::optional<QString> &avatar() const { return m_f.avatar; }
    const std::optional<QString> &avatarCachePath() const { return m_f.avatarCachePath; }
    const std::optional<QString> &memberLevel() const { return m_f.memberLevel; }
    const std::optional<QString> &memberExpiry() const { return m_f.memberExpiry; }
    const std::optional<QString> &phoneNumber() const { return m_f.phoneNumber; }
    const std::optional<QJsonObject> &registeredUser() const { return m_registeredUser; }
    bool hasUnlimitedChat() const { return m_f.hasUnlimitedChat; }
    bool hasAdvancedFeatures() const { return m_f.hasAdvancedFeatures; }
    bool hasPrioritySupport() const { return m_f.hasPrioritySupport; }
    bool isLoggedIn() const { return m_f.isLoggedIn; }
    qint64 integral() const { return m_f.integral; }

    // Display forms: what the server sent, cut to what a header or card takes.
    QString userNameText() const { return TextCut::name(m_f.userName.value_or(QString())); }
    bool hasUserName() const { return m_f.userName.has_value(); }
    QString emailText() const { return TextCut::name(m_f.email.value_or(QString())); }
    QString avatarText() const { return m_f.avatar.value_or(QString()); }
    QString avatarCachePathText() const { return m_f.avatarCachePath.value_or(QString()); }
    QString avatarSource() const;
    QString memberLevelText() const { return TextCut::name(m_f.memberLevel.value_or(QString())); }
    QString memberExpiryText() const { return TextCut::name(m_f.memberExpiry.value_or(QString())); }
    QString phoneNumberText() const { return TextCut::name(m_f.phoneNumber.value_or(QString())); }

    // The preference keys that belong to this computer rather than to an account:
    // they survive a change of account, a logout and an account's deletion.
    static QStringList deviceKeys();
    // The keys of the signed-in session (the user's fields, the logged-in and
    // remember-me flags): one set, whichever account logs in.
    static QStringList sessionKeys();
    // Both: the keys every account's key space shares.
    static QStringList sharedKeys();

Q_SIGNALS:
    void userNameChanged();
    void emailChanged();
    void avatarChanged();
    void memberLevelChanged();
    void memberExpiryChanged();
    void phoneNumberChanged();
    void hasUnlimitedChatChanged();
    void hasAdvancedFeaturesChanged();
    void hasPrioritySupportChanged();
    void isLoggedInChanged();
    void integralChanged();
    void loadFinished();

private:
    // The fields the properties show; a copy taken before a step tells afterwards
    // which signals to emit.
    struct Fields
    {
        std::optional<QString> userName;
        std::optional<QString> email;
        std::optional<QString> avatar;
        std::optional<QString> avatarCachePath;
        std::optional<QString> memberLevel;
        std::optional<QString> memberExpiry;
        std::optional<QString> phoneNumber;
        bool hasUnlimitedChat = false;
        bool hasAdvancedFeatures = false;
        bool hasPrioritySupport = false;
        bool isLoggedIn = false;
        qint64 integral = 0;
    };

    QCoro::Task<> _loadUserData();
    QCoro::Task<> endSession();
    // setUserData without the signals, for a step that announces its changes itself.
    QCoro::Task<> applyUserData(UserDataUpdate update);
    // A login learned its account: the work of the session before ends, and the store
    // shows this account's records. Another account's session fields go, in memory, in
    // the store and in the avatar cache; raises GeneralError when they could not.
    void openAccount(const QString &email);
    // The session's fields in memory and the avatar cache.
    void forgetUser();
    // False when one stayed behind.
    bool removeSessionKeys();
    void onSessionExpired();
    // The signals of every field that differs from `before`.
    void notifyChanges(const Fields &before);

    Fields m_f;
    std::optional<QJsonObject> m_registeredUser;
    bool m_loadDone = false;
};
