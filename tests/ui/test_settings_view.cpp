#include "support/view_harness.h"

#include <QSignalSpy>
#include <QTest>

// The settings dialog on the real window: choices apply live, are saved, and
// survive a restart; each theme/language combination is saved as a PNG to look at.
class TestSettingsView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choicesApplyLiveAndSurviveRestart()
    {
        ViewHarness h;
        QVERIFY(h.start());
        h.navigator->openDialog(QStringLiteral("SettingsDialog"));
        QTRY_VERIFY(h.findItem(QStringLiteral("settingsDialog")) || h.findItem(QStringLiteral("themeDark")));
        h.settle();
        QCOMPARE(h.findItem(QStringLiteral("settingsCancel"))->property("text").toString(), QStringLiteral("Cancel"));

        // Every theme or language change is followed, after its frame, by the root's
        // rebuilt hook (where later screens refresh what depends on the language).
        QSignalSpy rebuilt(h.shell.get(), &AppShell::rootBuiltAfterFrame);
        QVERIFY(h.click(QStringLiteral("themeDark")));
        QTRY_VERIFY(h.theme->isDarkMode());
        QTRY_COMPARE(rebuilt.count(), 1);
        QCOMPARE(h.ctx.preferences->getString(QStringLiteral("theme_mode")), QStringLiteral("ThemeMode.dark"));

        QVERIFY(h.click(QStringLiteral("languageZhHant")));
        QTRY_COMPARE(h.locale->uiLanguage(), UiLanguage::ZhHant);
        QTRY_COMPARE(rebuilt.count(), 2);
        QTRY_COMPARE(h.findItem(QStringLiteral("settingsCancel"))->property("text").toString(), QStringLiteral("取消"));
        QCOMPARE(h.findItem(QStringLiteral("settingsConfirm"))->property("text").toString(), QStringLiteral("確定"));

        // Closing keeps the choices; a restart reads them back.
        QVERIFY(h.click(QStringLiteral("settingsCancel")));
        QTRY_VERIFY(!h.findItem(QStringLiteral("settingsCancel")));
        QVERIFY(h.restart());
        QVERIFY(h.theme->isDarkMode());
        QCOMPARE(h.locale->uiLanguage(), UiLanguage::ZhHant);
        QCOMPARE(h.ctx.preferences->getString(QStringLiteral("locale")), QStringLiteral("zh_Hant"));
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }

    void everyThemeAndLanguage()
    {
        ViewHarness h;
        QVERIFY(h.start());
        h.navigator->openDialog(QStringLiteral("SettingsDialog"));
        QTRY_VERIFY(h.findItem(QStringLiteral("themeDark")));
        // "确定" and "確定" tell the Chinese scripts apart ("取消" is the same in both).
        if (!h.everyLook({
            .shot = QStringLiteral("settings-dialog"),
            .texts = {{"settingsCancel", "取消", "取消", "Cancel"}, {"settingsConfirm", "确定", "確定", "Confirm"}},
            .enter =
                [&](const Look &look) {
                    // The theme option that is marked matches the mode.
                    QVERIFY(h.findItem(look.dark ? "themeDark" : "themeLight")->property("marked").toBool());
                    QVERIFY(!h.findItem(look.dark ? "themeLight" : "themeDark")->property("marked").toBool());
                },
            }))
            return;
        // In system mode neither theme option is marked.
        h.theme->setThemeMode(ThemeProvider::ThemeMode::System);
        QTRY_VERIFY(!h.findItem(QStringLiteral("themeDark"))->property("marked").toBool());
        QVERIFY(!h.findItem(QStringLiteral("themeLight"))->property("marked").toBool());
        QVERIFY2(h.warnings.isEmpty(), qPrintable(h.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestSettingsView)
#include "test_settings_view.moc"
