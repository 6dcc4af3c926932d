/*
 * Stores a paid dream interpretation that has not been saved yet and reads it back. The written
 * text lists the request's details in a fixed order and adds the result only once it is known.
 * Reading requires every text field and treats a missing or null result as not yet known.
 */
#include "models/dream/pending_dream.h"

#include "models/stored_fields.h"
#include "utils/app_error.h"
#include "utils/ordered_json.h"

namespace {
const QString kTaskId = QStringLiteral("taskId");
const QString kUserName = QStringLiteral("userName");
const QString kDreamContent = QStringLiteral("dreamContent");
const QString kGender = QStringLiteral("gender");
const QString kBirthDate = QStringLiteral("birthDate");
const QString kSubmittedAt = QStringLiteral("submittedAt");
const QString kResult = QStringLiteral("result");
} // namespace

QByteArray PendingDream::toJsonText() const
{
    OrderedMembers members{{kTaskId, taskId},
                           {kUserName, userName},
                           {kDreamContent, dreamContent},
                           {kGender, gender},
                           {kBirthDate, birthDate},
                           {kSubmittedAt, StoredFields::formatLocalTime(submittedAt)}};
    // An unset result writes no key at all; fromJson reads that, like null, as no result.
    if (result)
        members.append({kResult, *result});
    return orderedJsonObject(members);
}

PendingDream PendingDream::fromJson(const QJsonObject &json)
{
    PendingDream p;
    p.taskId = StoredFields::requiredText(json, kTaskId);
    p.userName = StoredFields::requiredText(json, kUserName);
    p.dreamContent = StoredFields::requiredText(json, kDreamContent);
    p.gender = StoredFields::requiredText(json, kGender);
    p.birthDate = StoredFields::requiredText(json, kBirthDate);
    p.submittedAt = StoredFields::parseLocalTime(StoredFields::requiredText(json, kSubmittedAt));
    const QJsonValue result = json.value(kResult);
    if (result.isObject())
        p.result = result.toObject();
    else if (!result.isUndefined() && !result.isNull())
        throw FormatError(QStringLiteral("\"result\" is no object"));
    return p;
}
