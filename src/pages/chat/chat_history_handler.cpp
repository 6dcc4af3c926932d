/*
 * Loads, lists, switches, deletes and clears the chart conversations of the chat page. It writes
 * into a shared message list that the page and any running analysis also hold. Changes to that
 * list are followed by update(), which hands the whole list to the page callback with no changed
 * index. Switching conversation swaps the shared list itself and emits messagesReplaced. Analyses
 * never run inline: they are queued for the next event-loop turn with copies of the chart, id and
 * list, and the coroutines check a QPointer to themselves after each dialog or delay before
 * touching members.
 */
#include "pages/chat/chat_history_handler.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "models/chat/chat_history_item.h"
#include "services/chat/bazi_analysis_handler.h"
#include "services/chat/bazi_chat_service.h"
#include "services/chat/conversation_lists.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// Marker text that planFor reads as a completed analysis in an AI message.
const QString kFinished = QStringLiteral("【分析完成】");
// Marker text planFor reads as a message still gathering basic details; such messages neither
// finish nor interrupt an analysis.
const QString kCollecting = QStringLiteral("【基础信息收集】");

// Notices shared by deleteFromDialog and clearChatHistory, in the current UI language via tr3.
QString clearedText() { return tr3(u"聊天记录已清除", u"聊天記錄已清除", u"Chat history cleared"); }
QString clearFailedText() { return tr3(u"清除聊天记录失败", u"清除聊天記錄失敗", u"Failed to clear chat history"); }

} // namespace

// The page is the QObject parent, so the handler is deleted with it; chatService is held by
// reference and must outlive both the handler and any analysis it queued.
ChatHistoryHandler::ChatHistoryHandler(BaziChatService &chatService, BaziResult chart, QString chatId,
                                       SharedMessages messages, ChatUpdateCallback onUpdate,
                                       std::function<void()> scroll, QObject *page)
    : QObject(page), m_chatService(chatService), m_chart(std::move(chart)), m_chatId(std::move(chatId)),
      m_messages(std::move(messages)), m_onUpdate(std::move(onUpdate)), m_scroll(std::move(scroll))
{
}

void ChatHistoryHandler::update()
{
    // A changedIndex of -1 makes ChatMessageModel::apply rebuild every row rather than one.
    if (m_onUpdate)
        m_onUpdate(ChatUpdate{*m_messages, false, m_chatId, -1, m_messages.get()});
}

void ChatHistoryHandler::replaceMessages(SharedMessages messages)
{
    // The same shared list is already held: no signal is emitted, so listeners do not rebind to
    // the list they already show.
    if (messages == m_messages)
        return;
    m_messages = std::move(messages);
    Q_EMIT messagesReplaced();
}

void ChatHistoryHandler::notice(const QString &text, int durationMs)
{
    Navigator *nav = AppContext::current().navigator;
    // Notices are skipped when there is no navigator or it has no context.
    if (nav && nav->hasContext())
        nav->showMessageBar(text, MessageKind::Info, durationMs);
}

// The first AI message without the collecting marker decides. If it holds the finished marker or
// is longer than 100 characters, the conversation counts as analysed and nothing is planned;
// otherwise it is unfinished and its index is planned for analysis. With no such message (no AI
// message, or only collecting ones) a placeholder is planned. Example: [user, AI with collecting
// marker, empty AI] skips index 1 and stops at 2, so analyseIndex is 2.
ChatHistoryHandler::LoadPlan ChatHistoryHandler::planFor(const QList<ChatMessage> &stored)
{
    if (stored.isEmpty())
        return {.appendPlaceholder = true};
    bool unfinished = false;
    bool analysed = false;
    for (const ChatMessage &m : stored) {
        if (m.type != MessageType::ai)
            continue;
        if (m.content.contains(kFinished) || m.content.size() > 100) {
            analysed = true;
            break;
        }
        // An empty AI message fails this test, so it counts as unfinished.
        if (!m.content.isEmpty() && m.content.contains(kCollecting))
            continue;
        unfinished = true;
        break;
    }
    if (!unfinished && !analysed)
        return {.appendPlaceholder = true};
    if (!unfinished)
        return {};
    // This finds the message the first loop stopped at, since every AI message before it held the
    // collecting marker and was not empty.
    for (int i = 0; i < stored.size(); ++i) {
        const ChatMessage &m = stored.at(i);
        if (m.type == MessageType::ai && (m.content.isEmpty() || !m.content.contains(kCollecting)))
            return {.analyseIndex = i};
    }
    return {};
}

