#include "support/temp_preferences_store.h"
#include "utils/app_logger.h"
#include "utils/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Chooses which typed setter and getter pair a test row goes through.
enum class Kind { String, Int, Bool, List };

// Converts the QVariant to the type the chosen setter takes and returns that setter's success
// flag.
bool put(PreferencesStore &s, Kind kind, const QString &key, const QVariant &v)
{
    switch (kind) {
    case Kind::String:
        return s.setString(key, v.toString());
    case Kind::Int:
        return s.setInt(key, v.toLongLong());
    case Kind::Bool:
        return s.setBool(key, v.toBool());
    case Kind::List:
        return s.setStringList(key, v.toStringList());
    }
    // Reached only when kind is none of the four enumerators, which counts as a failed write.
    return false;
}

// What each getter returns, none as an invalid QVariant.
QVariant get(const PreferencesStore &s, Kind kind, const QString &key)
{
    // A getter that gives nullopt breaks out of the switch and falls through to the empty return,
    // so roundTrip can test isValid() for reads of the wrong type.
    switch (kind) {
    case Kind::String:
        if (auto v = s.getString(key))
            return *v;
        break;
    case Kind::Int:
        if (auto v = s.getInt(key))
            return *v;
        break;
    case Kind::Bool:
        if (auto v = s.getBool(key))
            return *v;
        break;
    case Kind::List:
        if (auto v = s.getStringList(key))
            return *v;
        break;
    }
    return {};
}

