/*
 * Builds one test's app context: a preferences file in a temporary folder, test settings aimed at
 * one server root, and the fake clock and navigator. The context is then installed as current.
 * reopenPreferences replaces the store and updates the context's pointer to it.
 */
#include "support/test_context.h"

TestContext::TestContext(const QString &serverRoot)
{
    // dir is declared before preferences, so the folder exists when the file is opened.
    preferences = std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("preferences.sqlite")));
    settings.signatureSuffix = QStringLiteral("TestSuffixAb");
    settings.chatApiKey = QStringLiteral("testkey0000000000000:testkey0000000000001");
    pointAt(serverRoot);
    context.network = &network;
    context.preferences = preferences.get();
    context.clock = &clock;
    context.settings = &settings;
    context.navigator = &navigator;
    context.screenLanguage = &navigator;
    AppContext::install(&context);
}

TestContext::~TestContext()
{
    // If another context has been installed since, it is left in place.
    if (AppContext::isInstalled() && &AppContext::current() == &context)
        AppContext::install(nullptr);
}

void TestContext::pointAt(const QString &serverRoot)
{
    settings.baseUrl = QUrl(serverRoot + QStringLiteral("/api"));
    settings.mediaRoot = QUrl(serverRoot);
    settings.ipEchoUrl = QUrl(serverRoot + QStringLiteral("/ip"));
    settings.chatEndpoint = QUrl(serverRoot + QStringLiteral("/v1/chat/completions"));
}

void TestContext::reopenPreferences()
{
    const QString path = preferences->path();
    // Reset first so the old store closes the file before the new one opens it.
    preferences.reset();
    preferences = std::make_unique<PreferencesStore>(path);
    // Until this line the context still points at the freed store.
    context.preferences = preferences.get();
}
