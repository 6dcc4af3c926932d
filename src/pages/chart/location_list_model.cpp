/*
 * Presents a filtered view of an address list as a Qt list model: m_items holds a level's items
 * and m_rows holds the increasing indices of those shown. show either resets everything for a new
 * list or hands the new indices to applyRows, which turns the difference into remove and insert
 * notifications. at, shown and data all read through m_rows into m_items.
 */
#include "pages/chart/location_list_model.h"

LocationListModel::LocationListModel(QObject *parent) : QAbstractListModel(parent) {}

void LocationListModel::show(const QList<AddressData> &items, const QList<int> &rows)
{
    // Same level (the lists share their data, so this is a pointer compare): diff.
    if (items == m_items) {
        applyRows(rows);
        return;
    }
    const int before = m_rows.size();
    beginResetModel();
    m_items = items;
    m_rows = rows;
    endResetModel();
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

void LocationListModel::applyRows(const QList<int> &rows)
{
    // Both lists are increasing source indices: one walk finds the runs to remove
    // and to insert.
    const int before = m_rows.size();
    qsizetype i = 0, j = 0;
    // Merge of old and new indices. With old [0,2,3,5] and new [0,3,4], it keeps 0, removes row 1
    // (index 2), keeps 3, inserts 4 at row 2, then removes the trailing 5, ending with [0,3,4] and
    // one countChanged.
    while (i < m_rows.size() || j < rows.size()) {
        if (j < rows.size() && i < m_rows.size() && m_rows[i] == rows[j]) {
            ++i;
            ++j;
        } else if (j == rows.size() || (i < m_rows.size() && m_rows[i] < rows[j])) {
            qsizetype end = i;
            while (end < m_rows.size() && (j == rows.size() || m_rows[end] < rows[j]))
                ++end;
            beginRemoveRows({}, int(i), int(end - 1));
            m_rows.remove(i, end - i);
            endRemoveRows();
        } else {
            const qsizetype from = j;
            while (j < rows.size() && (i == m_rows.size() || rows[j] < m_rows[i]))
                ++j;
            beginInsertRows({}, int(i), int(i + (j - from) - 1));
            // Placeholders are inserted and then overwritten, so the new indices are in place
            // before endInsertRows lets views read them.
            m_rows.insert(i, j - from, 0);
            std::copy(rows.begin() + from, rows.begin() + j, m_rows.begin() + i);
            endInsertRows();
            i += j - from;
        }
    }
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

QList<AddressData> LocationListModel::shown() const
{
    QList<AddressData> list;
    list.reserve(m_rows.size());
    for (int row : m_rows)
        list.append(m_items.at(row));
    return list;
}

int LocationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LocationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AddressData &item = at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return item.name;
    case CodeRole:
        return item.code;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocationListModel::roleNames() const
{
    return {{NameRole, "name"}, {CodeRole, "code"}};
}
