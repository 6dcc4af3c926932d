#pragma once

#include <QByteArray>
#include <QString>

namespace RandomToken {

// Lower-case hex of `bytes` bytes from the system's secure generator.
QString hex(int bytes);

// SHA-256 of the token, lower-case hex: what is stored instead of the token.
QString digest(const QString &token);

// Compares without leaking where two texts first differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace RandomToken
