#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// The cells of one month's check-in calendar, Sunday first: blank cells up to the
// weekday of the 1st, then one cell per day. Marking days changes only the cells
// whose mark changes, so the view can animate them.
class CheckInCalendar : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the check-in dialog's state")
    Q_PROPERTY(int leadingBlanks READ leadingBlanks NOTIFY monthChanged)
    Q_PROPERTY(int daysInMonth READ daysInMonth NOTIFY monthChanged)
public:
    enum Role {
        DayRole = Qt::UserRole + 1, // 0 for a blank cell
        CheckedRole,
        TodayRole,
    };

    explicit CheckInCalendar(QObject *parent = nullptr);

    // The month of `today`, with `today` marked as such. A new month resets the model.
    void setToday(QDate today);
    void setCheckedDays(const QSet<int> &days);

    QDate today() const { return m_today; }
    int leadingBlanks() const { return m_blanks; }
    int daysInMonth() const { return m_days; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void monthChanged();

private:
    int dayAt(int row) const { return row < m_blanks ? 0 : row - m_blanks + 1; }

    QDate m_today;
    int m_blanks = 0;
    int m_days = 0;
    QSet<int> m_checked;
};
