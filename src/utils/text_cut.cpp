#include "utils/text_cut.h"

QString cutToCharacters(const QString &text, qsizetype count)
{
    // Never more characters than UTF-16 units: a short text is kept without a walk.
    if (text.size() <= count)
        return text;
    qsizetype end = 0;
    for (qsizetype n = 0; n < count && end < text.size(); ++n) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return end < text.size() ? text.left(end) + QStringLiteral("...") : text;
}
