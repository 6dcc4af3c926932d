#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

// A list model whose rows are QVariantMaps identified by a key, for views that must
// keep their delegates while the list changes under them.
//
// Roles: the names given to the constructor, in that order, as Qt::UserRole + 1,
// + 2, ...; a delegate reads them as `required property`s. A row may hold other
// entries (the caller's own data): get() returns them, views never see them.
// The key is the text under the key name; it need not be a role.
//
// setList() takes the whole new list (an implicitly shared copy) and announces only
// what differs from the rows shown: removals, moves, inserts, and dataChanged limited
// to the roles whose values changed. The model resets only when the new list has no
// key in common with the old one (so also when either is empty, but not for two empty
// lists); a filter of one set of rows (Reset::Never) is only ever rows removed and
// inserted. When a key appears more than once, the last row with it wins, at its own
// place.
// updateRow() changes one row found by its key, in constant time.
//
// Changes are applied once per frame: every setList() and updateRow() until then is
// folded into one update. Until it is applied the model shows the previous rows;
// flush() applies it at once.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the state that fills it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // The longest a change waits before it reaches the views.
    static constexpr std::chrono::milliseconds frame{16};

    explicit KeyedListModel(QList<QByteArray> roles, QString keyName = QStringLiteral("key"),
                            QObject *parent = nullptr);

    enum class Reset {
        WhenUnrelated, // a list without a key in common with the shown one replaces it
        Never,         // rows of one set, filtered: disjoint lists are removals and inserts
    };
    // Of several lists given before the frame, the last one and its Reset count.
    void setList(QList<QVariantMap> rows, Reset reset = Reset::WhenUnrelated);
    // Merges `values` into the row with this key; the key itself cannot change. A key
    // that is not in the list when the update is applied is ignored.
    void updateRow(const QString &key, const QVariantMap &values);
    // Applies the pending changes now.
    void flush();
    bool hasPendingChanges() const { return m_pendingList || !m_pendingUpdates.isEmpty(); }

    // The rows as shown (pending changes not included).
    const QList<QVariantMap> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    Q_INVOKABLE QVariantMap get(int row) const;
    // The shown row with this key, -1 when there is none.
    Q_INVOKABLE int indexOfKey(const QString &key) const { return m_index.value(key, -1); }
    // The role number of a role name, -1 for an unknown name.
    int role(QByteArrayView name) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QString keyOf(const QVariantMap &row) const { return row.value(m_keyName).toString(); }
    // The roles (as numbers) whose values differ between two versions of a row.
    QList<int> changedRoles(const QVariantMap &before, const QVariantMap &after) const;
    void schedule();
    void applyList(QList<QVariantMap> rows, Reset reset, const QHash<QString, QVariantMap> &updates);
    void applyUpdates(const QHash<QString, QVariantMap> &updates);
    // Shows `rows`, announcing the roles that differ from the kept rows' old values.
    void adopt(QList<QVariantMap> rows);
    // One run of rows inserted or removed between a common prefix and suffix; false
    // when the run is not that simple.
    bool spliceRun(const QList<QVariantMap> &rows, qsizetype prefix, qsizetype suffix);
    void replaceAll(QList<QVariantMap> rows, QList<QString> keys, QHash<QString, int> index);
    void removeMissing(const QHash<QString, int> &newIndex);
    void moveIntoOrder(const QList<QString> &order);
    void insertNew(const QList<QVariantMap> &rows, const QList<QString> &keys);
    // One dataChanged per run of neighbouring rows with the same changed roles.
    void announceChanges(const QList<QPair<int, QList<int>>> &changes);

    const QList<QByteArray> m_roleNames;
    const QList<QString> m_roleKeys; // the role names as map keys
    const QString m_keyName;

    QList<QVariantMap> m_rows;
    QList<QString> m_keys;
    QHash<QString, int> m_index;

    std::optional<QList<QVariantMap>> m_pendingList;
    Reset m_pendingReset = Reset::WhenUnrelated;
    QHash<QString, QVariantMap> m_pendingUpdates;
    QTimer m_timer;
    bool m_applying = false;
};
