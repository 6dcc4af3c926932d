#pragma once

#include "utils/app_error.h"

#include <QString>
#include <optional>

struct ChatMessage;

// What a message stands for, recorded when it is made: the page and the handlers
// decide from it, never from the wording, which follows the UI language.
enum class ChatMessageKind {
    normal,          // a question, an answer, an analysis, a recommendation, a heading
    analysisPending, // the message a chart analysis is submitted for, while its quick analysis comes
    analysisWaiting, // the bubble that waits for the backend's chart analysis
    loadingStatus,   // an older version's "result is loading" line, removed while an analysis is typed
    questionPending, // a question's answer bubble until its answer or failure arrives
    creditNotice,    // the backend refused for lack of credits: the stopped work can be resumed
    networkError,
    timeoutError,
    serverError,
    otherError,
};

namespace MessageKinds {

// The stored name ("credit_notice" ...); fromName gives none for a name it does not know.
QString name(ChatMessageKind kind);
std::optional<ChatMessageKind> fromName(const QString &name);

// One of the four error kinds.
bool isError(ChatMessageKind kind);

// The error bubble's kind for a failure of this kind.
ChatMessageKind ofFailure(ErrorKind kind);

// The kind of a message stored before kinds were recorded: from its id prefix, type,
// flags and the texts the app wrote, in any of its three languages.
ChatMessageKind derive(const ChatMessage &message);

} // namespace MessageKinds
