// Icons on a machine without a system icon font (the test's font configuration hides
// it): every icon of the home page and the login page must still draw as one glyph
// from the font the app ships, never as its ligature name spelt out.
#include "support/view_harness.h"
#include "utils/timing.h"

#include <QFontInfo>
#include <QQuickItem>
#include <QTest>

namespace {

// Every Icon item that is shown, anywhere in the window.
void collectIcons(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item || !item->isVisible())
        return;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("Icon_QMLTYPE")))
        out << item;
    for (QQuickItem *child : item->childItems())
        collectIcons(child, out);
}

QList<QQuickItem *> shownIcons(const ViewHarness &h)
{
    QQuickItem *root = h.window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    QList<QQuickItem *> icons;
    collectIcons(root, icons);
    return icons;
}

// One glyph is about one em wide; "account_circle" as text is several times that.
void verifyGlyphs(const QList<QQuickItem *> &icons)
{
    QVERIFY(!icons.isEmpty());
    for (QQuickItem *icon : icons) {
        const QString name = icon->property("name").toString();
        const qreal size = icon->property("size").toReal();
        const QFont font = icon->property("font").value<QFont>();
        QVERIFY2(QFontInfo(font).family() == QLatin1String("Material Icons"),
                 qPrintable(QStringLiteral("%1 drawn with %2").arg(name, QFontInfo(font).family())));
        QVERIFY2(icon->implicitWidth() > 0.5 * size && icon->implicitWidth() < 1.3 * size,
                 qPrintable(QStringLiteral("%1 is %2 wide at size %3").arg(name).arg(icon->implicitWidth()).arg(size)));
    }
}

} // namespace

class TestIconFont : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { Timing::setScale(0.01); }
    void cleanup() { Timing::setScale(1.0); }

    void iconsDrawFromTheShippedFont()
    {
        // The premise: this machine has no usable system copy.
        QVERIFY2(QFontInfo(QFont(QStringLiteral("Material Icons"))).family() != QLatin1String("Material Icons"),
                 "a system icon font is visible to the test");

        ViewHarness h;
        PreferencesStore &p = *h.ctx.preferences;
        p.setBool(QStringLiteral("rememberMe"), true);
        p.setBool(QStringLiteral("isLoggedIn"), true);
        p.setString(QStringLiteral("userName"), QStringLiteral("Lin"));
        p.setString(QStringLiteral("email"), QStringLiteral("lin@example.com"));
        p.setInt(QStringLiteral("integral"), 40);
        h.credentials.entries.insert(QStringLiteral("api_token"), QStringLiteral("session-tok"));
        QVERIFY(h.start());
        QTRY_VERIFY(h.findItem(QStringLiteral("baziHistory")) && h.stackSettled());
        h.settle(200);
        verifyGlyphs(shownIcons(h));
        if (QTest::currentTestFailed())
            return;
        h.grab(QStringLiteral("icons-home-without-system-font"));

        h.navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
        QTRY_VERIFY(h.findItem(QStringLiteral("loginButton")) && h.stackSettled());
        h.settle(200);
        verifyGlyphs(shownIcons(h));
        h.grab(QStringLiteral("icons-login-without-system-font"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestIconFont)
#include "test_icon_font.moc"
