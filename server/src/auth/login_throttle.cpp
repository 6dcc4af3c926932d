/*
 * Keeps per-account and per-address failure counts, each with a lock deadline, and a count of
 * password checks running per address. A caller asks waitMs before a login, calls checkStarted
 * before checking the password, and ends that check with failed or succeeded.
 */
#include "auth/login_throttle.h"

#include "core/security_clock.h"

#include <algorithm>

namespace {

// Enough for every account and address seen recently; beyond it, quiet ones are dropped.
constexpr qsizetype kMaxRemembered = 10000;

} // namespace

LoginThrottle::LoginThrottle(const SecurityClock &clock) : LoginThrottle(clock, Rules{}) {}

LoginThrottle::LoginThrottle(const SecurityClock &clock, const Rules &rules) : m_clock(clock), m_rules(rules)
{
}

QString LoginThrottle::addressKey(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    // An IPv4-mapped IPv6 address becomes its dotted IPv4 form, so one client cannot use both
    // forms to get two counts.
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

qint64 LoginThrottle::remaining(const QHash<QString, Count> &counts, const QString &key, qint64 now) const
{
    const auto it = counts.constFind(key);
    return it == counts.cend() ? 0 : std::max<qint64>(0, it->lockedUntilMs - now);
}

qint64 LoginThrottle::waitMs(const QString &email, const QHostAddress &address) const
{
    const qint64 now = m_clock.nowMs();
    const QString where = addressKey(address);
    qint64 wait = std::max(remaining(m_accounts, email, now), remaining(m_addresses, where, now));
    // With no lock, too many checks already running from the address still impose the first delay.
    if (wait == 0 && m_checks.value(where) >= m_rules.maxChecksPerAddress)
        wait = m_rules.firstDelayMs;
    return wait;
}

void LoginThrottle::checkStarted(const QHostAddress &address)
{
    ++m_checks[addressKey(address)];
}

void LoginThrottle::checkEnded(const QHostAddress &address)
{
    const auto it = m_checks.find(addressKey(address));
    // An address is dropped once its running checks reach zero, so the map holds only addresses
    // that have checks running.
    if (it != m_checks.end() && --it.value() <= 0)
        m_checks.erase(it);
}

void LoginThrottle::addFailure(QHash<QString, Count> &counts, const QString &key, int threshold, qint64 now)
{
    // Pruning only runs when the map is full. It frees space from quiet entries without touching
    // locked ones.
    if (counts.size() >= kMaxRemembered)
        forgetQuiet(counts, now);
    Count &count = counts[key];
    if (count.failures > 0 && now - count.lastFailureMs > m_rules.forgetAfterMs)
        count = Count{};
    ++count.failures;
    count.lastFailureMs = now;
    if (count.failures < threshold)
        return;
    // 1 s at the threshold, then 2 s, 4 s ... up to the ceiling.
    const int doublings = std::min(count.failures - threshold, 30);
    // The cap of 30 doublings keeps the shift well within qint64. With the defaults, the 5th
    // account failure locks for 1000 ms and the 7th for 4000 ms. From the 14th on, 1000 << 9 =
    // 512000 exceeds the ceiling, so the lock stays at 300000 ms.
    const qint64 delay = std::min(m_rules.maxDelayMs, m_rules.firstDelayMs << doublings);
    count.lockedUntilMs = now + delay;
}

void LoginThrottle::forgetQuiet(QHash<QString, Count> &counts, qint64 now)
{
    counts.removeIf([&](const auto &entry) {
        return entry.value().lockedUntilMs <= now &&
               now - entry.value().lastFailureMs > m_rules.forgetAfterMs;
    });
}

void LoginThrottle::failed(const QString &email, const QHostAddress &address)
{
    checkEnded(address);
    const qint64 now = m_clock.nowMs();
    addFailure(m_accounts, email, m_rules.accountFailures, now);
    addFailure(m_addresses, addressKey(address), m_rules.addressFailures, now);
}

void LoginThrottle::succeeded(const QString &email, const QHostAddress &address)
{
    checkEnded(address);
    // Only the account is cleared; the address keeps its failures, since others may share it.
    m_accounts.remove(email);
}

void LoginThrottle::reset()
{
    m_accounts.clear();
    m_addresses.clear();
    m_checks.clear();
}
