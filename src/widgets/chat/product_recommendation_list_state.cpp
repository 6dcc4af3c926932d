/*
 * Drives a QML product list from one backend request. start runs once and spawns run, which waits
 * a start delay and then loops in _loadRecommendations: look up an IP if none was given, send the
 * request, and repeat after a retry delay while the envelope carries the not-ready code. Every
 * ending goes through finish, which stores the envelope, the exception or a local message, clears
 * loading and emits the change signals. errorText, products and featureText are computed from
 * those fields each time they are read, so a locale change only needs the signals, not a reload.
 */
#include "widgets/chat/product_recommendation_list_state.h"

#include "config/api_config.h"
#include "l10n/tr3.h"
#include "pages/chart/bazi_calculator_page_state.h"
#include "providers/locale_provider.h"
#include "services/api/api_service.h"
#include "services/chat/product_recommendations.h"
#include "utils/api_response_handler.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_formatter.h"
#include "utils/spawn.h"
#include "utils/text_cut.h"
#include "utils/timing.h"

#include <QJsonArray>
#include <QLocale>
#include <QUrl>

namespace {
// Shown when there is no reply at all, or when a failed reply has no message of its own.
const QString kFallbackError = QStringLiteral("获取推荐商品失败");

// The code must be a JSON number. A code sent as a string, or missing, never matches, so such an
// envelope counts as a failure.
bool hasCode(const QJsonObject &envelope, int code)
{
    const QJsonValue value = envelope.value(QStringLiteral("code"));
    return value.isDouble() && value.toDouble() == code;
}

QString textOf(const QJsonValue &value) { return value.isString() ? value.toString() : QString(); }

// Prefers the live LocaleProvider's language and falls back to currentUiLanguage when no provider
// instance exists.
UiLanguage uiLanguage()
{
    if (const LocaleProvider *locale = LocaleProvider::instance())
        return locale->uiLanguage();
    return currentUiLanguage();
}
} // namespace

ProductRecommendationListState::ProductRecommendationListState(QObject *parent) : QObject(parent)
{
    // Prices carry the UI language's currency, the title its words.
    if (LocaleProvider *locale = LocaleProvider::instance()) {
        // replyChanged is the notify signal of errorText and featureText, so emitting it makes the
        // view re-read them along with products and title.
        connect(locale, &LocaleProvider::localeChanged, this, [this] {
            Q_EMIT productsChanged();
            Q_EMIT titleChanged();
            Q_EMIT replyChanged();
        });
    }
}

void ProductRecommendationListState::setRequestId(const QString &value)
{
    if (m_requestId == value)
        return;
    m_requestId = value;
    Q_EMIT requestIdChanged();
}

void ProductRecommendationListState::setLanguage(const QString &value)
{
    // An empty code becomes "zh". Setting "" while the language is already "zh" therefore emits
    // nothing.
    const QString language = value.isEmpty() ? QStringLiteral("zh") : value;
    if (m_language == language)
        return;
    m_language = language;
    Q_EMIT languageChanged();
}

void ProductRecommendationListState::setIp(const QString &value)
{
    if (m_ip == value)
        return;
    m_ip = value;
    Q_EMIT ipChanged();
}

// Checked in this order: while loading there is never an error; then a caught exception; then a
// local message from start; then a missing reply. A reply with code 0 is success and gives empty
// text; any other reply gives its message cut to a paragraph.
QString ProductRecommendationListState::errorText() const
{
    if (m_loading)
        return {};
    if (m_failure)
        return ErrorFormatter::formatError(m_failure, true);
    if (!m_message.isEmpty())
        return m_message;
    if (!m_reply)
        return kFallbackError;
    if (hasCode(*m_reply, 0))
        return {};
    const QString message = textOf(m_reply->value(QStringLiteral("message")));
    return message.isEmpty() ? kFallbackError : TextCut::paragraph(message);
}

QVariantList ProductRecommendationListState::products() const
{
    QVariantList cards;
    // Cards exist only for a finished reply with code 0. Each case that gives errorText a text
    // yields an empty list here.
    if (m_loading || m_failure || !m_message.isEmpty() || !m_reply || !hasCode(*m_reply, 0))
        return cards;
    const QJsonArray list =
        m_reply->value(QStringLiteral("data")).toObject().value(QStringLiteral("products")).toArray();
    // Non-object entries are skipped. Each card uses the thumbnail and falls back to the full
    // image only when the thumbnail is missing or not a string.
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            continue;
        const QJsonObject product = item.toObject();
        QString image = textOf(product.value(QStringLiteral("thumbnail")));
        if (image.isEmpty())
            image = textOf(product.value(QStringLiteral("image")));
        cards.append(QVariantMap{
            {QStringLiteral("image"), imageAddress(image)},
            {QStringLiteral("name"), TextCut::name(textOf(product.value(QStringLiteral("name"))))},
            {QStringLiteral("priceText"), priceText(product.value(QStringLiteral("price")))},
            {QStringLiteral("url"), textOf(product.value(QStringLiteral("url")))},
        });
    }
    return cards;
}

QString ProductRecommendationListState::featureText() const
{
    // Reuses products() as the success test, so m_reply is set past this point. A reply whose
    // product list is empty also shows no feature text.
    if (products().isEmpty())
        return {};
    return TextCut::paragraph(
        textOf(m_reply->value(QStringLiteral("data")).toObject().value(QStringLiteral("feature_text"))));
}

