/*
 * Builds the request for recommended products and turns the server's product objects into the
 * stored form of a recommendation message. Products are normalised one by one, with image and link
 * resolved against the API base, then written by hand with requestId first so the member order
 * survives.
 */
#include "services/chat/product_recommendations.h"

#include "config/api_config.h"

#include <QUrl>

namespace {

// Strings pass through and numbers become text with 17 significant digits, so an id of 42 becomes
// "42"; any other type, a missing member included, gives an empty text.
QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

} // namespace

HttpRequest ProductRecommendations::request(const QString &requestId, const QString &language,
                                            const QString &token)
{
    // The id as one encoded segment: one holding "/", "?" or ".." cannot reach another path.
    const QUrl url(ApiConfig::baseUrl() + QStringLiteral("/bazi/recommend-items/by-request/") +
                   QString::fromLatin1(QUrl::toPercentEncoding(requestId)) + QStringLiteral("?limit=8&language=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(language)));
    HttpRequest r;
    r.url = url;
    r.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"X-API-TOKEN", token.toUtf8()}};
    return r;
}

OrderedMembers ProductRecommendations::storedProduct(const QJsonObject &product)
{
    const QString apiBase = ApiConfig::baseUrl();
    // The thumbnail is preferred; image is read only when the thumbnail is missing or empty.
    QString image = text(product.value(QStringLiteral("thumbnail")));
    if (image.isEmpty())
        image = text(product.value(QStringLiteral("image")));
    // A server path such as "/img/a.png" becomes the API base followed by "/img/a.png"; anything
    // else is kept as it is.
    if (image.startsWith(u'/'))
        image = apiBase + image;
    QString url = text(product.value(QStringLiteral("url")));
    const QString id = text(product.value(QStringLiteral("id")));
    if (url.isEmpty() && !id.isEmpty())
        url = apiBase + QStringLiteral("/product/") + id;
    const QJsonValue price = product.value(QStringLiteral("price"));
    // A price that is neither a number nor a text is stored as 0.
    return {
        {QStringLiteral("name"), text(product.value(QStringLiteral("name")))},
        {QStringLiteral("price"), price.isDouble() || price.isString() ? price : QJsonValue(0)},
        {QStringLiteral("image"), image},
        {QStringLiteral("url"), url},
    };
}

QList<OrderedMembers> ProductRecommendations::storedProducts(const QJsonArray &products)
{
    QList<OrderedMembers> stored;
    for (const QJsonValue &product : products)
        if (product.isObject())
            stored.append(storedProduct(product.toObject()));
    return stored;
}

QString ProductRecommendations::messageContent(const QString &requestId, const QList<OrderedMembers> &products)
{
    QByteArray list = "[";
    for (qsizetype i = 0; i < products.size(); ++i) {
        if (i > 0)
            list += ',';
        list += orderedJsonObject(products.at(i));
    }
    list += ']';
    // The id through Qt's writer, so any character in it is escaped as JSON wants.
    const QByteArray head = orderedJsonObject({{QStringLiteral("requestId"), requestId}});
    // The head's closing brace is dropped, so {"requestId":"r1"} becomes {"requestId":"r1"
    // followed by ,"products":[...] and the final brace; an empty list gives "products":[].
    return QString::fromUtf8(head.left(head.size() - 1) + ",\"products\":" + list + '}');
}
