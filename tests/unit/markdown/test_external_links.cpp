/*
 * Tests ExternalLinks::open with the platform opener swapped for a recording lambda, checking
 * which addresses reach it and that its result is returned.
 */
#include "utils/external_links.h"

#include <QTest>

class TestExternalLinks : public QObject
{
    Q_OBJECT

    QList<QUrl> opened;

private Q_SLOTS:
    void init()
    {
        opened.clear();
        // Before each test function and each data row, the list is emptied and a recorder is
        // installed that notes the URL and reports success.
        ExternalLinks::setOpenerForTests([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    // The opener is reset after each function, so the lambda that captures this object does not
    // stay installed.
    void cleanup() { ExternalLinks::setOpenerForTests({}); }

    // Only absolute http and https addresses reach the platform's opener.
    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://shop.example.com/item?id=7" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.com/x" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("relative") << "/product/7" << false;
        QTest::newRow("no scheme") << "example.com/x" << false;
        QTest::newRow("app action") << "go_sign_in" << false;
        // A web scheme with an empty host is still refused.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("mailto") << "mailto:a@example.com" << false;
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(ExternalLinks::open(address), opens);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        // The opener must receive the address as a QUrl of its trimmed form.
        if (opens)
            QCOMPARE(opened.first(), QUrl(address.trimmed()));
    }

    // The platform's answer is passed on: a failed open is no success.
    void openerFailureReported()
    {
        // This replaces init's recorder for this function only, and cleanup clears it afterwards.
        ExternalLinks::setOpenerForTests([](const QUrl &) { return false; });
        QVERIFY(!ExternalLinks::open(QStringLiteral("https://example.com")));
    }
};

QTEST_GUILESS_MAIN(TestExternalLinks)
#include "test_external_links.moc"
