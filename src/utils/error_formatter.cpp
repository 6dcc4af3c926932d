#include "utils/error_formatter.h"

#include "utils/app_error.h"
#include "utils/error_classifier.h"
#include "utils/text_cut.h"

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

namespace {
// Error keys are for the code: a screen shows what they stand for. A bare key (with
// its "Exception: ") becomes its text alone; a key inside a longer text is replaced.
QString withKeysTranslated(const QString &text)
{
    if (const auto own = ErrorClassifier::keyText(ErrorClassifier::withoutExceptionPrefix(text)))
        return *own;
    static const QRegularExpression key(QStringLiteral("\\berror[A-Z][A-Za-z]*\\b"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : key.globalMatch(text)) {
        const std::optional<QString> own = ErrorClassifier::keyText(m.captured());
        if (!own)
            continue;
        out += text.mid(from, m.capturedStart() - from);
        out += *own;
        from = m.capturedEnd();
    }
    return from == 0 ? text : out + text.mid(from);
}

QString format(ErrorKind kind, const QString &errorText, bool contextShown)
{
    // A server's words may run to megabytes: only what can be shown is filtered, and
    // the filtered text is cut to a paragraph (an address cut in two lies past the cut).
    const QString text =
        TextCut::paragraph(ErrorFormatter::_filterSensitiveInfo(errorText.left(4 * TextCut::paragraphLength)));
    if (!contextShown)
        return text;
    // A foreign text is judged after filtering: a host name that swallowed a word no longer counts.
    if (ErrorClassifier::isConnectionFailure({kind, text}))
        return ErrorClassifier::networkErrorText();
    return withKeysTranslated(text);
}
} // namespace

QString ErrorFormatter::formatError(const QString &errorText, bool contextShown)
{
    return format(ErrorKind::Unknown, errorText, contextShown);
}

QString ErrorFormatter::formatError(const std::exception &error, bool contextShown)
{
    return format(errorKind(error), errorText(error), contextShown);
}

QString ErrorFormatter::formatError(std::exception_ptr error, bool contextShown)
{
    return format(errorKind(error), errorText(error), contextShown);
}
