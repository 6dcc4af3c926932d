#pragma once

#include "utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

// One chart as the app keeps it: the birth data the user gave and the server's
// texts for it, stored and shown as received.
struct BaziResult
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString gender MEMBER gender)
    Q_PROPERTY(QString lunarDate MEMBER lunarDate)
    Q_PROPERTY(QString solarDate MEMBER solarDate)
    Q_PROPERTY(QString eightCharacters MEMBER eightCharacters)
    Q_PROPERTY(QString zodiac MEMBER zodiac)
    Q_PROPERTY(QString wuxing MEMBER wuxing)
    Q_PROPERTY(QString language MEMBER language)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)

public:
    QString name;
    QString gender; // "男" or "女", whatever the UI language
    QString lunarDate;
    QString solarDate;
    QString eightCharacters;
    QString zodiac;
    QString wuxing; // "木:n,火:n,土:n,金:n,水:n"
    QString language; // "zh", "zh-TW" or "en"
    QDateTime createdAt;

    // Builds the record from a chart reply (its "data" object or the reply itself),
    // trying the key spellings servers use. Never fails: missing fields are empty.
    static BaziResult fromApiResponse(const QJsonObject &reply, const QString &language,
                                      const QString &name, const QString &gender);
    // The reply holds a chart at all: its eight characters as a text that is not empty.
    // A reply without one is not worth storing or opening.
    static bool isReadableReply(const QJsonObject &reply);
    // A value of the wrong type or an unreadable date gives a record with only
    // name, gender and language (logged).
    static BaziResult fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The stored form: the keys in their fixed order, "created_at" local time
    // without a zone designator.
    QString toJsonString() const;

    struct Changes
    {
        std::optional<QString> name;
        std::optional<QString> gender;
        std::optional<QString> lunarDate;
    };
    BaziResult copyWith(const Changes &changes) const;

    // All fields, one per line, for diagnostics.
    QString toString() const;

    static QString emptyWuxing() { return QStringLiteral("木:0,火:0,土:0,金:0,水:0"); }
    // "木2,火1" -> "木:2,火:1,土:0,金:0,水:0"; a text that already holds ":" is kept.
    static QString normalizeWuxing(const QString &value);

    bool operator==(const BaziResult &) const = default;

private:
    // The stored keys in their fixed order.
    OrderedMembers members() const;
};

Q_DECLARE_METATYPE(BaziResult)
