#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// What a read found. Failed: the store could not be read, or the key holds a value of
// another type or a damaged list. Only Absent means there is nothing to keep.
enum class ReadStatus { Found, Absent, Failed };

template <typename T>
struct Read
{
    ReadStatus status = ReadStatus::Absent;
    T value{};
    bool found() const { return status == ReadStatus::Found; }
    bool failed() const { return status == ReadStatus::Failed; }
};

class QSqlDatabase;
class QSqlError;

// The app's key-value store: texts, integers, booleans and lists of texts.
// SQLite underneath, one row per key and one transaction per write, so a write costs
// the same however much else is stored and survives a crash once it has returned.
class PreferencesStore
{
public:
    // Opens (or creates) the database file. A file that cannot be opened or read is
    // moved aside, logged, and replaced by a fresh one.
    explicit PreferencesStore(const QString &databasePath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore &) = delete;
    PreferencesStore &operator=(const PreferencesStore &) = delete;

    // <app data>/preferences.sqlite
    static QString defaultPath();

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool containsKey(const QString &key) const;
    QStringList getKeys() const;
    // The same reads, telling an absent key from one that is there but could not be read:
    // a list is rewritten from what was read only when the read did not fail.
    Read<QString> readString(const QString &key) const;
    Read<QStringList> readStringList(const QString &key) const;

    // Each returns false when the write failed (logged); the stored value is unchanged then.
    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, qint64 value);
    bool setBool(const QString &key, bool value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    bool clear();

    QString path() const;
    // True when opening found a damaged file and started afresh.
    bool wasRecovered() const;

    // Several accounts keep their records on one computer, each in a key space of its
    // own. With an account scope set, every key but the shared ones (the device's
    // settings, the session's fields) is read, written, removed and listed in that
    // account's space, under its plain name: callers never see the scope. getKeys()
    // lists the shared keys and the scope's own. Without a scope every key is plain,
    // as in stores written before there were scopes. clear() still removes every key
    // of every account.
    void setSharedKeys(const QStringList &keys);
    void setAccountScope(const QString &scope);
    QString accountScope() const { return m_scope; }
    // Records written without a scope move into `scope`'s space; one whose key the space
    // already holds stays where it is. The number moved; -1 when the store refused
    // (nothing moved then).
    int moveUnscopedKeysInto(const QString &scope);

private:
    // The row's key for a caller's key under the current scope.
    QString storedKey(const QString &key) const;
    // The caller's key for a row under the current scope; none when the row is not
    // visible there (another account's, or an unscoped record while a scope is set).
    std::optional<QString> visibleKey(const QString &stored) const;
    bool isShared(const QString &key) const { return m_shared.contains(key); }
    // What a scope's keys start with: "@" + scope + "/" (no plain key starts with "@").
    static QString scopePrefix(const QString &scope);

    QSqlDatabase &database() const;
    // Logs the key without its scope, never the value.
    void logFailure(const QString &what, const QString &key, const QSqlError &error) const;

    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_scope;
    QStringList m_shared;
};
