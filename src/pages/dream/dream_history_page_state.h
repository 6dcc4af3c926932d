#pragma once

#include "models/dream/dream_record.h"
#include "models/dream/pending_dream.h"
#include "utils/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The dream history page's logic: its own copy of the stored records, newest first,
// loaded once when the page opens; opening one and deleting one after a confirmation.
// Interpretations paid for and finished but not saved are listed among them, marked as
// such; opening the page asks the server about those still running.
class DreamHistoryPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One row per record: key (the id, or "pending_" + the task), userName, preview,
    // date, unsaved.
    Q_PROPERTY(KeyedListModel *records READ records CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY emptyChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY languageChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY languageChanged)
    Q_PROPERTY(QString emptyHintText READ emptyHintText NOTIFY languageChanged)
    Q_PROPERTY(QString deleteText READ deleteText NOTIFY languageChanged)
    Q_PROPERTY(QString unsavedText READ unsavedText NOTIFY languageChanged)
public:
    static constexpr int previewLength = 30;

    explicit DreamHistoryPageState(QObject *parent = nullptr);

    KeyedListModel *records() { return &m_rows; }
    bool loading() const { return m_loading; }
    bool isEmpty() const { return m_records.isEmpty() && m_unsaved.isEmpty(); }
    const QList<DreamRecord> &dreamRecords() const { return m_records; }
    // Finished, not saved, newest first.
    const QList<PendingDream> &unsavedDreams() const { return m_unsaved; }
    static inline const QString pendingKeyPrefix = QStringLiteral("pending_");

    QString titleText() const;
    QString emptyText() const;
    QString emptyHintText() const;
    QString deleteText() const;
    QString unsavedText() const;

    // The dream cut to its first 30 characters and "..." when longer.
    static QString preview(const QString &dreamContent);
    // "zh" for both Chinese columns, so they share the Chinese date pattern.
    static QString dateLanguageCode();

    // Reads the stored records, newest first, and asks about the pending ones.
    Q_INVOKABLE void load();
    // The page is on top again: an unsaved one opened meanwhile may have been saved.
    Q_INVOKABLE void returned();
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
    void showRecords(QList<DreamRecord> records, QList<PendingDream> unsaved);
    void updateRows();

    QList<DreamRecord> m_records;
    QList<PendingDream> m_unsaved;
    bool m_openedUnsaved = false;
    KeyedListModel m_rows;
    bool m_loading = true;
};
