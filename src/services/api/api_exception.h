#pragma once

#include "utils/app_error.h"
#include "utils/loggable_address.h"

#include <QUrl>

// A failure of the backend client whose text form is its message alone
// (for instance "未登录，无法进行操作").
class ApiException : public AppError
{
public:
    using AppError::AppError;
};

// The request never got a complete HTTP answer (refused, reset, cut, timed out, TLS
// failed); its kind tells whether it can have reached the server (Unreachable: no).
// Its text form names the address (without query or signature) so the log can tell
// services apart; ErrorFormatter hides the address and shows the network error text.
class ClientException : public AppError
{
public:
    ClientException(QString message, QUrl url, ErrorKind kind = ErrorKind::Connection)
        : AppError(withLoggableAddress(std::move(message), url), kind), m_url(std::move(url))
    {
    }
    const QUrl &url() const { return m_url; }
    QString toString() const override
    {
        return QStringLiteral("ClientException: %1, uri=%2").arg(message(), loggableAddress(m_url));
    }

private:
    QUrl m_url;
};

// The time limit of the request ran out before the answer was complete. Callers
// that log a "timed out" text catch this one first; everyone else sees a
// ClientException.
class RequestTimeout : public ClientException
{
public:
    RequestTimeout(QString message, QUrl url)
        : ClientException(std::move(message), std::move(url), ErrorKind::Timeout)
    {
    }
};
