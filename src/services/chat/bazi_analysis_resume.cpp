// Picking up a chart analysis that was sent before the app or the session stopped.
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_analysis_handler.h"
#include "services/chat/bazi_chat_service.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"

using namespace AnalysisTexts;

namespace {

// Where the analysis itself goes: the waiting bubble, or the result it was being
// typed into. The message the run was started for (its quick preview) is never one.
bool receivesTheResult(const ChatMessage &m)
{
    if (m.kind == ChatMessageKind::analysisWaiting)
        return true;
    if (m.kind == ChatMessageKind::analysisPending || m.isSparkAi)
        return false;
    return m.id.startsWith(QLatin1String("bazi_analysis_result_")) || m.id.startsWith(QLatin1String("bazi_result_"));
}

} // namespace

int BaziAnalysisHandler::pendingAnalysisIndex(const QList<ChatMessage> &messages)
{
    for (int i = 0; i < messages.size(); ++i)
        if (messages.at(i).pendingRequestId)
            return i;
    return -1;
}

QPointer<BaziAnalysisHandler> BaziAnalysisHandler::resume(BaziChatService &chatService, BaziResult chart,
                                                          QString chatId, SharedMessages messages,
                                                          ChatUpdateCallback onUpdate, int index)
{
    auto *handler = new BaziAnalysisHandler(chatService, std::move(chart), std::move(chatId), std::move(messages),
                                            std::move(onUpdate));
    QPointer<BaziAnalysisHandler> guard(handler);
    spawnDetached(handler, handler->resumeBaziAnalysis(index), QStringLiteral("获取八字分析失败"));
    return guard;
}

QCoro::Task<> BaziAnalysisHandler::resumeBaziAnalysis(int index)
{
    if (index < 0 || index >= _messages->size() || !_messages->at(index).pendingRequestId)
        co_return;
    const ChatMessage marked = _messages->at(index);
    const QString requestId = *marked.pendingRequestId;
    if (requestId.isEmpty()) {
        // The submit left and no reply came: it may have been charged. Sending it
        // again is the user's choice (Retry), never done unasked.
        if (marked.isError)
            co_return;
        (*_messages)[index] = marked.copyWith({.content = requestFailedText(Failure::Submit),
                                               .isSending = false,
                                               .isError = true,
                                               .kind = ChatMessageKind::serverError});
        update(false);
        saveQuietly();
        co_return;
    }
    AppLogger::info(QStringLiteral("继续获取未完成的八字分析"));
    try {
        _lastRequestId = requestId;
        QString waitingId = marked.id;
        if (receivesTheResult(marked)) {
            (*_messages)[index] = marked.copyWith({.content = waitingText(1),
                                                   .isSending = true,
                                                   .isError = false,
                                                   .kind = ChatMessageKind::analysisWaiting});
        } else {
            // Stopped before its waiting bubble: the message keeps what it shows (a
            // preview still on its way is given up), and the bubble follows.
            const bool unfinished = marked.kind == ChatMessageKind::analysisPending;
            (*_messages)[index] =
                marked
                    .copyWith({.content = unfinished ? quickAnalysisUnavailableText() : marked.content,
                               .isSending = false,
                               .kind = unfinished ? ChatMessageKind::normal : marked.kind})
                    .withPendingRequest(std::nullopt);
            waitingId = ChatMessage::stampedId(QStringLiteral("bazi_analysis_result_"));
            index = append(ChatMessage(waitingText(1), MessageType::ai,
                                       {.id = waitingId,
                                        .isSending = true,
                                        .kind = ChatMessageKind::analysisWaiting,
                                        .pendingRequestId = requestId}));
        }
        _analysisMessageId = waitingId;
        _analysisMessageIndex = index;
        update(true);
        save();
        co_await pollAndShow(waitingId, requestId);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        // The request stays on record: the next opening tries again.
        AppLogger::error(QStringLiteral("获取八字分析失败"), errorText(e));
        update(false);
    }
}
