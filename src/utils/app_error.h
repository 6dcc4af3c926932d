#pragma once

#include <QString>
#include <exception>

// What went wrong, as far as the app itself knows. Failures the app raises from its own
// checks carry their kind; Unknown ones (a wrapped cause, a server's own words, a
// foreign exception) are judged by their text.
enum class ErrorKind {
    Unknown,
    Unreachable,         // no connection at all (refused, host not found): the request never left
    Connection,          // no complete HTTP answer (reset, cut, TLS): the server may have acted on it
    Timeout,             // the time limit ran out before the answer was complete
    Network,             // "errorNetwork": the reply was no envelope, or the server said so
    Unauthorized,        // the session or the credentials were not accepted
    InsufficientCredits, // "errorInsufficientCredits": our backend refused for lack of the user's credits
    ServiceRefused,      // an outside service refused the app's own account there (its credits, its access)
    NotFound,            // "errorNotFound"
    Server,              // "errorServer": the server failed
    Rejected,            // the server refused the input ("errorEmailExists", "errorPhoneFormat")
    NotSent,             // refused before sending: the address breaks the transport rules
    Format,              // a value of the wrong type
};

// Root of every failure the app raises on purpose. The text form is what logs and
// error formatting see, so subclasses decide it.
class AppError : public std::exception
{
public:
    explicit AppError(QString message, ErrorKind kind = ErrorKind::Unknown)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_kind(kind)
    {
    }
    const QString &message() const { return m_message; }
    ErrorKind kind() const { return m_kind; }
    virtual QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    ErrorKind m_kind;
};

// A general failure; its text form is "Exception: " + message, which callers match on.
class GeneralError : public AppError
{
public:
    using AppError::AppError;
    QString toString() const override { return QStringLiteral("Exception: ") + message(); }
};

// A record's JSON has a value of the wrong type where the type matters.
class FormatError : public AppError
{
public:
    explicit FormatError(QString message) : AppError(std::move(message), ErrorKind::Format) {}
    QString toString() const override { return QStringLiteral("FormatException: ") + message(); }
};

// Text form of anything caught in a catch-all.
QString errorText(const std::exception &e);
QString errorText(std::exception_ptr e);
// The kind of anything caught; Unknown for failures that are no AppError.
ErrorKind errorKind(const std::exception &e);
ErrorKind errorKind(std::exception_ptr e);
