#pragma once

#include "main/app_shell.h"
#include "main/qml_navigator.h"
#include "providers/check_in_provider.h"
#include "providers/locale_provider.h"
#include "providers/menu_provider.h"
#include "providers/user_provider.h"
#include "support/in_memory_credential_store.h"
#include "providers/system_theme.h"
#include "providers/theme_provider.h"
#include "support/test_context.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>

// One of the six ways a screen is seen: light or dark, in zh, zh_Hant or en.
struct Look
{
    bool dark = false;
    UiLanguage language = UiLanguage::En;

    // "light-zh", "dark-zh_Hant", ...: the end of a PNG's name.
    QString name() const;
};

// A text a screen shows in every language: the showing item's objectName (empty:
// any shown item), its text in zh, zh_Hant and en, and the property holding it.
struct LookText
{
    QString item;
    QString zh;
    QString zhHant;
    QString en;
    const char *property = "text";

    QString in(UiLanguage language) const;
};

// A screen in all six looks (see ViewHarness::everyLook).
struct SixLooks
{
    // PNG name before the look: "<shot>-light-zh.png".
    QString shot;
    // What each language must show. At least one text must differ between zh and
    // zh_Hant and one between zh and en, or the check could not tell them apart.
    QList<LookText> texts;
    // Run once the look is applied, before the texts are checked: open the screen,
    // check what else this look must show. QtTest checks may fail inside.
    std::function<void(const Look &)> enter = {};
    // Run after the PNG is saved: close what enter opened.
    std::function<void(const Look &)> leave = {};
    int settleMs = 300;
};

// The real window and root view on a temporary preferences store, as start-up
// builds them, for view tests. Records every QML warning so a test can fail on it.
class ViewHarness
{
public:
    ViewHarness();
    ~ViewHarness();

    // Creates the holders and loads the window; false if the window did not appear.
    bool start();
    // Tears the UI down and builds it again on the same store (an app restart).
    bool restart();
    void stop();

    // The splash screen has moved on (to home or login) and the stack is still: a route
    // pushed from here on is not replaced by it.
    bool waitPastSplash(int timeoutMs = 10000);
    // Home at the bottom of the stack, then route pushed over it as the app pushes it,
    // shown and still.
    bool openOverHome(const QString &route, const QVariant &argument = {});

    QQuickItem *findItem(const QString &objectName) const;
    // A shown item whose "text" is exactly this, for texts of items without a name.
    QQuickItem *findText(const QString &text) const;
    // Left click in the middle of the item.
    bool click(const QString &objectName);
    // The item's "text", or a marker naming it when it is not shown.
    QString textOf(const QString &objectName) const;
    // The root stack is not sliding a screen in or out (it takes no input then).
    bool stackSettled() const;
    // Saves the window into the test output folder; returns the file path.
    QString grab(const QString &name) const;
    // Lets animations finish (real time; transitions are a few hundred ms).
    static void settle(int ms = 450);

    // Light then dark, each in zh, zh_Hant and en.
    static QList<Look> sixLooks();
    // Sets the theme and the UI language of a look.
    void setLook(const Look &look);
    // Shows a screen in every look: applies it, runs enter, checks every text in
    // the look's language, saves a PNG and runs leave. False once a check failed
    // (the failure is already reported): `if (!h.everyLook(...)) return;`.
    bool everyLook(const SixLooks &looks);

    TestContext ctx;
    // The keyring of the harness: survives restart() like a real one.
    InMemoryCredentialStore credentials;
    std::unique_ptr<SystemTheme> systemTheme;
    std::unique_ptr<ThemeProvider> theme;
    std::unique_ptr<LocaleProvider> locale;
    std::unique_ptr<QmlNavigator> navigator;
    std::unique_ptr<UserProvider> user;
    std::unique_ptr<MenuProvider> menu;
    std::unique_ptr<CheckInProvider> checkIn;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QStringList warnings;
};
