#pragma once

#include "l10n/language.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class Database;

struct Account
{
    qint64 id = 0;
    QString email;
    QString name;
    QString passwordHash;
    QString phone;
    QString avatar;
    qint64 integral = 0;
    QString membershipLevel; // a level code such as "gold", or empty
    QString membershipExpiry;
    bool unlimitedChat = false;
    bool advancedFeatures = false;
    bool prioritySupport = false;
};

// The users table.
class AccountStore
{
public:
    static constexpr qint64 welcomeCredits = 20;

    explicit AccountStore(Database &db);

    std::optional<Account> byId(qint64 id) const;
    std::optional<Account> byEmail(const QString &email) const;
    // Returns the new id, or none when the e-mail is taken.
    std::optional<qint64> create(const Account &account);
    bool remove(qint64 id);

    // The demo account demo@lumora.local / lumora2025, created once.
    void seedDemo();

    // The user object of login and profile replies.
    static QJsonObject toJson(const Account &account, Lang lang);
    static QString normalisedEmail(const QString &email) { return email.trimmed().toLower(); }

private:
    std::optional<Account> one(const QString &where, const QVariant &value) const;

    Database &m_db;
};
