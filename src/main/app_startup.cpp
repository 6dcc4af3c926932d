#include "main/app_startup.h"

#include "config/app_settings.h"
#include "l10n/toolkit_translations.h"
#include "main/app_shell.h"
#include "main/automation_server.h"
#include "main/cached_network_factory.h"
#include "main/qml_navigator.h"
#include "main/screenshot.h"
#include "main/session_expired_reactor.h"
#include "main/single_instance.h"
#include "providers/locale_provider.h"
#include "providers/check_in_provider.h"
#include "providers/menu_provider.h"
#include "providers/user_provider.h"
#include "providers/system_theme.h"
#include "providers/theme_provider.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/credential_store.h"
#include "utils/preferences_store.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#ifdef LUMORA_CALLGRIND_TRACE
#include <valgrind/callgrind.h>
#endif

namespace {

const QString kServiceName = QStringLiteral("Lumora Ai");

// Wall and process CPU milliseconds per start-up step on stderr, for profiling
// (LUMORA_STARTUP_TRACE=1). Built with LUMORA_CALLGRIND_TRACE, each step also ends a
// callgrind dump: instruction counts per step under valgrind --tool=callgrind.
struct StartupTrace
{
    QElapsedTimer clock;
    bool on = qEnvironmentVariableIsSet("LUMORA_STARTUP_TRACE");
    void mark(const char *step)
    {
#ifdef LUMORA_CALLGRIND_TRACE
        CALLGRIND_DUMP_STATS_AT(step);
#endif
        if (on)
            std::fprintf(stderr, "startup %7.1f ms  cpu %5lld ms  %s\n", double(clock.nsecsElapsed()) / 1e6,
                         static_cast<long long>(std::clock() / (CLOCKS_PER_SEC / 1000)), step);
    }
};
StartupTrace g_trace;

// Start-up benchmark (--exit-after-first-frame): prints the time and CPU time to the
// first frame that shows the splash screen, then to the first that shows its logo block
// (built after that frame), and quits. Both are taken when the frame is swapped, on the
// render thread if there is one, whatever the UI thread is busy with by then.
class FrameProbe : public QObject
{
public:
    FrameProbe(QQuickWindow &window, const QElapsedTimer &sinceStart) : m_window(window), m_sinceStart(sinceStart)
    {
        // The UI thread is blocked while the scene is synchronised.
        connect(&window, &QQuickWindow::afterSynchronizing, this, [this] {
            if (!m_splashSynced)
                m_splashSynced = findShown(m_window.contentItem(), u"splashScreen");
            else if (!m_blockSynced)
                m_blockSynced = findShown(m_window.contentItem(), u"splashTitle");
        }, Qt::DirectConnection);
        connect(&window, &QQuickWindow::frameSwapped, this, [this] {
            if (m_splashSynced && !m_splashShown.exchange(true))
                report("first-frame");
            if (m_blockSynced && !m_blockShown.exchange(true)) {
                report("logo-block");
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            }
        }, Qt::DirectConnection);
    }

private:
    static bool findShown(const QQuickItem *item, QStringView name)
    {
        if (!item || !item->isVisible())
            return false;
        if (item->objectName() == name)
            return true;
        const auto children = item->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem *c) { return findShown(c, name); });
    }
    void report(const char *what)
    {
        g_trace.mark(what);
        std::printf("%s-ms %lld cpu-ms %lld\n", what, static_cast<long long>(m_sinceStart.elapsed()),
                    static_cast<long long>(std::clock() / (CLOCKS_PER_SEC / 1000)));
        std::fflush(stdout);
    }

    QQuickWindow &m_window;
    const QElapsedTimer &m_sinceStart;
    std::atomic<bool> m_splashSynced{false};
    std::atomic<bool> m_blockSynced{false};
    std::atomic<bool> m_splashShown{false};
    std::atomic<bool> m_blockShown{false};
};

std::optional<QString> option(const QStringList &args, const QString &name)
{
    return AppSettings::optionValue(args, name);
}

// Everything that lives as long as the process, in creation order.
struct Process
{
    AppSettings settings;
    Clock clock;
    QNetworkAccessManager network;
    std::unique_ptr<KeychainCredentialStore> credentials;
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<SystemTheme> systemTheme;
    std::unique_ptr<ThemeProvider> theme;
    std::unique_ptr<LocaleProvider> locale;
    std::unique_ptr<QmlNavigator> navigator;
    std::unique_ptr<UserProvider> user;
    std::unique_ptr<MenuProvider> menu;
    std::unique_ptr<CheckInProvider> checkIn;
    std::unique_ptr<ToolkitTranslations> translations;
    SessionExpiredReactor sessionExpired;
    AppContext context;
};

// After each frame that shows a (re)built root: the check-in status and settings
// in the current language.
QCoro::Task<> _initializeCheckInProvider(QString languageCode)
{
    try {
        if (CheckInProvider *provider = CheckInProvider::instance())
            co_await provider->initialize(languageCode);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("初始化签到提供者失败: ") + errorText(e);
    }
}

// Modes that tools and tests run beside a running copy, many at a time.
bool exemptFromSingleInstance(const QStringList &args)
{
    return option(args, QStringLiteral("automation")).has_value() || ScreenshotRequest::fromArgs(args).isActive() ||
           args.contains(QStringLiteral("--exit-after-first-frame"));
}

