// The backend requests of a chart analysis run: the submit and the status poll.
#include "services/api/api_service.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_analysis_handler.h"
#include "utils/api_token_manager.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/credit_rules.h"
#include "utils/ordered_json.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"

#include <QJsonDocument>
#include <QUrl>

using namespace AnalysisTexts;

namespace {

// Headers shared by the submit and the poll; the session token travels as UTF-8 bytes in
// X-API-TOKEN.
HttpHeaders jsonHeaders(const QString &token)
{
    return {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"X-API-TOKEN", token.toUtf8()}};
}

// One-line JSON text of an object, used here only to log a poll reply whose shape is unexpected.
QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// A token counts only when it is present and non-empty, so both a missing token and an empty
// string stop a request before anything is sent.
bool isSessionToken(const std::optional<QString> &token) { return token && !token->isEmpty(); }

} // namespace

// Handles only the failures of a poll. The marker gets the credit notice plus a recommendations
// fetch that is not awaited. A missing or empty result gets the failure text, with the kind the
// poll stored in _pollFailure. A real result needs nothing here, because the poll has already
// displayed it before returning.
QCoro::Task<> BaziAnalysisHandler::pollAndShow(QString waitingId, QString requestId)
{
    const std::optional<QString> result = co_await _pollBaziAnalysisResult(requestId);
    if (result == CreditRules::marker) {
        failWaitingBubble(waitingId, insufficientCreditsText(), ChatMessageKind::creditNotice);
        spawn(_getProductRecommendations(requestId), QStringLiteral("【商品推荐】获取商品推荐出错"));
    } else if (!result || result->isEmpty()) {
        failWaitingBubble(waitingId, requestFailedText(Failure::Poll), _pollFailure);
    }
}

// Finds the waiting bubble by id, starting from the remembered index. If found, it becomes an
// error with the given text and kind, and its pending request is cleared so pendingAnalysisIndex
// no longer picks it up on a later opening. Update and save run even when nothing was found.
void BaziAnalysisHandler::failWaitingBubble(const QString &waitingId, const QString &text, ChatMessageKind kind)
{
    int index = _analysisMessageIndex;
    const int found = indexOfId(waitingId, index);
    if (found >= 0)
        (*_messages)[found] = _messages->at(found)
                                  .copyWith({.content = text, .isSending = false, .isError = true, .kind = kind})
                                  .withPendingRequest(std::nullopt);
    update(false);
    save();
}

