// The chat page on a 2,000-message conversation in the real window: the time from
// opening it to its first frame (goal < 150 ms), and the frame times while an
// analysis is typed into its last message for 10 s (goal: no frame over 33 ms).
// Runs under the test script's virtual display.

#include "pages/chat/bazi_chat_page_state.h"
#include "services/chat/analysis_texts.h"
#include "services/chat/bazi_analysis_handler.h"
#include "services/chat/bazi_chat_service.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A fixed chart. The chat id derives from it, so the saved history and the page pushed later refer
// to the same conversation.
BaziResult chart()
{
    BaziResult r;
    r.name = QStringLiteral("王芳");
    r.gender = QStringLiteral("女");
    r.lunarDate = QStringLiteral("壬申年三月十五");
    r.solarDate = QStringLiteral("1992-04-16");
    r.eightCharacters = QStringLiteral("壬申 甲辰 丙寅 壬辰");
    r.wuxing = QStringLiteral("木:2,火:1,土:1,金:1,水:3");
    r.language = QStringLiteral("zh");
    return r;
}

// Builds count - 1 alternating messages: even i is an AI Markdown answer with 80 filler
// characters, odd i a user question. A final waiting analysis message brings the total to count,
// so 2000 gives 1999 + 1.
QList<ChatMessage> conversation(int count)
{
    QList<ChatMessage> list;
    // Timestamps one second apart keep the messages in order.
    const QDateTime start(QDate(2025, 6, 1), QTime(9, 0));
    for (int i = 0; i < count - 1; ++i) {
        const bool user = i % 2;
        list.append(ChatMessage(user ? QStringLiteral("第%1个问题：今年的事业运如何？").arg(i)
                                     : QStringLiteral("## 第%1段分析\n\n日主丙火生于辰月，**身旺**，宜金水。").arg(i) +
                                           QString(80, QChar(u'析')),
                                user ? MessageType::user : MessageType::ai,
                                {.id = QStringLiteral("m%1").arg(i), .timestamp = start.addSecs(i)}));
    }
    // The last message is the waiting analysis marker, still sending. The typing run below types
    // into it.
    list.append(ChatMessage(AnalysisTexts::waitingText(1), MessageType::ai,
                            {.id = QStringLiteral("waiting"),
                             .timestamp = start.addSecs(count),
                             .isSending = true,
                             .kind = ChatMessageKind::analysisWaiting}));
    return list;
}

// Nearest-rank percentile over a sorted copy, with index round(p * (n - 1)) clamped to n - 1. For
// n = 100: p = 0.9 gives index 89 and p = 1.0 gives 99, the maximum. An empty series gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The short timings get past the splash screen; the scale returns to 1.0 before typing.
    Timing::setScale(0.01); // through the splash screen quickly
    ViewHarness h;
    if (!h.start()) {
        std::printf("the window did not start\n");
        return 1;
    }
    // Past the splash screen, then signed in.
    QTest::qWaitFor([&] {
        // Either route counts as past the splash, but only once the navigation stack has settled.
        const QString route = h.navigator->currentRoute();
        return (route == QStringLiteral("/home") || route == QStringLiteral("/login")) && h.stackSettled();
    }, 10000);
    // An api_token entry is placed in the harness's credentials before the chat page is pushed.
    h.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("bench-session"));
    const BaziResult c = chart();
    BaziChatService::instance().saveChatHistory(BaziChatService::getChatId(c), conversation(2000));

    QElapsedTimer loading;
    loading.start();
    // Reading the history is timed alone. It is reported as a part of opening, not added to it.
    const qsizetype loaded = BaziChatService::instance().loadChatHistory(BaziChatService::getChatId(c)).size();
    const double loadMs = double(loading.nsecsElapsed()) / 1e6;

    // Opening: from the push to the first frame that shows the page with its list.
    QElapsedTimer open;
    double openMs = -1;
    // Only the first swapped frame in which the messageList item exists sets openMs; the openMs <
    // 0 test keeps later frames from overwriting it.
    QMetaObject::Connection firstFrame = QObject::connect(h.window, &QQuickWindow::frameSwapped, [&] {
        if (openMs < 0 && h.findItem(QStringLiteral("messageList")))
            openMs = double(open.nsecsElapsed()) / 1e6;
    });
    // Started just before the push, so openMs covers building the page and drawing it.
    open.start();
    h.navigator->pushNamedAndRemoveAll(QStringLiteral("/bazi-chat"), QVariant::fromValue(c));
    // If no such frame comes within 10 s, openMs stays -1 and is printed that way.
    QTest::qWaitFor([&] { return openMs >= 0; }, 10000);
    // Disconnected so the frames of the typing run do not reach this lambda.
    QObject::disconnect(firstFrame);
    QTest::qWaitFor([&] { return h.stackSettled(); }, 5000);
    // A further half second lets the opening's trailing frames pass before frame times are
    // collected.
    QTest::qWait(500);

    QQuickItem *page = h.findItem(QStringLiteral("baziChatPage"));
    auto *state = page ? page->findChild<BaziChatPageState *>() : nullptr;
    if (!state) {
        std::printf("the chat page did not open\n");
        return 1;
    }

    // Typing at the real pace, for about ten seconds.
    Timing::setScale(1.0);
    QString text;
    // The mixed Chinese and English text is repeated past 640 characters, then cut to exactly 640.
    while (text.size() < 640)
        text += QStringLiteral("日主丙火生于辰月，木旺火相，宜金水调候。The Day Master is strong. ");
    text = text.left(640);
    std::vector<double> frames;
    QElapsedTimer clock;
    qint64 last = -1;
    // Each swap records the time since the previous swap. The first swap only sets last.
    QObject::connect(h.window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            frames.push_back(double(now - last) / 1e6);
        last = now;
    });
    // The handler works on the page's own shared list and passes every update to the page state.
    const SharedMessages messages = state->sharedMessages();
    BaziAnalysisHandler handler(BaziChatService::instance(), c, state->chatId(), messages,
                                [state](const ChatUpdate &u) { state->_updateState(u); });
    clock.start();
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        // The last message is the waiting marker built by conversation().
        co_await handler._simulateTypingBaziAnalysis(messages->constLast(), int(messages->size()) - 1, text);
        done = true;
        loop.quit();
    };
    auto task = run();
    // The event loop runs only when the coroutine has not already finished, since quit() before
    // exec() would be lost.
    if (!done)
        loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    // 33 ms is about two frames at 60 Hz.
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 33.0; });
    std::printf("Chat page, 2,000 messages\n");
    std::printf("  %-46s %8.1f ms  (%lld messages)\n", "of which reading the stored conversation", loadMs,
                static_cast<long long>(loaded));
    std::printf("  %-46s %8.1f ms  (goal < 150 ms)\n", "open to first frame", openMs);
    std::printf("  typing %d characters for %.1f s: %zu frames\n", int(text.size()), seconds, frames.size());
    std::printf("  %-46s %8.1f ms\n", "frame time p50", percentile(frames, 0.5));
    std::printf("  %-46s %8.1f ms\n", "frame time p90", percentile(frames, 0.9));
    std::printf("  %-46s %8.1f ms\n", "frame time p99", percentile(frames, 0.99));
    // p = 1.0 picks the last sorted value, the longest frame.
    std::printf("  %-46s %8.1f ms\n", "frame time max", percentile(frames, 1.0));
    std::printf("  %-46s %8lld  (goal 0)\n", "frames over 33 ms", static_cast<long long>(over));
    return 0;
}
