#pragma once

#include "l10n/language.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

// The talismans and ornaments recommended after an analysis, chosen by the
// chart's useful element. Pictures come from the media host.
class ProductCatalogue
{
public:
    struct Product
    {
        int id;
        int element; // 0 木 .. 4 水
        const char16_t *nameZh;
        const char *nameEn;
        const char16_t *blurbZh;
        const char *blurbEn;
        double price;
    };

    static const QList<Product> &all();
    static std::optional<Product> byId(int id);

    // Ids in recommendation order: the useful element's products first.
    static QList<int> pickFor(int favourableElement);

    // Product objects as the app reads them ("name", "price", "image" or
    // "thumbnail", "url", "id"). Half of them carry absolute addresses and
    // half "/media/..." paths and an empty "url", so that both ways of
    // completing an address are used.
    // The picture among imagePaths that shows the product's kind (a spread of the
    // pictures for a product of no known kind); empty without pictures.
    static QString imageFor(int id, const QStringList &imagePaths);
    static QJsonArray toJson(const QList<int> &ids, int limit, Lang lang, const QStringList &imagePaths,
                             const QString &publicBase);
    static QString featureText(int favourableElement, Lang lang);
    static QByteArray productPage(const Product &product, Lang lang, const QString &imageUrl);
};
