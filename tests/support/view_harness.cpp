#include "support/view_harness.h"

#include <QDir>
#include <QQuickStyle>
#include <QTest>

ViewHarness::ViewHarness()
{
    // The style start-up sets: without it the controls take the platform theme's
    // fonts and look, not the ones the app shows. Set once per process, before any QML.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Material"));
    systemTheme = std::make_unique<SystemTheme>();
    systemTheme->setOverride(false);
    ctx.context.credentials = &credentials;
}

ViewHarness::~ViewHarness() { stop(); }

bool ViewHarness::start()
{
    theme = std::make_unique<ThemeProvider>(*ctx.preferences, *systemTheme);
    locale = std::make_unique<LocaleProvider>(*ctx.preferences);
    navigator = std::make_unique<QmlNavigator>(nullptr);
    ctx.context.navigator = navigator.get();
    user = std::make_unique<UserProvider>(nullptr);
    menu = std::make_unique<MenuProvider>(nullptr);
    checkIn = std::make_unique<CheckInProvider>(nullptr);
    shell = std::make_unique<AppShell>(QString());
    engine = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(), [this](const QList<QQmlError> &list) {
        for (const auto &e : list)
            warnings << e.toString();
    });
    engine->setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(shell.get())}});
    engine->load(QUrl(QStringLiteral("qrc:/Lumora/AppWindow.qml")));
    const auto roots = engine->rootObjects();
    if (roots.isEmpty())
        qWarning("window did not load:\n%s", qPrintable(warnings.join(QLatin1Char('\n'))));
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
        engine.reset();
        window = nullptr;
    }
    ctx.context.navigator = &ctx.navigator;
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
    ctx.reopenPreferences();
    return start();
}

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

QQuickItem *ViewHarness::findItem(const QString &objectName) const
{
    if (!window)
        return nullptr;
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return findIn(root, objectName);
}

bool ViewHarness::click(const QString &objectName)
{
    QQuickItem *item = findItem(objectName);
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    return true;
}

QString ViewHarness::textOf(const QString &objectName) const
{
    QQuickItem *item = findItem(objectName);
    return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(objectName);
}

bool ViewHarness::stackSettled() const
{
    QQuickItem *stack = findItem(QStringLiteral("rootStack"));
    return stack && !stack->property("busy").toBool();
}

QString ViewHarness::grab(const QString &name) const
{
    const QString dir = qEnvironmentVariable("LUMORA_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (window)
        window->grabWindow().save(path);
    return path;
}

void ViewHarness::settle(int ms) { QTest::qWait(ms); }
