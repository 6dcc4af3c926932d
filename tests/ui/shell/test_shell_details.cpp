// The shell's details on the real window: message bars one after another, the
// content card's shadow, the language menu's width, the avatar's address rule and
// the window's first size.
#include "support/fake_backend.h"
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QBuffer>
#include <QImage>
#include <QJSValue>
#include <QTest>

namespace {

void arrangeSession(ViewHarness &h, const QString &avatar = {})
{
    PreferencesStore &p = *h.ctx.preferences;
    p.setBool(QStringLiteral("rememberMe"), true);
    p.setBool(QStringLiteral("isLoggedIn"), true);
    p.setString(QStringLiteral("userName"), QStringLiteral("Lin"));
    p.setString(QStringLiteral("email"), QStringLiteral("lin@example.com"));
    p.setInt(QStringLiteral("integral"), 40);
    if (!avatar.isEmpty())
        p.setString(QStringLiteral("avatar"), avatar);
    h.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("session-tok"));
}

bool openHome(ViewHarness &h)
{
    const bool shown =
        QTest::qWaitFor([&] { return h.findItem(QStringLiteral("baziHistory")) && h.stackSettled(); }, 8000);
    if (!shown)
        qWarning() << "route" << h.navigator->currentRoute() << h.warnings;
    return shown;
}

QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int grey(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)); }

// Writes down what the message bar host shows ("" for nothing) each time it changes,
// so a loaded machine cannot make the test miss a bar.
class BarLog : public QObject
{
    Q_OBJECT
public:
    explicit BarLog(QObject *host) : m_host(host)
    {
        record();
        connect(host, SIGNAL(currentTextChanged()), this, SLOT(record()));
        connect(host, SIGNAL(showingChanged()), this, SLOT(record()));
    }
    QStringList texts;

public Q_SLOTS:
    void record()
    {
        const QString text = m_host->property("showing").toBool() ? m_host->property("currentText").toString() : QString();
        if (!texts.isEmpty() && texts.last() == text)
            return;
        texts << text;
    }

private:
    QObject *m_host;
};

} // namespace

class TestShellDetails : public QObject
{
    Q_OBJECT
    FakeBackend backend;

private Q_SLOTS:
    void init()
    {
        Timing::setScale(0.01);
        backend.clearScripts();
        backend.takeRequests();
    }
    void cleanup() { Timing::setScale(1.0); }