// Flushes first so buffered log lines are in the file, and gives an empty string if the file
// cannot be opened.
QString readLog()
{
    AppLogger::flush();
    QFile f(AppLogger::logFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A QVERIFY or QCOMPARE that fails here returns from this helper only, but the test is still
// marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Needed so Kind can be used as a column type in QTest::addColumn and read back with QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestPreferencesStore : public QObject
{
    Q_OBJECT

private slots:
    // Every test function logs into the same member folder, which stays alive for the whole test
    // object.
    void init()
    {
        QVERIFY(m_logDir.isValid());
        AppLogger::init(m_logDir.path());
    }
    // Deleting the log file after the reset means the next test's readLog() starts from an empty
    // log.
    void cleanup()
    {
        const QString log = AppLogger::logFilePath();
        AppLogger::resetForTests();
        QFile::remove(log);
    }

    // The rows cover text that looks like quotes and SQL, empty values, a large value, a 64-bit
    // integer, both booleans, and lists whose items contain commas, brackets or nothing at all.
    void roundTrip_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << Kind::String
                              << QVariant(QStringLiteral("露摩 AI \"quoted\"\n'; DROP TABLE x;--"));
        QTest::newRow("empty text") << Kind::String << QVariant(QStringLiteral(""));
        // 30 * 1024 = 30720 copies of one character.
        QTest::newRow("30 KB text") << Kind::String << QVariant(QString(30 * 1024, QChar(u'道')));
        // The value is -(2^53 + 1), which a double cannot hold exactly, so any trip through
        // floating point would change it.
        QTest::newRow("int 64-bit") << Kind::Int << QVariant(qint64(-9007199254740993LL));
        QTest::newRow("int zero") << Kind::Int << QVariant(qint64(0));
        QTest::newRow("bool true") << Kind::Bool << QVariant(true);
        QTest::newRow("bool false") << Kind::Bool << QVariant(false);
        QTest::newRow("list") << Kind::List << QVariant(QStringList{"a,b", "", "[\"x\"]", "夢"});
        QTest::newRow("empty list") << Kind::List << QVariant(QStringList{});
    }
    // Each type reads back as written, also after reopening; every other getter says none.
    void roundTrip()
    {
        QFETCH(Kind, kind);
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        // These folders do not exist yet, so the store has to create the path before it opens the
        // file.
        const QString path = dir.filePath("nested/folder/preferences.sqlite");
        {
            PreferencesStore store(path);
            QVERIFY(put(store, kind, "k", value));
            QCOMPARE(get(store, kind, "k"), value);
        }
        // The first store's scope has ended, so this read goes to the file on disk.
        PreferencesStore store(path);
        QVERIFY(!store.wasRecovered());
        QCOMPARE(get(store, kind, "k"), value);
        // Each of the other three getters must report none for this key.
        for (Kind other : {Kind::String, Kind::Int, Kind::Bool, Kind::List})
            if (other != kind)
                QVERIFY2(!get(store, other, "k").isValid(), "a read of another type must be none");
    }

    void keysRemoveAndClear()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.sqlite");
        {
            PreferencesStore store(path);
            QVERIFY(store.setString("theme_mode", "ThemeMode.dark"));
            QVERIFY(store.setBool("isLoggedIn", true));
            QVERIFY(store.setInt("count", 1));
            QVERIFY(store.setString("count", "now a text")); // overwriting changes the type
            QCOMPARE(store.getInt("count"), std::nullopt);
            QCOMPARE(store.getString("count"), QStringLiteral("now a text"));
            // Keys come back sorted, and count appears only once after its type changed.
            QCOMPARE(store.getKeys(), (QStringList{"count", "isLoggedIn", "theme_mode"}));

            QVERIFY(store.remove("isLoggedIn"));
            // Removing a key that was never written still counts as success.
            QVERIFY(store.remove("never-written"));
            QVERIFY(!store.containsKey("isLoggedIn"));
            QVERIFY(store.containsKey("theme_mode"));
        }
        {
            PreferencesStore store(path);
            QCOMPARE(store.getKeys(), (QStringList{"count", "theme_mode"}));
            QVERIFY(store.clear());
            QVERIFY(store.getKeys().isEmpty());
        }
        PreferencesStore store(path);
        // The clear is still there after reopening.
        QVERIFY(store.getKeys().isEmpty());
    }

    // Two accounts on one file: each sees the shared keys and its own records under their
    // plain names, never the other's; a store written before scopes still opens as it was.
    void accountScopesKeepRecordsApart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.sqlite");
        const QStringList shared{"locale", "email"};
        {
            // An older version's file: plain keys only.
            PreferencesStore old(path);
            QVERIFY(old.setString("locale", "zh_Hant"));
            QVERIFY(old.setString("email", "a@example.com"));
            QVERIFY(old.setStringList("bazi_results", {"A's chart"}));
            QVERIFY(old.setBool("video_liked_7", true));
        }
        PreferencesStore store(path);
        QVERIFY(!store.wasRecovered());
        // Shared keys are set after opening; with no scope, all four plain keys are listed.
        store.setSharedKeys(shared);
        QCOMPARE(store.getKeys(), (QStringList{"bazi_results", "email", "locale", "video_liked_7"}));

        // A scope without the move hides the unscoped records, it does not adopt them.
        store.setAccountScope("bbbb");
        // Only the shared keys show through scope bbbb.
        QCOMPARE(store.getKeys(), (QStringList{"email", "locale"}));
        QVERIFY(!store.getStringList("bazi_results"));
        QVERIFY(store.setStringList("bazi_results", {"B's chart"}));
        QVERIFY(store.setString("dream_name", "B"));
        QVERIFY(store.setString("locale", "en")); // shared: one value for both
        QCOMPARE(store.getKeys(), (QStringList{"bazi_results", "dream_name", "email", "locale"}));

        // The unscoped records go to their owner once; a key the space holds keeps its
        // value, and the older record is left alone rather than lost.
        store.setAccountScope("aaaa");
        QVERIFY(store.setStringList("bazi_results", {"A's newer chart"}));
        // The unscoped keys are bazi_results, email, locale and video_liked_7. email and locale
        // are shared, and aaaa already holds bazi_results, so only video_liked_7 moves, giving 1.
        // A second call finds nothing left to move and gives 0.
        QCOMPARE(store.moveUnscopedKeysInto("aaaa"), 1);
        QCOMPARE(store.moveUnscopedKeysInto("aaaa"), 0);
        QCOMPARE(store.getStringList("bazi_results"), QStringList{"A's newer chart"});
        QCOMPARE(store.getBool("video_liked_7"), true);
        QCOMPARE(store.getString("locale"), QStringLiteral("en"));
        // dream_name was written under bbbb, so aaaa does not see it.
        QVERIFY(!store.containsKey("dream_name"));
        QCOMPARE(store.getKeys(), (QStringList{"bazi_results", "email", "locale", "video_liked_7"}));

        // Removal and listing stay inside the space.
        QVERIFY(store.remove("video_liked_7"));
        store.setAccountScope("bbbb");
        QCOMPARE(store.getStringList("bazi_results"), QStringList{"B's chart"});
        QCOMPARE(store.getString("dream_name"), QStringLiteral("B"));
        QVERIFY(store.remove("dream_name"));
        store.setAccountScope("aaaa");
        QCOMPARE(store.getKeys(), (QStringList{"bazi_results", "email", "locale"}));

        // Without a scope only plain keys show: no account's records leak.
        store.setAccountScope({});
        QCOMPARE(store.getKeys(), (QStringList{"bazi_results", "email", "locale"}));
        // The unscoped bazi_results still holds the value it had before the move, because the move
        // left it alone.
        QCOMPARE(store.getStringList("bazi_results"), QStringList{"A's chart"});
    }

    // Several stores in one process keep separate connections.
    void independentInstances()
    {
        // Both stores write the same key with different values, so a mix-up between them would
        // show up in the reads below.
        TempPreferencesStore a;
        TempPreferencesStore b;
        QVERIFY(a.setString("k", "a"));
        QVERIFY(b.setString("k", "b"));
        {
            // Opening and then closing a second store on a's file must not disturb a's own
            // connection.
            PreferencesStore sameFileAsA(a.path());
            QCOMPARE(sameFileAsA.getString("k"), QStringLiteral("a"));
        }
        QCOMPARE(a.getString("k"), QStringLiteral("a"));
        QCOMPARE(b.getString("k"), QStringLiteral("b"));
    }

    // A new file is set up without waiting for the disk, but from then on the store runs as a
    // reopened one does: WAL with synchronous=NORMAL (1), which a power cut cannot corrupt,
    // and schema version 1.
    void newAndReopenedFileRunInWalWithNormalSync()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.sqlite");
        // Two passes on one path: the first creates the file and the second reopens it.
        for (const char *open : {"new", "reopened"}) {
            // Comparing the connection names before and after opening finds the store's
            // connection, and exactly one must have been added.
            const QStringList before = QSqlDatabase::connectionNames();
            PreferencesStore store(path);
            QStringList added = QSqlDatabase::connectionNames();
            for (const QString &name : before)
                added.removeAll(name);
            QCOMPARE(added.size(), 1);
            // false reuses the store's open connection instead of opening it again.
            QSqlQuery q(QSqlDatabase::database(added.first(), false));
            QVERIFY2(q.exec("PRAGMA synchronous") && q.next(), open);
            QVERIFY2(q.value(0).toInt() == 1, open);
            QVERIFY2(q.exec("PRAGMA journal_mode") && q.next(), open);
            QVERIFY2(q.value(0).toString() == QLatin1String("wal"), open);
            QVERIFY2(q.exec("PRAGMA user_version") && q.next() && q.value(0).toInt() == 1, open);
            // Releases the statement before the store writes through the same connection.
            q.finish();
            QVERIFY(store.setString("k", open));
        }
        // The value written in the second pass is the one that survives.
        QCOMPARE(PreferencesStore(path).getString("k"), QStringLiteral("reopened"));
    }

    void damagedFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("recovered");
        QTest::newRow("garbage bytes") << "garbage" << true;
        QTest::newRow("truncated") << "truncated" << true;
        QTest::newRow("other program's database") << "foreign" << true;
        QTest::newRow("own id, other columns") << "columns" << true;
        QTest::newRow("folder in its place") << "folder" << true;
        // Nothing to lose: SQLite treats it as a new database.
        QTest::newRow("empty file") << "empty" << false;
    }
    // A file that cannot be read is kept aside, logged, and replaced by a working store.
    void damagedFile()
    {
        QFETCH(QString, damage);
        QFETCH(bool, recovered);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.sqlite");

        if (damage == "garbage") {
            // Fills the buffer with a fixed pattern so the file is not SQLite and the damage is
            // the same on every run.
            QByteArray bytes(64 * 1024, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) % 251);
            writeFile(path, bytes);
        } else if (damage == "truncated") {
            {
                PreferencesStore store(path);
                // 200 values of 1000 characters make the file larger than 100 KB, so cutting it in
                // half removes pages that hold data.
                for (int i = 0; i < 200; ++i)
                    QVERIFY(store.setString(QString("k%1").arg(i), QString(1000, QChar('a' + i % 26))));
            }
            QFile f(path);
            QVERIFY(f.size() > 100 * 1024);
            QVERIFY(f.resize(f.size() / 2));
        } else if (damage == "foreign" || damage == "columns") {
            // A separately named connection builds this file outside the store.
            auto db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            if (damage == "foreign") {
                QVERIFY(q.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"));
            } else {
                // The table has the store's table name but a different column layout, and an
                // application id is set; the row still expects recovery.
                QVERIFY(q.exec("CREATE TABLE preferences (key TEXT PRIMARY KEY, value)"));
                QVERIFY(q.exec("PRAGMA application_id=1280658753"));
            }
            // Both layouts get a row, so the file has content to lose.
            QVERIFY(q.exec("INSERT INTO " + QString(damage == "foreign" ? "notes" : "preferences") +
                           " VALUES (1, 'keep me')"));
            q.finish();
            db.close();
            // The handle is cleared before removeDatabase, because Qt warns when a copy of the
            // connection is still alive at removal.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("foreign");
        } else if (damage == "folder") {
            // A directory with content in it sits where the file should be.
            QVERIFY(QDir().mkpath(path + "/inside"));
        } else if (damage == "empty") {
            writeFile(path, {});
        }
        // The listing is taken before opening; in the empty case it shows that the file was there.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        {
            PreferencesStore store(path);
            QCOMPARE(store.wasRecovered(), recovered);
            // A recovered store starts empty, and nothing from the damaged file is carried over.
            QVERIFY(store.getKeys().isEmpty());
            QVERIFY(store.setString("after", "works"));
        }
        PreferencesStore reopened(path);
        // The replacement file opens as a normal store.
        QVERIFY(!reopened.wasRecovered());
        QCOMPARE(reopened.getString("after"), QStringLiteral("works"));

        // The damaged file is kept aside next to the new one under this name pattern.
        const QStringList aside =
            QDir(dir.path())
                .entryList({"preferences.sqlite.corrupt-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
        if (recovered) {
            QCOMPARE(aside.size(), 1);
            QVERIFY(readLog().contains("damaged"));
        } else {
            QVERIFY(aside.isEmpty());
            QVERIFY(!before.isEmpty());
        }
    }

    // A write the database refuses returns false, is logged, and leaves the old value.
    void failedWriteReturnsFalse()
    {
        TempPreferencesStore store;
        QVERIFY(store.setString("locale", "zh"));
        // The store's own connection is the newest; make it refuse writes.
        QStringList names = QSqlDatabase::connectionNames().filter("lumora-preferences-");
        // The names are sorted by their last dash-separated number as an integer, so a name ending
        // in -10 sorts after one ending in -9, which a plain string sort would not do.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.section('-', -1).toInt() < b.section('-', -1).toInt();
        });
        QSqlQuery q(QSqlDatabase::database(names.last(), false));
        // query_only makes this connection reject writes while reads still work.
        QVERIFY(q.exec("PRAGMA query_only=1"));

        QVERIFY(!store.setString("locale", "en"));
        QVERIFY(!store.setInt("n", 1));
        QVERIFY(!store.remove("locale"));
        QVERIFY(!store.clear());
        // The refused writes left the earlier value in place.
        QCOMPARE(store.getString("locale"), QStringLiteral("zh"));
        const QString log = readLog();
        QVERIFY(log.contains("Preferences write failed for \"locale\""));
        QVERIFY2(!log.contains("\"en\""), "values never reach the log");
    }

private:
    QTemporaryDir m_logDir;
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "test_preferences_store.moc"
