// Calls and waits that belong to a page end with it: the request is aborted, the
// timer stops, the flow ends without a log line and without running on. A flow that
// belongs to the process finishes and saves after its page has closed.
#include "services/api/api_exception.h"
#include "services/api/api_service.h"
#include "support/fake_backend.h"
#include "support/test_context.h"
#include "utils/app_logger.h"
#include "utils/owned_call.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Counts the connections the client closed before they were answered.
class WatchingBackend : public FakeBackend
{
public:
    int abortedByClient = 0;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::bytesWritten, this, [answered] { *answered = true; });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, answered](QAbstractSocket::SocketError error) {
                    if (error == QAbstractSocket::RemoteHostClosedError && !*answered)
                        ++abortedByClient;
                });
        return FakeBackend::handleRequest(request, socket);
    }
};

// What a flow did, kept outside the page so it can be read after the page is gone.
struct Trace
{
    bool continued = false;
    bool ended = false;
    QString failure;
};

// Marks the end of a coroutine's frame, however it ends.
struct EndMark
{
    Trace *trace;
    ~EndMark() { trace->ended = true; }
};

// A page in miniature: it asks the backend, or waits, and then shows the result.
class Page : public QObject
{
public:
    explicit Page(Trace *trace) : trace(trace) {}
    Trace *trace;
    QString shown;

    QCoro::Task<> load()
    {
        EndMark end{trace};
        HttpRequest request{.method = "GET", .url = ApiService::url(u"/slow"_s)};
        try {
            const HttpReply reply = co_await ApiService::instance().send(std::move(request), this);
            shown = reply.text();
            trace->continued = true;
        } catch (const std::exception &e) {
            trace->failure = errorText(e);
        }
    }

    QCoro::Task<> waitThenShow(Timing::Ms d)
    {
        EndMark end{trace};
        co_await Timing::delay(d, this);
        shown = u"waited"_s;
        trace->continued = true;
    }
};

// An analysis run in miniature: asks, waits a poll interval, saves, and tells
// whoever listens.
class Run : public QObject
{
    Q_OBJECT
public:
    QCoro::Task<> run()
    {
        HttpRequest request{.method = "GET", .url = ApiService::url(u"/slow"_s)};
        const HttpReply reply = co_await ApiService::instance().send(std::move(request), this);
        Q_EMIT progress(reply.text());
        co_await Timing::delay(3s, this);
        AppContext::prefs().setString(u"saved"_s, reply.text());
        Q_EMIT progress(u"saved"_s);
    }

Q_SIGNALS:
    void progress(const QString &text);
};

