/*
 * A single shared instance passes chat history and chart storage through to m_chatService, keyed
 * by a chat id built from the chart. It also forwards the analysis request. It trims an analysis
 * reply into a preview: the paragraphs before the first conclusion-like one, followed by a "still
 * thinking" line in the matching language. A failed chart save is logged and rethrown; a failed
 * chart load is logged and returns nullopt.
 */
#include "services/chat/bazi_chat_service.h"

#include "utils/app_error.h"
#include "utils/app_logger.h"

#include <QStringList>

BaziChatService &BaziChatService::instance()
{
    static BaziChatService service;
    return service;
}

// Name, gender and lunar date are joined with underscores, and spaces in the date become
// underscores. For example, name A, gender M and date "1990 5 3" give "bazi_A_M_1990_5_3".
QString BaziChatService::getChatId(const BaziResult &result)
{
    QString lunarDate = result.lunarDate;
    lunarDate.replace(u' ', u'_');
    return QStringLiteral("bazi_") + result.name + u'_' + result.gender + u'_' + lunarDate;
}

void BaziChatService::saveChatHistory(const QString &chatId, const QList<ChatMessage> &messages)
{
    m_chatService.saveChatHistory(chatId, messages);
}

QList<ChatMessage> BaziChatService::loadChatHistory(const QString &chatId) const
{
    return m_chatService.getChatHistory(chatId);
}

void BaziChatService::saveBaziResult(const QString &chatId, const BaziResult &result)
{
    try {
        m_chatService.saveBaziResult(chatId, result);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("保存八字排盘结果失败: ") + chatId, errorText(e));
        throw;
    }
}

std::optional<BaziResult> BaziChatService::getBaziResult(const QString &chatId) const
{
    try {
        return m_chatService.getBaziResult(chatId);
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("获取八字排盘结果失败: ") + chatId, errorText(e));
        return std::nullopt;
    }
}

// The history is written first, so a failed chart save leaves the history already stored.
void BaziChatService::saveBaziAndChatHistory(const QString &chatId, const BaziResult &result,
                                             const QList<ChatMessage> &messages)
{
    saveChatHistory(chatId, messages);
    saveBaziResult(chatId, result);
}

void BaziChatService::clearChatHistory(const QString &chatId)
{
    m_chatService.clearChatHistory(chatId);
    m_chatService.removeBaziResult(chatId);
}

ChatHistories BaziChatService::getAllChatHistories() const { return m_chatService.getAllChatHistories(); }

namespace {

// Any marker found anywhere in the paragraph makes it a conclusion. Otherwise only a paragraph
// under 100 units that mentions a summary word counts.
bool isConclusion(const QString &paragraph)
{
    static const QStringList markers{
        QStringLiteral("【总结】"),        QStringLiteral("【結論】"),       QStringLiteral("【结论】"),
        QStringLiteral("【建议】"),        QStringLiteral("【建議】"),       QStringLiteral("【Summary】"),
        QStringLiteral("【Conclusion】"),  QStringLiteral("【Recommendations】"),
        QStringLiteral("综合以上分析"),    QStringLiteral("綜合以上分析"),   QStringLiteral("In conclusion"),
        QStringLiteral("总的来说"),        QStringLiteral("總的來說"),       QStringLiteral("To summarize"),
    };
    for (const QString &marker : markers)
        if (paragraph.contains(marker))
            return true;
    // A short paragraph that sums up is a conclusion too; a long one may merely mention it.
    return paragraph.size() < 100
           && (paragraph.contains(QStringLiteral("总结")) || paragraph.contains(QStringLiteral("總結"))
               || paragraph.contains(QStringLiteral("summary")));
}

// Reads the reply as English when any of these openings appears anywhere in it.
bool readsEnglish(const QString &text)
{
    for (const char *opening : {"I am", "Based on", "Looking at", "The BaZi", "This person"})
        if (text.contains(QLatin1String(opening)))
            return true;
    return false;
}

// Keeps the first 60 percent, rounded down: 10 units give 6.
QString firstPart(const QString &text) { return text.left(qsizetype(double(text.size()) * 0.6)); }

} // namespace

QString BaziChatService::processAnalysisContent(const QString &text)
{
    try {
        QStringList kept;
        for (const QString &paragraph : text.split(QStringLiteral("\n\n"))) {
            // Everything from the first conclusion on is dropped, later non-conclusion paragraphs
            // included.
            if (isConclusion(paragraph))
                break;
            kept.append(paragraph);
        }
        // Only possible when the very first paragraph is a conclusion; then the raw text is cut to
        // 60 percent instead.
        if (kept.isEmpty())
            return firstPart(text);
        kept.append(readsEnglish(text) ? QStringLiteral("【Still thinking...】") : QStringLiteral("【思考中...】"));
        return kept.join(QStringLiteral("\n\n"));
    } catch (const std::exception &e) {
        AppLogger::error(QStringLiteral("处理API返回的内容失败"), errorText(e));
        return firstPart(text);
    }
}

QCoro::Task<QString> BaziChatService::getBaziAnalysis(BaziResult chart, QObject *owner)
{
    co_return co_await m_chatService.getBaziAnalysis(std::move(chart), owner);
}
