#pragma once

#include "models/dream/dream_record.h"
#include "utils/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The dream history page's logic: its own copy of the stored records, newest first,
// loaded once when the page opens; opening one and deleting one after a confirmation.
class DreamHistoryPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One row per record: key (the id), userName, preview, date.
    Q_PROPERTY(KeyedListModel *records READ records CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY emptyChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY languageChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY languageChanged)
    Q_PROPERTY(QString emptyHintText READ emptyHintText NOTIFY languageChanged)
    Q_PROPERTY(QString deleteText READ deleteText NOTIFY languageChanged)
public:
    static constexpr int previewLength = 30;

    explicit DreamHistoryPageState(QObject *parent = nullptr);

    KeyedListModel *records() { return &m_rows; }
    bool loading() const { return m_loading; }
    bool isEmpty() const { return m_records.isEmpty(); }
    const QList<DreamRecord> &dreamRecords() const { return m_records; }

    QString titleText() const;
    QString emptyText() const;
    QString emptyHintText() const;
    QString deleteText() const;

    // The dream cut to its first 30 characters and "..." when longer.
    static QString preview(const QString &dreamContent);
    // "zh" for both Chinese columns, so they share the Chinese date pattern.
    static QString dateLanguageCode();

    // Reads the stored records, newest first.
    Q_INVOKABLE void load() { _loadDreamRecords(); }
    void _loadDreamRecords();
    // Opens the result page on the record (the list is not reloaded on return).
    Q_INVOKABLE void open(const QString &id);
    // Asks first; deletes on a confirmation.
    Q_INVOKABLE void confirmDelete(const QString &id);
    QCoro::Task<> _showDeleteConfirmation(QString id);
    void _deleteDreamRecord(const QString &id);

Q_SIGNALS:
    void loadingChanged();
    void emptyChanged();
    void languageChanged();

private:
    void setLoading(bool loading);
    void showRecords(QList<DreamRecord> records);
    void updateRows();

    QList<DreamRecord> m_records;
    KeyedListModel m_rows;
    bool m_loading = true;
};
