#pragma once

#include "models/address_data.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The rows the picker shows: the current level's items that match the search.
// A new search only removes and inserts the rows that change, so the list keeps
// its delegates while typing; a new level replaces the whole list.
class LocationListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the location picker's state")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, CodeRole };

    explicit LocationListModel(QObject *parent = nullptr);

    // `rows` are increasing indices into `items`.
    void show(const QList<AddressData> &items, const QList<int> &rows);

    const AddressData &at(int row) const { return m_items.at(m_rows.at(row)); }
    QList<AddressData> shown() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void applyRows(const QList<int> &rows);

    QList<AddressData> m_items;
    QList<int> m_rows;
};
