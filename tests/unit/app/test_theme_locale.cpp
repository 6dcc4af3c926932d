/*
 * Checks the theme and locale providers against the preferences store of a fresh TestContext. It
 * covers how a stored theme_mode or locale text is read back, when a change is written, and which
 * signals fire. System mode is driven through a SystemTheme whose darkness the test sets with
 * setOverride. It also checks the lookup from an AppLocale to a UiLanguage, the keyed texts of
 * each language, and tr3, which picks one of three texts from the navigator's UI language. Where a
 * value must reach storage, reopenPreferences is called before reading it back.
 */
#include "l10n/app_localizations.h"
#include "l10n/tr3.h"
#include "providers/locale_provider.h"
#include "providers/system_theme.h"
#include "providers/theme_provider.h"
#include "support/test_context.h"

#include <QSignalSpy>
#include <QTest>

class TestThemeLocale : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedThemeMode_data()
    {
        // The "-" row writes no key at all. Only the exact ThemeMode.* texts select a mode, so the
        // bare "dark" of the unknown row falls back to System like the absent one.
        QTest::addColumn<QString>("stored"); // "-" = absent
        QTest::addColumn<int>("mode");
        QTest::newRow("absent") << "-" << int(ThemeProvider::ThemeMode::System);
        QTest::newRow("system") << "ThemeMode.system" << int(ThemeProvider::ThemeMode::System);
        QTest::newRow("light") << "ThemeMode.light" << int(ThemeProvider::ThemeMode::Light);
        QTest::newRow("dark") << "ThemeMode.dark" << int(ThemeProvider::ThemeMode::Dark);
        QTest::newRow("unknown") << "dark" << int(ThemeProvider::ThemeMode::System);
    }
    void storedThemeMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        TestContext ctx;
        if (stored != QLatin1String("-"))
            ctx.preferences->setString(QStringLiteral("theme_mode"), stored);
        SystemTheme system;
        // The provider gets the store and the system theme by reference, so both must outlive it;
        // here all three are locals of the same scope.
        ThemeProvider theme(*ctx.preferences, system);
        QCOMPARE(int(theme.themeMode()), mode);
        // Reading never rewrites what was stored.
        if (stored == QLatin1String("-"))
            QVERIFY(!ctx.preferences->containsKey(QStringLiteral("theme_mode")));
        else
            QCOMPARE(ctx.preferences->getString(QStringLiteral("theme_mode")), stored);
    }

    void setThemeModeWritesAndNotifiesOnlyOnChange()
    {
        TestContext ctx;
        SystemTheme system;
        ThemeProvider theme(*ctx.preferences, system);
        // The system is made light first so that choosing Dark below changes isDarkMode from false
        // to true, which is what makes the isDarkModeChanged spy fire.
        system.setOverride(false);
        QSignalSpy spy(&theme, &ThemeProvider::themeModeChanged);
        QSignalSpy dark(&theme, &ThemeProvider::isDarkModeChanged);
        // System is already the mode on an empty store, so this call must neither emit nor create
        // the theme_mode key.
        theme.setThemeMode(ThemeProvider::ThemeMode::System);
        QVERIFY(spy.isEmpty());
        QVERIFY(!ctx.preferences->containsKey(QStringLiteral("theme_mode")));

        theme.setThemeMode(ThemeProvider::ThemeMode::Dark);
        QVERIFY(!spy.isEmpty());
        QVERIFY(!dark.isEmpty());
        QVERIFY(theme.isDarkMode());
        // Reopening reads the value from storage, and it must come back in its text form
        // ThemeMode.dark, the same form storedThemeMode accepts.
        ctx.reopenPreferences();
        QCOMPARE(ctx.preferences->getString(QStringLiteral("theme_mode")), QStringLiteral("ThemeMode.dark"));
    }

    void systemModeFollowsTheOperatingSystem()
    {
        TestContext ctx;
        SystemTheme system;
        // The override is set before the provider exists, so its starting isDarkMode is false with
        // no signal to catch.
        system.setOverride(false);
        ThemeProvider theme(*ctx.preferences, system);
        QSignalSpy spy(&theme, &ThemeProvider::isDarkModeChanged);
        QVERIFY(!theme.isDarkMode());
        system.setOverride(true);
        QVERIFY(theme.isDarkMode());
        QVERIFY(!spy.isEmpty());

        // An explicit choice ignores the system.
        theme.setThemeMode(ThemeProvider::ThemeMode::Light);
        // The system is dark here, so switching to Light turned isDarkMode from true to false and
        // emitted once; clearing leaves the spy to count only what the two system flips below
        // cause.
        spy.clear();
        system.setOverride(false);
        system.setOverride(true);
        QVERIFY(spy.isEmpty());
        QVERIFY(!theme.isDarkMode());

        // Back to system on a light system: the mode changes, what is shown does not.
        system.setOverride(false);
        // This spy is made only now, so it counts just the switch back to System. Light mode on a
        // light system already shows light, so isDarkMode stays false and the earlier spy must
        // stay empty.
        QSignalSpy mode(&theme, &ThemeProvider::themeModeChanged);
        theme.setThemeMode(ThemeProvider::ThemeMode::System);
        QVERIFY(!mode.isEmpty());
        QVERIFY(spy.isEmpty());
    }

    void portalValues()
    {
        SystemTheme system;
        // The second call checks that applyPortalValue can also clear the dark state, not only set
        // it.
        system.applyPortalValue(1);
        QVERIFY(system.isDark());
        system.applyPortalValue(2);
        QVERIFY(!system.isDark());
    }

    void firstStartWritesEnglishUs()
    {
        TestContext ctx;
        // Building the provider on a store without a locale key is what writes en_US, before any
        // setter runs.
        LocaleProvider locale(*ctx.preferences);
        QCOMPARE(ctx.preferences->getString(QStringLiteral("locale")), QStringLiteral("en_US"));
        QCOMPARE(locale.uiLanguage(), UiLanguage::En);
    }

    void storedLocale_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::addColumn<int>("ui");
        QTest::newRow("en_US") << "en_US" << "en" << "US" << int(UiLanguage::En);
        QTest::newRow("en") << "en" << "en" << "" << int(UiLanguage::En);
        QTest::newRow("zh") << "zh" << "zh" << "" << int(UiLanguage::Zh);
        QTest::newRow("zh_Hant") << "zh_Hant" << "zh" << "Hant" << int(UiLanguage::ZhHant);
        // The stored text is split on underscores: the first part is the language, the second the
        // region, and any further part is dropped. An unsupported language keeps its code and
        // region, but its UI language falls back to En.
        QTest::newRow("extra parts ignored") << "zh_Hant_TW" << "zh" << "Hant" << int(UiLanguage::ZhHant);
        QTest::newRow("unsupported falls back") << "fr_FR" << "fr" << "FR" << int(UiLanguage::En);
    }
    void storedLocale()
    {
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QFETCH(QString, region);
        QFETCH(int, ui);
        TestContext ctx;
        ctx.preferences->setString(QStringLiteral("locale"), stored);
        LocaleProvider locale(*ctx.preferences);
        QCOMPARE(locale.languageCode(), language);
        QCOMPARE(locale.region(), region);
        QCOMPARE(int(locale.uiLanguage()), ui);
    }

    void setLocaleSavesTextFormAndSurvivesRestart()
    {
        TestContext ctx;
        {
            // The provider lives in this inner scope, so it is gone before the store is reopened
            // and the second provider can only see what was saved.
            LocaleProvider locale(*ctx.preferences);
            QSignalSpy spy(&locale, &LocaleProvider::localeChanged);
            QSignalSpy language(&locale, &LocaleProvider::uiLanguageChanged);
            locale.setLocale(AppLocale{QStringLiteral("en"), QStringLiteral("US")}); // already current
            QVERIFY(spy.isEmpty());
            // Another English locale: the root rebuilds, no text changes its language.
            locale.setLocale(QStringLiteral("en"), QString());
            QVERIFY(!spy.isEmpty());
            QVERIFY(language.isEmpty());
            locale.setLocale(QStringLiteral("zh"), QStringLiteral("Hant"));
            QVERIFY(!language.isEmpty());
        }
        ctx.reopenPreferences();
        // The locale is saved as language and region joined by an underscore, the same text
        // storedLocale parses.
        QCOMPARE(ctx.preferences->getString(QStringLiteral("locale")), QStringLiteral("zh_Hant"));
        LocaleProvider again(*ctx.preferences);
        QCOMPARE(again.uiLanguage(), UiLanguage::ZhHant);
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("ui");
        QTest::newRow("zh") << "zh" << int(UiLanguage::Zh);
        QTest::newRow("zh_Hant") << "zh_Hant" << int(UiLanguage::ZhHant);
        QTest::newRow("en_US") << "en_US" << int(UiLanguage::En);
        // Only the Hant region selects traditional texts; zh_CN and plain zh both map to Zh.
        QTest::newRow("zh_CN") << "zh_CN" << int(UiLanguage::Zh);
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(int, ui);
        QCOMPARE(int(lookupAppLocalizations(AppLocale::fromString(locale)).language()), ui);
    }

    void keyedTexts()
    {
        // The lookup throws UnsupportedLocaleError for fr, unlike LocaleProvider, which falls back
        // to En for fr_FR in storedLocale.
        QVERIFY_THROWS_EXCEPTION(UnsupportedLocaleError, lookupAppLocalizations(AppLocale::fromString("fr")));
        // The number of seconds is put into the text as given: 7 gives "(7s)", and 120 gives
        // "(120秒)" below.
        QCOMPARE(appLocalizationsFor(UiLanguage::En).stillProcessing(7), QStringLiteral("Still processing your request... (7s)"));
        QCOMPARE(appLocalizationsFor(UiLanguage::Zh).stillProcessing(7), QStringLiteral("【正在处理您的请求... (7秒)】"));
        QCOMPARE(appLocalizationsFor(UiLanguage::ZhHant).stillProcessing(120),
                 QStringLiteral("【正在處理您的請求... (120秒)】"));
        QCOMPARE(appLocalizationsFor(UiLanguage::ZhHant).aiThinking(), QStringLiteral("AI 正在思考..."));
    }

    void tr3FollowsTheNavigatorAndFallsBackToEnglish()
    {
        TestContext ctx;
        // The arguments are the simplified, traditional and English texts. The first call cannot
        // tell the two Chinese texts apart, since both are the same; it shows only that a Chinese
        // text wins while the navigator is attached.
        ctx.navigator.uiLanguage = UiLanguage::ZhHant;
        QCOMPARE(tr3(u"取消"_qs, u"取消"_qs, u"Cancel"_qs), QStringLiteral("取消"));
        // With the navigator detached, tr3 returns the English text whatever uiLanguage holds.
        ctx.navigator.attached = false;
        QCOMPARE(tr3(u"确定"_qs, u"確定"_qs, u"Confirm"_qs), QStringLiteral("Confirm"));
    }
};

QTEST_MAIN(TestThemeLocale)
#include "test_theme_locale.moc"