QCoro::Task<> ChatHistoryHandler::loadChatHistory()
{
    try {
        bool live = false;
        // forChat may return a list that another holder is still using; live reports that.
        replaceMessages(ConversationLists::forChat(m_chatId, &live));
        // A live list with a message still sending means a run of this conversation is in
        // progress, so the store is not read over it.
        const bool working = live && std::any_of(m_messages->cbegin(), m_messages->cend(),
                                                 [](const ChatMessage &m) { return m.isSending; });
        if (working) {
            // A run of this conversation is still at work (its page was closed
            // meanwhile): show its list as it is; the run finishes and saves it.
            update();
            if (m_scroll)
                m_scroll();
            co_return;
        }
        // Otherwise the store is the source. Assigning through m_messages changes the shared list
        // in place, so every other holder sees the same messages.
        QList<ChatMessage> loaded = m_chatService.loadChatHistory(m_chatId);
        const int pending = BaziAnalysisHandler::pendingAnalysisIndex(loaded);
        // A pending analysis takes precedence; planFor is consulted only when pendingAnalysisIndex
        // returns a negative index.
        const LoadPlan plan = pending >= 0 ? LoadPlan{} : planFor(loaded);
        if (pending >= 0) {
            // An analysis sent before the app stopped: fetched, never bought again.
            *m_messages = loaded;
            update();
            _resumeBaziAnalysis(pending);
        } else if (plan.appendPlaceholder) {
            loaded.append(ChatMessage(QString(), MessageType::ai));
            *m_messages = loaded;
            update();
            // The empty AI message is saved before its analysis is queued, so the stored
            // conversation already has that bubble.
            m_chatService.saveChatHistory(m_chatId, *m_messages);
            // Index of the appended placeholder: with 3 loaded messages it is 3.
            const int index = int(m_messages->size()) - 1;
            _getAndDisplayBaziAnalysis(m_messages->at(index), index);
        } else {
            *m_messages = loaded;
            update();
            if (plan.analyseIndex >= 0)
                _getAndDisplayBaziAnalysis(m_messages->at(plan.analyseIndex), plan.analyseIndex);
        }
        if (m_scroll)
            m_scroll();
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("加载聊天历史记录失败"), errorText(e));
        // On failure the list is shown as it stands, and no analysis is queued.
        update();
    }
    co_return;
}

void ChatHistoryHandler::_resumeBaziAnalysis(int index)
{
    // The lambda captures values, not this, so the queued call still runs after the handler is
    // deleted. Qt drops it if sessionOwner() is destroyed first. The copied shared pointer means
    // the run writes into the list the page shows.
    QTimer::singleShot(0, sessionOwner(), [service = &m_chatService, chart = m_chart, chatId = m_chatId,
                                           messages = m_messages, onUpdate = m_onUpdate, index] {
        BaziAnalysisHandler::resume(*service, chart, chatId, messages, onUpdate, index);
    });
}

void ChatHistoryHandler::_getAndDisplayBaziAnalysis(const ChatMessage &message, int index)
{
    // Started on the next turn, after the page has shown the list it is given; a run
    // not yet started when the session ends never starts.
    QTimer::singleShot(0, sessionOwner(), [service = &m_chatService, chart = m_chart, chatId = m_chatId,
                                           messages = m_messages, onUpdate = m_onUpdate, message, index] {
        BaziAnalysisHandler::start(*service, chart, chatId, messages, onUpdate, message, index);
    });
}