QString ProductRecommendationListState::title() const
{
    return tr3(uiLanguage(), QStringLiteral("相关产品推荐"), QStringLiteral("相關產品推薦"),
               QStringLiteral("Related Product Recommendations"));
}

QString ProductRecommendationListState::priceText(const QJsonValue &price)
{
    // The symbol follows the calculator page's language code: "en" gives "$", "zh-TW" gives "NT$",
    // and any other code gives "¥".
    const QString code = BaziCalculatorPageState::_getLanguageCode();
    const QString symbol = code == QLatin1String("en")      ? QStringLiteral("$")
                           : code == QLatin1String("zh-TW") ? QStringLiteral("NT$")
                                                            : QStringLiteral("¥");
    // String prices are kept as written, only cut by TextCut::name. Anything else is read as a
    // number, and a non-number reads as 0, giving for example "¥0".
    if (price.isString())
        return symbol + TextCut::name(price.toString());
    // 99 -> "99", 88.5 -> "88.5": the shortest form that reads back as the same number.
    return symbol + QString::number(price.toDouble(0), 'g', QLocale::FloatingPointShortest);
}

QString ProductRecommendationListState::imageAddress(const QString &address)
{
    // "/img/a.png" becomes the API base URL followed by that path. A full URL or an empty string
    // comes back unchanged.
    return address.startsWith(u'/') ? ApiConfig::baseUrl() + address : address;
}

void ProductRecommendationListState::start()
{
    // m_started makes later calls no-ops, so componentComplete and a direct call together load
    // only once.
    if (m_started)
        return;
    m_started = true;
    // With no request ID nothing is sent. finish records a local message, and errorText shows it
    // ahead of any reply.
    if (m_requestId.isEmpty()) {
        AppLogger::error(QStringLiteral("ProductRecommendationList初始化失败: requestId为空"));
        finish(std::nullopt, nullptr, QStringLiteral("无法加载推荐商品：推荐ID为空"));
        return;
    }
    spawn(run(), QStringLiteral("获取推荐商品失败"));
}

QCoro::Task<> ProductRecommendationListState::run()
{
    co_await Timing::delay(Timing::recommendationListStart, this);
    co_await _loadRecommendations();
}

QCoro::Task<> ProductRecommendationListState::_loadRecommendations()
{
    // Each round is owned by this object: when the list goes away the call is
    // aborted, the wait stops and OwnerGone ends the loop without a word.
    for (;;) {
        try {
            // m_ip is re-read on every round, so when it is empty the IP is looked up again before
            // each retry.
            QString ip = m_ip;
            if (ip.isEmpty())
                ip = co_await _getDeviceIp();
            HttpRequest request = ProductRecommendations::request(m_requestId, m_language, {});
            // `get`'s header set and its "useip", so the server needs no lookup of its own.
            request.headers = ApiService::instance()._headers();
            QUrl url = request.url;
            // The IP is percent-encoded, so characters such as ':' in an IPv6 address stay inside
            // the parameter's value.
            url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&useip=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(ip)),
                         QUrl::StrictMode);
            request.url = url;
            const HttpReply reply = co_await ApiService::instance().send(std::move(request), this);
            // A non-200 status goes to ApiResponseHandler first. If that returns instead of
            // throwing, the body is still decoded below.
            if (reply.statusCode != 200)
                ApiResponseHandler::handleResponse(reply, QStringLiteral("获取推荐商品"));
            const std::optional<QJsonObject> envelope = reply.jsonObject();
            // A body that is not a JSON object is turned into an exception, so it reaches the same
            // catch as network failures.
            if (!envelope)
                throw FormatError(QStringLiteral("the reply is not a JSON object"));
            // Any code other than the not-ready code ends the loop, whether it is success or not.
            // errorText and products later tell which by checking for code 0.
            if (!hasCode(*envelope, ProductRecommendations::notReadyCode)) {
                finish(envelope, nullptr);
                co_return;
            }
        } catch (const std::exception &e) {
            // Any std::exception from this round is logged and handed to finish, and no further
            // rounds follow.
            AppLogger::error(QStringLiteral("获取推荐商品失败"), ::errorText(e));
            finish(std::nullopt, std::current_exception());
            co_return;
        }
        // Reached only after a not-ready reply. It waits the retry delay, then builds and sends a
        // fresh request.
        co_await Timing::delay(Timing::recommendationListRetry, this);
    }
}

QCoro::Task<QString> ProductRecommendationListState::_getDeviceIp()
{
    const QString fallback = QStringLiteral("0.0.0.0");
    try {
        HttpRequest request = ApiService::ipEchoRequest();
        const HttpReply reply = co_await ApiService::instance().send(std::move(request), this);
        if (reply.statusCode != 200)
            co_return fallback;
        co_return reply.text().trimmed();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取IP地址失败"), ::errorText(e));
    }
    co_return fallback;
}

void ProductRecommendationListState::finish(std::optional<QJsonObject> reply, std::exception_ptr failure,
                                            const QString &message)
{
    // All three outcome fields are replaced together, so a new reply never sits beside an old
    // failure. The signals come only after every field is set, so readers see one consistent
    // state.
    m_reply = std::move(reply);
    m_failure = failure;
    m_message = message;
    m_loading = false;
    Q_EMIT replyChanged();
    Q_EMIT productsChanged();
    Q_EMIT loadingChanged();
}
