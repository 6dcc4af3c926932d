/*
 * Times the server's costly paths with QBENCHMARK: one password verification, a full login
 * request, a chart computed with a fresh calculator and with a reused one, every solar term and
 * new moon from 1900 to 2100, and 1000 concurrent status requests. The server is started once in
 * initTestCase and shared by the HTTP benchmarks. Setup that should not be timed, such as hashing,
 * session lookup and building the reused calculator, sits outside the benchmark blocks. The
 * concurrency test drives its own event loop and checks the results after timing.
 */
#include "astro/new_moon.h"
#include "astro/solar_terms.h"
#include "auth/password_hasher.h"
#include "bazi/almanac_calculator.h"
#include "support/server_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

// Timings of the server: one password check, a whole login, 1,000 requests
// from 50 clients at once, one chart, and the almanac of 1900-2100.
class ServerBench : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> s;

private slots:
    // As the server runs for the app: no test hooks.
    void initTestCase() { s = std::make_unique<TestServer>(ServerOptions{.generateMedia = false}); }

    // The hash is made once outside the block, so only verify is timed.
    void passwordCheck()
    {
        const QString stored = PasswordHasher::hash(QStringLiteral("lumora2025"));
        QBENCHMARK
        {
            QVERIFY(PasswordHasher::verify(QStringLiteral("lumora2025"), stored));
        }
    }

    void login()
    {
        const QString token = s->apiToken();
        const QJsonObject body{{QStringLiteral("email"), QStringLiteral("demo@lumora.local")},
                               {QStringLiteral("password"), QStringLiteral("lumora2025")}};
        QBENCHMARK
        {
            QCOMPARE(
                s->http().post(QStringLiteral("/api/auth/login"), body, TestServer::tokenOnly(token)).status,
                200);
        }
    }

    // A chart with nothing cached: its solar term, and the new moons and
    // major terms of the lunar year around it.
    void chartFromScratch()
    {
        // The calculator is built inside the block, so every iteration starts from nothing.
        QBENCHMARK
        {
            const AlmanacCalculator calculator;
            QCOMPARE(calculator.calculate(QDate(2024, 2, 10), QTime(8, 30)).lunar.month, 1);
        }
    }

    void chartOfACachedYear()
    {
        // Built outside the block, the calculator keeps whatever state the first iteration leaves
        // for the later ones.
        const AlmanacCalculator calculator;
        QBENCHMARK
        {
            QCOMPARE(calculator.calculate(QDate(2024, 2, 10), QTime(8, 30)).lunar.month, 1);
        }
    }

    void allSolarTermsAndNewMoons1900To2100()
    {
        // Runs once, and also checks that term instants and new moons rise strictly over the whole
        // span.
        QBENCHMARK_ONCE
        {
            double previous = 0.0;
            for (int year = 1900; year <= 2100; ++year) {
                for (int index = 0; index < SolarTerms::kPerYear; ++index) {
                    const double t = SolarTerms::instant(year, index);
                    QVERIFY(t > previous);
                    previous = t;
                }
            }
            const qint64 first = NewMoon::lunationAtOrBefore(2415020.5); // 1900-01-01
            const qint64 last = NewMoon::lunationAtOrBefore(2488434.5);  // 2101-01-01
            previous = 0.0;
            for (qint64 k = first; k <= last; ++k) {
                const double t = NewMoon::instant(k);
                QVERIFY(t > previous);
                previous = t;
            }
        }
    }

    // Every answer must be a 200 with a body; the run ends when the last one is in.
    void thousandRequestsFromFiftyClients()
    {
        // 50 clients each send 20 requests in sequence, which is 1000 in total with up to 50 in
        // flight at once.
        const QString session = s->demoSession();
        constexpr int kClients = 50;
        constexpr int kEach = 20;
        int done = 0;
        QStringList failures;
        QEventLoop loop;
        QBENCHMARK_ONCE
        {
            std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
            std::function<void(QNetworkAccessManager *, int)> next = [&](QNetworkAccessManager *nam,
                                                                         int left) {
                if (left == 0)
                    return;
                QNetworkRequest request(QUrl(s->base() + QStringLiteral("/api/check-in/status")));
                request.setRawHeader("X-API-TOKEN", session.toLatin1());
                // A stalled reply ends with an error after 60 s, so it is counted as a failure
                // rather than left waiting.
                request.setTransferTimeout(60000);
                QNetworkReply *reply = nam->get(request);
                // reply, nam and left are captured by value because the outer call has returned by
                // the time this runs. nam as the context drops the connection if the manager is
                // destroyed first.
                QObject::connect(reply, &QNetworkReply::finished, nam, [&, reply, nam, left] {
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    // A 200 with an empty body is also counted as a failure.
                    if (status != 200 || reply->error() != QNetworkReply::NoError ||
                        reply->readAll().isEmpty())
                        failures << QStringLiteral("%1 %2").arg(status).arg(reply->errorString());
                    reply->deleteLater();
                    // done counts every answer, failed or not, so the 1000th answer ends the loop.
                    if (++done == kClients * kEach)
                        loop.quit();
                    next(nam, left - 1);
                });
            };
            for (int i = 0; i < kClients; ++i) {
                clients.push_back(std::make_unique<QNetworkAccessManager>());
                next(clients.back().get(), kEach);
            }
            QTimer::singleShot(120000, &loop, &QEventLoop::quit); // a hang fails below, not forever
            loop.exec();
        }
        // If the 120 s timer ended the loop first, done is below 1000 and this check fails.
        QCOMPARE(done, kClients * kEach);
        // At most five failures are printed, to keep the log short.
        if (!failures.isEmpty())
            qWarning().noquote() << failures.size()
                                 << "failed answers, e.g.:" << failures.mid(0, 5).join(QStringLiteral("; "));
        QCOMPARE(failures.size(), 0);
    }
};

QTEST_MAIN(ServerBench)
#include "tst_server_bench.moc"
