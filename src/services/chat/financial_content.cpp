/*
 * Decides by keyword tests whether a text is a financial analysis; both tests need a topic word
 * before length or analysis marks are weighed, so a 150-character text without one never counts.
 */
#include "services/chat/financial_content.h"

#include <initializer_list>

namespace {

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words)
        if (text.contains(QString::fromUtf16(word)))
            return true;
    return false;
}

bool looksLikeAnalysis(const QString &text)
{
    // A colon and a period anywhere count as analysis marks, so "Note: see below." passes even
    // without the words.
    return containsAny(text, {u"analysis", u"分析", u"report"})
           || (text.contains(u':') && text.contains(u'.'));
}

} // namespace

bool FinancialContent::_isFinancialContent(const QString &text)
{
    const QString lower = text.toLower();
    if (!containsAny(lower, {u"financial", u"finance", u"财务", u"财运", u"fortune", u"balance"}))
        return false;
    return lower.size() > 100 || looksLikeAnalysis(lower)
           || (lower.contains(u'：') && lower.contains(u'。'));
}

bool FinancialContent::_isFinancialAnalysisContent(const QString &text)
{
    if (!containsAny(text, {u"financial", u"finance", u"财务", u"财运", u"fortune"}))
        return false;
    return text.size() > 100 || looksLikeAnalysis(text);
}
