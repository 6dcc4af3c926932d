// The quick analysis: the chart template of the chart's language, filled with the
// chart, sent through the conversation storage facade to the chat-completion service.
#include "services/chat/bazi_analysis_service.h"
#include "services/chat/bazi_chat_service.h"
#include "templates/bazi_prompt_templates.h"
#include "unit/api/api_fixture.h"

#include <QJsonArray>
#include <QTest>

namespace {
const QString kPath = QStringLiteral("/v1/chat/completions");

// Builds a fixed chart where only the language changes, so any difference between rows comes from
// the template choice alone. The name, solar date, eight characters and wuxing are the values
// later searched for in the prompt.
BaziResult chart(const QString &language)
{
    BaziResult r;
    r.name = QStringLiteral("林道");
    r.gender = QStringLiteral("女");
    r.lunarDate = QStringLiteral("农历庚午年二月十一");
    r.solarDate = QStringLiteral("1990-03-07");
    r.eightCharacters = QStringLiteral("庚午 己卯 丙子 壬辰");
    r.zodiac = QStringLiteral("马");
    r.wuxing = QStringLiteral("木:1,火:2,土:1,金:1,水:3");
    r.language = language;
    return r;
}

// Wraps a text in the smallest chat-completion body the service reads: one choice whose message
// has role assistant and this content.
FakeReply completion(const QString &text)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), text}};
    return FakeReply::json({{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}});
}
} // namespace

class BaziAnalysisServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs the chart's language with the template language expected to serve it. "ja"
    // has no template of its own, so it must get the English one.
    void templateOfTheChartLanguageFilledWithTheChart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("templateLanguage");
        QTest::newRow("simplified") << "zh" << "zh";
        QTest::newRow("traditional") << "zh-TW" << "zh-TW";
        QTest::newRow("English") << "en" << "en";
        QTest::newRow("another language") << "ja" << "en";
    }
    void templateOfTheChartLanguageFilledWithTheChart()
    {
        QFETCH(QString, language);
        QFETCH(QString, templateLanguage);
        ApiFixture f;
        // Only one scripted reply is given, and the returned answer must equal its content
        // exactly.
        f.backend.script("POST", kPath, completion(QStringLiteral("命盘之中……")));
        const QString answer = runTask(BaziChatService::instance().getBaziAnalysis(chart(language)));
        QCOMPARE(answer, QStringLiteral("命盘之中……"));

        // Exactly one request must reach the endpoint, so no retry or second call is made.
        const auto sent = f.backend.requestsTo(kPath);
        QCOMPARE(sent.size(), 1);
        // The prompt is taken from the content of the first entry in the request's messages array.
        const QString prompt = sent.first()
                                   .json()
                                   .value(QStringLiteral("messages"))
                                   .toArray()
                                   .first()
                                   .toObject()
                                   .value(QStringLiteral("content"))
                                   .toString();
        // Checks the language fallback first, then checks that the sent prompt equals the one the
        // service builds for the same chart.
        QCOMPARE(BaziPromptTemplates::forChartLanguage(language), BaziPromptTemplates::forChartLanguage(templateLanguage));
        QCOMPARE(prompt, BaziAnalysisService::promptFor(chart(language)));
        // Chart values that must appear in the filled prompt. qPrintable names the missing value
        // if the check fails.
        for (const QString &value : {QStringLiteral("林道"), QStringLiteral("庚午 己卯 丙子 壬辰"),
                                     QStringLiteral("木:1,火:2,土:1,金:1,水:3"), QStringLiteral("1990-03-07")})
            QVERIFY2(prompt.contains(value), qPrintable(value));
        // A placeholder token still present would mean the template was sent unfilled.
        QVERIFY(!prompt.contains(QStringLiteral("{eight_characters}")));
        QVERIFY(!prompt.contains(QStringLiteral("{wuxing}")));
    }

    void failureIsLoggedAndRaised()
    {
        ApiFixture f;
        // A 502 with an HTML body instead of JSON makes the completion call fail.
        f.backend.script("POST", kPath, FakeReply::text("<html>down</html>", 502));
        bool raised = false;
        // Any std::exception counts as raised; its type is not checked.
        try {
            runTask(BaziChatService::instance().getBaziAnalysis(chart(QStringLiteral("zh"))));
        } catch (const std::exception &) {
            raised = true;
        }
        QVERIFY(raised);
        // The failure must also be written to the log with this text, not only thrown.
        QVERIFY(f.logText().contains(QStringLiteral("获取八字分析失败")));
    }
};

QTEST_GUILESS_MAIN(BaziAnalysisServiceTest)
#include "test_bazi_analysis_service.moc"
