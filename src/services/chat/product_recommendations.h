#pragma once

#include "utils/http_types.h"
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The products recommended after an analysis: the request for them, and their form
// inside a conversation's recommendation message.
namespace ProductRecommendations {

// The server answers this code while the products are still being chosen.
inline constexpr int notReadyCode = 202;

// GET base + "/bazi/recommend-items/by-request/<id>?limit=8&language=<language>" with
// the JSON headers and the API token. The id is one path segment, whatever it holds.
HttpRequest request(const QString &requestId, const QString &language, const QString &token);

// One product as stored: "name", "price", "image", "url", in this order. Server paths
// ("/...") become addresses under the API base; a product without an address gets its
// page under the API base when it has an id.
OrderedMembers storedProduct(const QJsonObject &product);
// Every object of the reply's list, in reply order; anything else in it is skipped.
QList<OrderedMembers> storedProducts(const QJsonArray &products);

// The recommendation message's content: {"requestId": id, "products": [...]}.
QString messageContent(const QString &requestId, const QList<OrderedMembers> &products);

} // namespace ProductRecommendations
