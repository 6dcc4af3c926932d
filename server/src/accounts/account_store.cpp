/*
 * Maps the users table to Account values. one() runs a single-column lookup and fills an Account
 * by column position; byId and byEmail build on it. create and remove change rows, and toJson
 * shapes an Account for replies. E-mails are normalised both on lookup by e-mail and on insert.
 */
#include "accounts/account_store.h"

#include "auth/password_hasher.h"
#include "core/database.h"
#include "core/server_clock.h"

#include <QSqlQuery>

namespace {

// This order fixes the indexes read in one(), so moving a column means changing those indexes too.
const char kColumns[] = "id, email, name, password_hash, phone, avatar, integral, membership_level, "
                        "membership_expiry, has_unlimited_chat, has_advanced_features, has_priority_support";

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Turns a level code into a display name. An unknown code is returned as is, and an empty code
// stays empty, so toJson sends null.
QString levelName(const QString &code, Lang lang)
{
    if (code == QLatin1String("gold"))
        return Language::pick(lang, QStringLiteral("黄金会员"), QStringLiteral("Gold Member"));
    if (code == QLatin1String("silver"))
        return Language::pick(lang, QStringLiteral("白银会员"), QStringLiteral("Silver Member"));
    return code;
}

} // namespace

AccountStore::AccountStore(Database &db) : m_db(db) {}

// `where` is pasted into the SQL text as a column name while the value is bound; only the first
// matching row is read.
std::optional<Account> AccountStore::one(const QString &where, const QVariant &value) const
{
    QSqlQuery q = m_db.run(
        QStringLiteral("SELECT %1 FROM users WHERE %2 = ?").arg(QLatin1String(kColumns), where), {value});
    if (!q.next())
        return std::nullopt;
    Account a;
    a.id = q.value(0).toLongLong();
    a.email = q.value(1).toString();
    a.name = q.value(2).toString();
    a.passwordHash = q.value(3).toString();
    a.phone = q.value(4).toString();
    a.avatar = q.value(5).toString();
    a.integral = q.value(6).toLongLong();
    a.membershipLevel = q.value(7).toString();
    a.membershipExpiry = q.value(8).toString();
    a.unlimitedChat = q.value(9).toBool();
    a.advancedFeatures = q.value(10).toBool();
    a.prioritySupport = q.value(11).toBool();
    return a;
}

std::optional<Account> AccountStore::byId(qint64 id) const
{
    return one(QStringLiteral("id"), id);
}

std::optional<Account> AccountStore::byEmail(const QString &email) const
{
    return one(QStringLiteral("email"), normalisedEmail(email));
}

std::optional<qint64> AccountStore::create(const Account &a)
{
    // Empty texts are stored as SQL NULL. When INSERT OR IGNORE skips the row, 0 rows are affected
    // and create returns none instead of an error.
    auto nullable = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    QSqlQuery q = m_db.run(
        QStringLiteral("INSERT OR IGNORE INTO users(email, name, password_hash, phone, avatar, integral, "
                       "membership_level, membership_expiry, has_unlimited_chat, has_advanced_features, "
                       "has_priority_support, created_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {normalisedEmail(a.email), a.name, a.passwordHash, nullable(a.phone), nullable(a.avatar), a.integral,
         nullable(a.membershipLevel), nullable(a.membershipExpiry), a.unlimitedChat, a.advancedFeatures,
         a.prioritySupport, ServerClock::realNowMs()});
    if (!q.isActive() || q.numRowsAffected() != 1)
        return std::nullopt;
    return q.lastInsertId().toLongLong();
}

bool AccountStore::remove(qint64 id)
{
    QSqlQuery q = m_db.run(QStringLiteral("DELETE FROM users WHERE id = ?"), {id});
    // True only when exactly one row was deleted.
    return q.isActive() && q.numRowsAffected() == 1;
}

void AccountStore::seedDemo()
{
    const QString email = QStringLiteral("demo@lumora.local");
    // Checks for the e-mail first, so calling this at every start adds the account only once.
    if (byEmail(email))
        return;
    Account demo;
    demo.email = email;
    demo.name = QStringLiteral("Demo");
    demo.passwordHash = PasswordHasher::hash(QStringLiteral("lumora2025"));
    demo.integral = 100;
    demo.membershipLevel = QStringLiteral("gold");
    demo.membershipExpiry = QStringLiteral("2026-12-31");
    demo.unlimitedChat = true;
    demo.advancedFeatures = true;
    create(demo);
}

QJsonObject AccountStore::toJson(const Account &a, Lang lang)
{
    // username and name both carry the account name. An empty avatar, phone, level or expiry is
    // sent as null.
    return QJsonObject{
        {QStringLiteral("id"), a.id},
        {QStringLiteral("username"), a.name},
        {QStringLiteral("name"), a.name},
        {QStringLiteral("email"), a.email},
        {QStringLiteral("avatar"), textOrNull(a.avatar)},
        {QStringLiteral("phone_number"), textOrNull(a.phone)},
        {QStringLiteral("membership_level"), textOrNull(levelName(a.membershipLevel, lang))},
        {QStringLiteral("membership_expiry"), textOrNull(a.membershipExpiry)},
        {QStringLiteral("has_unlimited_chat"), a.unlimitedChat},
        {QStringLiteral("has_advanced_features"), a.advancedFeatures},
        {QStringLiteral("has_priority_support"), a.prioritySupport},
        {QStringLiteral("integral"), a.integral},
    };
}