// Shown again if minimised (keeping full screen or maximised), raised and given the focus.
void bringToFront(QQuickWindow &window)
{
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

QQuickWindow *rootWindow(QQmlApplicationEngine &engine)
{
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QCoro::Task<> startUp(Process &p, QQmlApplicationEngine &engine, AppShell &shell, QStringList args)
{
    // Preferences store.
    p.preferences = std::make_unique<PreferencesStore>(PreferencesStore::defaultPath());
    g_trace.mark("preferences store");

    // Theme and language holders, alongside the 500 ms wait (their reads are synchronous).
    p.systemTheme = std::make_unique<SystemTheme>();
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(Timing::scaledMs(Timing::startupWait));
    p.theme = std::make_unique<ThemeProvider>(*p.preferences, *p.systemTheme);
    p.locale = std::make_unique<LocaleProvider>(*p.preferences);
    UiLanguageSource::install(p.locale.get());
    g_trace.mark("theme and locale holders");
    if (wait.isActive())
        co_await qCoro(&wait).waitForTimeout();
    g_trace.mark("wait over");

    // Options for reviewing screens (see tools/screenshot.sh).
    if (auto theme = option(args, QStringLiteral("theme"))) {
        using M = ThemeProvider::ThemeMode;
        p.theme->setThemeMode(*theme == QLatin1String("dark")    ? M::Dark
                              : *theme == QLatin1String("light") ? M::Light
                                                                 : M::System);
    }
    if (auto locale = option(args, QStringLiteral("locale")))
        p.locale->setLocale(AppLocale::fromString(*locale));

    p.translations = std::make_unique<ToolkitTranslations>(engine, *p.locale);

    // State holders above the root view, then the UI.
    p.navigator = std::make_unique<QmlNavigator>(nullptr);
    p.context.navigator = p.navigator.get();
    p.context.screenLanguage = p.navigator.get();
    p.context.preferences = p.preferences.get();
    AppContext::install(&p.context);
    // Creating the session holder starts the restore the splash screen waits for.
    p.user = std::make_unique<UserProvider>(nullptr);
    p.menu = std::make_unique<MenuProvider>(nullptr);
    p.checkIn = std::make_unique<CheckInProvider>(nullptr);
    shell.setReady();
    g_trace.mark("root view built");
}

} // namespace

int runLumora(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    g_trace.clock.start();

    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationName(QStringLiteral("lumora"));
    QGuiApplication::setApplicationDisplayName(kServiceName);
    QGuiApplication app(argc, argv);
    g_trace.mark("application object");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QStringList args = app.arguments();

    if (auto scale = option(args, QStringLiteral("time-scale")))
        Timing::setScale(scale->toDouble());
    else if (qEnvironmentVariableIsSet("LUMORA_TIME_SCALE"))
        Timing::setScale(qEnvironmentVariable("LUMORA_TIME_SCALE").toDouble());

    // Log first, so everything after it can report.
    AppLogger::init();
    AppLogger::info(QStringLiteral("应用启动"));
    g_trace.mark("log");

    // One running copy: a later launch brings the running window to the front and leaves.
    // The automation, screenshot and benchmark modes run beside it unless asked not to.
    std::unique_ptr<SingleInstance> instance;
    if (!exemptFromSingleInstance(args) || args.contains(QStringLiteral("--single-instance"))) {
        instance = std::make_unique<SingleInstance>(SingleInstance::defaultSocketName());
        if (instance->start() == SingleInstance::Role::Secondary) {
            AppLogger::info(QStringLiteral("已有运行中的副本，已请其显示窗口"));
            AppLogger::flush();
            return 0;
        }
    }

    Process p;
    p.settings = AppSettings::load(args);
    const QString settingsError = p.settings.validate().value_or(QString());
    if (!settingsError.isEmpty())
        AppLogger::error(QStringLiteral("部署设置无效"), settingsError);
    p.credentials = std::make_unique<KeychainCredentialStore>(kServiceName);
    p.context.network = &p.network;
    p.context.credentials = p.credentials.get();
    p.context.clock = &p.clock;
    p.context.settings = &p.settings;

    // The window, shown and focused as soon as it exists; the root view fills it later.
    AppShell shell(settingsError);
    CachedNetworkFactory imageNetwork; // must outlive the engine
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&imageNetwork);
    engine.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&shell)}});
    engine.load(QUrl(QStringLiteral("qrc:/Lumora/AppWindow.qml")));
    QQuickWindow *window = rootWindow(engine);
    g_trace.mark("window loaded");
    if (window && g_trace.on)
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] { g_trace.mark("frame swapped"); });
    if (!window) {
        std::fprintf(stderr, "lumora: the main window could not be created\n");
        return 1;
    }
    window->show();
    window->requestActivate();
    g_trace.mark("window shown");
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::activationRequested, window, [window] { bringToFront(*window); });

    // End-to-end tests drive the app through a local socket (never on by default).
    std::unique_ptr<AutomationServer> automation;
    if (auto name = option(args, QStringLiteral("automation")))
        automation = std::make_unique<AutomationServer>(*name, *window);

    if (settingsError.isEmpty())
        spawn(startUp(p, engine, shell, args), QStringLiteral("启动失败"));
    QObject::connect(&shell, &AppShell::rootBuiltAfterFrame, &app, [&p] {
        if (p.locale)
            spawn(_initializeCheckInProvider(p.locale->languageCode()));
    });

    ScreenshotRequest shot = ScreenshotRequest::fromArgs(args);
    std::unique_ptr<FrameProbe> probe;
    if (args.contains(QStringLiteral("--exit-after-first-frame"))) {
        probe = std::make_unique<FrameProbe>(*window, sinceStart);
    } else if (shot.isActive()) {
        QObject::connect(&shell, &AppShell::readyChanged, &app, [&] { runScreenshot(shot, *window); });
        if (!settingsError.isEmpty())
            runScreenshot(shot, *window);
    }

    const int code = app.exec();
    AppLogger::flush();
    engine.clearComponentCache();
    AppContext::install(nullptr);
    return code;
}
