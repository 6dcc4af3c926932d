#pragma once

#include "models/bazi_result.h"
#include "utils/keyed_list_model.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The chart history dialog's logic, and its list: one row per person (same name
// and gender), newest person first, each with its charts newest first. Only the
// expanded flags change while the dialog is open.
class BaziHistoryDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One row per group, with the roles below.
    Q_PROPERTY(KeyedListModel *items READ items CONSTANT)
    // QVariant(BaziResult) items, as the form loaded them; set once by the view.
    Q_PROPERTY(QVariantList results READ results WRITE setResults NOTIFY resultsChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY resultsChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY languageChanged)
    Q_PROPERTY(QString noDataText READ noDataText NOTIFY languageChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY languageChanged)
public:
    // The roles of `items`, in the order the model numbers them.
    enum Role {
        TitleRole = Qt::UserRole + 1, // "name (gender)"
        CountRole,
        LunarDateRole, // of the newest chart
        CreatedAtRole, // of the newest chart, "yyyy-MM-dd HH:mm"
        ZodiacRole, // of the newest chart
        ExpandedRole,
        MultipleRole, // more than one chart: the row expands instead of choosing
    };

    struct Group
    {
        QString name;
        QString gender;
        QList<BaziResult> results; // newest first
    };

    explicit BaziHistoryDialogState(QObject *parent = nullptr);

    static QString formatTime(const QDateTime &time);

    QVariantList results() const { return m_input; }
    void setResults(const QVariantList &results);
    bool isEmpty() const { return _groups.isEmpty(); }

    KeyedListModel *items() { return &m_items; }

    QString titleText() const;
    QString noDataText() const;
    QString cancelText() const;

    // Grouped by the pair (name, gender) itself, so a "|" inside a name can
    // neither merge two people nor split a title.
    void _organizeData(QList<BaziResult> results);
    const QList<Group> &groups() const { return _groups; }
    bool isExpanded(int group) const;

    // A row press: the chart to answer with for a single-chart row (invalid after
    // toggling a row of several).
    Q_INVOKABLE QVariant pressGroup(int group);
    Q_INVOKABLE void toggle(int group);
    Q_INVOKABLE QVariant newestOf(int group) const;
    Q_INVOKABLE QVariant resultFor(int group, int row) const;
    // The rows of the expanded box: maps with lunarDate, createdAt (formatted), zodiac.
    Q_INVOKABLE QVariantList entriesOf(int group) const;

Q_SIGNALS:
    void resultsChanged();
    void languageChanged();

private:
    bool validGroup(int group) const { return group >= 0 && group < _groups.size(); }
    static QString keyOf(const Group &group);
    QVariantMap rowOf(int group) const;

    QVariantList m_input;
    QList<Group> _groups;
    QList<bool> _expanded; // by group index; all collapsed at first
    KeyedListModel m_items;
};
