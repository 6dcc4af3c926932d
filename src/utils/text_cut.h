#pragma once

#include <QString>

// The first `count` characters of text followed by "..." when it is longer. Counted in
// characters (code points), so a character outside the BMP is never cut in half.
QString cutToCharacters(const QString &text, qsizetype count);
