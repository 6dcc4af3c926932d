#include "utils/keyed_list_model.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace {
QList<QString> mapKeys(const QList<QByteArray> &names)
{
    QList<QString> keys;
    for (const QByteArray &name : names)
        keys << QString::fromUtf8(name);
    return keys;
}

// Marks the items of one longest increasing subsequence of `seq` (distinct values):
// those rows keep their place, every other one is moved.
std::vector<bool> longestIncreasing(const QList<int> &seq)
{
    const qsizetype n = seq.size();
    QList<qsizetype> tails; // tails[k]: where the smallest end of a run of length k + 1 is
    QList<qsizetype> previous(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                   [&](qsizetype at, int value) { return seq[at] < value; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.append(i);
        else
            *it = i;
    }
    std::vector<bool> keep(size_t(n), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        keep[size_t(i)] = true;
    return keep;
}

// Row updates given after the list apply to the new rows.
void mergeUpdates(QList<QVariantMap> &rows, const QHash<QString, int> &index,
                  const QHash<QString, QVariantMap> &updates)
{
    for (auto it = updates.cbegin(); it != updates.cend(); ++it) {
        const int row = index.value(it.key(), -1);
        if (row < 0)
            continue;
        QVariantMap &target = rows[row];
        for (auto v = it->cbegin(); v != it->cend(); ++v)
            target.insert(v.key(), v.value());
    }
}
} // namespace

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QString keyName, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roles)), m_roleKeys(mapKeys(m_roleNames)),
      m_keyName(std::move(keyName))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(frame);
    connect(&m_timer, &QTimer::timeout, this, &KeyedListModel::flush);
}

void KeyedListModel::setList(QList<QVariantMap> rows, Reset reset)
{
    m_pendingList = std::move(rows);
    m_pendingReset = reset;
    // The whole list supersedes row updates given before it.
    m_pendingUpdates.clear();
    schedule();
}

void KeyedListModel::updateRow(const QString &key, const QVariantMap &values)
{
    QVariantMap &pending = m_pendingUpdates[key];
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key() != m_keyName)
            pending.insert(it.key(), it.value());
    schedule();
}

void KeyedListModel::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void KeyedListModel::flush()
{
    m_timer.stop();
    // A view that changes the list while it hears about a change gets it next frame.
    if (m_applying) {
        schedule();
        return;
    }
    m_applying = true;
    const int before = count();
    // Taken first: a change made while this one is announced waits for the next frame.
    std::optional<QList<QVariantMap>> list = std::exchange(m_pendingList, std::nullopt);
    const QHash<QString, QVariantMap> updates = std::exchange(m_pendingUpdates, {});
    if (list)
        applyList(std::move(*list), m_pendingReset, updates);
    else if (!updates.isEmpty())
        applyUpdates(updates);
    m_applying = false;
    if (count() != before)
        Q_EMIT countChanged();
}

QVariantMap KeyedListModel::get(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QVariantMap();
}

int KeyedListModel::role(QByteArrayView name) const
{
    const qsizetype at = m_roleNames.indexOf(name);
    return at < 0 ? -1 : Qt::UserRole + 1 + int(at);
}

QList<int> KeyedListModel::changedRoles(const QVariantMap &before, const QVariantMap &after) const
{
    QList<int> roles;
    for (qsizetype r = 0; r < m_roleKeys.size(); ++r)
        if (before.value(m_roleKeys.at(r)) != after.value(m_roleKeys.at(r)))
            roles << Qt::UserRole + 1 + int(r);
    return roles;
}

void KeyedListModel::applyUpdates(const QHash<QString, QVariantMap> &updates)
{
    QList<QPair<int, QList<int>>> changes;
    for (auto it = updates.cbegin(); it != updates.cend(); ++it) {
        const int row = m_index.value(it.key(), -1);
        if (row < 0)
            continue;
        QVariantMap &target = m_rows[row];
        QList<int> roles;
        for (auto v = it->cbegin(); v != it->cend(); ++v) {
            if (target.value(v.key()) == v.value())
                continue;
            target.insert(v.key(), v.value());
            if (const qsizetype r = m_roleKeys.indexOf(v.key()); r >= 0)
                roles << Qt::UserRole + 1 + int(r);
        }
        if (!roles.isEmpty()) {
            std::sort(roles.begin(), roles.end());
            changes.append({row, roles});
        }
    }
    std::sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    announceChanges(changes);
}

