#pragma once

#include <QString>

// Simplified-to-traditional conversion for the texts this server writes: a
// few phrases first (where one simplified character has several traditional
// forms), then character by character.
namespace Traditional {

QString convert(const QString &simplified);
// Characters that this table changes, and their traditional forms.
bool isSimplifiedOnly(QChar c);
bool isTraditionalOnly(QChar c);

} // namespace Traditional
