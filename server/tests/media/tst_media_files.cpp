/*
 * Tests the media files themselves and how MediaLibrary::file serves them: picture sizes, video
 * renditions, real sizes in the catalogue, restarts that make nothing twice, byte ranges, content
 * types, the low-quality switch, refusal of paths outside the media folder, and a run with no
 * encoder. initTestCase generates the media once into a shared data dir and then adds fixtures of
 * its own: a 100-byte digits file, a file outside the media folder, and two symlinks, one leading
 * out and one staying inside. Video checks skip when gst-launch-1.0 is not on the path.
 * missingEncoder works on a separate data dir so the shared files stay untouched.
 */
#include "media/media_library.h"
#include "media/media_seed.h"
#include "media_test_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

// Generated files and how they are served. The media is generated once for
// the whole test case; it takes a few seconds.
class TestMediaFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MediaTestData> m_data;
    std::unique_ptr<MediaLibrary> m_library;
    QString m_media;
    // Set from a PATH lookup in initTestCase; every check that needs a video file skips while it
    // is false.
    bool m_haveEncoder = false;

    // Byte i is '0' + i % 10, so byte 37 is '7' and any slice can be checked against this same
    // array.
    static QByteArray digits() // 100 bytes, each telling its position
    {
        QByteArray bytes;
        for (int i = 0; i < 100; ++i)
            bytes.append(char('0' + i % 10));
        return bytes;
    }

    // Maps every file under the media dir, subfolders included, to its modification time; two
    // equal maps mean no file was added, removed or rewritten.
    QHash<QString, QDateTime> fileTimes() const
    {
        QHash<QString, QDateTime> times;
        QDirIterator it(m_media, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            times.insert(it.filePath(), it.fileInfo().lastModified());
        }
        return times;
    }

    // A contact sheet of every generated picture, for a person to look at.
    void saveContactSheet() const
    {
        // Without this environment variable no sheet is written.
        const QString out = qEnvironmentVariable("LUMORA_TEST_OUTPUT");
        if (out.isEmpty())
            return;
        QStringList pictures;
        for (const MediaSeed::Content &item : MediaSeed::wallpapers() + MediaSeed::videos())
            pictures.append(m_media + "/" + item.thumbnail);
        for (const MediaSeed::ProductImage &product : MediaSeed::products())
            pictures.append(m_media + "/" + product.filePath);
        const int cell = 180;
        const int columns = 8;
        // The row count rounds up: 41 pictures in 8 columns make (41 + 7) / 8 = 6 rows, 1080
        // pixels tall.
        QImage sheet(columns * cell, int((pictures.size() + columns - 1) / columns) * cell,
                     QImage::Format_RGB32);
        sheet.fill(Qt::darkGray);
        QPainter painter(&sheet);
        for (int i = 0; i < pictures.size(); ++i) {
            // Each picture is scaled to 174 pixels, keeping its aspect ratio, and centred in its
            // 180-pixel cell.
            const QImage picture =
                QImage(pictures[i]).scaled(cell - 6, cell - 6, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage((i % columns) * cell + (cell - picture.width()) / 2,
                              (i / columns) * cell + (cell - picture.height()) / 2, picture);
        }
        painter.end();
        QDir().mkpath(out);
        sheet.save(out + "/media_contact_sheet.png");
    }

    QByteArray readFile(const QString &relative) const
    {
        QFile file(m_media + "/" + relative);
        // A file that cannot be opened reads as empty, which the prefix checks then fail on.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        m_haveEncoder = !QStandardPaths::findExecutable("gst-launch-1.0").isEmpty();
        m_data = std::make_unique<MediaTestData>();
        QVERIFY(m_data->isValid());
        m_library = std::make_unique<MediaLibrary>(m_data->dir(), m_data->connection());
        m_media = m_library->mediaDir();
        QElapsedTimer timer;
        timer.start();
        // Generation runs once here and is only timed; every later test reuses the files.
        m_library->ensureGenerated();
        qInfo("first generation took %lld ms", timer.elapsed());
        saveContactSheet();

        // The fixtures are written after generation so the generator never sees them.
        QVERIFY(QDir().mkpath(m_media + "/fixtures"));
        QFile fixture(m_media + "/fixtures/digits.bin");
        QVERIFY(fixture.open(QIODevice::WriteOnly));
        fixture.write(digits());
        fixture.close();
        // Written in the data dir, outside the media folder; its text is looked for in refused
        // replies.
        QFile secret(m_data->dir() + "/secret.txt");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("outside the media folder");
        secret.close();
        // A symlink inside the media folder that points out to the secret file.
        QVERIFY(QFile::link(m_data->dir() + "/secret.txt", m_media + "/fixtures/escape.txt"));
        // A symlink that stays inside the folder, which must be served like a normal file.
        QVERIFY(QFile::link(m_media + "/fixtures/digits.bin", m_media + "/fixtures/inside.bin"));
    }

    void wallpapersDecodeAtTheirSize()
    {
        for (const MediaSeed::Content &wallpaper : MediaSeed::wallpapers()) {
            QImageReader full(m_media + "/" + wallpaper.filePath);
            // The header must give the seeded size, and the whole image must then decode.
            QCOMPARE(full.size(), wallpaper.size);
            QVERIFY2(!full.read().isNull(), qPrintable(wallpaper.filePath));
            QImageReader thumb(m_media + "/" + wallpaper.thumbnail);
            // Only the width of thumbnails is fixed; their height is not checked.
            QCOMPARE(thumb.size().width(), MediaSeed::kThumbWidth);
        }
        for (const MediaSeed::ProductImage &product : MediaSeed::products())
            QCOMPARE(QImageReader(m_media + "/" + product.filePath).size(), QSize(600, 600));
        QCOMPARE(m_library->productImagePaths().size(), MediaSeed::products().size());
        for (const QString &path : m_library->productImagePaths()) {
            QVERIFY(path.startsWith("/media/products/"));
            // mid(7) drops the 7 characters of "/media/", leaving the relative path that file()
            // expects.
            QCOMPARE(m_library->file(path.mid(7), {}, {}).status, 200);
        }
    }

    void videosAreWebm()
    {
        if (!m_haveEncoder)
            QSKIP("gst-launch-1.0 is not installed");
        for (const MediaSeed::Content &video : MediaSeed::videos()) {
            const QByteArray full = readFile(video.filePath);
            const QByteArray low = readFile(MediaSeed::lowRenditionPath(video.filePath));
            // Both renditions must begin with the same four leading bytes and mention webm.
            QVERIFY2(full.startsWith("\x1a\x45\xdf\xa3"), qPrintable(video.filePath));
            QVERIFY(full.contains("webm"));
            QVERIFY(low.startsWith("\x1a\x45\xdf\xa3"));
            // The low rendition must be smaller than the full one.
            QVERIFY2(low.size() < full.size(), qPrintable(video.filePath));
            QVERIFY(QFileInfo(m_media + "/" + video.thumbnail).size() > 0);
        }
    }

    void catalogueListsRealFileSizes()
    {
        const QJsonArray list =
            decode(m_library->contents({{"page_size", 100}}, {}, 0)).data().value("list").toArray();
        QCOMPARE(list.size(), 30);
        for (const QJsonValue &value : list) {
            const QJsonObject item = value.toObject();
            // Taking the part after "/media/" works for relative and absolute addresses alike.
            const QString relative = item.value("file_path").toString().section("/media/", 1);
            const QFileInfo file(m_media + "/" + relative);
            if (!file.exists())
                continue; // videos without an encoder
            QCOMPARE(item.value("file_size").toInteger(), file.size());
            const MediaReply served = m_library->file(relative, {}, {});
            QCOMPARE(served.status, 200);
            // With no range, the whole file is served.
            QCOMPARE(qint64(served.body.size()), file.size());
        }
    }

    void secondStartDoesNotRegenerate()
    {
        const auto before = fileTimes();
        // An empty body counts every item, used to show that a restart adds no rows.
        const qint64 rows = decode(m_library->contents({}, {}, 0)).data().value("total").toInteger();
        m_library.reset();
        m_data->reopen();
        m_library = std::make_unique<MediaLibrary>(m_data->dir(), m_data->connection());
        m_library->ensureGenerated();
        // Construction and ensureGenerated on existing files rewrite nothing.
        QCOMPARE(fileTimes(), before);
        QCOMPARE(decode(m_library->contents({}, {}, 0)).data().value("total").toInteger(), rows);

        // A lost file is made again, alone.
        const QString lost = m_media + "/" + MediaSeed::wallpapers().at(2).filePath;
        QVERIFY(QFile::remove(lost));
        m_library->ensureGenerated();
        const auto after = fileTimes();
        QVERIFY(QFileInfo::exists(lost));
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() != lost)
                QCOMPARE(after.value(it.key()), it.value());
        }
    }

    void ranges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("first"); // -1: no body
        QTest::addColumn<int>("last");
        QTest::addColumn<QByteArray>("contentRange");

        QTest::newRow("no range") << QByteArray() << 200 << 0 << 99 << QByteArray();
        // Ranges are inclusive: bytes 10 to 19 are 10 bytes.
        QTest::newRow("start-end") << QByteArray("bytes=10-19") << 206 << 10 << 19
                                   << QByteArray("bytes 10-19/100");
        QTest::newRow("open-ended") << QByteArray("bytes=95-") << 206 << 95 << 99
                                    << QByteArray("bytes 95-99/100");
        QTest::newRow("suffix") << QByteArray("bytes=-5") << 206 << 95 << 99 << QByteArray("bytes 95-99/100");
        // A suffix longer than the file gives the whole file, still as 206 with a Content-Range.
        QTest::newRow("suffix longer than file")
            << QByteArray("bytes=-500") << 206 << 0 << 99 << QByteArray("bytes 0-99/100");
        // An end past the file is cut down to the last byte, 99.
        QTest::newRow("end past the file")
            << QByteArray("bytes=90-1000") << 206 << 90 << 99 << QByteArray("bytes 90-99/100");
        QTest::newRow("single byte") << QByteArray("bytes=0-0") << 206 << 0 << 0
                                     << QByteArray("bytes 0-0/100");
        // Spaces around the parts and the case of the unit are tolerated.
        QTest::newRow("spaces and case")
            << QByteArray(" Bytes = 1-2 ") << 206 << 1 << 2 << QByteArray("bytes 1-2/100");
        QTest::newRow("start at the end")
            << QByteArray("bytes=100-") << 416 << -1 << -1 << QByteArray("bytes */100");
        // A start too large for 64 bits is still read as a range past the end, so 416 and not
        // ignored.
        QTest::newRow("start far away")
            << QByteArray("bytes=99999999999999999999-") << 416 << -1 << -1 << QByteArray("bytes */100");
        // A suffix of 0 bytes selects nothing and answers 416.
        QTest::newRow("empty suffix")
            << QByteArray("bytes=-0") << 416 << -1 << -1 << QByteArray("bytes */100");
        // A reversed, multiple, other-unit or unreadable range is ignored, and the whole file
        // comes back as 200 with no Content-Range.
        QTest::newRow("reversed is ignored") << QByteArray("bytes=5-2") << 200 << 0 << 99 << QByteArray();
        QTest::newRow("several ranges are ignored")
            << QByteArray("bytes=0-1,5-6") << 200 << 0 << 99 << QByteArray();
        QTest::newRow("other unit is ignored") << QByteArray("items=0-5") << 200 << 0 << 99 << QByteArray();
        QTest::newRow("garbage is ignored") << QByteArray("bytes=a-b") << 200 << 0 << 99 << QByteArray();
    }

    void ranges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QByteArray, contentRange);
        const MediaReply reply = m_library->file("fixtures/digits.bin", range, {});
        QCOMPARE(reply.status, status);
        QCOMPARE(header(reply, "Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(header(reply, "Content-Range"), contentRange);
        // For 10..19 this is digits().mid(10, 10), the bytes "0123456789".
        const QByteArray expected = first < 0 ? QByteArray() : digits().mid(first, last - first + 1);
        QCOMPARE(reply.body, expected);
        QVERIFY(header(reply, "Content-Length").isEmpty()); // the transport writes it once
    }

    void contentTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("wallpaper") << MediaSeed::wallpapers().first().filePath << QByteArray("image/jpeg");
        QTest::newRow("video") << MediaSeed::videos().first().filePath << QByteArray("video/webm");
        // An unknown extension is served as application/octet-stream.
        QTest::newRow("other") << "fixtures/digits.bin" << QByteArray("application/octet-stream");
    }

    void contentTypes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        if (path.endsWith(".webm") && !m_haveEncoder)
            QSKIP("gst-launch-1.0 is not installed");
        // The content type is set on ranged replies too.
        QCOMPARE(header(m_library->file(path, "bytes=0-3", {}), "Content-Type"), type);
    }

    void lowQuality()
    {
        if (!m_haveEncoder)
            QSKIP("gst-launch-1.0 is not installed");
        const QString video = MediaSeed::videos().first().filePath;
        const MediaReply full = m_library->file(video, {}, {});
        // quality=low swaps in the smaller rendition's bytes.
        const MediaReply low = m_library->file(video, {}, QUrlQuery("quality=low"));
        QCOMPARE(full.body, readFile(video));
        QCOMPARE(low.body, readFile(MediaSeed::lowRenditionPath(video)));
        QVERIFY(low.body.size() < full.body.size());
        QCOMPARE(header(low, "Content-Type"), QByteArray("video/webm"));
        // Ranges apply to the rendition served.
        const MediaReply lowSlice = m_library->file(video, "bytes=-10", QUrlQuery("quality=low"));
        // A suffix of 10 bytes is cut from the low file, not from the full one.
        QCOMPARE(lowSlice.body, low.body.right(10));
        // Without a smaller rendition the file itself is served.
        const QString picture = MediaSeed::wallpapers().first().filePath;
        // A wallpaper has no low rendition, so it is served as is.
        QCOMPARE(m_library->file(picture, {}, QUrlQuery("quality=low")).body, readFile(picture));
    }

    void pathsOutsideTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << "../secret.txt";
        QTest::newRow("parent inside") << "fixtures/../../secret.txt";
        // A leading "./" is refused even though the path stays inside the folder.
        QTest::newRow("dot segments") << "./fixtures/digits.bin";
        // Built inside the _data function, which runs after initTestCase has created the data dir.
        QTest::newRow("absolute") << QString(m_data->dir() + "/secret.txt");
        QTest::newRow("root") << "/etc/passwd";
        QTest::newRow("backslashes") << "fixtures\\..\\..\\secret.txt";
        QTest::newRow("symlink out") << "fixtures/escape.txt";
        // A directory, an empty path and a missing file all answer 404 like a refused path.
        QTest::newRow("directory") << "fixtures";
        QTest::newRow("empty") << "";
        QTest::newRow("missing") << "fixtures/none.bin";
        // A NUL character inside the path is refused.
        QTest::newRow("nul byte") << QString("fixtures/digits.bin") + QChar(0) + ".jpg";
    }

    void pathsOutsideTheFolderAreRefused()
    {
        QFETCH(QString, path);
        const MediaReply reply = m_library->file(path, {}, {});
        QCOMPARE(reply.status, 404);
        // The secret file's text never appears in a refused reply.
        QVERIFY(!reply.body.contains("outside the media folder"));
        // The low-quality route refuses the same paths.
        QCOMPARE(m_library->file(path, {}, QUrlQuery("quality=low")).status, 404);
        // A symlink that stays inside is an ordinary file.
        QCOMPARE(m_library->file("fixtures/inside.bin", {}, {}).body, digits());
    }

    // Without an encoder the catalogue is still served; the videos answer 404.
    void missingEncoder()
    {
        // A separate data dir and connection, so that generating here cannot touch the shared
        // media.
        MediaTestData other;
        QVERIFY(other.isValid());
        MediaLibrary library(other.dir(), other.connection());
        // Pictures are copied over so that only the videos are missing.
        for (const QString folder : {"wallpapers", "wallpapers/thumbs", "products"}) {
            QVERIFY(QDir().mkpath(library.mediaDir() + "/" + folder));
            for (const QString &name : QDir(m_media + "/" + folder).entryList(QDir::Files))
                QVERIFY(QFile::copy(m_media + "/" + folder + "/" + name,
                                    library.mediaDir() + "/" + folder + "/" + name));
        }
        // Points the encoder at a path where no program exists.
        library.setVideoEncoderProgram(other.dir() + "/no-such-encoder");
        // The warning is expected and hidden from the output; QtTest fails the test if it never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("gst-launch-1.0 not found.*"));
        // Generation goes on without videos rather than stopping.
        library.ensureGenerated();

        const QJsonObject data =
            decode(library.contents({{"type", "video"}, {"page_size", 6}}, {}, 0)).data();
        // All 8 video rows are still listed.
        QCOMPARE(data.value("total").toInt(), 8);
        const QJsonObject first = data.value("list").toArray().first().toObject();
        // A video whose file was never made reports a null file_size.
        QVERIFY(first.value("file_size").isNull());
        const QString thumb = first.value("thumbnail").toString().section("/media/", 1);
        // Video thumbnails are still served when the video itself is missing.
        QCOMPARE(library.file(thumb, {}, {}).status, 200);
        // Both the full and the low rendition answer 404.
        QCOMPARE(library.file(MediaSeed::videos().first().filePath, {}, {}).status, 404);
        QCOMPARE(library.file(MediaSeed::videos().first().filePath, {}, QUrlQuery("quality=low")).status,
                 404);
    }
};

// Generates main(); the .moc include is needed for the Q_OBJECT class declared here.
QTEST_MAIN(TestMediaFiles)
#include "tst_media_files.moc"
