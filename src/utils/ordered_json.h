#pragma once

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// A JSON object written with its members in the given order (QJsonObject sorts
// its keys). Values are encoded by Qt's own JSON writer.
using OrderedMembers = QList<QPair<QString, QJsonValue>>;
QByteArray orderedJsonObject(const OrderedMembers &members);
