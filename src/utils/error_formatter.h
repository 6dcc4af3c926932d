#pragma once

#include <QRegularExpression>
#include <QString>
#include <exception>

// The text of a failure that is safe to show: addresses, ports and host names are
// hidden, a network failure becomes one sentence and an error key ("errorServer") the
// text it stands for, both in the UI language; any other text is cut to a paragraph's
// length (utils/text_cut.h).
class ErrorFormatter
{
public:
    // contextShown: the screen that will show the text is still shown.
    static QString formatError(const QString &errorText, bool contextShown);
    static QString formatError(const std::exception &error, bool contextShown);
    static QString formatError(std::exception_ptr error, bool contextShown);

    static QString _filterSensitiveInfo(const QString &text);
    // Every match of pattern replaced by "[已隐藏]".
    static QString _removePattern(const QString &text, const QRegularExpression &pattern);
};
