#pragma once

#include <QJsonObject>
#include <QString>

struct HttpReply;

// The one answer to "did our backend refuse this for lack of credits?". Asked of the
// backend's replies and of texts that came from it (a message, a finished answer, a
// stored notice); what an outside service says never counts.
namespace CreditRules {

// What the consultation's layers pass on for a refusal.
inline const QString marker = QStringLiteral("INSUFFICIENT_CREDITS");

// The charged endpoints (chart analyses and questions) answer a lack of credits with
// 403; elsewhere 403 also stands for other refusals, so only the reply's words count.
enum class Endpoint { charged, other };

// In this order: "error_type" naming insufficient credits; on a charged endpoint the
// HTTP status 403 or the envelope's "code" 403; last the wording of "message".
bool isRefusal(int httpStatus, const QJsonObject &envelope, Endpoint endpoint);
// A reply as it came: a body that is no JSON object is judged by its wording alone.
bool isRefusal(const HttpReply &reply, Endpoint endpoint);

// A text of our backend, or one of the app's own notices, that says the credits are
// short: the marker, or the wording in simplified or traditional Chinese or English.
// A long financial reading that mentions credits in passing is an answer, and the
// chat-completion service's own refusal ("Insufficient account credits…") is not ours.
bool isRefusalText(const QString &text);

// A reading about money (a topic word) that is long or laid out as an analysis.
bool isFinancialReading(const QString &text);

} // namespace CreditRules