QCoro::Task<std::optional<QString>> ChatHistoryHandler::showChatHistory()
{
    // self detects whether the handler was deleted while the dialog was open.
    const QPointer<ChatHistoryHandler> self(this);
    try {
        const ChatHistories all = m_chatService.getAllChatHistories();
        if (all.isEmpty()) {
            notice(tr3(u"没有聊天历史记录", u"沒有聊天歷史記錄", u"No chat history"));
            co_return std::nullopt;
        }
        QList<ChatHistoryItem> items;
        for (const auto &[id, messages] : all) {
            // Only ids with the bazi_ prefix and at least one message are listed. An id that
            // fromChatId rejects is logged and left out.
            if (!id.startsWith(QLatin1String("bazi_")) || messages.isEmpty())
                continue;
            try {
                items.append(ChatHistoryItem::fromChatId(id, messages.constLast().timestamp, messages.size()));
            } catch (const std::exception &) {
                AppLogger::error(QStringLiteral("解析聊天ID失败: ") + id);
            }
        }
        // The newest last message comes first; stable_sort keeps store order for equal times.
        std::stable_sort(items.begin(), items.end(), [](const ChatHistoryItem &a, const ChatHistoryItem &b) {
            return a.lastMessageTime > b.lastMessageTime;
        });
        QVariantList rows;
        for (const ChatHistoryItem &item : std::as_const(items))
            rows.append(QVariantMap{{QStringLiteral("chatId"), item.chatId},
                                    {QStringLiteral("name"), item.name},
                                    {QStringLiteral("gender"), item.gender},
                                    {QStringLiteral("lunarDate"), item.lunarDate},
                                    {QStringLiteral("lastMessageTime"), item.lastMessageTime},
                                    {QStringLiteral("messageCount"), item.messageCount}});
        // The dialog receives this handler as "handler", so it can call the Q_INVOKABLE
        // deleteFromDialog while it is open.
        DialogRequest request{QStringLiteral("ChatHistoryDialog"),
                              {{QStringLiteral("items"), rows},
                               {QStringLiteral("currentChatId"), m_chatId},
                               {QStringLiteral("handler"), QVariant::fromValue<QObject *>(this)}}};
        const QVariant chosen = co_await AppContext::nav().showDialog(std::move(request));
        // If the handler was deleted during the dialog, no choice is reported.
        if (!self)
            co_return std::nullopt;
        const QString id = chosen.toString();
        // An empty result, including a non-string one, means no choice.
        if (id.isEmpty())
            co_return std::nullopt;
        // Picking the conversation already shown reloads nothing, but its id is still returned.
        if (id != m_chatId)
            co_await _loadSelectedChatHistory(id);
        co_return id;
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("显示聊天历史记录失败"), errorText(e));
        co_return std::nullopt;
    }
}

// Returns true only when the deleted conversation is the one shown. Deleting another one shows no
// notice and returns false.
bool ChatHistoryHandler::deleteFromDialog(const QString &id)
{
    try {
        deleteChatHistory(id);
    } catch (const std::exception &) {
        notice(clearFailedText());
        return false;
    }
    if (id != m_chatId)
        return false;
    notice(clearedText());
    return true;
}

void ChatHistoryHandler::deleteChatHistory(const QString &id)
{
    try {
        m_chatService.clearChatHistory(id);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("删除聊天记录失败: ") + id, errorText(e));
        // The store's failure is logged and raised again as GeneralError, which deleteFromDialog
        // turns into a notice.
        throw GeneralError(QStringLiteral("删除聊天记录失败: ") + errorText(e));
    }
    // Only the shown conversation's list is emptied. It is cleared in place, so every holder of
    // the shared list sees it empty.
    if (id == m_chatId) {
        m_messages->clear();
        update();
    }
}

QCoro::Task<> ChatHistoryHandler::clearChatHistory()
{
    const QPointer<ChatHistoryHandler> self(this);
    DialogRequest request{QStringLiteral("ConfirmDialog"),
                          {{QStringLiteral("title"), tr3(u"清空聊天", u"清空聊天", u"Clear Chat")},
                           {QStringLiteral("content"), tr3(u"确定要清空聊天记录吗？", u"確定要清空聊天記錄嗎？",
                                                          u"Are you sure you want to clear the chat history?")},
                           {QStringLiteral("confirmText"), tr3(u"确认", u"確認", u"Confirm")},
                           {QStringLiteral("cancelText"), tr3(u"取消", u"取消", u"Cancel")}}};
    const QVariant answer = co_await AppContext::nav().showDialog(std::move(request));
    // The clear proceeds only on an answer that is a bool and true. An invalid result, or a
    // non-bool that converts to true (such as the string "true"), is ignored, as is deletion of
    // the handler during the dialog.
    if (!self || answer.toBool() != true || answer.typeId() != QMetaType::Bool)
        co_return;
    try {
        // The store is cleared first; if that throws, the list stays as shown.
        m_chatService.clearChatHistory(m_chatId);
        m_messages->clear();
        update();
        notice(clearedText());
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("清除聊天历史记录失败"), errorText(e));
        notice(clearFailedText());
    }
}

