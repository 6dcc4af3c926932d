#pragma once

#include "models/chat/chat_message.h"

#include <QList>

// Whether the page is loading a backend result: no assistant error, no quick analysis
// still being typed, and a bubble still waiting for the backend's analysis.
// Kept per message, so a typed character re-reads one message, not the conversation.
class LoadingResultsTracker
{
public:
    // Reads the whole list.
    void reset(const QList<ChatMessage> &messages);
    // Only the message at index changed.
    void update(const ChatMessage &message, int index);
    bool loadingResults() const { return m_errors == 0 && m_sparkSending == 0 && m_waiting > 0; }

    static bool loadingResults(const QList<ChatMessage> &messages);

private:
    enum Flag : quint8 { Error = 1, SparkSending = 2, Waiting = 4 };
    static quint8 flagsOf(const ChatMessage &message);
    void count(quint8 flags, int delta);

    QList<quint8> m_flags;
    int m_errors = 0;
    int m_sparkSending = 0;
    int m_waiting = 0;
};