void KeyedListModel::applyList(QList<QVariantMap> rows, Reset reset,
                               const QHash<QString, QVariantMap> &updates)
{
    if (rows.isSharedWith(m_rows) && updates.isEmpty())
        return;
    const qsizetype n = rows.size(), shown = m_rows.size();

    // Where the lists start and stop differing. A row the caller did not touch still
    // shares its data with the one shown, so this mostly costs pointer compares.
    const auto same = [&](qsizetype at, qsizetype shownAt) {
        return rows.at(at).isSharedWith(m_rows.at(shownAt)) || keyOf(rows.at(at)) == m_keys.at(shownAt);
    };
    qsizetype prefix = 0;
    while (prefix < n && prefix < shown && same(prefix, prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < shown - prefix && same(n - 1 - suffix, shown - 1 - suffix))
        ++suffix;

    if (prefix == n && n == shown) {
        // An edit: the same keys in the same order.
        mergeUpdates(rows, m_index, updates);
        adopt(std::move(rows));
        return;
    }
    // One run of rows added or taken away (an append, a message removed).
    if (updates.isEmpty() && prefix + suffix > 0 && (prefix + suffix == shown || prefix + suffix == n) &&
        spliceRun(rows, prefix, suffix)) {
        adopt(std::move(rows));
        return;
    }

    QList<QString> keys;
    keys.reserve(n);
    QHash<QString, int> index;
    index.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        keys << keyOf(rows.at(i));
        index.insert(keys.last(), int(i));
    }
    if (index.size() < n) {
        // A key given twice: the last row with it wins.
        QList<QVariantMap> kept;
        QList<QString> keptKeys;
        for (qsizetype i = 0; i < n; ++i)
            if (index.value(keys.at(i)) == i) {
                kept << rows.at(i);
                keptKeys << keys.at(i);
            }
        rows = std::move(kept);
        keys = std::move(keptKeys);
        index.clear();
        for (qsizetype i = 0; i < keys.size(); ++i)
            index.insert(keys.at(i), int(i));
    }
    mergeUpdates(rows, index, updates);

    // An unrelated list replaces the shown one (also when either is empty), unless
    // the caller filters one set of rows.
    const bool related =
        reset == Reset::Never ||
        std::any_of(keys.cbegin(), keys.cend(), [this](const QString &key) { return m_index.contains(key); });
    if (!related) {
        replaceAll(std::move(rows), std::move(keys), std::move(index));
        return;
    }

    removeMissing(index);
    QList<QString> order;
    order.reserve(m_keys.size());
    for (const QString &key : std::as_const(keys))
        if (m_index.contains(key))
            order << key;
    moveIntoOrder(order);
    insertNew(rows, keys);

    m_keys = std::move(keys);
    m_index = std::move(index);
    adopt(std::move(rows));
}

void KeyedListModel::adopt(QList<QVariantMap> rows)
{
    // m_rows holds the old version of every kept row (and the inserted rows) in the
    // new order; what differs from `rows` is announced once they are shown.
    QList<QPair<int, QList<int>>> changes;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows.at(i).isSharedWith(m_rows.at(i)))
            if (QList<int> roles = changedRoles(m_rows.at(i), rows.at(i)); !roles.isEmpty())
                changes.append({int(i), roles});
    m_rows = std::move(rows);
    announceChanges(changes);
}

bool KeyedListModel::spliceRun(const QList<QVariantMap> &rows, qsizetype prefix, qsizetype suffix)
{
    const qsizetype shown = m_rows.size();
    if (prefix + suffix == shown) {
        // Rows inserted after the prefix, when every key is new and given once.
        QList<QString> added;
        QSet<QString> seen;
        for (qsizetype i = prefix; i < rows.size() - suffix; ++i) {
            added << keyOf(rows.at(i));
            if (m_index.contains(added.last()) || seen.contains(added.last()))
                return false;
            seen.insert(added.last());
        }
        const qsizetype count = added.size();
        beginInsertRows({}, int(prefix), int(prefix + count - 1));
        m_rows.insert(prefix, count, QVariantMap());
        std::copy(rows.cbegin() + prefix, rows.cbegin() + prefix + count, m_rows.begin() + prefix);
        m_keys.insert(prefix, count, QString());
        std::copy(added.cbegin(), added.cend(), m_keys.begin() + prefix);
        for (qsizetype i = prefix; i < m_keys.size(); ++i)
            m_index.insert(m_keys.at(i), int(i));
        endInsertRows();
        return true;
    }
    // Rows taken away after the prefix.
    const qsizetype count = shown - prefix - suffix;
    beginRemoveRows({}, int(prefix), int(prefix + count - 1));
    for (qsizetype i = prefix; i < prefix + count; ++i)
        m_index.remove(m_keys.at(i));
    m_rows.remove(prefix, count);
    m_keys.remove(prefix, count);
    for (qsizetype i = prefix; i < m_keys.size(); ++i)
        m_index.insert(m_keys.at(i), int(i));
    endRemoveRows();
    return true;
}

