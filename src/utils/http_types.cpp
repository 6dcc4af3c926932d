/*
 * Reads a reply's body as text or as JSON, using the charset named in its Content-Type header and
 * falling back to UTF-8.
 */
#include "utils/http_types.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // If several headers share the name, the first one wins, whatever its case.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {
// The charset the content type names, empty when none.
QByteArray namedCharset(const HttpReply &reply)
{
    // Example: `text/html; charset="ISO-8859-1"` gives "iso-8859-1"; the opening quote is optional
    // and the closing one is left out of the capture.
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9._:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charset.match(QString::fromLatin1(reply.header("Content-Type")));
    return match.hasMatch() ? match.captured(1).toLatin1().toLower() : QByteArray();
}
} // namespace

QString HttpReply::decodedText() const
{
    const QByteArray name = namedCharset(*this);
    if (!name.isEmpty() && name != "utf-8" && name != "utf8") {
        QStringDecoder decoder(name.constData());
        // A name Qt does not know leaves the decoder invalid, and the body is read as UTF-8.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

std::optional<QJsonObject> HttpReply::jsonObject() const
{
    const QByteArray name = namedCharset(*this);
    const bool utf8 = name.isEmpty() || name == "utf-8" || name == "utf8";
    QJsonParseError error{};
    // UTF-8 bodies are parsed as they are; others are decoded and re-encoded to UTF-8, the
    // encoding fromJson reads.
    const QJsonDocument doc = QJsonDocument::fromJson(utf8 ? body : decodedText().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}