// Returns the server's request id on success, CreditRules::marker when the reply is a credit
// refusal, and nullopt otherwise. Each failure path leaves the state failed. Nothing is sent while
// a poll is marked as running.
QCoro::Task<std::optional<QString>> BaziAnalysisHandler::_requestBaziAnalysis(BaziResult chart)
{
    if (_isPolling)
        co_return std::nullopt;
    _changeState(AnalysisState::submitting);
    // Cleared at the start of a run so the body and the unanswered flag from an earlier submit
    // cannot be read as this one's.
    _lastResponseBody.reset();
    _submitUnanswered = false;
    try {
        const std::optional<QString> token = co_await ApiTokenManager::getToken();
        if (!isSessionToken(token)) {
            AppLogger::error(QStringLiteral("请求八字分析失败：未找到用户Token"));
            _changeState(AnalysisState::failed);
            co_return std::nullopt;
        }
        HttpRequest request;
        request.method = "POST";
        request.url = ApiService::url(QStringLiteral("/ai/submit"));
        request.headers = jsonHeaders(*token);
        request.headers.insert("Content-Type", "application/json; charset=utf-8");
        // The chart fields, plus a fixed question and prompt_type "1".
        request.body = orderedJsonObject({
            {QStringLiteral("name"), chart.name},
            {QStringLiteral("userInfo"), chart.eightCharacters},
            {QStringLiteral("question"), QStringLiteral("我想了解我的八字运势")},
            {QStringLiteral("language"), chart.language},
            {QStringLiteral("solar_date"), chart.solarDate},
            {QStringLiteral("lunar_date"), chart.lunarDate},
            {QStringLiteral("gender"), chart.gender},
            {QStringLiteral("wuxing"), chart.wuxing},
            {QStringLiteral("zodiac"), chart.zodiac},
            {QStringLiteral("prompt_type"), QStringLiteral("1")},
        });
        const HttpReply reply = co_await ApiService::instance().send(request, this);
        const QString body = reply.decodedText();
        _lastResponseBody = body;
        const std::optional<QJsonObject> json = reply.jsonObject();
        // Computed once, before the status split, so a refusal is reported for both 200 and
        // non-200 replies.
        const bool refused = CreditRules::isRefusal(reply, CreditRules::Endpoint::charged);

        if (reply.statusCode == 200) {
            if (refused) {
                _changeState(AnalysisState::failed);
                co_return std::optional<QString>(CreditRules::marker);
            }
            const QJsonValue code = json ? json->value(QStringLiteral("code")) : QJsonValue();
            const QJsonValue message = json ? json->value(QStringLiteral("message")) : QJsonValue();
            // The code must be absent or a whole number: 0 passes, while 1.5 differs from its int
            // conversion and the reply is treated as malformed.
            const bool codeOk = code.isUndefined() || (code.isDouble() && code.toDouble() == code.toInt());
            const bool messageOk = message.isUndefined() || message.isString();
            if (!json || !codeOk || !messageOk) {
                AppLogger::error(QStringLiteral("解析响应JSON失败"));
                _changeState(AnalysisState::failed);
                co_return std::nullopt;
            }
            // An absent code becomes -1, so a 200 reply without a code fails the check below and
            // is logged with -1.
            const int codeValue = code.isUndefined() ? -1 : code.toInt();
            const QJsonValue id = json->value(QStringLiteral("data")).toObject().value(QStringLiteral("request_id"));
            if (codeValue != 0 || !id.isString() || id.toString().isEmpty()) {
                AppLogger::error(QStringLiteral("八字分析请求失败: ") + message.toString() + QStringLiteral("，错误码: ") +
                                 QString::number(codeValue));
                _changeState(AnalysisState::failed);
                co_return std::nullopt;
            }
            // Kept for the result typing, which prefers it over the message's own request id.
            _lastRequestId = id.toString();
            // A copy: QCoro moves from whatever co_return names, members included.
            co_return std::optional<QString>(id.toString());
        }

        AppLogger::error(QStringLiteral("八字分析请求失败，状态码: ") + QString::number(reply.statusCode) +
                         QStringLiteral("，响应内容: ") + body);
        // A non-200 reply still returns the marker when it was a refusal, so the caller can show
        // the credit notice.
        if (!json)
            AppLogger::error(QStringLiteral("解析非200响应JSON失败"));
        _changeState(AnalysisState::failed);
        if (refused)
            co_return std::optional<QString>(CreditRules::marker);
        co_return std::nullopt;
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("请求八字分析出错"), errorText(e));
        const ErrorKind kind = errorKind(e);
        // Only connection and timeout errors mark the submit as unanswered, since the request may
        // still have reached the server; any other error leaves the flag false.
        _submitUnanswered = kind == ErrorKind::Connection || kind == ErrorKind::Timeout;
        _changeState(AnalysisState::failed);
        co_return std::nullopt;
    }
}