void KeyedListModel::replaceAll(QList<QVariantMap> rows, QList<QString> keys, QHash<QString, int> index)
{
    if (rows.isEmpty() && m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    m_index = std::move(index);
    endResetModel();
}

void KeyedListModel::removeMissing(const QHash<QString, int> &newIndex)
{
    // From the end, so the rows still to look at keep their numbers.
    for (qsizetype last = m_keys.size() - 1; last >= 0; --last) {
        if (newIndex.contains(m_keys.at(last)))
            continue;
        qsizetype first = last;
        while (first > 0 && !newIndex.contains(m_keys.at(first - 1)))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
}

void KeyedListModel::moveIntoOrder(const QList<QString> &order)
{
    if (m_keys == order)
        return;
    QHash<QString, int> position;
    position.reserve(m_keys.size());
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        position.insert(m_keys.at(i), int(i));
    QList<int> seq;
    seq.reserve(order.size());
    for (const QString &key : order)
        seq << position.value(key);
    // The rows of a longest run already in order stay; each other row goes right
    // after the row that precedes it in the new order, which is in place by then.
    const std::vector<bool> keep = longestIncreasing(seq);
    for (qsizetype t = 0; t < order.size(); ++t) {
        if (keep[size_t(t)])
            continue;
        const qsizetype from = m_keys.indexOf(order.at(t));
        const qsizetype after = t == 0 ? -1 : m_keys.indexOf(order.at(t - 1));
        if (from == after + 1)
            continue;
        beginMoveRows({}, int(from), int(from), {}, int(after + 1));
        const qsizetype to = from > after ? after + 1 : after;
        m_rows.move(from, to);
        m_keys.move(from, to);
        endMoveRows();
    }
}

void KeyedListModel::insertNew(const QList<QVariantMap> &rows, const QList<QString> &keys)
{
    // m_keys holds the kept keys in their new order; the new keys fill the gaps.
    qsizetype t = 0;
    while (t < keys.size()) {
        if (t < m_keys.size() && m_keys.at(t) == keys.at(t)) {
            ++t;
            continue;
        }
        const QString *next = t < m_keys.size() ? &m_keys.at(t) : nullptr;
        qsizetype end = t;
        while (end < keys.size() && (!next || keys.at(end) != *next))
            ++end;
        beginInsertRows({}, int(t), int(end - 1));
        m_rows.insert(t, end - t, QVariantMap());
        m_keys.insert(t, end - t, QString());
        std::copy(rows.begin() + t, rows.begin() + end, m_rows.begin() + t);
        std::copy(keys.begin() + t, keys.begin() + end, m_keys.begin() + t);
        endInsertRows();
        t = end;
    }
}

void KeyedListModel::announceChanges(const QList<QPair<int, QList<int>>> &changes)
{
    for (qsizetype i = 0; i < changes.size();) {
        qsizetype last = i;
        while (last + 1 < changes.size() && changes[last + 1].first == changes[last].first + 1 &&
               changes[last + 1].second == changes[i].second)
            ++last;
        Q_EMIT dataChanged(index(changes[i].first), index(changes[last].first), changes[i].second);
        i = last + 1;
    }
}

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int r = role - Qt::UserRole - 1;
    if (r < 0 || r >= m_roleKeys.size())
        return {};
    return m_rows.at(index.row()).value(m_roleKeys.at(r));
}

QHash<int, QByteArray> KeyedListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype r = 0; r < m_roleNames.size(); ++r)
        names.insert(Qt::UserRole + 1 + int(r), m_roleNames.at(r));
    return names;
}
