// The dream page and the dream result page as the user sees them: the form, the
// loading view, a long interpretation saved to the history, the error view and its
// Retry after the poll gave up.
#include "services/dream/dream_history_service.h"
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Prefix of the task status path; the task id is appended, so task "t1" is polled at
// "/api/dream/status/t1".
const QString kStatus = u"/api/dream/status/"_s;

// Parses JSON text into the reply body; text that fails to parse gives a null document whose
// object() is empty, so a typo in a literal here turns into an empty reply rather than a compile
// error.
FakeReply status(const QByteArray &json) { return FakeReply::json(QJsonDocument::fromJson(json).object()); }

// The same text on every call, which lets the test compare the saved record against a fresh call.
QString longInterpretation()
{
    // A heading and a quote, then twelve sections of two bullets each, mixing CJK and English, so
    // the result view has a long body to lay out and save.
    QString text = u"# 梦境解析\n\n> 梦见白蛇，多主贵人相助。\n\n"_s;
    for (int i = 1; i <= 12; ++i)
        text += u"## 第%1节\n\n- 水木相生，宜静守。\n- The dream points to a helper in the east.\n\n"_s.arg(i);
    return text;
}

// Arguments the result page opens with; requestId picks the status path polled, and name is what
// the saved record's userName must equal.
QVariantMap task(const QString &id)
{
    return {{u"requestId"_s, id},
            {u"dreamContent"_s, u"梦见在山间小路上遇到一条白蛇"_s},
            {u"name"_s, u"王芳"_s},
            {u"gender"_s, u"女"_s},
            {u"birthDate"_s, u"1992-04-16"_s}};
}

} // namespace

class DreamPageViewTest : public QObject
{
    Q_OBJECT

    FakeBackend backend;
    // One harness for all test functions, created in initTestCase, so the route stack and stored
    // credentials carry over from one test to the next.
    std::unique_ptr<ViewHarness> h;

    // Clears the stack down to /home alone and waits up to 5 s until that route shows and the
    // stack has settled.
    bool atHome()
    {
        h->navigator->pushNamedAndRemoveAll(u"/home"_s);
        return QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home"_s && h->stackSettled(); }, 5000);
    }
    bool openResult(const QString &id) { return h->openOverHome(u"/dream-result"_s, task(id)); }

private Q_SLOTS:
    void initTestCase()
    {
        // Speeds every app timer a hundredfold, so polls and transitions fit the waits below;
        // cleanupTestCase sets it back to 1.0.
        Timing::setScale(0.01);
        h = std::make_unique<ViewHarness>();
        // Must come before start so that every request of the app goes to the fake backend.
        h->ctx.pointAt(backend.url());
        QVERIFY(h->start());
        QVERIFY(h->waitPastSplash());
        h->credentials.entries.insert(u"api_token"_s, u"view-session"_s);
    }
    void cleanupTestCase()
    {
        h.reset();
        Timing::setScale(1.0);
    }

