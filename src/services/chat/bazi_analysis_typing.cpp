// The typing and the product recommendations of a chart analysis run.
#include "services/api/api_service.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_analysis_handler.h"
#include "services/chat/bazi_chat_service.h"
#include "services/chat/product_recommendations.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>

using namespace AnalysisTexts;

namespace {

// Used both to split the text into paragraphs and to join the typed paragraphs.
const QString kParagraphBreak = QStringLiteral("\n\n");

// Stops and drops the cleanup timer however the typing ends; the handler (its
// parent) may already be gone.
auto stopping(QTimer *timer)
{
    // The QPointer turns the guard into a no-op when the timer has already been deleted along with
    // its parent.
    return qScopeGuard([guard = QPointer<QTimer>(timer)] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

} // namespace

// The base pause shrinks as paragraphs get longer, and the clock adds 0 to 9 ms of jitter. For
// example, a 300-unit paragraph at millisecond 457 gives 8 + 7 = 15 ms, and one of 200 units or
// fewer gives 10 to 19 ms.
Timing::Ms BaziAnalysisHandler::quickTypingPause(qsizetype paragraphLength, int clockMillisecond)
{
    const int base = paragraphLength <= 200 ? 10 : paragraphLength <= 500 ? 8 : 5;
    return Timing::Ms{base + clockMillisecond % 10};
}

// A repeating timer, parented to the handler, that removes stray loading-status bubbles while
// typing runs.
QTimer *BaziAnalysisHandler::startCleanup(const QString &targetId)
{
    auto *timer = new QTimer(this);
    // Never a zero interval: on a shrunken clock it would starve the typing itself.
    timer->setInterval(std::max(1, Timing::scaledMs(Timing::typingCleanupInterval)));
    connect(timer, &QTimer::timeout, this, [this, targetId] { cleanupStatusBubble(targetId); });
    timer->start();
    return timer;
}

// Removes at most one bubble per tick: the last AI message, and only if it is a loading status and
// not the message being typed.
void BaziAnalysisHandler::cleanupStatusBubble(const QString &targetId)
{
    const int last = _findLastAiMessageIndex(*_messages);
    if (last < 0)
        return;
    const ChatMessage &message = _messages->at(last);
    if (message.id == targetId || message.kind != ChatMessageKind::loadingStatus)
        return;
    _messages->removeAt(last);
    update(true);
}

// Types one UTF-16 unit at a time, so a surrogate pair shows up over two updates. Each step
// replaces the target by id, with index as a hint. If the target is gone, a GeneralError is
// thrown, and callers catch it.
QCoro::Task<QString> BaziAnalysisHandler::typeParagraphs(QString targetId, int index, QString typed, QString text,
                                                         std::function<ChatMessage(const QString &)> make,
                                                         std::function<Timing::Ms(qsizetype)> pause)
{
    const QStringList paragraphs = text.split(kParagraphBreak);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        // Empty paragraphs add no break of their own. For example, "A\n\n\n\nB" splits into "A",
        // "" and "B", and the result is typed as "A\n\nB".
        if (paragraph.isEmpty())
            continue;
        for (const QChar unit : paragraph) {
            typed.append(unit);
            if (!replace(targetId, index, make(typed)))
                throw GeneralError(QStringLiteral("typing target is gone"));
            update(true, index);
            co_await Timing::delay(pause(paragraph.size()), this);
        }
        // There is no break after the last paragraph.
        if (p != paragraphs.size() - 1) {
            typed += kParagraphBreak;
            if (!replace(targetId, index, make(typed)))
                throw GeneralError(QStringLiteral("typing target is gone"));
            update(true, index);
            co_await Timing::delay(Timing::typingParagraphPause, this);
        }
    }
    co_return typed;
}

// Types the quick analysis into its message. A placeholder is shown first, marked analysisPending
// and isSparkAi, and the message ends as normal. On an error the whole text is shown at once.
QCoro::Task<> BaziAnalysisHandler::_simulateTypingAnalysis(ChatMessage message, int index, QString text)
{
    const QString targetId = message.id;
    const QString analysing = analysingText();
    // Content already in the message is kept, and the typing continues after it.
    const QString start = message.content.isEmpty() ? analysing : message.content;
    try {
        replace(targetId, index,
                message.copyWith(
                    {.content = start, .isSending = true, .isSparkAi = true, .kind = ChatMessageKind::analysisPending}));
        update(true, index);
        co_await Timing::delay(Timing::typingStart, this);

        // The cleanup runs only while typing; the guard stops it on every exit, throws included.
        const auto stopCleanup = stopping(startCleanup(targetId));
        const std::optional<QString> requestId = message.requestId;
        // Captures message by reference, so each typed step copies the current message's fields
        // but uses the fixed pending kind.
        const auto make = [&message, requestId](const QString &typed) {
            return ChatMessage(typed, message.type,
                               {.id = message.id,
                                .timestamp = message.timestamp,
                                .isSending = true,
                                .isError = message.isError,
                                .isSparkAi = true,
                                .isProductRecommendation = message.isProductRecommendation,
                                .requestId = requestId,
                                .language = message.language,
                                .kind = ChatMessageKind::analysisPending,
                                .pendingRequestId = message.pendingRequestId});
        };
        // Chosen before the co_await: g++ 12 destroys a conditional's temporary inside a
        // co_await expression twice.
        const QString before = start == analysing ? QString() : start;
        // The pause is drawn from the current clock's millisecond for every character.
        const QString typed = co_await typeParagraphs(targetId, index, before, text, make, [](qsizetype length) {
            return quickTypingPause(length, AppContext::now().time().msec());
        });
        replace(targetId, index,
                message.copyWith(
                    {.content = typed, .isSending = false, .isSparkAi = true, .kind = ChatMessageKind::normal}));
        update(false, index);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("模拟打字效果失败"), errorText(e));
        // The full text is written at once; if the target is gone, the update covers the whole
        // list.
        if (replace(targetId, index,
                    message.copyWith(
                        {.content = text, .isSending = false, .isSparkAi = true, .kind = ChatMessageKind::normal})))
            update(false, index);
        else
            update(false);
    }
}

