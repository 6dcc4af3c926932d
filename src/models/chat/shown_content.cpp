/*
 * Produces the text the conversation view shows for a message. Plain answers go through the
 * long-text cut, while a product block is parsed as JSON and only its over-long members are
 * shortened.
 */
#include "models/chat/shown_content.h"

#include "utils/text_cut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Cuts a text member in place; true when it was cut.
bool cutMember(QJsonObject &object, const QString &key, qsizetype maxLength)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().size() <= maxLength)
        return false;
    object.insert(key, cutToCharacters(value.toString(), maxLength));
    return true;
}
} // namespace

QString shownMessageContent(const QString &content, bool productBlock)
{
    // No member of a block this short can be too long.
    if (!productBlock || content.size() <= TextCut::nameLength)
        return TextCut::longText(content);
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    // Content flagged as a product block that is not a JSON object is shown as a plain answer.
    if (!doc.isObject())
        return TextCut::longText(content);
    QJsonObject block = doc.object();
    bool cut = cutMember(block, QStringLiteral("featureText"), TextCut::paragraphLength);
    const QJsonValue products = block.value(QStringLiteral("products"));
    if (products.isArray()) {
        QJsonArray list = products.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list.at(i).isObject())
                continue;
            QJsonObject product = list.at(i).toObject();
            const bool name = cutMember(product, QStringLiteral("name"), TextCut::nameLength);
            const bool price = cutMember(product, QStringLiteral("price"), TextCut::nameLength);
            if (name || price) {
                // The product is a copy taken out of the array, so it has to be written back for
                // the cut to show.
                list.replace(i, product);
                cut = true;
            }
        }
        block.insert(QStringLiteral("products"), list);
    }
    // When nothing was cut, the stored text is returned unchanged. Once something was cut, the
    // block is written anew as compact JSON, so its spacing and key order follow QJsonDocument.
    return cut ? QString::fromUtf8(QJsonDocument(block).toJson(QJsonDocument::Compact)) : content;
}
