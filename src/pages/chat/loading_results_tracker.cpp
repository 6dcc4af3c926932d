/*
 * Counts three per-message flags: an assistant error, a spark message still sending, and a waiting
 * bubble. loadingResults() can then be answered from three totals. reset() rebuilds the flags for
 * each index along with the totals. update() swaps one index's flags by taking the old ones out of
 * the totals and adding the new ones.
 */
#include "pages/chat/loading_results_tracker.h"

quint8 LoadingResultsTracker::flagsOf(const ChatMessage &m)
{
    if (m.type != MessageType::ai)
        return 0;
    quint8 flags = 0;
    if (m.isError)
        flags |= Error;
    if (m.isSending && m.isSparkAi)
        flags |= SparkSending;
    if (m.isSending && (m.kind == ChatMessageKind::analysisWaiting || m.kind == ChatMessageKind::loadingStatus))
        flags |= Waiting;
    return flags;
}

void LoadingResultsTracker::count(quint8 flags, int delta)
{
    if (flags & Error)
        m_errors += delta;
    if (flags & SparkSending)
        m_sparkSending += delta;
    if (flags & Waiting)
        m_waiting += delta;
}

void LoadingResultsTracker::reset(const QList<ChatMessage> &messages)
{
    m_flags.clear();
    m_flags.reserve(messages.size());
    m_errors = m_sparkSending = m_waiting = 0;
    for (const ChatMessage &m : messages) {
        m_flags.append(flagsOf(m));
        count(m_flags.constLast(), 1);
    }
}

void LoadingResultsTracker::update(const ChatMessage &message, int index)
{
    // An index outside the list read by the last reset() is ignored, and the counts stay as they
    // were.
    if (index < 0 || index >= m_flags.size())
        return;
    // Subtracting before overwriting keeps each total equal to the number of messages that
    // currently carry that flag.
    count(m_flags.at(index), -1);
    m_flags[index] = flagsOf(message);
    count(m_flags.at(index), 1);
}

bool LoadingResultsTracker::loadingResults(const QList<ChatMessage> &messages)
{
    LoadingResultsTracker tracker;
    tracker.reset(messages);
    return tracker.loadingResults();
}
