// The typing path of a chart analysis: the handler types into the last message of a
// conversation and the chat page's list model takes each step. Per typed character on
// 2,000 messages against 10 (goal: ratio <= 1.2 and under 1 ms), and a check that
// the list each step hands over is shared, never copied.

#include "pages/chat/chat_message_model.h"
#include "services/chat/bazi_analysis_handler.h"
#include "services/chat/bazi_chat_service.h"
#include "support/test_context.h"
#include "utils/timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

SharedMessages conversation(int count)
{
    auto list = std::make_shared<QList<ChatMessage>>();
    for (int i = 0; i < count - 1; ++i)
        list->append(ChatMessage(QStringLiteral("第%1条消息，问一问流年运势与五行喜忌。").arg(i).repeated(4),
                                 i % 2 ? MessageType::ai : MessageType::user,
                                 {.id = QStringLiteral("m%1").arg(i)}));
    list->append(ChatMessage(QStringLiteral("【AI 正在思考...】\n\n【请等待 AI 思考...】"), MessageType::ai,
                             {.id = QStringLiteral("waiting"), .isSending = true}));
    return list;
}

QString analysis()
{
    QStringList paragraphs;
    for (int p = 0; p < 10; ++p)
        paragraphs << QStringLiteral("日主丙火生于卯月，木旺火相，").repeated(20).left(300);
    return paragraphs.join(QStringLiteral("\n\n"));
}

struct Result
{
    double modelUs = 0; // the page's share: the model taking one step and applying it
    double stepUs = 0;  // the whole step, event-loop turn and timer included
    bool shared = true;
    bool reset = false;
};

Result typeOnce(int messages)
{
    SharedMessages list = conversation(messages);
    ChatMessageModel model;
    model.show(*list);
    model.flush();
    bool reset = false;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { reset = true; });

    Result r;
    QElapsedTimer wall, inModel;
    qint64 modelNs = 0;
    int steps = 0;
    qint64 firstNs = -1, lastNs = 0;
    wall.start();
    BaziAnalysisHandler handler(BaziChatService::instance(), BaziResult{}, QStringLiteral("bench"), list,
                                [&](const ChatUpdate &u) {
                                    if (!u.working)
                                        return;
                                    if (u.messages.constData() != list->constData())
                                        r.shared = false;
                                    if (firstNs < 0)
                                        firstNs = wall.nsecsElapsed();
                                    inModel.start();
                                    model.apply(u);
                                    model.flush(); // each typed character in a frame of its own
                                    modelNs += inModel.nsecsElapsed();
                                    lastNs = wall.nsecsElapsed();
                                    ++steps;
                                });
    const ChatMessage target = list->constLast();
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        co_await handler._simulateTypingBaziAnalysis(target, int(list->size()) - 1, analysis());
        done = true;
        loop.quit();
    };
    auto task = run();
    if (!done)
        loop.exec();
    r.modelUs = double(modelNs) / 1e3 / steps;
    r.stepUs = double(lastNs - firstNs) / 1e3 / std::max(1, steps - 1);
    r.reset = reset;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestContext ctx;
    // No pauses: the typing runs as fast as its steps allow.
    Timing::setScale(0);

    std::vector<double> shortModel, longModel, shortStep, longStep;
    bool shared = true, reset = false;
    for (int run = 0; run < 9; ++run) {
        const Result s = typeOnce(10);
        const Result l = typeOnce(2000);
        if (run == 0)
            continue; // warm-up
        shortModel.push_back(s.modelUs);
        longModel.push_back(l.modelUs);
        shortStep.push_back(s.stepUs);
        longStep.push_back(l.stepUs);
        shared = shared && s.shared && l.shared;
        reset = reset || s.reset || l.reset;
    }
    const double sm = median(shortModel), lm = median(longModel);
    const double ss = median(shortStep), ls = median(longStep);
    std::printf("Typing a 3,000-character analysis, per character\n");
    std::printf("  %-44s %12s  %12s\n", "", "10 messages", "2,000");
    std::printf("  %-44s %9.3f us  %9.3f us  ratio %.2f\n", "page model: one row updated and applied", sm, lm,
                lm / sm);
    std::printf("  %-44s %9.3f us  %9.3f us  ratio %.2f  (goal <= 1.2, < 1000 us)\n",
                "whole step: message, update, model, timer", ss, ls, ls / ss);
    std::printf("  %-44s %s\n", "list handed over as a shared copy", shared ? "yes" : "NO");
    std::printf("  %-44s %s\n", "model reset while typing", reset ? "YES" : "no");
    return 0;
}