// Polls the status endpoint up to pollAttempts times. It returns the content once it is completed
// and displayed, the marker on a credit refusal, or nullopt with _pollFailure holding the reason.
// Nothing starts while _isPolling is set.
QCoro::Task<std::optional<QString>> BaziAnalysisHandler::_pollBaziAnalysisResult(QString requestId)
{
    if (_isPolling)
        co_return std::nullopt;
    _changeState(AnalysisState::polling);
    // Stores the reason that pollAndShow reads, marks the run failed and clears the polling flag.
    const auto fail = [this](ChatMessageKind why) -> std::optional<QString> {
        _pollFailure = why;
        _changeState(AnalysisState::failed);
        _isPolling = false;
        return std::nullopt;
    };
    // Sets no _pollFailure, because pollAndShow checks for the marker first.
    const auto noCredits = [this]() -> std::optional<QString> {
        _changeState(AnalysisState::failed);
        _isPolling = false;
        return CreditRules::marker;
    };
    try {
        const std::optional<QString> token = co_await ApiTokenManager::getToken();
        if (!isSessionToken(token)) {
            AppLogger::error(QStringLiteral("轮询八字分析失败：未找到用户Token"));
            co_return fail(ChatMessageKind::otherError);
        }
        _updateWaitingMessage(1);
        HttpRequest request;
        // The id is the server's; encoded, it stays one path segment.
        request.url = QUrl(ApiService::url(QStringLiteral("/ai/status/")).toString() +
                           QString::fromLatin1(QUrl::toPercentEncoding(requestId)));
        request.headers = jsonHeaders(*token);

        // A state change made elsewhere breaks the loop, and that exit is reported below as a
        // timeout.
        for (int n = 1; n <= pollAttempts; ++n) {
            if (_currentState != AnalysisState::polling)
                break;
            std::optional<HttpReply> sent;
            try {
                sent = co_await ApiService::instance().send(request, this);
            } catch (const std::exception &e) {
                // A lost, cut or slow reply is one failed attempt: the paid analysis goes on.
                AppLogger::error(QStringLiteral("轮询八字分析结果出错"), errorText(e));
            }
            // When the send threw there is no reply, so the refusal check is skipped for this
            // attempt.
            const HttpReply reply = sent.value_or(HttpReply{});
            const std::optional<QJsonObject> json = reply.jsonObject();
            if (sent && CreditRules::isRefusal(reply, CreditRules::Endpoint::charged))
                co_return noCredits();
            if (reply.statusCode == 200) {
                if (!json) {
                    AppLogger::error(QStringLiteral("解析响应JSON失败"));
                } else if (json->value(QStringLiteral("status")).toBool() &&
                           json->value(QStringLiteral("data")).isObject()) {
                    const QJsonObject data = json->value(QStringLiteral("data")).toObject();
                    const QString status = data.value(QStringLiteral("status")).toString();
                    const QJsonValue content = data.value(QStringLiteral("content"));
                    // A completed status without string content is not accepted, and polling goes
                    // on.
                    if (status == QLatin1String("completed") && content.isString()) {
                        const QString c = content.toString();
                        // The content itself may be the refusal text, which also yields the marker
                        // instead of being displayed.
                        if (CreditRules::isRefusalText(c))
                            co_return noCredits();
                        // Set before the typing is awaited, so the run already counts as completed
                        // while the text is being typed.
                        _changeState(AnalysisState::completed);
                        _isPolling = false;
                        co_await _displayBaziAnalysisResult(c);
                        co_return c;
                    }
                    // From attempt 12 onward, while the analysis is still processing,
                    // recommendations are fetched once per request id. The fetch is awaited, so
                    // polling pauses meanwhile. The id is recorded whatever the outcome, so this
                    // poll does not ask again.
                    if (status == QLatin1String("processing") && n >= 12 && !_recommendedRequestIds.contains(requestId)) {
                        co_await _getProductRecommendations(requestId);
                        _recommendedRequestIds.insert(requestId);
                    } else if (status == QLatin1String("failed")) {
                        const QJsonValue why = data.value(QStringLiteral("message"));
                        AppLogger::error(QStringLiteral("八字分析失败: ") +
                                         (why.isString() ? why.toString() : QStringLiteral("未知错误")));
                        // The server's message is logged, or a fallback text when it is not a
                        // string, and the run ends as a server error.
                        co_return fail(ChatMessageKind::serverError);
                    }
                } else {
                    // Covers a 200 reply whose status is false or whose data is not an object; it
                    // is logged and the next attempt follows.
                    AppLogger::error(QStringLiteral("响应数据格式不正确: ") + compact(*json));
                }
            }
            // Each attempt that did not end the run waits here, whether it failed or was still
            // processing.
            co_await Timing::delay(Timing::analysisPollInterval, this);
            // Every tenth attempt refreshes the waiting text: attempts 10 and 20 show stage 1,
            // attempts 30 to 60 show stage 2, and attempts from 70 on show stage 3.
            if (n % 10 == 0)
                _updateWaitingMessage(n > 60 ? 3 : n > 20 ? 2 : 1);
        }
        // Reached when the attempts run out or the state changed.
        AppLogger::error(QStringLiteral("轮询八字分析结果超时"));
        co_return fail(ChatMessageKind::timeoutError);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("轮询八字分析结果出错"), errorText(e));
        // Any other error maps its error kind to the failure message kind.
        co_return fail(MessageKinds::ofFailure(errorKind(e)));
    }
}

// Rewrites the last AI message that is not a product card into the waiting text for the given
// stage. It goes by position, not by id, and does nothing when there is no such message.
void BaziAnalysisHandler::_updateWaitingMessage(int stage)
{
    QList<ChatMessage> &list = *_messages;
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        if (list.at(i).type == MessageType::ai && !list.at(i).isProductRecommendation) {
            list[i] = list.at(i).copyWith(
                {.content = waitingText(stage), .isSending = true, .kind = ChatMessageKind::analysisWaiting});
            update(true, i);
            return;
        }
    }
}
