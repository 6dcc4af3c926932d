#pragma once

#include "config/app_settings.h"
#include "support/fake_navigator.h"
#include "support/manual_clock.h"
#include "utils/app_context.h"
#include "utils/preferences_store.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

// Installs a fresh AppContext for one test case and removes it again:
// a temporary preferences store, a settable clock, a recording navigator and
// settings that point every outside service at `baseUrl` (usually a FakeBackend).
// Credentials stay unset unless the test provides a store.
class TestContext
{
public:
    explicit TestContext(const QString &serverRoot = QStringLiteral("http://127.0.0.1:9"));
    ~TestContext();
    TestContext(const TestContext &) = delete;
    TestContext &operator=(const TestContext &) = delete;

    // Points the backend, media host, IP echo and chat endpoint at serverRoot.
    void pointAt(const QString &serverRoot);
    // Closes and reopens the preferences store on the same file (a restart).
    void reopenPreferences();

    QTemporaryDir dir;
    QNetworkAccessManager network;
    std::unique_ptr<PreferencesStore> preferences;
    ManualClock clock;
    FakeNavigator navigator;
    AppSettings settings;
    AppContext context;
};
