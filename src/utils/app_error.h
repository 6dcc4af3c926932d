#pragma once

#include <QString>
#include <exception>

// Root of every failure the app raises on purpose. The text form is what logs and
// error formatting see, so subclasses decide it.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    virtual QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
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
    using AppError::AppError;
    QString toString() const override { return QStringLiteral("FormatException: ") + message(); }
};

// Text form of anything caught in a catch-all.
QString errorText(const std::exception &e);
QString errorText(std::exception_ptr e);