QString logText()
{
    AppLogger::flush();
    QFile file(AppLogger::logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestOwnedCalls : public QObject
{
    Q_OBJECT

    QTemporaryDir logs;
    qsizetype logStart = 0;

    // What this test case has logged.
    QString logged() const { return logText().mid(logStart); }

private Q_SLOTS:
    void initTestCase() { AppLogger::init(logs.path()); }
    void init()
    {
        Timing::setScale(0.001);
        ApiService::resetForTests();
        logStart = logText().size();
        QTest::failOnWarning(QRegularExpression(u".*"_s));
    }
    void cleanup() { Timing::setScale(1.0); }
    void cleanupTestCase() { AppLogger::resetForTests(); }

    void closingThePageAbortsItsCall()
    {
        WatchingBackend backend;
        TestContext ctx(backend.url());
        backend.setDefault("GET", u"/api/slow"_s, FakeReply::json({{u"ok"_s, true}}, 200, 60000));

        Trace trace;
        auto *page = new Page(&trace);
        spawn(page->load(), u"加载失败"_s);
        QVERIFY(backend.waitForRequest("GET", u"/api/slow"_s));
        delete page;

        QTRY_COMPARE(backend.abortedByClient, 1);
        QTRY_VERIFY(trace.ended);
        QVERIFY(!trace.continued);
        QCOMPARE(trace.failure, QString()); // not an error the page would report
        QCOMPARE(logged(), QString());
    }

    // At exit the network manager goes before the owners of its calls: the owner that
    // goes afterwards ends its call quietly, without touching the deleted reply.
    void anOwnerOutlivingTheNetworkEndsQuietly()
    {
        WatchingBackend backend;
        Trace trace;
        QPointer<Page> page;
        {
            TestContext ctx(backend.url());
            backend.setDefault("GET", u"/api/slow"_s, FakeReply::json({{u"ok"_s, true}}, 200, 60000));
            page = new Page(&trace);
            spawn(page->load(), u"加载失败"_s);
            QVERIFY(backend.waitForRequest("GET", u"/api/slow"_s));
            // The context (and its network manager) goes first, its replies with it.
        }
        delete page;
        QTRY_VERIFY(trace.ended);
        QVERIFY(!trace.continued);
    }

    // The same call with its page still open gets its answer, and a real failure
    // is still a failure.
    void aPageThatStaysGetsTheAnswerOrTheFailure()
    {
        WatchingBackend backend;
        TestContext ctx(backend.url());
        backend.script("GET", u"/api/slow"_s, FakeReply::json({{u"ok"_s, true}}, 200, 20));

        Trace answered;
        Page page(&answered);
        spawn(page.load());
        QTRY_VERIFY(answered.ended);
        QVERIFY(answered.continued);
        QCOMPARE(page.shown, uR"({"ok":true})"_s);

        // Dropped every time: the network manager tries a GET twice.
        backend.setDefault("GET", u"/api/slow"_s, FakeReply{.dropConnection = true});
        Trace dropped;
        Page other(&dropped);
        spawn(other.load());
        QTRY_VERIFY(dropped.ended);
        QVERIFY(!dropped.continued);
        QVERIFY2(dropped.failure.startsWith(u"ClientException"_s), qPrintable(dropped.failure));
        QCOMPARE(backend.abortedByClient, 0);
    }

    void closingThePageStopsItsDelay()
    {
        TestContext ctx;
        // A page that stays sees the wait end (a minute, scaled to 60 ms).
        Trace kept;
        Page stays(&kept);
        spawn(stays.waitThenShow(60s));
        QTRY_VERIFY(kept.continued);
        QTRY_VERIFY(stays.findChildren<QTimer *>().isEmpty()); // the timer went with the wait

        Trace trace;
        auto *page = new Page(&trace);
        spawn(page->waitThenShow(60s));
        const QList<QTimer *> timers = page->findChildren<QTimer *>();
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.first()->isActive());
        QPointer<QTimer> timer = timers.first();
        delete page;

        QVERIFY(timer.isNull()); // stopped: it went with its owner
        QTRY_VERIFY(trace.ended);
        QTest::qWait(int(Timing::scaledMs(60s)) * 2);
        QVERIFY(!trace.continued);
        QCOMPARE(logged(), QString());
    }

    void aRunOwnedByTheSessionSavesAfterItsPageCloses()
    {
        WatchingBackend backend;
        TestContext ctx(backend.url());
        backend.setDefault("GET", u"/api/slow"_s, FakeReply::json({{u"answer"_s, 42}}, 200, 100));

        auto *page = new QObject;
        QStringList shownOnPage;
        auto *run = new Run;
        QObject::connect(run, &Run::progress, page, [&](const QString &text) { shownOnPage << text; });
        spawnDetached(run, run->run(), u"分析失败"_s);
        QPointer<Run> alive(run);
        QCOMPARE(run->parent(), sessionOwner());
        QVERIFY(backend.waitForRequest("GET", u"/api/slow"_s));
        delete page;

        QTRY_COMPARE(AppContext::prefs().getString(u"saved"_s).value_or(QString()), uR"({"answer":42})"_s);
        QTRY_VERIFY(alive.isNull()); // released once it has finished
        QVERIFY(shownOnPage.isEmpty());
        QCOMPARE(backend.abortedByClient, 0);
        QCOMPARE(logged(), QString());
    }

    void aRunEndsWithItsSessionAndSavesNothing()
    {
        WatchingBackend backend;
        TestContext ctx(backend.url());
        backend.setDefault("GET", u"/api/slow"_s, FakeReply::json({{u"answer"_s, 42}}, 200, 5000));

        auto *run = new Run;
        QPointer<Run> alive(run);
        QPointer<QObject> session = sessionOwner();
        spawnDetached(run, run->run(), u"分析失败"_s);
        QVERIFY(backend.waitForRequest("GET", u"/api/slow"_s));
        endSessionWork();

        QVERIFY(alive.isNull());
        QTRY_COMPARE(backend.abortedByClient, 1);
        QVERIFY(!AppContext::prefs().containsKey(u"saved"_s));
        QVERIFY(session.isNull());
        QVERIFY(sessionOwner()); // the next session starts with a fresh owner
        QCOMPARE(logged(), QString());
    }
};

QTEST_GUILESS_MAIN(TestOwnedCalls)
#include "test_owned_calls.moc"
