/*
 * Runs one chart analysis over a message list shared with the page. start creates a handler and
 * runs getAndDisplayBaziAnalysis detached, with the handler as owner. The run submits the chart,
 * types the quick preview into the target message, appends a waiting bubble carrying the request
 * id, and hands over to pollAndShow. Messages are found again by id through indexOfId, with the
 * last known index only as a hint, because the list can shift during any await. Each change is
 * pushed through update and stored through save or saveQuietly, and OwnerGone is always rethrown
 * so a deleted handler ends the run without writing anything more.
 */
#include "services/chat/bazi_analysis_handler.h"

#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_chat_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/credit_rules.h"
#include "utils/error_formatter.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"

using namespace AnalysisTexts;

BaziAnalysisHandler::BaziAnalysisHandler(BaziChatService &chatService, BaziResult chart, QString chatId,
                                         SharedMessages messages, ChatUpdateCallback onUpdate, QObject *parent)
    : QObject(parent), _baziChatService(chatService), _chatId(std::move(chatId)), _messages(std::move(messages)),
      _onUpdate(std::move(onUpdate)), _baziResult(std::move(chart))
{
    // A null list is replaced by an empty one, so every later dereference of _messages is valid.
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
    // Taken before spawning: the detached task may delete the handler, and the QPointer then reads
    // null instead of dangling.
    QPointer<BaziAnalysisHandler> guard(handler);
    spawnDetached(handler, handler->getAndDisplayBaziAnalysis(std::move(message), index),
                  QStringLiteral("获取八字分析失败"));
    return guard;
}

