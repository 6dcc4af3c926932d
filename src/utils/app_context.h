#pragma once

#include <QDateTime>

class QNetworkAccessManager;
class PreferencesStore;
class CredentialStore;
class Clock;
class Navigator;
class ScreenLanguage;
struct AppSettings;

// The collaborators every service reaches for. Start-up installs the real ones;
// each test case installs its own (fake backend address, temporary store, fake
// navigator, settable clock).
struct AppContext
{
    QNetworkAccessManager *network = nullptr;
    PreferencesStore *preferences = nullptr;
    CredentialStore *credentials = nullptr;
    Clock *clock = nullptr;
    const AppSettings *settings = nullptr;
    Navigator *navigator = nullptr;
    // The language of the shown screens, for texts written outside a screen (the navigator).
    const ScreenLanguage *screenLanguage = nullptr;

    static AppContext &current();
    // "Now" from the installed clock; the system clock without a context or clock.
    static QDateTime now();
    // The installed store and navigator, for code that cannot run without them.
    static PreferencesStore &prefs();
    static Navigator &nav();
    static bool isInstalled();
    // The context must outlive its use; pass nullptr to uninstall.
    static void install(AppContext *context);
};
