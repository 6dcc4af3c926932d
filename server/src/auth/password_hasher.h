#pragma once

#include <QString>

// PBKDF2-HMAC-SHA256 with a random salt per password. The stored form carries
// its own iteration count, so the count can be raised later without breaking
// existing accounts: "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>".
namespace PasswordHasher {

// Chosen so that one login stays well under 50 ms on a desktop machine.
inline constexpr int iterations = 30000;

// `rounds` other than the default are for tests that need a slow hash.
QString hash(const QString &password, int rounds = iterations);
bool verify(const QString &password, const QString &stored);
// Spends the same time as a real verification; used when no account matches,
// so that response times do not tell which e-mails are registered.
void verifyDummy(const QString &password);

} // namespace PasswordHasher
