#include "services/chat/bazi_analysis_handler.h"

#include "services/api/api_service.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_chat_service.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/credit_rules.h"
#include "utils/error_formatter.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"

#include <QJsonDocument>
#include <QUrl>

using namespace AnalysisTexts;

namespace {

HttpHeaders jsonHeaders(const QString &token)
{
    return {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"X-API-TOKEN", token.toUtf8()}};
}

QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

bool isSessionToken(const std::optional<QString> &token) { return token && !token->isEmpty(); }

} // namespace

BaziAnalysisHandler::BaziAnalysisHandler(BaziChatService &chatService, BaziResult chart, QString chatId,
                                         SharedMessages messages, ChatUpdateCallback onUpdate, QObject *parent)
    : QObject(parent), _baziChatService(chatService), _chatId(std::move(chatId)), _messages(std::move(messages)),
      _onUpdate(std::move(onUpdate)), _baziResult(std::move(chart))
{
    if (!_messages)
        _messages = std::make_shared<QList<ChatMessage>>();
}

BaziAnalysisHandler::~BaziAnalysisHandler() = default;

QPointer<BaziAnalysisHandler> BaziAnalysisHandler::start(BaziChatService &chatService, BaziResult chart,
                                                         QString chatId, SharedMessages messages,
                                                         ChatUpdateCallback onUpdate, ChatMessage message, int index)
{
    auto *handler = new BaziAnalysisHandler(chatService, std::move(chart), std::move(chatId), std::move(messages),
                                            std::move(onUpdate));
    QPointer<BaziAnalysisHandler> guard(handler);
    spawnDetached(handler, handler->getAndDisplayBaziAnalysis(std::move(message), index),
                  QStringLiteral("获取八字分析失败"));
    return guard;
}

void BaziAnalysisHandler::update(bool working, int changedIndex)
{
    if (_onUpdate)
        _onUpdate(ChatUpdate{*_messages, working, _chatId, changedIndex, _messages.get()});
}

void BaziAnalysisHandler::save() { _baziChatService.saveChatHistory(_chatId, *_messages); }

void BaziAnalysisHandler::saveQuietly()
{
    try {
        save();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存聊天记录失败: ") + _chatId, errorText(e));
    }
}

