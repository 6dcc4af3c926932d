/*
 * Runs the birth-data dialogs through the app navigator and turns their answers into typed values.
 * pickDateTime awaits a date dialog and then a time dialog, stopping at the first one the user
 * dismisses. pickPlace awaits the location picker route, and placeText builds the one-line label
 * of a chosen place.
 */
#include "pages/chart/birth_pickers.h"

#include "main/navigator.h"
#include "utils/app_context.h"

#include <QVariantMap>
#include <algorithm>

namespace {
const QDate kFirstDate(1900, 1, 1);
const QDate kLastDate(2100, 1, 1);
} // namespace

namespace BirthPickers {

QCoro::Task<std::optional<QDateTime>> pickDateTime(QDateTime current)
{
    // Opens the date picker inside its range: a current date of 1850-06-01 opens at 1900-01-01,
    // and one of 2150-01-01 opens at 2100-01-01.
    const QDate initial = std::clamp(current.date(), kFirstDate, kLastDate);
    DialogRequest dateRequest{.name = QStringLiteral("DatePickerDialog"),
                              .properties = {{QStringLiteral("selectedDate"), initial.toString(Qt::ISODate)},
                                             {QStringLiteral("firstDate"), kFirstDate.toString(Qt::ISODate)},
                                             {QStringLiteral("lastDate"), kLastDate.toString(Qt::ISODate)}}};
    const QVariant picked = co_await AppContext::nav().showDialog(std::move(dateRequest));
    if (!picked.isValid())
        co_return std::nullopt;
    const QDate date = QDate::fromString(picked.toString(), Qt::ISODate);
    // The answer is parsed and checked again, so a text that is not an ISO date, or a date outside
    // the range, gives none instead of a date.
    if (!date.isValid() || date < kFirstDate || date > kLastDate)
        co_return std::nullopt;
    const QTime shown = current.time();
    DialogRequest timeRequest{.name = QStringLiteral("TimePickerDialog"),
                              .properties = {{QStringLiteral("hour"), shown.hour()},
                                             {QStringLiteral("minute"), shown.minute()}}};
    const QVariant time = co_await AppContext::nav().showDialog(std::move(timeRequest));
    if (!time.isValid())
        co_return std::nullopt;
    const QVariantMap hm = time.toMap();
    // A missing hour or minute defaults to -1, which makes the QTime invalid and the result none.
    const QTime chosen(hm.value(QStringLiteral("hour"), -1).toInt(), hm.value(QStringLiteral("minute"), -1).toInt());
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return QDateTime(date, chosen);
}

QCoro::Task<std::optional<SelectedLocation>> pickPlace(QString shown)
{
    const QVariant answer = co_await AppContext::nav().pushNamedForResult(QStringLiteral("/location-picker"), shown);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return SelectedLocation::fromVariant(answer);
}

QString placeText(const SelectedLocation &place)
{
    if (!place.district.isEmpty())
        return place.country + place.province + place.city + place.district;
    if (!place.province.isEmpty())
        return place.country + place.province + place.city;
    return place.country + place.city;
}

} // namespace BirthPickers
