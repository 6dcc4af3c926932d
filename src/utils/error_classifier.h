#pragma once

#include "utils/app_error.h"

#include <QString>
#include <exception>
#include <optional>

// The one place that answers what the screens ask of a failure: is it the network,
// and which sentence does a form show for it. The app's own failures are judged by
// their kind; texts from elsewhere (a server's words, a wrapped cause, a foreign
// exception) by the wording the app has always matched.
namespace ErrorClassifier {

// A failure as the rules see it: its kind and its text form.
struct Failure
{
    ErrorKind kind = ErrorKind::Unknown;
    QString text;

    Failure(ErrorKind kind, QString text) : kind(kind), text(std::move(text)) {}
    Failure(const std::exception &error);
    Failure(std::exception_ptr error);
    // A text alone (a log line, a legacy message): judged by its wording.
    Failure(const QString &text) : text(text) {}
};

// Worth another attempt at login or registration: no answer, an answer cut off by the
// time limit, or "errorNetwork". By wording: the text holds "errorNetwork",
// "ClientException" or "SocketException".
bool isNetworkFailure(const Failure &failure);

// The connection itself failed (no answer, or the time limit ran out). By wording: the
// text holds "Connection", "SocketException" or "ClientException" (case-sensitive).
bool isConnectionFailure(const Failure &failure);

// The request may have reached the server and been acted on (a charge) although no
// complete, readable answer came back: cut, timed out or unreadable. Only the app's own
// failures count; sending such a request again may repeat what the server did.
bool answerMayBeLost(const Failure &failure);
// What a form says after such a failure, in the UI language.
QString incompleteAnswerText();
// The request cannot have reached the server: no connection was made, or the app
// refused to send it. Only then is it certain that the server did nothing.
bool neverReachedServer(const Failure &failure);

// A failure text without its leading "Exception: " (the error key when there is one).
QString withoutExceptionPrefix(const QString &text);
// The kind an error key or mapped server message stands for; Unknown for anything else.
ErrorKind kindOfKey(const QString &key);

// The messages the login and registration forms show for a failure, in the UI language.
QString loginMessage(const Failure &failure);
QString registrationMessage(const Failure &failure);

// "Network error, please try again later" in the UI language.
QString networkErrorText();
// The text an error key stands for, in the UI language; none for anything else.
std::optional<QString> keyText(const QString &key);

} // namespace ErrorClassifier
