/*
 * Models one month as a list for a grid that starts on Sunday: leading blank rows, then one row
 * per day. Roles give the day number, whether that day is checked, and whether it is today.
 * setToday rebuilds the whole list, while setCheckedDays signals only the rows whose checked state
 * changed.
 */
#include "widgets/account/check_in_calendar.h"

CheckInCalendar::CheckInCalendar(QObject *parent) : QAbstractListModel(parent) {}

void CheckInCalendar::setToday(QDate today)
{
    if (today == m_today)
        return;
    beginResetModel();
    m_today = today;
    const QDate first(today.year(), today.month(), 1);
    // Qt counts Monday = 1 .. Sunday = 7; the grid starts on Sunday = 0.
    m_blanks = first.isValid() ? first.dayOfWeek() % 7 : 0;
    m_days = today.isValid() ? today.daysInMonth() : 0;
    endResetModel();
    Q_EMIT monthChanged();
}

void CheckInCalendar::setCheckedDays(const QSet<int> &days)
{
    const QSet<int> old = std::exchange(m_checked, days);
    // Blank rows are skipped. Comparing the old set with the new one means a day whose state did
    // not change emits nothing.
    for (int row = m_blanks; row < rowCount(); ++row) {
        const int day = dayAt(row);
        if (old.contains(day) != m_checked.contains(day)) {
            const QModelIndex i = index(row);
            Q_EMIT dataChanged(i, i, {CheckedRole});
        }
    }
}

int CheckInCalendar::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_blanks + m_days;
}

QVariant CheckInCalendar::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int day = dayAt(index.row());
    switch (role) {
    case DayRole:
        return day;
    case CheckedRole:
        return day > 0 && m_checked.contains(day);
    case TodayRole:
        return day > 0 && day == m_today.day();
    default:
        return {};
    }
}

QHash<int, QByteArray> CheckInCalendar::roleNames() const
{
    return {{DayRole, "day"}, {CheckedRole, "checked"}, {TodayRole, "today"}};
}
