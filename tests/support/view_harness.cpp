/*
 * Runs the app's real QML window under test. The constructor sets the style, the system theme and
 * the credentials. start builds the providers, shell and engine on the context's preferences,
 * loads the window and waits until the navigator is attached. stop tears them down and points the
 * context back at the fake navigator, so restart can reopen the store in between. Lookups walk the
 * item tree from the topmost item, and everyLook drives each of the six looks through setLook, the
 * caller's steps, the text checks and a saved PNG.
 */
#include "support/view_harness.h"

#include "l10n/tr3.h"

#include <QDir>
#include <QQuickStyle>
#include <QTest>
#include <algorithm>

ViewHarness::ViewHarness()
{
    // The style start-up sets: without it the controls take the platform theme's
    // fonts and look, not the ones the app shows. Set once per process, before any QML.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Material"));
    systemTheme = std::make_unique<SystemTheme>();
    systemTheme->setOverride(false);
    // Set once here rather than in start, so the same credential store stays installed across
    // restart().
    ctx.context.credentials = &credentials;
}

ViewHarness::~ViewHarness() { stop(); }

bool ViewHarness::start()
{
    // Theme and locale read the current preferences, so after a restart they use the reopened
    // store.
    theme = std::make_unique<ThemeProvider>(*ctx.preferences, *systemTheme);
    locale = std::make_unique<LocaleProvider>(*ctx.preferences);
    // Installed before any QML is loaded.
    UiLanguageSource::install(locale.get());
    navigator = std::make_unique<QmlNavigator>(nullptr);
    // The context moves from the fake navigator to the real one; stop moves it back.
    ctx.context.navigator = navigator.get();
    ctx.context.screenLanguage = navigator.get();
    user = std::make_unique<UserProvider>(nullptr);
    menu = std::make_unique<MenuProvider>(nullptr);
    checkIn = std::make_unique<CheckInProvider>(nullptr);
    shell = std::make_unique<AppShell>(QString());
    engine = std::make_unique<QQmlApplicationEngine>();
    // Collects warnings from here on, including those from the load below, so a failed load can
    // print them.
    QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(), [this](const QList<QQmlError> &list) {
        for (const auto &e : list)
            warnings << e.toString();
    });
    // Set before load so the root window has shell as soon as it is created.
    engine->setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(shell.get())}});
    engine->load(QUrl(QStringLiteral("qrc:/Lumora/AppWindow.qml")));
    const auto roots = engine->rootObjects();
    if (roots.isEmpty())
        qWarning("window did not load:\n%s", qPrintable(warnings.join(QLatin1Char('\n'))));
    // A root object that is not a QQuickWindow also counts as a failed load.
    window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return false;
    window->show();
    shell->setReady();
    if (!QTest::qWaitForWindowExposed(window)) {
        qWarning("window not exposed");
        return false;
    }
    // The root view attaches the navigator once it has loaded.
    const bool attached = QTest::qWaitFor([this] { return navigator->hasContext(); }, 5000);
    if (!attached)
        qWarning("root view did not load:\n%s", qPrintable(warnings.join(QLatin1Char('\n'))));
    return attached;
}

void ViewHarness::stop()
{
    if (engine) {
        // The engine goes first, so QML is destroyed while the shell and providers it refers to
        // still exist.
        engine.reset();
        window = nullptr;
    }
    // Restored before navigator is freed, so the context never points at a deleted navigator.
    ctx.context.navigator = &ctx.navigator;
    ctx.context.screenLanguage = &ctx.navigator;
    shell.reset();
    checkIn.reset();
    menu.reset();
    user.reset();
    navigator.reset();
    locale.reset();
    theme.reset();
}

bool ViewHarness::restart()
{
    stop();
    // Runs between stop and start, so no provider still holds the old store while it is closed.
    ctx.reopenPreferences();
    return start();
}

// Depth-first search, each parent before its children. An item that has the name but is hidden
// does not match, yet its children are still searched, so the first visible match in tree order
// wins.
static QQuickItem *findIn(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

bool ViewHarness::waitPastSplash(int timeoutMs)
{
    // Either route counts as past the splash. The stack must also be still, so a push made later
    // is not caught in a transition.
    return QTest::qWaitFor([&] {
        const QString route = navigator->currentRoute();
        return (route == QLatin1String("/home") || route == QLatin1String("/login")) && stackSettled();
    }, timeoutMs);
}

bool ViewHarness::openOverHome(const QString &route, const QVariant &argument)
{
    // Clears the stack so that home is its only entry before the route is pushed.
    navigator->pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!QTest::qWaitFor([&] { return navigator->currentRoute() == QLatin1String("/home") && stackSettled(); }, 5000))
        return false;
    navigator->pushNamed(route, argument);
    return QTest::qWaitFor([&] { return navigator->currentRoute() == route && stackSettled(); }, 5000);
}

QQuickItem *ViewHarness::findItem(const QString &objectName) const
{
    if (!window)
        return nullptr;
    QQuickItem *root = window->contentItem();
    // Climbs from contentItem to the topmost item, so popups and dialogs placed outside
    // contentItem are searched too.
    while (root->parentItem())
        root = root->parentItem();
    return findIn(root, objectName);
}

static QQuickItem *findTextIn(QQuickItem *item, const QString &text)
{
    // Unlike findIn, a hidden item cuts off its whole subtree here. Any item whose "text" property
    // converts to the searched string matches.
    if (!item || !item->isVisible())
        return nullptr;
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findTextIn(child, text))
            return found;
    }
    return nullptr;
}

QQuickItem *ViewHarness::findText(const QString &text) const
{
    if (!window)
        return nullptr;
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return findTextIn(root, text);
}

