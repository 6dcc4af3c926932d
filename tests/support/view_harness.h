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
#include <memory>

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

    QQuickItem *findItem(const QString &objectName) const;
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
