// The dream history page as the user sees it: empty, with records, a finished dream
// not saved yet, the delete confirmation and a deletion, in light and dark and the
// three languages.
#include "pages/dream/dream_history_page_state.h"
#include "services/dream/dream_history_service.h"
#include "services/dream/pending_dream_service.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every record is saved on a March 2025 evening at 21:07 and differs by day, which sets the list
// order: days 3, 9 and 5 show as 9, 5, 3.
DreamRecord record(const QString &id, int day, const QString &name, const QString &dream)
{
    DreamRecord r;
    r.id = id;
    r.userName = name;
    r.dreamContent = dream;
    // The result is kept as a JSON object with Markdown under content.
    r.result = QJsonObject{{u"content"_s, u"## 梦境解析\n\n水主财。"_s}};
    r.gender = u"女"_s;
    r.birthDate = u"1992-04-16"_s;
    r.savedAt = QDateTime(QDate(2025, 3, day), QTime(21, 7));
    return r;
}

} // namespace

// One harness for all cases, built in initTestCase; init clears the stores before each case.
class DreamHistoryViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewHarness> h;

    // The page is pushed over home, so it has a way back, then the case waits up to 5 s for it.
    void openHistory()
    {
        QVERIFY(h->openOverHome(u"/dream-history"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"dreamHistoryPage"_s); }, 5000));
        ViewHarness::settle(300);
    }
    // Null when the page is not shown, so callers check it before use.
    DreamHistoryPageState *pageState() const
    {
        QQuickItem *page = h->findItem(u"dreamHistoryPage"_s);
        return page ? page->findChild<DreamHistoryPageState *>() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Timed waits in the app run at a hundredth of their length until cleanupTestCase sets the
        // scale back to 1.0.
        Timing::setScale(0.01);
        h = std::make_unique<ViewHarness>();
        QVERIFY(h->start());
        QVERIFY(h->waitPastSplash());
        // The session token is stored after the splash screen has passed.
        h->credentials.entries.insert(u"api_token"_s, u"view-session"_s);
    }
    void cleanupTestCase()
    {
        h.reset();
        Timing::setScale(1.0);
    }

    // Each case starts from no records.
    void init()
    {
        // Both stores are cleared, since unsavedDreamIsMarked adds a pending dream that would
        // otherwise show in later cases.
        h->ctx.preferences->remove(DreamHistoryService::storageKey);
        h->ctx.preferences->remove(PendingDreamService::storageKey);
    }

    void emptyHistory()
    {
        openHistory();
        const QStringList before = h->warnings;
        if (!h->everyLook({
                .shot = u"dream-history-empty"_s,
                .texts = {{QString(), u"解梦历史"_s, u"解夢歷史"_s, u"Dream History"_s},
                          {u"dreamHistoryEmptyText"_s, u"暂无解梦历史"_s, u"暫無解夢歷史"_s, u"No Dream History"_s},
                          {u"dreamHistoryEmptyHint"_s, u"保存解梦结果后将在此处显示"_s, u"保存解夢結果後將在此處顯示"_s,
                           u"Save dream analysis results to view them here"_s}},
                .enter = [&](const Look &) {
                    // Only the shown items are found.
                    QVERIFY(h->findItem(u"dreamHistoryEmpty"_s));
                    // Loading is over and there is no list, only the empty view.
                    QVERIFY(!h->findItem(u"dreamHistoryLoading"_s));
                    QVERIFY(!h->findItem(u"dreamHistoryList"_s));
                },
            }))
            return;
        QCOMPARE(h->warnings, before);
    }

    void recordsNewestFirst()
    {
        DreamHistoryService service;
        // They are saved in the order 1, 2, 3 but listed 2, 3, 1, by savedAt (9th, 5th, 3rd), not
        // by the order of saving.
        service.saveDreamRecord(record(u"1"_s, 3, u"王芳"_s, u"梦见自己在清澈的河里游泳，水里有很多金色的鱼围着我转，最后游到了一座桥下"_s));
        service.saveDreamRecord(record(u"2"_s, 9, u"Alexandra Montgomery-Smith"_s,
                                       u"I dreamt of a long staircase going up into the clouds, and an old man at the top."_s));
        service.saveDreamRecord(record(u"3"_s, 5, u"李明"_s, u"梦见掉牙"_s));
        openHistory();
        const QStringList before = h->warnings;
        if (!h->everyLook({
                .shot = u"dream-history-records"_s,
                .texts = {{QString(), u"解梦历史"_s, u"解夢歷史"_s, u"Dream History"_s},
                          {u"dreamRecordDate_0"_s, u"2025年3月9日 21:07"_s, u"2025年3月9日 21:07"_s, u"Mar 9, 2025 21:07"_s},
                          {u"dreamRecordDelete_0"_s, u"删除"_s, u"刪除"_s, u"Delete"_s, "tip"}},
                .enter = [&](const Look &) {
                    QCOMPARE(h->textOf(u"dreamRecordName_0"_s), u"Alexandra Montgomery-Smith"_s);
                    QCOMPARE(h->textOf(u"dreamRecordPreview_0"_s), u"I dreamt of a long staircase g..."_s);
                    QCOMPARE(h->textOf(u"dreamRecordName_1"_s), u"李明"_s);
                    QCOMPARE(h->textOf(u"dreamRecordName_2"_s), u"王芳"_s);
                    QCOMPARE(h->textOf(u"dreamRecordPreview_2"_s), u"梦见自己在清澈的河里游泳，水里有很多金色的鱼围着我转，最后游..."_s);
                    QVERIFY(!h->findItem(u"dreamHistoryEmpty"_s));
                    QVERIFY(!h->findItem(u"dreamHistoryLoading"_s));
                },
            }))
            return;
        QCOMPARE(h->warnings, before);
    }

    // Paid for and finished, not saved: listed among the saved ones, marked.
    void unsavedDreamIsMarked()
    {
        // A saved record from 3 March and a pending dream submitted on 9 March at 22:30; the later
        // pending one is listed first and marked.
        DreamHistoryService().saveDreamRecord(record(u"1"_s, 3, u"王芳"_s, u"梦见河"_s));
        QVERIFY(PendingDreamService().add(PendingDream{
            .taskId = u"t9"_s,
            .userName = u"李明"_s,
            .dreamContent = u"梦见自己站在高山顶上，云海翻腾，远处有金色的光"_s,
            .gender = u"男"_s,
            .birthDate = u"1988-08-08"_s,
            .submittedAt = QDateTime(QDate(2025, 3, 9), QTime(22, 30)),
            .result = QJsonObject{{u"content"_s, u"## 梦境解析\n\n登高望远。"_s}}}));
        openHistory();
        const QStringList before = h->warnings;
        if (!h->everyLook({
                .shot = u"dream-history-unsaved"_s,
                .texts = {{QString(), u"解梦历史"_s, u"解夢歷史"_s, u"Dream History"_s},
                          {u"dreamRecordUnsaved_0"_s, u"未保存"_s, u"未保存"_s, u"Not saved"_s}},
                .enter = [&](const Look &) {
                    QCOMPARE(h->textOf(u"dreamRecordName_0"_s), u"李明"_s);
                    QCOMPARE(h->textOf(u"dreamRecordName_1"_s), u"王芳"_s);
                    QVERIFY(!h->findItem(u"dreamRecordUnsavedChip_1"_s));
                },
            }))
            return;
        QCOMPARE(h->warnings, before);
    }

    void deleteAsksThenRemovesTheCard()
    {
        DreamHistoryService service;
        service.saveDreamRecord(record(u"1"_s, 3, u"王芳"_s, u"梦见河"_s));
        service.saveDreamRecord(record(u"2"_s, 9, u"李明"_s, u"梦见山"_s));
        openHistory();
        const QStringList before = h->warnings;
        // The case reads the page's model directly as well as the store.
        DreamHistoryPageState *state = pageState();
        QVERIFY(state);
        QCOMPARE(state->records()->count(), 2);

        // Cancel keeps it.
        h->setLook({false, UiLanguage::Zh});
        QVERIFY(h->click(u"dreamRecordDelete_0"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"confirmCancel"_s); }, 5000));
        ViewHarness::settle(300);
        QCOMPARE(h->textOf(u"confirmContent"_s), u"确定要删除这条解梦记录吗？"_s);
        QCOMPARE(h->textOf(u"confirmOk"_s), u"删除"_s);
        QCOMPARE(h->textOf(u"confirmCancel"_s), u"取消"_s);
        QVERIFY(h->findText(u"删除确认"_s));
        h->grab(u"dream-history-confirm-light-zh"_s);
        QVERIFY(h->click(u"confirmCancel"_s));
        QVERIFY(QTest::qWaitFor([&] { return !h->findItem(u"confirmCancel"_s); }, 5000));
        // Cancel leaves both the store and the page's model at two.
        QCOMPARE(service.getAllDreamRecords().size(), 2);
        QCOMPARE(state->records()->count(), 2);

        // Delete takes the newest card and its stored record.
        h->setLook({true, UiLanguage::En});
        QVERIFY(h->click(u"dreamRecordDelete_0"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"confirmOk"_s); }, 5000));
        ViewHarness::settle(300);
        QVERIFY(h->findText(u"Delete Confirmation"_s));
        h->grab(u"dream-history-confirm-dark-en"_s);
        QVERIFY(h->click(u"confirmOk"_s));
        // QTRY waits for the model to drop, then the store is checked once.
        QTRY_COMPARE(state->records()->count(), 1);
        QCOMPARE(service.getAllDreamRecords().size(), 1);
        // Record 1 (3 March) remains because index 0 was record 2 from 9 March.
        QCOMPARE(service.getAllDreamRecords().first().id, u"1"_s);
        ViewHarness::settle(300);
        QCOMPARE(h->textOf(u"dreamRecordName_0"_s), u"王芳"_s);
        h->grab(u"dream-history-deleted-dark-en"_s);

        // The last one: the empty view.
        QVERIFY(h->click(u"dreamRecordDelete_0"_s));
        QVERIFY(QTest::qWaitFor([&] { return h->findItem(u"confirmOk"_s); }, 5000));
        ViewHarness::settle(300);
        QVERIFY(h->click(u"confirmOk"_s));
        QTRY_VERIFY(h->findItem(u"dreamHistoryEmpty"_s));
        // The look is still dark English, so the empty text is in English.
        QCOMPARE(h->textOf(u"dreamHistoryEmptyText"_s), u"No Dream History"_s);
        QCOMPARE(h->warnings, before);
        // Light English again for any case that follows.
        h->setLook({false, UiLanguage::En});
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(DreamHistoryViewTest)
#include "test_dream_history_view.moc"
