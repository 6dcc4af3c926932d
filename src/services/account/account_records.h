#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Each account's records (charts, form inputs, conversations, dreams, likes) live in a
// key space of its own in the preferences store; the store shows one account's at a
// time, so another account on the same computer neither sees nor deletes them.
namespace AccountRecords {

// The name of an account's space: a short digest of its e-mail, trimmed and in lower
// case, so an address typed in other capitals finds the same records.
QString scopeFor(const QString &email);

// Makes `email`'s records the ones the store shows. Records written before there were
// spaces (or while no account was known) first move to the account they belong to:
// `storedOwner`, the account whose e-mail the store held, else this one. Announces
// SessionEvents::accountChanged when another account's records were shown before.
void show(const QString &email, const std::optional<QString> &storedOwner, const QStringList &sharedKeys);

// Removes every record of the account shown; the shared keys stay. False when one
// stayed behind (logged).
bool removeShown(const QStringList &sharedKeys);

} // namespace AccountRecords