QCoro::Task<> ChatHistoryHandler::_loadSelectedChatHistory(QString id)
{
    const QPointer<ChatHistoryHandler> self(this);
    try {
        // The id splits on underscores into prefix, name, gender and then the lunar date. Example:
        // bazi_A_male_1990_5_3 gives name A, gender male and lunarDate "1990 5 3". Fewer than four
        // parts is an error.
        const QStringList parts = id.split(u'_');
        if (parts.size() < 4)
            throw GeneralError(tr3(u"无效的聊天ID格式", u"無效的聊天ID格式", u"Invalid chat ID format"));
        const QString name = parts.at(1);
        const QString gender = parts.at(2);
        const QString lunarDate = parts.mid(3).join(u' ');

        std::optional<BaziResult> stored;
        // Reads the stored chart up to three times, with 200 ms waits between reads (two waits at
        // most). It stops early once a read matches the name and has eight characters and a solar
        // date.
        for (int attempt = 0; attempt < 3; ++attempt) {
            stored = m_chatService.getBaziResult(id);
            if (stored && stored->name == name && !stored->eightCharacters.isEmpty() && !stored->solarDate.isEmpty())
                break;
            if (stored)
                AppLogger::warning(QStringLiteral("获取到的八字结果不完整或不匹配: 名称=") + stored->name +
                                   QStringLiteral(", 八字=") + stored->eightCharacters);
            if (attempt < 2) {
                co_await Timing::delay(Timing::Ms{200}, this);
                // If the handler was deleted during the wait, stop before touching members.
                if (!self)
                    co_return;
            }
        }
        // A chart with eight characters is used even if no read fully matched. A mismatched name
        // is replaced by the id's name and saved back.
        if (stored && !stored->eightCharacters.isEmpty()) {
            if (stored->name != name) {
                AppLogger::warning(QStringLiteral("警告：存储的八字结果名称(") + stored->name +
                                   QStringLiteral(")与聊天ID中的名称(") + name + QStringLiteral(")不匹配，尝试修正"));
                stored->name = name;
                m_chatService.saveBaziResult(id, *stored);
            }
            if (stored->eightCharacters.isEmpty() || stored->solarDate.isEmpty() || stored->wuxing.isEmpty())
                AppLogger::warning(QStringLiteral("存储的八字结果缺少关键信息，尝试修复"));
            m_chart = *stored;
        } else {
            AppLogger::warning(QStringLiteral("未找到完整的八字排盘结果，需要从其他来源获取"));
            AppLogger::warning(QStringLiteral("将使用不完整的八字信息，这可能导致后续问题"));
            // Without a usable stored chart, the current chart is reused with the id's name,
            // gender and lunar date, and saved under the new id.
            BaziResult repaired = m_chart;
            repaired.name = name;
            repaired.gender = gender;
            repaired.lunarDate = lunarDate;
            m_chatService.saveBaziResult(id, repaired);
            m_chart = repaired;
        }
        // That conversation's own list: a run of the one shown so far keeps its own.
        bool live = false;
        SharedMessages messages = ConversationLists::forChat(id, &live);
        // A live list already holds the running conversation, so it is not overwritten from the
        // store.
        if (!live)
            *messages = m_chatService.loadChatHistory(id);
        // m_chatId changes before replaceMessages, so a slot on messagesReplaced, and update(),
        // see the new id.
        m_chatId = id;
        replaceMessages(std::move(messages));
        update();
        // Switching starts no analysis, but one already paid for is fetched.
        const int pending = live ? -1 : BaziAnalysisHandler::pendingAnalysisIndex(*m_messages);
        if (pending >= 0)
            _resumeBaziAnalysis(pending);
        if (m_scroll)
            m_scroll();
        notice(tr3(QStringLiteral("已加载 ") + name + QStringLiteral(" 的聊天记录"),
                   QStringLiteral("已加載 ") + name + QStringLiteral(" 的聊天記錄"),
                   QStringLiteral("Loaded chat history for ") + name),
               2000);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("加载选定聊天历史记录失败"), errorText(e));
        // If the handler is gone, there is nothing to update.
        if (!self)
            co_return;
        // If the failure came before replaceMessages, the previous conversation's list is still
        // the one refreshed here.
        update();
        notice(tr3(QStringLiteral("加载聊天记录失败: "), QStringLiteral("加載聊天記錄失敗: "),
                   QStringLiteral("Failed to load chat history: ")) +
               errorText(e));
    }
}
