#include "utils/error_formatter.h"

#include "l10n/tr3.h"
#include "utils/app_error.h"

namespace {
QRegularExpression pattern(const char *source)
{
    return QRegularExpression(QString::fromLatin1(source), QRegularExpression::UseUnicodePropertiesOption);
}
} // namespace

QString ErrorFormatter::_removePattern(const QString &text, const QRegularExpression &pattern)
{
    QString out = text;
    return out.replace(pattern, QStringLiteral("[已隐藏]"));
}

QString ErrorFormatter::_filterSensitiveInfo(const QString &text)
{
    // Order matters: a whole "uri=" address goes before its parts could be cut apart.
    static const QRegularExpression patterns[] = {
        pattern(R"(uri=https?://[^\s,)]+)"),
        pattern(R"(https?://[^\s,)]+)"),
        pattern(R"(address\s*=\s*[^\s,)]+)"),
        pattern(R"(port\s*=\s*\d+)"),
        pattern(R"([a-zA-Z0-9][-a-zA-Z0-9]{0,62}(\.[a-zA-Z0-9][-a-zA-Z0-9]{0,62})+)"),
    };
    QString out = text;
    for (const QRegularExpression &p : patterns)
        out = _removePattern(out, p);
    return out;
}

QString ErrorFormatter::formatError(const QString &errorText, bool contextShown)
{
    const QString text = _filterSensitiveInfo(errorText);
    if (!contextShown)
        return text;
    if (text.contains(QStringLiteral("Connection")) || text.contains(QStringLiteral("SocketException")) ||
        text.contains(QStringLiteral("ClientException")))
        return tr3(QStringLiteral("网络错误，请稍后重试"), QStringLiteral("網絡錯誤，請稍後重試"),
                   QStringLiteral("Network error, please try again later"));
    return text;
}

QString ErrorFormatter::formatError(const std::exception &error, bool contextShown)
{
    return formatError(errorText(error), contextShown);
}

QString ErrorFormatter::formatError(std::exception_ptr error, bool contextShown)
{
    return formatError(errorText(error), contextShown);
}
