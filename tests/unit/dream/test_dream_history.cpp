// The dream record's stored form, the history store with its limit and damaged
// entries, the history page's logic, and the session wipe taking the records.
#include "../api/api_fixture.h"
#include "models/dream/dream_record.h"
#include "pages/dream/dream_history_page_state.h"
#include "pages/dream/dream_result_page_state.h"
#include "providers/user_provider.h"
#include "services/dream/dream_history_service.h"
#include "utils/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// The storage key is written out literally so that the tests pin its value and read the raw stored
// list directly.
const QString kKey = QStringLiteral("dream_history_records");

// Builds a record with fixed content. The user name repeats the id, so records are told apart in
// page rows.
DreamRecord sample(const QString &id, const QDateTime &savedAt, const QString &dream = QStringLiteral("梦见飞翔"))
{
    DreamRecord r;
    r.id = id;
    r.userName = QStringLiteral("林") + id;
    r.dreamContent = dream;
    r.result = QJsonObject{{QStringLiteral("content"), QStringLiteral("## 解读\n吉")}};
    r.gender = QStringLiteral("女");
    r.birthDate = QStringLiteral("1990-05-01");
    r.savedAt = savedAt;
    return r;
}

// Reads the ids straight from storage. An unreadable entry gives an empty id, and a missing key
// gives an empty list.
QStringList storedIds(const PreferencesStore &store)
{
    QStringList ids;
    for (const QString &text : store.getStringList(kKey).value_or(QStringList()))
        ids << QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id")).toString();
    return ids;
}

QStringList ids(const QList<DreamRecord> &records)
{
    QStringList out;
    for (const DreamRecord &r : records)
        out << r.id;
    return out;
}

// The milliseconds are nonzero so that the tests can see whether they survive storing and parsing.
const QDateTime kBase(QDate(2025, 3, 7), QTime(9, 5, 30, 250));

} // namespace

class DreamHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stored text has a fixed key order, and savedAt is local time with milliseconds and no
    // zone. Parsing that text back, or the toJson object, must give the same text.
    void recordRoundTrip()
    {
        const DreamRecord r = sample(QStringLiteral("1741338330250"), kBase);
        QCOMPARE(r.toJsonText(),
                 QByteArray(R"({"id":"1741338330250","userName":"林1741338330250","dreamContent":"梦见飞翔",)"
                            R"("result":{"content":"## 解读\n吉"},"gender":"女","birthDate":"1990-05-01",)"
                            R"("savedAt":"2025-03-07T09:05:30.250"})"));
        const DreamRecord back = DreamRecord::fromJson(QJsonDocument::fromJson(r.toJsonText()).object());
        QCOMPARE(back.toJsonText(), r.toJsonText());
        QCOMPARE(back.savedAt, kBase);
        QCOMPARE(DreamRecord::fromJson(r.toJson()).toJsonText(), r.toJsonText());
    }

    // Each row changes or removes one key of a valid record. readable says whether fromJson must
    // accept the result or throw FormatError.
    void fromJsonRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined removes the key
        QTest::addColumn<bool>("readable");
        QTest::newRow("result as text") << "result" << QJsonValue(QStringLiteral("吉")) << true;
        QTest::newRow("savedAt with zone") << "savedAt" << QJsonValue(QStringLiteral("2025-03-07T01:05:30.250Z")) << true;
        QTest::newRow("savedAt without ms") << "savedAt" << QJsonValue(QStringLiteral("2025-03-07T09:05:30")) << true;
        QTest::newRow("no savedAt") << "savedAt" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("savedAt unparsable") << "savedAt" << QJsonValue(QStringLiteral("yesterday")) << false;
        QTest::newRow("savedAt a number") << "savedAt" << QJsonValue(1741338330250.0) << false;
        QTest::newRow("id a number") << "id" << QJsonValue(17.0) << false;
        QTest::newRow("no userName") << "userName" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("dreamContent null") << "dreamContent" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("gender a bool") << "gender" << QJsonValue(true) << false;
        QTest::newRow("no birthDate") << "birthDate" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("result a number") << "result" << QJsonValue(3.0) << false;
        QTest::newRow("result a list") << "result" << QJsonValue(QJsonArray{QStringLiteral("吉")}) << false;
        QTest::newRow("no result") << "result" << QJsonValue(QJsonValue::Undefined) << false;
    }
    // Any exception other than FormatError escapes and fails the row.
    void fromJsonRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        // Starts from a record that parses, so that only the changed key decides the outcome.
        QJsonObject json = sample(QStringLiteral("1"), kBase).toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        try {
            const DreamRecord r = DreamRecord::fromJson(json);
            QVERIFY(readable);
            if (key == QLatin1String("result"))
                QCOMPARE(r.result, (QJsonObject{{QStringLiteral("content"), value.toString()}}));
            if (key == QLatin1String("savedAt"))
                QCOMPARE(r.savedAt.toMSecsSinceEpoch() % 1000, value.toString().contains(u'.') ? 250 : 0);
        } catch (const FormatError &) {
            QVERIFY(!readable);
        }
    }

    // Only "zh" selects the Chinese pattern; every other code, "de" included, uses English month
    // abbreviations.
    void formattedDate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh") << "zh" << QStringLiteral("2025年3月7日 09:05");
        QTest::newRow("en") << "en" << QStringLiteral("Mar 7, 2025 09:05");
        QTest::newRow("any other code is English") << "de" << QStringLiteral("Mar 7, 2025 09:05");
    }
    void formattedDate()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // The system's own locale must not leak into the English month names.
        const QLocale before;
        // With a German default, formatting that followed the default locale would give German
        // month names and fail the English rows.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(sample(QStringLiteral("1"), kBase).formattedDate(language), expected);
        // The second date checks a two-digit day and 24-hour time in both patterns.
        QCOMPARE(sample(QStringLiteral("1"), QDateTime(QDate(2025, 12, 25), QTime(23, 59))).formattedDate(language),
                 language == QLatin1String("zh") ? QStringLiteral("2025年12月25日 23:59") : QStringLiteral("Dec 25, 2025 23:59"));
        QLocale::setDefault(before);
    }

    // Saving an id that already exists replaces that record at its position. Record 2 stays second
    // although its savedAt is now the latest.
    void saveReplacesInPlace()
    {
        ApiFixture f;
        DreamHistoryService service;
        for (int i = 1; i <= 3; ++i)
            QVERIFY(service.saveDreamRecord(sample(QString::number(i), kBase.addDays(i))));
        DreamRecord changed = sample(QStringLiteral("2"), kBase.addDays(9), QStringLiteral("又梦见"));
        QVERIFY(service.saveDreamRecord(changed));
        const QList<DreamRecord> all = service.getAllDreamRecords();
        QCOMPARE(ids(all), (QStringList{"1", "2", "3"}));
        QCOMPARE(all.at(1).dreamContent, QStringLiteral("又梦见"));
        // The stored form is the record's own JSON text, in list order.
        QCOMPARE(f.ctx.preferences->getStringList(kKey)->at(1), QString::fromUtf8(changed.toJsonText()));
    }

    // The oldest by save time goes, wherever it stands in the list.
    void fiftyFirstDropsTheOldestBySavedAt()
    {
        ApiFixture f;
        DreamHistoryService service;
        QStringList list;
        // Entry 10 is dated a year back and entry 0 a hundred days on; every other entry i is i
        // days on.
        for (int i = 0; i < 50; ++i) {
            // Record 10 is the oldest, record 0 the newest.
            const QDateTime at = i == 10 ? kBase.addYears(-1) : kBase.addDays(i == 0 ? 100 : i);
            list << QString::fromUtf8(sample(QString::number(i), at).toJsonText());
        }
        // Written straight to storage, so the store starts full at 50 without the service trimming
        // anything.
        f.ctx.preferences->setStringList(kKey, list);

        // The 51st record pushes out entry 10, the oldest by savedAt. Entry 0, which stands first
        // in the list, stays.
        QVERIFY(service.saveDreamRecord(sample(QStringLiteral("new"), kBase.addDays(50))));
        const QStringList stored = storedIds(*f.ctx.preferences);
        QCOMPARE(stored.size(), 50);
        QVERIFY(!stored.contains(QStringLiteral("10")));
        QVERIFY(stored.contains(QStringLiteral("0")));
        QCOMPARE(stored.last(), QStringLiteral("new"));
        // Sorted oldest first by the drop, the new one after them.
        const QList<DreamRecord> all = service.getAllDreamRecords();
        // All records but the last are ascending by savedAt, and entry 0 comes second to last. The
        // new record (fifty days on) comes after entry 0 (a hundred days on), so it is appended
        // after the sort.
        QVERIFY(std::is_sorted(all.begin(), all.end() - 1,
                               [](const DreamRecord &a, const DreamRecord &b) { return a.savedAt < b.savedAt; }));
        QCOMPARE(all.at(all.size() - 2).id, QStringLiteral("0"));

        // Replacing a stored one never drops anything.
        QVERIFY(service.saveDreamRecord(sample(QStringLiteral("0"), kBase)));
        QCOMPARE(storedIds(*f.ctx.preferences).size(), 50);
    }

    // A damaged entry costs only itself; the next change writes the readable ones back.
    void damagedEntryIsSkipped()
    {
        ApiFixture f;
        // The missing savedAt makes entry b unreadable. Entry c has a text result and stays
        // readable.
        QJsonObject noSavedAt = sample(QStringLiteral("b"), kBase).toJson();
        noSavedAt.remove(QStringLiteral("savedAt"));
        QJsonObject textResult = sample(QStringLiteral("c"), kBase.addDays(1)).toJson();
        textResult.insert(QStringLiteral("result"), QStringLiteral("纯文本"));
        // Four entries: a valid one, b without savedAt, a cut-off JSON text, and c. The expected
        // result keeps a and c and logs two parse failures.
        const QStringList stored{QString::fromUtf8(sample(QStringLiteral("a"), kBase).toJsonText()),
                                 QString::fromUtf8(QJsonDocument(noSavedAt).toJson()), QStringLiteral("{\"id\":\"cut"),
                                 QString::fromUtf8(QJsonDocument(textResult).toJson())};
        f.ctx.preferences->setStringList(kKey, stored);

        DreamHistoryService service;
        const QList<DreamRecord> all = service.getAllDreamRecords();
        QCOMPARE(ids(all), (QStringList{"a", "c"}));
        QCOMPARE(all.at(1).result.value(QStringLiteral("content")).toString(), QStringLiteral("纯文本"));
        QCOMPARE(f.logText().count(QStringLiteral("解析记录JSON失败")), 2);
        QVERIFY(!f.logText().contains(QStringLiteral("获取所有解梦记录失败")));
        // Reading alone leaves storage as it was.
        QCOMPARE(f.ctx.preferences->getStringList(kKey), stored);

        // The write keeps only a and c, then appends d; b and the cut text are gone from storage.
        QVERIFY(service.saveDreamRecord(sample(QStringLiteral("d"), kBase.addDays(2))));
        QCOMPARE(storedIds(*f.ctx.preferences), (QStringList{"a", "c", "d"}));
    }

    void deleteAnswers()
    {
        ApiFixture f;
        DreamHistoryService service;
        for (const char *id : {"1", "2", "3"})
            service.saveDreamRecord(sample(QString::fromLatin1(id), kBase));
        QStringList stored = f.ctx.preferences->getStringList(kKey).value();
        stored << QStringLiteral("damaged");
        f.ctx.preferences->setStringList(kKey, stored);

        // Unknown: false, and the stored list is untouched (the damaged entry too).
        QVERIFY(!service.deleteDreamRecord(QStringLiteral("9")));
        QCOMPARE(f.ctx.preferences->getStringList(kKey), stored);

        // The rewrite after a successful delete keeps only the readable ones, so the damaged entry
        // disappears with record 2.
        QVERIFY(service.deleteDreamRecord(QStringLiteral("2")));
        QCOMPARE(storedIds(*f.ctx.preferences), (QStringList{"1", "3"}));
        // Deleting the same id again finds nothing and returns false without logging a failure.
        QVERIFY(!service.deleteDreamRecord(QStringLiteral("2")));
        QVERIFY(!f.logText().contains(QStringLiteral("删除解梦记录失败")));
    }

    void pageListsNewestFirstWithDatesInTheUiLanguage_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("date");
        QTest::newRow("zh") << UiLanguage::Zh << QStringLiteral("2025年3月9日 09:05");
        QTest::newRow("zh_Hant uses the Chinese pattern") << UiLanguage::ZhHant << QStringLiteral("2025年3月9日 09:05");
        QTest::newRow("en") << UiLanguage::En << QStringLiteral("Mar 9, 2025 09:05");
    }
    // Records are saved in the order 1, 2, 0 with savedAt one, two and zero days on, so the rows
    // must read 2, 1, 0.
    void pageListsNewestFirstWithDatesInTheUiLanguage()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, date);
        ApiFixture f;
        f.ctx.navigator.uiLanguage = language;
        DreamHistoryService service;
        const QString thirty(30, QChar(u'梦'));
        service.saveDreamRecord(sample(QStringLiteral("1"), kBase.addDays(1), thirty));
        service.saveDreamRecord(sample(QStringLiteral("2"), kBase.addDays(2), thirty + QStringLiteral("醒")));
        service.saveDreamRecord(sample(QStringLiteral("0"), kBase, QStringLiteral("短")));

        DreamHistoryPageState page;
        // The page reports loading until load runs, and load finishes before it returns.
        QVERIFY(page.loading());
        page.load();
        QVERIFY(!page.loading());
        QVERIFY(!page.isEmpty());
        const QList<QVariantMap> &rows = page.records()->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).value("key").toString(), QStringLiteral("2"));
        QCOMPARE(rows.at(1).value("key").toString(), QStringLiteral("1"));
        QCOMPARE(rows.at(2).value("key").toString(), QStringLiteral("0"));
        QCOMPARE(rows.at(0).value("date").toString(), date);
        // 31 characters: the first 30 and "..."; exactly 30 stays whole.
        QCOMPARE(rows.at(0).value("preview").toString(), thirty + QStringLiteral("..."));
        QCOMPARE(rows.at(1).value("preview").toString(), thirty);
        QCOMPARE(rows.at(2).value("userName").toString(), QStringLiteral("林0"));
    }

    // Both previews count characters, so one outside the BMP is never cut in half.
    void previewCountsCharacters_data()
    {
        QTest::addColumn<bool>("resultPage"); // 50 characters there, 30 in the history
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The moon emoji and the rare CJK character are each one character but two UTF-16 units,
        // so a cut by units could split them.
        const QString moon = QString::fromUtf8("🌙");
        const QString rare = QString::fromUtf8("𠀀"); // CJK Extension B
        const QString dream(u'梦');
        // 31 moons are 62 units; the cut keeps 30 characters, which is 60 units, and adds "...".
        QTest::newRow("history: 30 emoji stay whole") << false << moon.repeated(30) << moon.repeated(30);
        QTest::newRow("history: 31 emoji") << false << moon.repeated(31) << moon.repeated(30) + QStringLiteral("...");
        // 29 characters plus the astral one make 30 characters in 31 units. The cut keeps the
        // astral character whole.
        QTest::newRow("history: 29 then an astral one and more")
            << false << dream.repeated(29) + rare + QStringLiteral("醒") << dream.repeated(29) + rare + QStringLiteral("...");
        QTest::newRow("history: empty") << false << QString() << QString();
        QTest::newRow("result: 50 characters in 55 units stay whole")
            << true << dream.repeated(45) + rare.repeated(5) << dream.repeated(45) + rare.repeated(5);
        QTest::newRow("result: 49 then an astral one and more")
            << true << dream.repeated(49) + rare + QStringLiteral("醒") << dream.repeated(49) + rare + QStringLiteral("...");
        // 51 astral characters are 102 units; the result keeps 50 of them (100 units).
        QTest::newRow("result: 51 astral") << true << rare.repeated(51) << rare.repeated(50) + QStringLiteral("...");
        QTest::newRow("result: emoji sequence cut after a whole character")
            << true << dream.repeated(48) + moon + moon + moon << dream.repeated(48) + moon + moon + QStringLiteral("...");
    }
    // The history preview is a static call. The result page's preview comes from the dreamContent
    // in its route argument.
    void previewCountsCharacters()
    {
        QFETCH(bool, resultPage);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        if (!resultPage) {
            QCOMPARE(DreamHistoryPageState::preview(text), expected);
            return;
        }
        DreamResultPageState page;
        page.setArgument({{QStringLiteral("requestId"), QStringLiteral("t1")}, {QStringLiteral("dreamContent"), text}});
        QCOMPARE(page.dreamPreview(), expected);
    }

    // A known key pushes the result route with the record's JSON as its argument. The unknown key
    // pushes nothing, leaving exactly one route.
    void openingPushesTheResultWithTheRecord()
    {
        ApiFixture f;
        const DreamRecord r = sample(QStringLiteral("7"), kBase);
        DreamHistoryService().saveDreamRecord(r);
        DreamHistoryPageState page;
        page.load();
        page.open(QStringLiteral("7"));
        page.open(QStringLiteral("missing"));
        QCOMPARE(f.ctx.navigator.routeNames(), QStringList{QStringLiteral("/dream-result")});
        const QVariantMap argument = f.ctx.navigator.routes.last().argument.toMap();
        QCOMPARE(QJsonObject::fromVariantMap(argument.value("record").toMap()), r.toJson());
        QCOMPARE(DreamRecord::fromJson(QJsonObject::fromVariantMap(argument.value("record").toMap())).toJsonText(),
                 r.toJsonText());
    }

    // An invalid QVariant scripts no answer, so the dialog ends dismissed and nothing is deleted.
    void deletionAsksFirst_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("delete") << QVariant(true) << true;
        QTest::newRow("cancel") << QVariant(false) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }
    void deletionAsksFirst()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, deleted);
        ApiFixture f;
        // Traditional Chinese makes the dialog texts below checkable in that language.
        f.ctx.navigator.uiLanguage = UiLanguage::ZhHant;
        DreamHistoryService service;
        service.saveDreamRecord(sample(QStringLiteral("1"), kBase));
        service.saveDreamRecord(sample(QStringLiteral("2"), kBase.addDays(1)));
        DreamHistoryPageState page;
        page.load();
        // Spied before any deletion, so the count reflects only the changes made here.
        QSignalSpy empty(&page, &DreamHistoryPageState::emptyChanged);
        if (answer.isValid())
            f.ctx.navigator.scriptDialog(QStringLiteral("ConfirmDialog"), answer);
        runTask(page._showDeleteConfirmation(QStringLiteral("2")));

        QCOMPARE(f.ctx.navigator.dialogNames(), QStringList{QStringLiteral("ConfirmDialog")});
        const QVariantMap asked = f.ctx.navigator.dialogs.first().properties;
        QCOMPARE(asked.value("title").toString(), QStringLiteral("刪除確認"));
        QCOMPARE(asked.value("content").toString(), QStringLiteral("確定要刪除這條解夢記錄嗎？"));
        QCOMPARE(asked.value("confirmText").toString(), QStringLiteral("刪除"));
        QCOMPARE(asked.value("cancelText").toString(), QStringLiteral("取消"));
        const QStringList expected = deleted ? QStringList{"1"} : QStringList{"1", "2"};
        QCOMPARE(storedIds(*f.ctx.preferences), expected);
        QCOMPARE(page.records()->rows().size(), expected.size());
        // The page's own list is newest first, so a cancel leaves 2 before 1.
        QCOMPARE(ids(page.dreamRecords()), deleted ? QStringList{"1"} : (QStringList{"2", "1"}));

        // The last one: the page turns to its empty view.
        if (deleted) {
            f.ctx.navigator.scriptDialog(QStringLiteral("ConfirmDialog"), true);
            runTask(page._showDeleteConfirmation(QStringLiteral("1")));
            QVERIFY(page.isEmpty());
            QCOMPARE(page.records()->count(), 0);
            // emptyChanged fires once, on the last deletion only, not on the earlier one.
            QCOMPARE(empty.count(), 1);
        }
    }

    // Clearing the session's data takes every dream record, and says nothing failed.
    void sessionWipeTakesTheRecords()
    {
        ApiFixture f;
        DreamHistoryService service;
        for (int i = 0; i < 5; ++i)
            service.saveDreamRecord(sample(QString::number(i), kBase.addDays(i)));
        UserProvider user(nullptr);
        // The wipe must remove the key entirely, not store an empty list, and log no failure.
        runTask(user.clearUserData());
        QVERIFY(service.getAllDreamRecords().isEmpty());
        QVERIFY(!f.ctx.preferences->containsKey(kKey));
        QVERIFY(!f.logText().contains(QStringLiteral("清空解梦记录失败")));
    }
};

// A GUI-less main: only a core application object is created for these tests.
QTEST_GUILESS_MAIN(DreamHistoryTest)
#include "test_dream_history.moc"
