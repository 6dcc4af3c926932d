/*
 * Converts a saved dream interpretation to and from its stored JSON and formats its save time.
 * membersOf lists the seven keys in one fixed order, so toJson and toJsonText always write the
 * same fields. Only toJsonText keeps that order in the text; toJson's QJsonObject arranges the
 * keys itself. fromJson requires every text key and accepts the result in two shapes.
 */
#include "models/dream/dream_record.h"

#include "models/stored_fields.h"
#include "utils/app_error.h"
#include "utils/ordered_json.h"

#include <QLocale>

namespace {

const QString kId = QStringLiteral("id");
const QString kUserName = QStringLiteral("userName");
const QString kDreamContent = QStringLiteral("dreamContent");
const QString kResult = QStringLiteral("result");
const QString kGender = QStringLiteral("gender");
const QString kBirthDate = QStringLiteral("birthDate");
const QString kSavedAt = QStringLiteral("savedAt");
const QString kContent = QStringLiteral("content");

OrderedMembers membersOf(const DreamRecord &r)
{
    return {
        {kId, r.id},
        {kUserName, r.userName},
        {kDreamContent, r.dreamContent},
        {kResult, r.result},
        {kGender, r.gender},
        {kBirthDate, r.birthDate},
        {kSavedAt, StoredFields::formatLocalTime(r.savedAt)},
    };
}

} // namespace

QJsonObject DreamRecord::toJson() const
{
    QJsonObject json;
    for (const auto &[key, value] : membersOf(*this))
        json.insert(key, value);
    return json;
}

QByteArray DreamRecord::toJsonText() const { return orderedJsonObject(membersOf(*this)); }

DreamRecord DreamRecord::fromJson(const QJsonObject &json)
{
    DreamRecord r;
    r.id = StoredFields::requiredText(json, kId);
    r.userName = StoredFields::requiredText(json, kUserName);
    r.dreamContent = StoredFields::requiredText(json, kDreamContent);
    const QJsonValue result = json.value(kResult);
    if (result.isObject())
        r.result = result.toObject();
    else if (result.isString())
        r.result = QJsonObject{{kContent, result.toString()}};
    else
        throw FormatError(QStringLiteral("\"result\" is neither an object nor a text"));
    r.gender = StoredFields::requiredText(json, kGender);
    r.birthDate = StoredFields::requiredText(json, kBirthDate);
    // savedAt must be present as text before it is parsed, so a missing key and an unreadable time
    // both end in FormatError.
    r.savedAt = StoredFields::parseLocalTime(StoredFields::requiredText(json, kSavedAt));
    return r;
}

QString DreamRecord::formattedDate(const QString &languageCode) const
{
    // The time is moved to local time first, so both formats show the device's clock. Only the
    // exact code "zh" picks the Chinese form, so "zh_CN" gets the English one.
    const QDateTime local = savedAt.toLocalTime();
    if (languageCode == QLatin1String("zh"))
        return local.toString(QStringLiteral("yyyy年M月d日 HH:mm"));
    // The C locale gives the English month abbreviations whatever the system's locale.
    return QLocale::c().toString(local, QStringLiteral("MMM d, yyyy HH:mm"));
}