    void dreamPageInEveryLook()
    {
        QVERIFY(atHome());
        // Index 1 of the side menu is the dream page, as the wait for baziDreamPage below shows.
        h->menu->setCurrentIndex(1);
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"baziDreamPage"_s); }, 5000));
        h->everyLook({
            .shot = u"dream-page"_s,
            .texts = {{u"dreamTitle"_s, u"八字解梦"_s, u"八字解夢"_s, u"Ask Dreams"_s},
                      {u"dreamSubmitText"_s, u"开始解梦"_s, u"開始解夢"_s, u"Analyze Dream"_s}},
        });
        // Back to the first page, so later tests do not open over the dream page.
        h->menu->setCurrentIndex(0);
    }

    void loadingThenALongInterpretationSaved()
    {
        // The task stays in progress until the test lets it finish.
        backend.setDefault("GET", kStatus + u"t1"_s, status(R"({"status":true,"data":{"status":"processing"}})"));
        QVERIFY(openResult(u"t1"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"dreamLoadingView"_s); }, 5000));
        h->setLook({false, UiLanguage::Zh});
        h->grab(u"dream-result-loading-light-zh"_s);
        h->setLook({true, UiLanguage::En});
        h->grab(u"dream-result-loading-dark-en"_s);

        // The server's 63 % overtakes the simulated bar.
        backend.setDefault("GET", kStatus + u"t1"_s,
                           status(R"({"status":true,"data":{"status":"processing","progress":63}})"));
        // Drops the last character of the shown text (the percent sign) and reads the number:
        // "63%" gives 63.
        const auto shown = [&] { return h->textOf(u"dreamProgressText"_s).chopped(1).toInt(); };
        QVERIFY(QTest::qWaitFor([&] { return shown() >= 63; }, 10000));
        // Below 70: the bar has jumped to the server's value rather than running on past it.
        QVERIFY(shown() < 70);
        h->setLook({false, UiLanguage::ZhHant});
        h->grab(u"dream-result-loading63-light-zht"_s);
        h->setLook({true, UiLanguage::Zh});
        h->grab(u"dream-result-loading63-dark-zh"_s);

        // Built with QJsonDocument rather than a raw literal, since the long content holds
        // newlines and CJK that would need escaping.
        const QByteArray done = QJsonDocument(QJsonObject{
                                                  {u"status"_s, true},
                                                  {u"data"_s, QJsonObject{{u"status"_s, u"completed"_s},
                                                                          {u"content"_s, longInterpretation()}}}})
                                    .toJson(QJsonDocument::Compact);
        backend.setDefault("GET", kStatus + u"t1"_s, status(done));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"dreamResultView"_s); }, 10000));
        // everyLook returns false once it has already recorded a failure, so the test stops here.
        if (!h->everyLook({
                .shot = u"dream-result"_s,
                .texts = {{{}, u"保存结果"_s, u"保存結果"_s, u"Save Result"_s}},
            }))
            return;

        // Saved once, into the history the history page reads.
        QVERIFY(h->click(u"dreamSave"_s));
        // Polled, since the save may finish later; each new DreamHistoryService reads the stored
        // records, and a count of 1 needs the history to be empty before this test.
        QTRY_COMPARE(DreamHistoryService().getAllDreamRecords().size(), 1);
        const DreamRecord saved = DreamHistoryService().getAllDreamRecords().first();
        QCOMPARE(saved.userName, u"王芳"_s);
        QCOMPARE(saved.result.value(u"content"_s).toString(), longInterpretation());
    }

    void errorView()
    {
        // The server reports the task itself as failed, so the page shows the error without
        // offering a retry.
        backend.setDefault("GET", kStatus + u"t2"_s,
                           status(R"({"status":true,"data":{"status":"error","error":"解析失败"}})"));
        QVERIFY(openResult(u"t2"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"dreamErrorView"_s); }, 10000));
        h->setLook({false, UiLanguage::Zh});
        // Lets the error view's transition finish before the picture is taken.
        ViewHarness::settle(300);
        h->grab(u"dream-result-error-light-zh"_s);
        // The task has ended on the server: nothing to ask again.
        QVERIFY(!h->findItem(u"dreamErrorRetry"_s));
        QVERIFY(h->warnings.isEmpty());
    }

    // The poll gave up on failures: Retry asks for the same task again.
    void retryAfterThePollGaveUp()
    {
        const QString path = kStatus + u"t3"_s;
        // Every poll gets a 500, until the page stops polling and offers Retry.
        backend.setDefault("GET", path, FakeReply::json({{u"message"_s, u"down"_s}}, 500));
        QVERIFY(openResult(u"t3"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"dreamErrorRetry"_s); }, 10000));
        if (!h->everyLook({
                .shot = u"dream-result-gave-up"_s,
                .texts = {{u"dreamErrorRetry"_s, u"重试"_s, u"重試"_s, u"Retry"_s},
                          {u"dreamErrorText"_s, u"暂时无法获取解梦结果，请稍后重试"_s, u"暫時無法獲取解夢結果，請稍後重試"_s,
                           u"The interpretation could not be fetched for now; please try again later"_s}},
            }))
            return;
        // Requests made so far, so the check after Retry can demand exactly one more.
        const qsizetype asked = backend.requestsTo(path).size();
        backend.setDefault("GET", path, status(R"({"status":true,"data":{"status":"completed","content":"ok"}})"));
        QVERIFY(h->click(u"dreamErrorRetry"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"dreamResultView"_s); }, 10000));
        // Exactly one new request: Retry asks once, and the completed answer ends the polling.
        QCOMPARE(backend.requestsTo(path).size(), asked + 1);
        QVERIFY(h->warnings.isEmpty());
    }
};

QTEST_MAIN(DreamPageViewTest)
#include "test_dream_page_view.moc"