// Types the paid analysis into its bubble. finish runs on both success and failure, so the result
// is always stored and the pending request is cleared.
QCoro::Task<> BaziAnalysisHandler::_simulateTypingBaziAnalysis(ChatMessage message, int index, QString text)
{
    const QString targetId = message.id;
    const auto finish = [&](const QString &content) {
        const std::optional<QString> requestId = _lastRequestId ? _lastRequestId : message.requestId;
        // Typed and stored: the paid analysis has arrived, nothing is pending any more.
        const bool found = replace(targetId, index,
                                   message
                                       .copyWith({.content = content,
                                                  .isSending = false,
                                                  .requestId = requestId,
                                                  .kind = ChatMessageKind::normal})
                                       .withPendingRequest(std::nullopt));
        // The bubble went away meanwhile (the conversation was cleared): the paid-for
        // analysis still ends up in the conversation, below what is there now.
        if (!found)
            append(ChatMessage(content, MessageType::ai,
                               {.id = ChatMessage::stampedId(QStringLiteral("bazi_error_")), .requestId = requestId}));
        // The index is passed only when the original bubble was replaced, and -1 when the text was
        // appended.
        update(false, found ? index : -1);
        save();
    };
    try {
        const auto stopCleanup = stopping(startCleanup(targetId));
        // _lastRequestId, set by the submit or by a resume, takes precedence over the message's
        // own id.
        const std::optional<QString> requestId = _lastRequestId ? _lastRequestId : message.requestId;
        const auto make = [&message, requestId](const QString &typed) {
            return ChatMessage(typed, message.type,
                               {.id = message.id,
                                .timestamp = message.timestamp,
                                .isSending = true,
                                .isError = message.isError,
                                .isSparkAi = message.isSparkAi,
                                .isProductRecommendation = message.isProductRecommendation,
                                .requestId = requestId,
                                .language = message.language,
                                .kind = ChatMessageKind::normal,
                                .pendingRequestId = message.pendingRequestId});
        };
        // A waiting or analysing text gives way; anything else stays in front of the result.
        const bool placeholder =
            message.kind == ChatMessageKind::analysisWaiting || message.kind == ChatMessageKind::analysisPending;
        const QString before = placeholder ? QString() : message.content; // outside the co_await, as above
        // A fixed pause per character, whatever the paragraph length.
        const QString typed = co_await typeParagraphs(targetId, index, before, text, make,
                                                      [](qsizetype) { return Timing::typingResultPause; });
        finish(typed);
    } catch (const OwnerGone &) {
        throw;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("模拟打字效果出错"), errorText(e));
        // On an error the untyped full text is still stored through finish.
        finish(text);
    }
}

