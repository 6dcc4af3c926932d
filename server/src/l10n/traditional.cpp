/*
 * Converts simplified Chinese text to traditional using fixed tables. Phrase replacements run
 * first, then each remaining character is mapped one to one. The character table is built once, on
 * first use.
 */
#include "l10n/traditional.h"

#include "l10n/traditional_table.h"

#include <QHash>
#include <QSet>

namespace Traditional {

namespace {

struct Table
{
    QHash<char16_t, char16_t> map;
    QSet<char16_t> traditionalOnly;

    Table()
    {
        const QString from = QString::fromUtf16(kSimplified);
        const QString to = QString::fromUtf16(kTraditional);
        // Characters are paired by position, stopping at the shorter string; a repeated key keeps
        // its last pairing.
        for (qsizetype i = 0; i < from.size() && i < to.size(); ++i)
            map.insert(from[i].unicode(), to[i].unicode());
        // A traditional form that is not itself a key in the table counts as traditional-only.
        for (const char16_t t : std::as_const(map)) {
            if (!map.contains(t))
                traditionalOnly.insert(t);
        }
    }
};

const Table &table()
{
    // The static local is built on the first call, and C++ initializes it only once even across
    // threads.
    static const Table t;
    return t;
}

} // namespace

QString convert(const QString &simplified)
{
    QString text = simplified;
    // Phrases must go first: they are written in simplified characters, and after the character
    // pass they would no longer match.
    for (int i = 0; i < kPhraseCount; ++i)
        text.replace(QString::fromUtf16(kPhrases[i][0]), QString::fromUtf16(kPhrases[i][1]));
    const auto &map = table().map;
    for (QChar &c : text) {
        const auto it = map.constFind(c.unicode());
        if (it != map.constEnd())
            c = QChar(it.value());
    }
    return text;
}

bool isSimplifiedOnly(QChar c)
{
    return table().map.contains(c.unicode());
}

bool isTraditionalOnly(QChar c)
{
    return table().traditionalOnly.contains(c.unicode());
}

} // namespace Traditional