    // "Loading..." for its second, then the result for its two: never both at once.
    void messageBarsFollowOneAnother()
    {
        Timing::setScale(0.5);
        ViewHarness h;
        QVERIFY(h.start());
        QQuickItem *host = h.findItem(QStringLiteral("messageBarHost"));
        QVERIFY(host);
        BarLog log(host);
        h.navigator->showMessageBar(QStringLiteral("Loading..."), MessageKind::Info, 1000);
        h.navigator->showMessageBar(QStringLiteral("Points: 40"), MessageKind::Info, 2000);
        QCOMPARE(h.textOf(QStringLiteral("messageBar")), QStringLiteral("Loading..."));
        QCOMPARE(host->property("queued").toInt(), 1);
        h.settle(100);
        h.grab(QStringLiteral("message-bar-first"));

        // Each in turn, the second when the first's time was up (no gap, no overlap).
        // Only the order is asserted: QML timers run on the animation clock, which
        // on a virtual display keeps no step with the wall clock.
        QTRY_COMPARE_WITH_TIMEOUT(log.texts.size(), 4, 8000);
        QCOMPARE(log.texts, QStringList({QString(), QStringLiteral("Loading..."), QStringLiteral("Points: 40"), QString()}));
        QCOMPARE(host->property("queued").toInt(), 0);
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // A retry loop that repeats itself shows each text once and keeps only the newest
    // few waiting; a click dismisses a bar and brings the next at once.
    void aFloodIsBoundedAndBarsDismiss()
    {
        Timing::setScale(1.0);
        ViewHarness h;
        QVERIFY(h.start());
        QQuickItem *host = h.findItem(QStringLiteral("messageBarHost"));
        QVERIFY(host);
        for (int i = 0; i < 30; ++i)
            h.navigator->showMessageBar(QStringLiteral("Network error"), MessageKind::Error, 4000);
        for (int i = 1; i <= 6; ++i) {
            h.navigator->showMessageBar(QStringLiteral("Retry %1").arg(i), MessageKind::Warning, 4000);
            h.navigator->showMessageBar(QStringLiteral("Network error"), MessageKind::Error, 4000);
        }
        QCOMPARE(h.textOf(QStringLiteral("messageBar")), QStringLiteral("Network error"));
        QCOMPARE(host->property("queued").toInt(), 4);

        QStringList seen;
        while (h.findItem(QStringLiteral("messageBar")) && seen.size() < 10) {
            seen << h.textOf(QStringLiteral("messageBar"));
            QVERIFY(h.click(QStringLiteral("messageBar")));
        }
        QCOMPARE(seen, QStringList({QStringLiteral("Network error"), QStringLiteral("Retry 3"),
                                    QStringLiteral("Retry 4"), QStringLiteral("Retry 5"),
                                    QStringLiteral("Retry 6")}));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // The card's shadow shows on the light page and fades out over its blur.
    void contentCardShadowIsSoft()
    {
        ViewHarness h;
        arrangeSession(h);
        QVERIFY(h.start());
        h.theme->setThemeMode(ThemeProvider::ThemeMode::Light);
        QVERIFY(openHome(h));
        h.settle(300);
        QQuickItem *card = h.findItem(QStringLiteral("contentCard"));
        QVERIFY(card);
        const QImage image = h.window->grabWindow().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = image.devicePixelRatio();
        const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const int x = int(r.center().x() * dpr);
        const int below = int(r.bottom() * dpr) + 1;
        const int page = grey(image, x, image.height() - 1 > below + 14 ? below + 14 : image.height() - 1);
        const int edge = grey(image, x, below);
        const int further = grey(image, x, below + 5);
        QVERIFY2(page - edge >= 4, qPrintable(QStringLiteral("edge %1, page %2").arg(edge).arg(page)));
        QVERIFY2(edge < further && further <= page, qPrintable(QStringLiteral("edge %1, 5 px on %2").arg(edge).arg(further)));
        QVERIFY2(edge >= page * 0.9, "the shadow is hard, not faint");
        const int right = int(r.right() * dpr) + 1;
        QVERIFY(grey(image, right, int(r.center().y() * dpr)) < page);
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // The English labels are the longest; the menu grows to them instead of cutting them.
    void languageMenuFitsItsLabels()
    {
        ViewHarness h;
        arrangeSession(h);
        QVERIFY(h.start());
        h.locale->setLocale(QStringLiteral("en"));
        QVERIFY(openHome(h));
        QVERIFY(h.click(QStringLiteral("languageButton")));
        QTRY_VERIFY(h.findItem(QStringLiteral("languageZhHant")));
        h.settle(400);
        for (const char *name : {"languageZh", "languageZhHant", "languageEn"}) {
            QQuickItem *item = h.findItem(QString::fromLatin1(name));
            QVERIFY(item);
            QVERIFY2(item->width() >= item->implicitWidth(),
                     qPrintable(QStringLiteral("%1: %2 wide, needs %3").arg(name).arg(item->width()).arg(item->implicitWidth())));
            // Menu texts use the large label style by default.
            QCOMPARE(item->property("font").value<QFont>().pixelSize(), 13);
        }
        QCOMPARE(h.textOf(QStringLiteral("languageZhHant")), QStringLiteral("Traditional Chinese"));
        h.grab(QStringLiteral("language-menu-en"));
        QTest::keyClick(h.window, Qt::Key_Escape);
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // The header's avatar loads only what the avatar cache would fetch: plain http
    // only from this computer. A refused address is not even requested.
    void avatarFollowsTheCacheRule_data()
    {
        QTest::addColumn<QString>("avatar"); // "{server}" stands for the fake backend
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("requested");
        QTest::newRow("plain http off this computer") << "http://example.invalid/a.png" << false << false;
        QTest::newRow("plain http on this computer") << "{server}/media/a.png" << true << true;
    }
    void avatarFollowsTheCacheRule()
    {
        QFETCH(QString, avatar);
        QFETCH(bool, loaded);
        QFETCH(bool, requested);
        backend.setDefault("GET", QStringLiteral("/media/a.png"),
                           FakeReply{200, png(), {{"Content-Type", "image/png"}}});
        ViewHarness h;
        h.ctx.pointAt(backend.url());
        arrangeSession(h, avatar.replace(QStringLiteral("{server}"), backend.url()));
        QVERIFY(h.start());
        QVERIFY(openHome(h));
        QQuickItem *button = h.findItem(QStringLiteral("memberCenterButton"));
        QVERIFY(button);
        auto *view = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(view);
        auto *image = view->findChild<QQuickItem *>(QStringLiteral("avatarImage"));
        QVERIFY(image);
        if (loaded) {
            QTRY_VERIFY(view->property("showsImage").toBool());
        } else {
            h.settle(300);
            QVERIFY(!view->property("showsImage").toBool());
            QVERIFY(image->property("source").toUrl().isEmpty());
        }
        QCOMPARE(!backend.requestsTo(QStringLiteral("/media/a.png")).isEmpty(), requested);
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    // 1280 by 800 where the screen has room, else the work area less the frame.
    void firstWindowSizeFitsTheScreen()
    {
        ViewHarness h;
        QVERIFY(h.start());
        const struct
        {
            int screenWidth, screenHeight, width, height;
        } cases[] = {
            {1920, 1040, 1280, 800}, {1280, 800, 1280, 800}, {1366, 728, 1280, 680}, {1024, 600, 1008, 552},
        };
        for (const auto &c : cases) {
            QVariant size;
            QVERIFY(QMetaObject::invokeMethod(h.window, "firstSize", Q_RETURN_ARG(QVariant, size),
                                              Q_ARG(QVariant, c.screenWidth), Q_ARG(QVariant, c.screenHeight)));
            const QVariantMap m = size.metaType() == QMetaType::fromType<QJSValue>()
                                      ? size.value<QJSValue>().toVariant().toMap()
                                      : size.toMap();
            QCOMPARE(m.value(QStringLiteral("width")).toInt(), c.width);
            QCOMPARE(m.value(QStringLiteral("height")).toInt(), c.height);
        }
        // This display is 1280 by 800: the window keeps the preferred size.
        QCOMPARE(h.window->size(), QSize(1280, 800));
        QVERIFY(h.window->minimumWidth() <= h.window->width() && h.window->minimumHeight() <= h.window->height());
    }
};

QTEST_MAIN(TestShellDetails)
#include "test_shell_details.moc"
