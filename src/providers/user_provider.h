#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QTimer;

// The fields setUserData may change; an unset member leaves its field as it is.
struct UserDataUpdate
{
    std::optional<QString> userName;
    std::optional<QString> email;
    std::optional<QString> avatar;
    std::optional<QString> memberLevel;
    std::optional<QString> memberExpiry;
    std::optional<QString> phoneNumber;
    std::optional<bool> hasUnlimitedChat;
    std::optional<bool> hasAdvancedFeatures;
    std::optional<bool> hasPrioritySupport;
    std::optional<bool> isLoggedIn;
    std::optional<qint64> integral;

    // The backend's user object: texts must be strings or null, flags booleans or
    // null, "integral" an integer or null. Throws FormatError otherwise.
    static UserDataUpdate fromUserJson(const QJsonObject &user);
};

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
    Q_PROPERTY(QString userName READ userNameText NOTIFY changed)
    Q_PROPERTY(bool hasUserName READ hasUserName NOTIFY changed)
    Q_PROPERTY(QString email READ emailText NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatarText NOTIFY changed)
    Q_PROPERTY(QString avatarCachePath READ avatarCachePathText NOTIFY changed)
    // The image the top bars show: the cached file first, then the address; "" when
    // neither is set or the local file is missing.
    Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY changed)
    Q_PROPERTY(QString memberLevel READ memberLevelText NOTIFY changed)
    Q_PROPERTY(QString memberExpiry READ memberExpiryText NOTIFY changed)
    Q_PROPERTY(QString phoneNumber READ phoneNumberText NOTIFY changed)
    Q_PROPERTY(bool hasUnlimitedChat READ hasUnlimitedChat NOTIFY changed)
    Q_PROPERTY(bool hasAdvancedFeatures READ hasAdvancedFeatures NOTIFY changed)
    Q_PROPERTY(bool hasPrioritySupport READ hasPrioritySupport NOTIFY changed)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
    Q_PROPERTY(qint64 integral READ integral NOTIFY changed)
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
    // Wipes the whole preferences store, the avatar cache and the user's records.
    QCoro::Task<> clearUserData();
    // Up to three attempts (1 s, then 2 s apart); the old balance after three failures.
    // Never raises.
    QCoro::Task<qint64> refreshIntegral();
    // The same, but none when every attempt failed, for screens that must not call
    // a failed refresh a success.
    QCoro::Task<std::optional<qint64>> tryRefreshIntegral();

    const std::optional<QString> &userName() const { return m_userName; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    const std::optional<QString> &avatarCachePath() const { return m_avatarCachePath; }
    const std::optional<QString> &memberLevel() const { return m_memberLevel; }
    const std::optional<QString> &memberExpiry() const { return m_memberExpiry; }
    const std::optional<QString> &phoneNumber() const { return m_phoneNumber; }
    const std::optional<QJsonObject> &registeredUser() const { return m_registeredUser; }
    bool hasUnlimitedChat() const { return m_hasUnlimitedChat; }
    bool hasAdvancedFeatures() const { return m_hasAdvancedFeatures; }
    bool hasPrioritySupport() const { return m_hasPrioritySupport; }
    bool isLoggedIn() const { return m_isLoggedIn; }
    qint64 integral() const { return m_integral; }

    QString userNameText() const { return m_userName.value_or(QString()); }
    bool hasUserName() const { return m_userName.has_value(); }
    QString emailText() const { return m_email.value_or(QString()); }
    QString avatarText() const { return m_avatar.value_or(QString()); }
    QString avatarCachePathText() const { return m_avatarCachePath.value_or(QString()); }
    QString avatarSource() const;
    QString memberLevelText() const { return m_memberLevel.value_or(QString()); }
    QString memberExpiryText() const { return m_memberExpiry.value_or(QString()); }
    QString phoneNumberText() const { return m_phoneNumber.value_or(QString()); }

Q_SIGNALS:
    void changed();
    void loadFinished();

private:
    QCoro::Task<> _loadUserData();
    QCoro::Task<> endSession();

    std::optional<QString> m_userName;
    std::optional<QString> m_email;
    std::optional<QString> m_avatar;
    std::optional<QString> m_avatarCachePath;
    std::optional<QString> m_memberLevel;
    std::optional<QString> m_memberExpiry;
    std::optional<QString> m_phoneNumber;
    bool m_hasUnlimitedChat = false;
    bool m_hasAdvancedFeatures = false;
    bool m_hasPrioritySupport = false;
    bool m_isLoggedIn = false;
    qint64 m_integral = 0;
    std::optional<QJsonObject> m_registeredUser;
    bool m_loadDone = false;
};
