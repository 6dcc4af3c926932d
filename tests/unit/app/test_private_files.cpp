#include "main/cached_network_factory.h"
#include "support/fake_backend.h"
#include "support/test_context.h"
#include "utils/app_logger.h"
#include "utils/file_utils.h"
#include "utils/preferences_store.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every folder and file in the trees below with a mode other than 0700 (folders) or 0600
// (files). What the image disk cache makes inside its own folder is reached only through it.
QStringList loose(const QStringList &roots)
{
    QStringList found;
    auto check = [&](const QFileInfo &info) {
        const int expected = info.isDir() ? 0700 : 0600;
        if (modeOf(info.filePath()) != expected)
            found << QStringLiteral("%1 %2").arg(modeOf(info.filePath()), 0, 8).arg(info.filePath());
    };
    for (const QString &root : roots) {
        check(QFileInfo(root));
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (!it.filePath().contains(QStringLiteral("/images/")))
                check(it.fileInfo());
        }
    }
    return found;
}

void loosen(const QString &root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
    }
}

} // namespace

// The preferences store, the log and the image caches hold personal data: under a usual
// umask, everything they create (and find from an older version) is the owner's only.
class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        ::umask(022);
        qputenv("HOME", m_home.path().toUtf8());
        for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
            qunsetenv(name);
        QCoreApplication::setOrganizationName("Lumora");
        QCoreApplication::setApplicationName("lumora");
    }
    void cleanupTestCase() { AppLogger::resetForTests(); }

    void firstStartThenOlderVersion()
    {
        FakeBackend backend;
        backend.setDefault("GET", "/media/avatar.jpg", FakeReply::text("not really a jpeg"));
        TestContext context(backend.url());

        // First start.
        AppLogger::init();
        AppLogger::info("started");
        auto store = std::make_unique<PreferencesStore>(PreferencesStore::defaultPath());
        QVERIFY(store->setString("user_email", "someone@example.com"));
        const auto avatar = QCoro::waitFor(FileUtils::cacheAvatarImage(backend.url() + "/media/avatar.jpg"));
        QVERIFY(avatar);
        CachedNetworkFactory factory;
        std::unique_ptr<QNetworkAccessManager> images(factory.create(nullptr));
        AppLogger::flush();

        const QString db = store->path();
        const QStringList created{m_home.filePath(".local/share/Lumora/lumora"), db, db + "-wal", db + "-shm",
                                  m_home.filePath("Documents/logs"), AppLogger::logFilePath(),
                                  m_home.filePath(".cache/Lumora/lumora/avatars"), *avatar,
                                  m_home.filePath(".cache/Lumora/lumora/images")};
        for (const QString &path : created)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // A fresh home: everything below it was made by the app.
        QVERIFY2(loose({m_home.path()}).isEmpty(), qPrintable(loose({m_home.path()}).join('\n')));

        // What an older version left: everything open to others, and a log of another day.
        loosen(m_home.path());
        const QString oldLog = m_home.filePath("Documents/logs/" +
                                               QDate::currentDate().addDays(-1).toString(Qt::ISODate) + ".log");
        QFile old(oldLog);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(QFile::setPermissions(oldLog, old.permissions() | QFile::ReadOther));
        // The app's own folders; the shared ones above them (~/.cache ...) are not its to change.
        const QStringList own{m_home.filePath(".local/share/Lumora/lumora"), m_home.filePath("Documents/logs"),
                              m_home.filePath(".cache/Lumora/lumora")};
        QVERIFY(!loose(own).isEmpty());

        // The next start (the -wal and -shm files are still there, as after a crash).
        AppLogger::resetForTests();
        AppLogger::init();
        AppLogger::info("started again");
        auto next = std::make_unique<PreferencesStore>(PreferencesStore::defaultPath());
        store.reset();
        QCOMPARE(next->getString("user_email"), "someone@example.com");
        FileUtils::getAvatarCachePath();
        std::unique_ptr<QNetworkAccessManager> moreImages(factory.create(nullptr));
        AppLogger::flush();
        for (const QString &path : created + QStringList{oldLog})
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(loose(own).isEmpty(), qPrintable(loose(own).join('\n')));
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
