#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The outcome of an operation that yields a short text, such as a question's request id.
struct ApiResponse
{
    bool success = false;
    std::optional<QString> data;
    QString message;

    // Compact JSON text with the keys "success", "data", "message" in this order
    // ("data" is null when absent).
    QByteArray toJson() const;
    // The same as an object (QJsonObject keeps its keys sorted, not in this order).
    QJsonObject toJsonObject() const;
    // A "data" that is not text (or null) is a FormatError.
    static ApiResponse fromJson(const QJsonObject &json);

    bool operator==(const ApiResponse &) const = default;
};
