/*
 * Benchmarks four costs of the media library: generating the media into an empty data dir,
 * building a new library over media that is already there, reading one catalogue page, and serving
 * a byte range of a video. firstStart creates the shared data dir and library, so it has to run
 * before the other slots, which QtTest calls in the order they are declared.
 */
#include "media/media_library.h"
#include "media/media_seed.h"
#include "media_test_fixture.h"

#include <QTest>

// How long a first start spends making the media, what a later start costs,
// and the cost of the two calls the video pages make most.
class BenchMedia : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MediaTestData> m_data;
    std::unique_ptr<MediaLibrary> m_library;

private slots:
    void firstStart()
    {
        m_data = std::make_unique<MediaTestData>();
        QVERIFY(m_data->isValid());
        m_library = std::make_unique<MediaLibrary>(m_data->dir(), m_data->connection());
        // Runs once, since a second run would find the files already made and time the later-start
        // path instead.
        QBENCHMARK_ONCE
        {
            m_library->ensureGenerated();
        }
    }

    void laterStart()
    {
        // Each iteration builds a fresh library on the same dir and connection, timing
        // construction plus a generation check that finds everything present.
        QBENCHMARK
        {
            MediaLibrary library(m_data->dir(), m_data->connection());
            library.ensureGenerated();
        }
    }

    void contentsPage()
    {
        const QJsonObject body{{"page", 2}, {"page_size", 6}, {"type", "image"}};
        QBENCHMARK
        {
            const MediaReply reply = m_library->contents(body, {}, 1);
            QCOMPARE(reply.status, 200);
        }
    }

    void videoRange()
    {
        const QString video = MediaSeed::videos().first().filePath;
        // The range covers 69631 − 4096 + 1 = 65536 bytes; a 404 means no video was made, so the
        // benchmark is skipped.
        QBENCHMARK
        {
            const MediaReply reply = m_library->file(video, "bytes=4096-69631", {});
            if (reply.status == 404)
                QSKIP("no video encoder");
            QCOMPARE(reply.status, 206);
        }
    }
};

QTEST_MAIN(BenchMedia)
#include "bench_media.moc"