// Fetches recommendations, retrying while the server answers notReadyCode, for at most
// recommendationRounds requests with recommendationRetry between them. It ends without a card when
// there is no token, a non-200 reply, any other code or no storable products.
QCoro::Task<> BaziAnalysisHandler::_getProductRecommendations(QString requestId)
{
    for (int round = 1;; ++round) {
        // Checked every round, since the poll may have recorded this id meanwhile.
        if (requestId.isEmpty() || _recommendedRequestIds.contains(requestId))
            co_return;
        try {
            const std::optional<QString> token = co_await ApiTokenManager::getToken();
            if (!token || token->isEmpty())
                co_return;
            HttpRequest request = ProductRecommendations::request(requestId, _baziResult.language, *token);
            const HttpReply reply = co_await ApiService::instance().send(request, this);
            if (reply.statusCode != 200) {
                AppLogger::error(QStringLiteral("【商品推荐】获取商品推荐失败: ") + QString::number(reply.statusCode) +
                                 QStringLiteral(", ") + reply.decodedText());
                co_return;
            }
            const std::optional<QJsonObject> json = reply.jsonObject();
            // Thrown into the catch below, where it is logged and the fetch ends.
            if (!json)
                throw FormatError(QStringLiteral("recommendations: no JSON object"));
            const QJsonValue code = json->value(QStringLiteral("code"));
            if (code.isDouble() && code.toInt() == 0 && json->contains(QStringLiteral("data"))) {
                const QJsonArray products =
                    json->value(QStringLiteral("data")).toObject().value(QStringLiteral("products")).toArray();
                const QList<OrderedMembers> stored = ProductRecommendations::storedProducts(products);
                // No card is added and the id is not recorded, so a later call can try again.
                if (stored.isEmpty())
                    co_return;
                _addProductRecommendationCard(requestId, stored);
                _recommendedRequestIds.insert(requestId);
                co_return;
            }
            // Only the not-ready code leads to another round.
            if (!code.isDouble() || code.toInt() != ProductRecommendations::notReadyCode)
                co_return;
        } catch (const OwnerGone &) {
            throw;
        } catch (const std::exception &e) {
            AppLogger::error(QStringLiteral("【商品推荐】获取商品推荐出错"), errorText(e));
            co_return;
        }
        if (round >= recommendationRounds) {
            AppLogger::error(QStringLiteral("【商品推荐】商品推荐一直未就绪，已停止等待"));
            co_return;
        }
        co_await Timing::delay(Timing::recommendationRetry, this);
    }
}

// Adds at most one product card to the whole conversation, whatever its request id; an empty id is
// refused.
void BaziAnalysisHandler::_addProductRecommendationCard(const QString &requestId,
                                                        const QList<OrderedMembers> &products)
{
    if (requestId.isEmpty()) {
        AppLogger::error(QStringLiteral("无法添加产品推荐卡片: requestId为空"));
        return;
    }
    for (const ChatMessage &m : std::as_const(*_messages))
        if (m.isProductRecommendation)
            return;
    append(ChatMessage(ProductRecommendations::messageContent(requestId, products), MessageType::ai,
                       {.id = ChatMessage::stampedId(QStringLiteral("product_recommendation_")),
                        .isProductRecommendation = true,
                        .requestId = requestId,
                        .language = _baziResult.language}));
    update(false);
    saveQuietly();
}
