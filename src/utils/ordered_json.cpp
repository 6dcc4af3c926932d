#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// One value as compact JSON: the writer takes whole documents, so wrap and unwrap.
QByteArray encoded(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
} // namespace

QByteArray orderedJsonObject(const OrderedMembers &members)
{
    QByteArray out("{");
    for (const auto &[key, value] : members) {
        if (out.size() > 1)
            out += ',';
        out += encoded(key) + ':' + encoded(value);
    }
    out += '}';
    return out;
}