int BaziAnalysisHandler::indexOfId(const QString &id, int hint) const
{
    const QList<ChatMessage> &list = *_messages;
    if (hint >= 0 && hint < list.size() && list.at(hint).id == id)
        return hint;
    for (int i = int(list.size()) - 1; i >= 0; --i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

bool BaziAnalysisHandler::replace(const QString &targetId, int &index, const ChatMessage &message)
{
    index = indexOfId(targetId, index);
    if (index < 0)
        return false;
    (*_messages)[index] = message;
    return true;
}

int BaziAnalysisHandler::append(const ChatMessage &message)
{
    _messages->append(message);
    return int(_messages->size()) - 1;
}

void BaziAnalysisHandler::_changeState(AnalysisState state)
{
    if (state == _currentState)
        return;
    _currentState = state;
    if (state == AnalysisState::polling)
        _isPolling = true;
    else if (state == AnalysisState::completed || state == AnalysisState::failed)
        _isPolling = false;
}

int BaziAnalysisHandler::_findLastAiMessageIndex(const QList<ChatMessage> &messages)
{
    for (int i = int(messages.size()) - 1; i >= 0; --i)
        if (messages.at(i).type == MessageType::ai)
            return i;
    return -1;
}

QCoro::Task<> BaziAnalysisHandler::getAndDisplayBaziAnalysis(ChatMessage message, int index)
{
    const int length = int(_messages->size());
    if (index < 0 || index >= length) {
        AppLogger::error(QStringLiteral("无效的消息索引: ") + QString::number(index) + QStringLiteral("，消息列表长度: ") +
                         QString::number(length));
        co_return;
    }
    const QString targetId = _messages->at(index).id;
    try {
        replace(targetId, index,
                message.copyWith(
                    {.content = analysingText(), .isSending = true, .kind = ChatMessageKind::analysisPending}));
        update(true, index);

        std::optional<QString> requestId;
        try {
            requestId = co_await _requestBaziAnalysis(_baziResult);
        } catch (const OwnerGone &) {
            throw;
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("请求八字分析失败"), errorText(e));
            requestId.reset();
        }
        const bool noCredits = requestId == CreditRules::marker;
        if (!requestId || noCredits) {
            append(ChatMessage(noCredits ? insufficientCreditsText() : requestFailedText(Failure::Submit),
                               MessageType::ai,
                               {.id = ChatMessage::stampedId(QStringLiteral("error_")),
                                .isError = true,
                                .kind = noCredits ? ChatMessageKind::creditNotice : ChatMessageKind::serverError}));
            update(false);
            save();
            co_return;
        }

        // The quick analysis is a free preview: when it cannot be written, a short note
        // stands in its place and the paid analysis goes on.
        std::optional<QString> quick;
        try {
            quick = co_await _baziChatService.getBaziAnalysis(_baziResult, this);
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("快速分析失败"), errorText(e));
        }
        if (quick) {
            co_await _simulateTypingAnalysis(message, index, BaziChatService::processAnalysisContent(*quick));
        } else {
            replace(targetId, index,
                    message.copyWith({.content = quickAnalysisUnavailableText(),
                                      .isSending = false,
                                      .kind = ChatMessageKind::normal}));
            update(true, index);
        }
        save();
        co_await Timing::delay(Timing::afterQuickAnalysis, this);

        const QString waitingId = ChatMessage::stampedId(QStringLiteral("bazi_analysis_result_"));
        _analysisMessageId = waitingId;
        _analysisMessageIndex =
            append(ChatMessage(waitingText(1), MessageType::ai,
                               {.id = waitingId, .isSending = true, .kind = ChatMessageKind::analysisWaiting}));
        update(true);
        save();

        const std::optional<QString> result = co_await _pollBaziAnalysisResult(*requestId);
        if (result == CreditRules::marker) {
            failWaitingBubble(waitingId, insufficientCreditsText(), ChatMessageKind::creditNotice);
            spawn(_getProductRecommendations(*requestId), QStringLiteral("【商品推荐】获取商品推荐出错"));
        } else if (!result || result->isEmpty()) {
            failWaitingBubble(waitingId, requestFailedText(Failure::Poll), _pollFailure);
        }
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取八字分析失败"), errorText(e));
        const ErrorInfo info = _getErrorInfo(e);
        replace(targetId, index,
                message.copyWith({.content = info.title + QStringLiteral(" (") + info.detail + u')',
                                  .isError = true,
                                  .kind = MessageKinds::ofFailure(errorKind(e))}));
        update(false);
        saveQuietly();
    }
}

void BaziAnalysisHandler::failWaitingBubble(const QString &waitingId, const QString &text, ChatMessageKind kind)
{
    int index = _analysisMessageIndex;
    const int found = indexOfId(waitingId, index);
    if (found >= 0)
        (*_messages)[found] =
            _messages->at(found).copyWith({.content = text, .isSending = false, .isError = true, .kind = kind});
    update(false);
    save();
}

