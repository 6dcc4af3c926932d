#include "main/app_startup.h"

#include "config/app_settings.h"
#include "l10n/toolkit_translations.h"
#include "main/app_shell.h"
#include "main/automation_server.h"
#include "main/cached_network_factory.h"
#include "main/qml_navigator.h"
#include "main/screenshot.h"
#include "main/session_expired_reactor.h"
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
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace {

const QString kServiceName = QStringLiteral("Lumora Ai");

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

QQuickWindow *rootWindow(QQmlApplicationEngine &engine)
{
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QCoro::Task<> startUp(Process &p, QQmlApplicationEngine &engine, AppShell &shell, QStringList args)
{
    // Preferences store.
    p.preferences = std::make_unique<PreferencesStore>(PreferencesStore::defaultPath());

    // Theme and language holders, alongside the 500 ms wait (their reads are synchronous).
    p.systemTheme = std::make_unique<SystemTheme>();
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(Timing::scaledMs(Timing::startupWait));
    p.theme = std::make_unique<ThemeProvider>(*p.preferences, *p.systemTheme);
    p.locale = std::make_unique<LocaleProvider>(*p.preferences);
    UiLanguageSource::install(p.locale.get());
    if (wait.isActive())
        co_await qCoro(&wait).waitForTimeout();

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
}

} // namespace

int runLumora(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationName(QStringLiteral("lumora"));
    QGuiApplication::setApplicationDisplayName(kServiceName);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QStringList args = app.arguments();

    if (auto scale = option(args, QStringLiteral("time-scale")))
        Timing::setScale(scale->toDouble());
    else if (qEnvironmentVariableIsSet("LUMORA_TIME_SCALE"))
        Timing::setScale(qEnvironmentVariable("LUMORA_TIME_SCALE").toDouble());

    // Log first, so everything after it can report.
    AppLogger::init();
    AppLogger::info(QStringLiteral("应用启动"));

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
    if (!window) {
        std::fprintf(stderr, "lumora: the main window could not be created\n");
        return 1;
    }
    window->show();
    window->requestActivate();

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
    if (args.contains(QStringLiteral("--exit-after-first-frame"))) {
        // Start-up benchmark: report the time to the first frame of the root view.
        QObject::connect(&shell, &AppShell::rootBuiltAfterFrame, &app, [&] {
            std::printf("first-frame-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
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
