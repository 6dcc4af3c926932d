#include "config/app_settings.h"

#include <QTemporaryDir>
#include <QTest>

class TestAppSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void precedence()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("lumora.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[lumora]\nbase_url=https://file.example/api\nsignature_suffix=FromTheFile\n"
                "chat_api_key=filekey\nmedia_url=https://media.file.example\n");
        f.close();

        QProcessEnvironment env;
        env.insert(QStringLiteral("LUMORA_SETTINGS_FILE"), file);
        env.insert(QStringLiteral("LUMORA_BASE_URL"), QStringLiteral("https://env.example/api"));
        env.insert(QStringLiteral("LUMORA_SIGNATURE_SUFFIX"), QStringLiteral("FromTheEnvir"));

        // option beats environment beats file beats default
        const QStringList args{QStringLiteral("lumora"), QStringLiteral("--base-url=https://option.example/api")};
        const AppSettings s = AppSettings::load(args, env);
        QCOMPARE(s.baseUrl, QUrl(QStringLiteral("https://option.example/api")));
        QCOMPARE(s.signatureSuffix, QStringLiteral("FromTheEnvir"));
        QCOMPARE(s.chatApiKey, QStringLiteral("filekey"));
        QCOMPARE(s.mediaRoot, QUrl(QStringLiteral("https://media.file.example")));
        QCOMPARE(s.ipEchoUrl, QUrl(QStringLiteral("http://127.0.0.1:8787/")));
        QVERIFY(!s.validate());
    }

    void defaultsPointAtTheLocalBackendWithoutSecrets()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LUMORA_SETTINGS_FILE"), QStringLiteral("/nonexistent/lumora.ini"));
        const AppSettings s = AppSettings::load({QStringLiteral("lumora")}, env);
        QCOMPARE(s.baseUrl, QUrl(QStringLiteral("http://127.0.0.1:8787/api")));
        QCOMPARE(s.chatEndpoint, QUrl(QStringLiteral("http://127.0.0.1:8787/v1/chat/completions")));
        QVERIFY(s.signatureSuffix.isEmpty());
        QVERIFY(s.chatApiKey.isEmpty());
        // Without the shared suffix no request could be signed: refused at start, not at the first request.
        const auto problem = s.validate();
        QVERIFY(problem);
        QVERIFY2(problem->contains(QLatin1String("signature suffix setting is missing")),
                 qPrintable(*problem));
        QVERIFY2(problem->contains(QLatin1String("/nonexistent/lumora.ini")), qPrintable(*problem));
    }

    // The suffix is hashed after the timestamp on both sides; the run script makes 12 letters.
    void signatureSuffixRule_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("twelve letters") << "AbCdEfGhIjKl" << true;
        QTest::newRow("twelve lower-case") << "abcdefghijkl" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("eleven") << "AbCdEfGhIjK" << false;
        QTest::newRow("thirteen") << "AbCdEfGhIjKlM" << false;
        QTest::newRow("a digit") << "AbCdEfGhIjK1" << false;
        QTest::newRow("trailing blank") << "AbCdEfGhIjK " << false;
        QTest::newRow("trailing line break") << "AbCdEfGhIjKl\n" << false;
        QTest::newRow("accented letter") << "AbCdEfGhIjKé" << false;
        QTest::newRow("full-width letters") << "ＡｂＣｄＥｆＧｈＩｊＫｌ" << false;
    }
    void signatureSuffixRule()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, allowed);
        AppSettings s = AppSettings::load({QStringLiteral("lumora")}, QProcessEnvironment());
        s.signatureSuffix = suffix;
        const auto problem = s.validate();
        QCOMPARE(!problem.has_value(), allowed);
        if (!problem)
            return;
        QVERIFY2(problem->contains(QLatin1String("signature suffix")), qPrintable(*problem));
        // It says where the value comes from, and never shows the secret itself.
        QVERIFY2(problem->contains(QLatin1String("LUMORA_SIGNATURE_SUFFIX")), qPrintable(*problem));
        if (suffix.size() > 3)
            QVERIFY2(!problem->contains(suffix.trimmed()), qPrintable(*problem));
    }

    void addressRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https anywhere") << "https://api.example.com/api" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8787/api" << true;
        QTest::newRow("http loopback range") << "http://127.3.4.5/api" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8787/api" << true;
        QTest::newRow("http localhost") << "http://localhost:8787/api" << true;
        QTest::newRow("http remote host") << "http://api.example.com/api" << false;
        QTest::newRow("http private address") << "http://192.168.1.10/api" << false;
        QTest::newRow("http lookalike host") << "http://127.0.0.1.evil.example/api" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/api" << false;
        QTest::newRow("no host") << "https:///api" << false;
    }
    void addressRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const auto problem = AppSettings::checkAddress(QUrl(url), QStringLiteral("backend base URL"));
        QCOMPARE(!problem.has_value(), allowed);
        if (problem)
            QVERIFY2(problem->contains(QLatin1String("backend base URL")), qPrintable(*problem));
    }

    void validateNamesTheOffendingSetting()
    {
        AppSettings s =
            AppSettings::load({QStringLiteral("lumora"), QStringLiteral("--signature-suffix=AbCdEfGhIjKl")},
                              QProcessEnvironment());
        s.chatEndpoint = QUrl(QStringLiteral("http://chat.example.com/v1/chat/completions"));
        const auto problem = s.validate();
        QVERIFY(problem);
        QVERIFY2(problem->contains(QLatin1String("chat-completion endpoint")), qPrintable(*problem));
        // An address shown back to the user carries no query (it could hold anything).
        s.chatEndpoint = QUrl(QStringLiteral("ftp://chat.example.com/v1?key=abc"));
        QVERIFY(!s.validate().value().contains(QLatin1String("key=abc")));
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_app_settings.moc"