QCoro::Task<std::optional<QString>> BaziAnalysisHandler::_requestBaziAnalysis(BaziResult chart)
{
    if (_isPolling)
        co_return std::nullopt;
    _changeState(AnalysisState::submitting);
    _lastResponseBody.reset();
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
        const bool refused = CreditRules::isRefusal(reply, CreditRules::Endpoint::charged);

        if (reply.statusCode == 200) {
            if (refused) {
                _changeState(AnalysisState::failed);
                co_return std::optional<QString>(CreditRules::marker);
            }
            const QJsonValue code = json ? json->value(QStringLiteral("code")) : QJsonValue();
            const QJsonValue message = json ? json->value(QStringLiteral("message")) : QJsonValue();
            const bool codeOk = code.isUndefined() || (code.isDouble() && code.toDouble() == code.toInt());
            const bool messageOk = message.isUndefined() || message.isString();
            if (!json || !codeOk || !messageOk) {
                AppLogger::error(QStringLiteral("解析响应JSON失败"));
                _changeState(AnalysisState::failed);
                co_return std::nullopt;
            }
            const int codeValue = code.isUndefined() ? -1 : code.toInt();
            const QJsonValue id = json->value(QStringLiteral("data")).toObject().value(QStringLiteral("request_id"));
            if (codeValue != 0 || !id.isString() || id.toString().isEmpty()) {
                AppLogger::error(QStringLiteral("八字分析请求失败: ") + message.toString() + QStringLiteral("，错误码: ") +
                                 QString::number(codeValue));
                _changeState(AnalysisState::failed);
                co_return std::nullopt;
            }
            _lastRequestId = id.toString();
            // A copy: QCoro moves from whatever co_return names, members included.
            co_return std::optional<QString>(id.toString());
        }

        AppLogger::error(QStringLiteral("八字分析请求失败，状态码: ") + QString::number(reply.statusCode) +
                         QStringLiteral("，响应内容: ") + body);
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
        _changeState(AnalysisState::failed);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> BaziAnalysisHandler::_pollBaziAnalysisResult(QString requestId)
{
    if (_isPolling)
        co_return std::nullopt;
    _changeState(AnalysisState::polling);
    const auto fail = [this](ChatMessageKind why) -> std::optional<QString> {
        _pollFailure = why;
        _changeState(AnalysisState::failed);
        _isPolling = false;
        return std::nullopt;
    };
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
                    if (status == QLatin1String("completed") && content.isString()) {
                        const QString c = content.toString();
                        if (CreditRules::isRefusalText(c))
                            co_return noCredits();
                        _changeState(AnalysisState::completed);
                        _isPolling = false;
                        co_await _displayBaziAnalysisResult(c);
                        co_return c;
                    }
                    if (status == QLatin1String("processing") && n >= 12 && !_recommendedRequestIds.contains(requestId)) {
                        co_await _getProductRecommendations(requestId);
                        _recommendedRequestIds.insert(requestId);
                    } else if (status == QLatin1String("failed")) {
                        const QJsonValue why = data.value(QStringLiteral("message"));
                        AppLogger::error(QStringLiteral("八字分析失败: ") +
                                         (why.isString() ? why.toString() : QStringLiteral("未知错误")));
                        co_return fail(ChatMessageKind::serverError);
                    }
                } else {
                    AppLogger::error(QStringLiteral("响应数据格式不正确: ") + compact(*json));
                }
            }
            co_await Timing::delay(Timing::analysisPollInterval, this);
            if (n % 10 == 0)
                _updateWaitingMessage(n > 60 ? 3 : n > 20 ? 2 : 1);
        }
        AppLogger::error(QStringLiteral("轮询八字分析结果超时"));
        co_return fail(ChatMessageKind::timeoutError);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("轮询八字分析结果出错"), errorText(e));
        co_return fail(MessageKinds::ofFailure(errorKind(e)));
    }
}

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

QCoro::Task<> BaziAnalysisHandler::_displayBaziAnalysisResult(QString text)
{
    try {
        int index = _analysisMessageId.isEmpty() ? -1 : indexOfId(_analysisMessageId, _analysisMessageIndex);
        if (index < 0) {
            const QList<ChatMessage> &list = *_messages;
            for (int i = int(list.size()) - 1; i >= 0 && index < 0; --i) {
                const ChatMessage &m = list.at(i);
                if (m.type == MessageType::ai && (m.kind == ChatMessageKind::analysisWaiting || m.isSending))
                    index = i;
            }
        }
        if (index < 0) {
            index = append(ChatMessage(waitingText(1), MessageType::ai,
                                       {.id = ChatMessage::stampedId(QStringLiteral("bazi_result_")),
                                        .isSending = true,
                                        .requestId = _lastRequestId,
                                        .kind = ChatMessageKind::analysisWaiting}));
            update(true);
            co_await Timing::delay(Timing::beforeResultTyping, this);
            index = int(_messages->size()) - 1;
        }
        co_await _simulateTypingBaziAnalysis(_messages->at(index), index, text);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("显示八字分析结果时出错"), errorText(e));
        append(ChatMessage(text, MessageType::ai,
                           {.id = ChatMessage::stampedId(QStringLiteral("bazi_error_")), .requestId = _lastRequestId}));
        update(false);
        saveQuietly();
    }
    if (_lastRequestId && !_lastRequestId->isEmpty()) {
        co_await Timing::delay(Timing::beforeRecommendations, this);
        co_await _getProductRecommendations(*_lastRequestId);
    } else {
        AppLogger::error(QStringLiteral("无法获取商品推荐：_lastRequestId为空"));
    }
}

BaziAnalysisHandler::ErrorInfo BaziAnalysisHandler::_getErrorInfo(const std::exception &error)
{
    if (!shownLanguage())
        return {QStringLiteral("Loading..."), ErrorFormatter::formatError(error, false)};
    ErrorInfo info{errorTitleText(), {}};
    if (errorText(error).contains(QStringLiteral("failed_to_get_bazi_result")))
        info.detail = chartFetchFailureText();
    else
        info.detail = ErrorFormatter::formatError(error, true);
    return info;
}
