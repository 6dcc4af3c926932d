#pragma once

#include "models/selected_location.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

// The pickers of the birth-data forms (chart and dream): a date then a time, and the
// birthplace screen. Each answers none when the user leaves without choosing.
namespace BirthPickers {

// A date picker from 1900-01-01 to 2100-01-01 at `current`'s date, then a time picker
// at its hour and minute; the chosen date at the chosen minute.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QDateTime current);
// The location picker opened with the text shown now.
QCoro::Task<std::optional<SelectedLocation>> pickPlace(QString shown);
// Country, province, city and district joined without separators; the province and
// district only where they exist.
QString placeText(const SelectedLocation &place);

} // namespace BirthPickers