bool ViewHarness::click(const QString &objectName)
{
    QQuickItem *item = findItem(objectName);
    if (!item)
        return false;
    // Maps the item's centre to scene coordinates, which the click uses as window coordinates. For
    // example, a 100x40 item at scene (20,300) is clicked at (70,320).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

QString ViewHarness::textOf(const QString &objectName) const
{
    QQuickItem *item = findItem(objectName);
    // An absent item gives a marker such as "<loginEmailError not shown>" rather than an empty
    // string, so a failed comparison names the item.
    return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(objectName);
}

bool ViewHarness::stackSettled() const
{
    QQuickItem *stack = findItem(QStringLiteral("rootStack"));
    // A missing stack counts as unsettled, so a wait on it times out instead of passing before the
    // window has loaded.
    return stack && !stack->property("busy").toBool();
}

QString ViewHarness::grab(const QString &name) const
{
    // The environment variable chooses the folder; without it the system temporary folder is used.
    const QString dir = qEnvironmentVariable("LUMORA_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // Without a window nothing is saved, but the path is still returned.
    if (window)
        window->grabWindow().save(path);
    return path;
}

void ViewHarness::settle(int ms) { QTest::qWait(ms); }

QString Look::name() const
{
    // The array is indexed by the UiLanguage value, so it relies on Zh, ZhHant and En being 0, 1
    // and 2. For example, dark with ZhHant gives "dark-zh_Hant".
    static const char *const languages[] = {"zh", "zh_Hant", "en"};
    return QStringLiteral("%1-%2").arg(dark ? "dark" : "light", languages[int(language)]);
}

QString LookText::in(UiLanguage language) const { return tr3(language, zh, zhHant, en); }

QList<Look> ViewHarness::sixLooks()
{
    QList<Look> looks;
    // All three languages in light first, then all three in dark: six looks, the fourth being dark
    // zh.
    for (bool dark : {false, true})
        for (UiLanguage language : {UiLanguage::Zh, UiLanguage::ZhHant, UiLanguage::En})
            looks << Look{dark, language};
    return looks;
}

void ViewHarness::setLook(const Look &look)
{
    theme->setThemeMode(look.dark ? ThemeProvider::ThemeMode::Dark : ThemeProvider::ThemeMode::Light);
    switch (look.language) {
    case UiLanguage::Zh:
        locale->setLocale(QStringLiteral("zh"));
        break;
    case UiLanguage::ZhHant:
        // Traditional Chinese is zh with the Hant script.
        locale->setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
        break;
    case UiLanguage::En:
        locale->setLocale(QStringLiteral("en"));
        break;
    }
}

namespace {
// Runs one step of a look; false when it recorded a failure.
bool step(const std::function<void(const Look &)> &f, const Look &look)
{
    // A step that is not set is skipped. currentTestFailed also counts failures recorded before
    // everyLook, so any of them ends the loop too.
    if (f)
        f(look);
    return !QTest::currentTestFailed();
}
} // namespace

bool ViewHarness::everyLook(const SixLooks &looks)
{
    // True when at least one text reads differently in language a than in language b.
    const auto differ = [&](auto a, auto b) {
        return std::any_of(looks.texts.begin(), looks.texts.end(),
                           [&](const LookText &t) { return t.in(a) != t.in(b); });
    };
    // Checked before any look is shown. If every text read the same in zh and zh_Hant, those two
    // passes could not be told apart, so the test fails at once. zh_Hant against en is not
    // checked.
    if (!differ(UiLanguage::Zh, UiLanguage::ZhHant) || !differ(UiLanguage::Zh, UiLanguage::En)) {
        QTest::qFail(qPrintable(QStringLiteral("%1: no text tells the three languages apart").arg(looks.shot)),
                     __FILE__, __LINE__);
        return false;
    }
    for (const Look &look : sixLooks()) {
        // The look is applied before enter, so enter opens or checks the screen already in the new
        // look.
        setLook(look);
        settle(looks.settleMs);
        if (!step(looks.enter, look))
            return false;
        const auto shown = [&](const LookText &t) {
            // With no item name, any visible item showing the expected text passes. The value
            // compared is then the expected text itself, or a marker.
            if (t.item.isEmpty())
                return findText(t.in(look.language)) ? t.in(look.language) : QStringLiteral("<no such text>");
            QQuickItem *item = findItem(t.item);
            // Reads the property this LookText names, which is "text" unless set otherwise.
            return item ? item->property(t.property).toString() : QStringLiteral("<%1 not shown>").arg(t.item);
        };
        // Texts that follow a change can take a frame or two.
        // The check below reports what is still wrong after the wait.
        (void)QTest::qWaitFor([&] {
            return std::all_of(looks.texts.begin(), looks.texts.end(),
                               [&](const LookText &t) { return shown(t) == t.in(look.language); });
        }, 2000);
        // Only the first mismatch is reported, and the remaining looks are not run.
        for (const LookText &t : looks.texts) {
            const QString actual = shown(t);
            if (actual != t.in(look.language)) {
                QTest::qFail(qPrintable(QStringLiteral("%1 %2: %3 shows \"%4\", expected \"%5\"")
                                            .arg(looks.shot, look.name(), t.item.isEmpty() ? QStringLiteral("the screen") : t.item,
                                                 actual, t.in(look.language))),
                             __FILE__, __LINE__);
                return false;
            }
        }
        // Saved only after every text matched; grab adds the folder and ".png", giving for example
        // "login-page-light-zh.png".
        grab(looks.shot + QLatin1Char('-') + look.name());
        // leave runs after the PNG is saved, so a screen it closes is still in the picture.
        if (!step(looks.leave, look))
            return false;
    }
    return true;
}
