/*
 * Implements the catalogue calls (content list, category list, view record and like) as thin
 * wrappers that build a path and an optional JSON body and hand both to one shared coroutine. That
 * coroutine checks the token and POSTs. It turns a non-200 status into ApiException with the
 * server's message, and an unparsable or non-object body into a Format ApiException. Each log and
 * error text is prefixed from the call's CallTexts pair, and any exception passing through is
 * logged again with the exception prefix and rethrown.
 */
#include "services/api/api_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/ordered_json.h"
#include "utils/owned_call.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Prefix pairs held as UTF-16 literals and joined to a message through QString::fromUtf16.
struct CallTexts
{
    const char16_t *failed;    // before the server's error text
    const char16_t *exception; // before any exception passing through
};

constexpr CallTexts kContents{u"获取内容列表失败: ", u"获取内容列表异常: "};
constexpr CallTexts kCategories{u"获取分类列表失败: ", u"获取分类列表异常: "};
constexpr CallTexts kView{u"记录内容浏览失败: ", u"记录内容浏览异常: "};
constexpr CallTexts kLike{u"内容点赞失败: ", u"内容点赞异常: "};

// POST path with body (empty for none), then the checks every catalogue call shares.
QCoro::Task<QJsonObject> catalogueCall(ApiService &api, CallTexts texts, QString path, QByteArray body,
                                       QObject *owner)
{
    try {
        co_await api._checkToken();
        HttpRequest request{.method = "POST", .url = ApiService::url(path), .headers = api._headers(), .body = body};
        const HttpReply reply = co_await api.send(std::move(request), owner);
        if (reply.statusCode != 200) {
            const QString message = ApiService::_getErrorMessage(reply);
            AppLogger::error(QString::fromUtf16(texts.failed) + message);
            throw ApiException(message);
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString cause = error.error != QJsonParseError::NoError ? error.errorString()
                                                                            : QStringLiteral("not a JSON object");
            AppLogger::error(QString::fromUtf16(texts.failed) + cause);
            throw ApiException(QString::fromUtf16(texts.failed) + cause, ErrorKind::Format);
        }
        co_return doc.object();
    } catch (const std::exception &e) {
        // A failure thrown above is logged twice: once with the failed prefix, and once here with
        // the exception prefix.
        AppLogger::error(QString::fromUtf16(texts.exception) + errorText(e));
        throw;
    }
}

QString contentPath(qint64 id, const char *action)
{
    return QStringLiteral("/v1/contents/%1/%2").arg(id).arg(QLatin1String(action));
}

} // namespace

QCoro::Task<QJsonObject> ApiService::getContents(std::optional<qint64> categoryId, int page, int pageSize,
                                                 QString type, QObject *owner)
{
    // Members keep this order in the body: page, page_size, category_id only when given, then
    // type.
    OrderedMembers body{{QStringLiteral("page"), page}, {QStringLiteral("page_size"), pageSize}};
    if (categoryId)
        body.append({QStringLiteral("category_id"), double(*categoryId)});
    body.append({QStringLiteral("type"), type});
    return catalogueCall(*this, kContents, QStringLiteral("/v1/contents"), orderedJsonObject(body), owner);
}

QCoro::Task<QJsonObject> ApiService::getCategories(QString type, QObject *owner)
{
    // parent_id is sent as the string "0", not as a number.
    const OrderedMembers body{{QStringLiteral("parent_id"), QStringLiteral("0")}, {QStringLiteral("type"), type}};
    return catalogueCall(*this, kCategories, QStringLiteral("/v1/categories"), orderedJsonObject(body), owner);
}

QCoro::Task<QJsonObject> ApiService::viewContent(qint64 contentId, QObject *owner)
{
    // No body is sent: the id travels in the path, so id 42 gives "/v1/contents/42/view".
    return catalogueCall(*this, kView, contentPath(contentId, "view"), {}, owner);
}

QCoro::Task<QJsonObject> ApiService::likeContent(qint64 contentId, QObject *owner)
{
    return catalogueCall(*this, kLike, contentPath(contentId, "like"), {}, owner);
}