void BaziAnalysisHandler::update(bool working, int changedIndex)
{
    // Without a callback the list is still changed and saved; only the notification is skipped.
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
    // The hint is tried first because it is cheap when nothing moved. Otherwise the search runs
    // from the end, so with duplicate ids the last one wins. Example: hint 3, but the message now
    // stands at 5, so the scan returns 5.
    if (hint >= 0 && hint < list.size() && list.at(hint).id == id)
        return hint;
    for (int i = int(list.size()) - 1; i >= 0; --i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

bool BaziAnalysisHandler::replace(const QString &targetId, int &index, const ChatMessage &message)
{
    // index is in/out: the caller's copy becomes the found position, or -1 when the message is
    // gone, and later calls reuse it as their hint.
    index = indexOfId(targetId, index);
    if (index < 0)
        return false;
    (*_messages)[index] = message;
    return true;
}

int BaziAnalysisHandler::append(const ChatMessage &message)
{
    _messages->append(message);
    // The appended message's index, valid only until the list next changes.
    return int(_messages->size()) - 1;
}

void BaziAnalysisHandler::_changeState(AnalysisState state)
{
    // A repeated state does nothing. _isPolling turns on only when entering polling and off only
    // on completed or failed; any other state leaves it as it was.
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
    // An out-of-range index is logged and ends the run before anything is changed or saved.
    if (index < 0 || index >= length) {
        AppLogger::error(QStringLiteral("无效的消息索引: ") + QString::number(index) + QStringLiteral("，消息列表长度: ") +
                         QString::number(length));
        co_return;
    }
    // From here on the id, not the index, identifies the target, since awaits may shift the list.
    const QString targetId = _messages->at(index).id;
    try {
        // Recorded before the submit leaves: a conversation never buys an analysis it
        // could not remember having asked for.
        message.pendingRequestId = QString();
        replace(targetId, index,
                message.copyWith(
                    {.content = analysingText(), .isSending = true, .kind = ChatMessageKind::analysisPending}));
        update(true, index);
        // save raises when the store refuses; that lands in the outer catch, which turns the
        // target into an error bubble.
        save();

        std::optional<QString> requestId;
        try {
            requestId = co_await _requestBaziAnalysis(_baziResult);
        } catch (const OwnerGone &) {
            throw;
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("请求八字分析失败"), errorText(e));
            requestId.reset();
        }
        // The credits refusal arrives in place of a request id, so comparing against the marker
        // separates it from a real id.
        const bool noCredits = requestId == CreditRules::marker;
        if (!requestId || noCredits) {
            // The target stops carrying a pending request. The error bubble carries an empty
            // pending id only when _submitUnanswered says the server may hold the submit.
            clearPending(targetId);
            // Without a reply the server may have taken it: the failure keeps that on
            // record, so nothing submits it again unasked.
            append(ChatMessage(noCredits ? insufficientCreditsText() : requestFailedText(Failure::Submit),
                               MessageType::ai,
                               {.id = ChatMessage::stampedId(QStringLiteral("error_")),
                                .isError = true,
                                .kind = noCredits ? ChatMessageKind::creditNotice : ChatMessageKind::serverError,
                                .pendingRequestId = _submitUnanswered ? std::optional<QString>(QString())
                                                                      : std::nullopt}));
            update(false);
            save();
            co_return;
        }
        // The paid request's id is stored before anything else happens.
        message.pendingRequestId = *requestId;
        // When the target has vanished, the id is still kept in the local copy, which all later
        // replacements start from.
        if (const int at = indexOfId(targetId, index); at >= 0) {
            index = at;
            (*_messages)[at] = _messages->at(at).withPendingRequest(*requestId);
            save();
        }

        // The quick analysis is a free preview: when it cannot be written, a short note
        // stands in its place and the paid analysis goes on.
        std::optional<QString> quick;
        try {
            // Any failure here is only logged: quick stays empty, and the note below takes the
            // preview's place.
            quick = co_await _baziChatService.getBaziAnalysis(_baziResult, this);
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("快速分析失败"), errorText(e));
        }
        if (quick) {
            // What is typed is the processed content, not the raw reply.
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

        // The waiting bubble takes over the pending request in the same save.
        const QString waitingId = ChatMessage::stampedId(QStringLiteral("bazi_analysis_result_"));
        _analysisMessageId = waitingId;
        clearPending(targetId);
        // The id and index are remembered so _displayBaziAnalysisResult finds this bubble later:
        // the id decides, and the index only speeds up the lookup.
        _analysisMessageIndex = append(ChatMessage(
            waitingText(1), MessageType::ai,
            {.id = waitingId, .isSending = true, .kind = ChatMessageKind::analysisWaiting, .pendingRequestId = requestId}));
        update(true);
        save();

        co_await pollAndShow(waitingId, *requestId);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取八字分析失败"), errorText(e));
        // The failure as it is: no "loading" title over an error.
        const int at = indexOfId(targetId, index);
        // The pending id is read from the list, not from the local copy, so the error bubble keeps
        // whatever request the stored message last held.
        const std::optional<QString> pending = at >= 0 ? _messages->at(at).pendingRequestId : std::nullopt;
        replace(targetId, index,
                message
                    .copyWith({.content = _getErrorInfo(e).detail,
                               .isError = true,
                               .kind = MessageKinds::ofFailure(errorKind(e))})
                    .withPendingRequest(pending));
        update(false);
        // Quiet here, because a raising save inside the handler would escape the run.
        saveQuietly();
    }
}

void BaziAnalysisHandler::clearPending(const QString &id)
{
    const int at = indexOfId(id, -1);
    if (at >= 0 && _messages->at(at).pendingRequestId)
        (*_messages)[at] = _messages->at(at).withPendingRequest(std::nullopt);
}

QCoro::Task<> BaziAnalysisHandler::_displayBaziAnalysisResult(QString text)
{
    try {
        // Lookup order: first the remembered waiting bubble by id, then the latest AI message that
        // is waiting or still sending, and only then a new waiting bubble.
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
            // Re-read after the await as the last message, not looked up by id, since the list may
            // have changed meanwhile.
            index = int(_messages->size()) - 1;
        }
        co_await _simulateTypingBaziAnalysis(_messages->at(index), index, text);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("显示八字分析结果时出错"), errorText(e));
        clearPending(_analysisMessageId);
        // On a display error the text is still appended as a plain AI message, so the analysis is
        // not lost.
        append(ChatMessage(text, MessageType::ai,
                           {.id = ChatMessage::stampedId(QStringLiteral("bazi_error_")), .requestId = _lastRequestId}));
        update(false);
        saveQuietly();
    }
    // Recommendations follow whether the display succeeded or failed, but only when a non-empty
    // request id was recorded.
    if (_lastRequestId && !_lastRequestId->isEmpty()) {
        co_await Timing::delay(Timing::beforeRecommendations, this);
        co_await _getProductRecommendations(*_lastRequestId);
    } else {
        AppLogger::error(QStringLiteral("无法获取商品推荐：_lastRequestId为空"));
    }
}

BaziAnalysisHandler::ErrorInfo BaziAnalysisHandler::_getErrorInfo(const std::exception &error)
{
    // Without a shown language the title and detail stay English, and the formatter is called with
    // false. With a language, a chart fetch failure gets its own localized text, and any other
    // error is formatted with true.
    if (!shownLanguage())
        return {QStringLiteral("Loading..."), ErrorFormatter::formatError(error, false)};
    ErrorInfo info{errorTitleText(), {}};
    if (errorText(error).contains(QStringLiteral("failed_to_get_bazi_result")))
        info.detail = chartFetchFailureText();
    else
        info.detail = ErrorFormatter::formatError(error, true);
    return info;
}
