#pragma once

#include "media/media_library.h"

#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

// Envelopes and input reading shared by the catalogue calls.
namespace MediaJson {

enum class Language { Zh, ZhTw, En };

// A text in the three catalogue languages.
struct Text
{
    QString zh;
    QString zhTw;
    QString en;

    QString in(Language language) const;
};

MediaReply ok(const QJsonValue &data, const QString &message = QStringLiteral("success"));
MediaReply error(int status, const QString &message);

// An integer read from a JSON number, or from a text of digits (the client
// sends some ids as text). Absent and JSON null count as not present.
struct IntField
{
    bool present = false;
    bool valid = true;
    qint64 value = 0;
};

// Reads `key` from the body, falling back to the query string.
IntField readInt(const QJsonObject &body, const QUrlQuery &query, const QString &key);

// A text field from the body or the query; `valid` is false for a non-text JSON value.
struct TextField
{
    bool present = false;
    bool valid = true;
    QString value;
};
TextField readText(const QJsonObject &body, const QUrlQuery &query, const QString &key);

// "zh", "zh-TW" and "en" plus the usual spellings ("zh_Hant", "en_US"...);
// anything else falls back to simplified Chinese.
Language parseLanguage(const QString &code);
Language requestLanguage(const QJsonObject &body, const QUrlQuery &query);

} // namespace MediaJson
