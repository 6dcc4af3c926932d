#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The built executable: options, shared settings and its one line of output.
class ProcessTest : public QObject
{
    Q_OBJECT

    QString binary() const { return qEnvironmentVariable("LUMORA_SERVER_BIN"); }

    // Environment without the shared settings, with a private config folder.
    QProcessEnvironment cleanEnvironment(const QTemporaryDir &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LUMORA_SIGNATURE_SUFFIX", "LUMORA_CHAT_API_KEY", "LUMORA_SETTINGS_FILE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        return env;
    }

    static QByteArray get(const QString &url)
    {
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

private slots:
    void initTestCase() { QVERIFY2(QFileInfo::exists(binary()), qPrintable(binary())); }

    void startsOnAFreePortAndPrintsOneLine_data()
    {
        QTest::addColumn<QString>("source"); // where the shared settings come from
        QTest::newRow("options") << "options";
        QTest::newRow("environment") << "environment";
        QTest::newRow("settings file") << "file";
        QTest::newRow("default settings file") << "default file";
    }
    void startsOnAFreePortAndPrintsOneLine()
    {
        QFETCH(QString, source);
        QTemporaryDir home;
        QProcessEnvironment env = cleanEnvironment(home);
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                         home.filePath(QStringLiteral("server"))};
        const QString suffix = QStringLiteral("AbCdEfGhIjKl");
        const QString key = QStringLiteral("aaaaaaaaaaaaaaaaaaaa:bbbbbbbbbbbbbbbbbbbb");
        auto writeIni = [&](const QString &path) {
            QDir().mkpath(QFileInfo(path).path());
            QFile ini(path);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(
                QStringLiteral("[lumora]\nsignature_suffix=%1\nchat_api_key=%2\n").arg(suffix, key).toUtf8());
        };
        if (source == QLatin1String("options")) {
            args << QStringLiteral("--signature-suffix") << suffix << QStringLiteral("--chat-api-key=") + key;
        } else if (source == QLatin1String("environment")) {
            env.insert(QStringLiteral("LUMORA_SIGNATURE_SUFFIX"), suffix);
            env.insert(QStringLiteral("LUMORA_CHAT_API_KEY"), key);
        } else if (source == QLatin1String("file")) {
            const QString path = home.filePath(QStringLiteral("elsewhere/lumora.ini"));
            writeIni(path);
            args << QStringLiteral("--settings") << path;
        } else {
            writeIni(home.filePath(QStringLiteral("config/lumora/lumora.ini")));
        }

        QProcess server;
        server.setProcessEnvironment(env);
        server.start(binary(), args);
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 60000);
        const QString line = QString::fromUtf8(server.readLine());
        const auto m = QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:(\\d+))\\n$"))
                           .match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QVERIFY(m.captured(2).toInt() > 0);
        QCOMPARE(get(m.captured(1) + QStringLiteral("/")), QByteArray("127.0.0.1"));
        QVERIFY(get(m.captured(1) + QStringLiteral("/api/ping")).contains("pong"));
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QVERIFY(server.readAllStandardOutput().isEmpty()); // exactly one line
    }

    void refusesToStartWithoutSharedSettings_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("no suffix") << QStringList{QStringLiteral("--chat-api-key"), QStringLiteral("k")}
                                   << "signature suffix";
        QTest::newRow("no key") << QStringList{QStringLiteral("--signature-suffix"), QStringLiteral("s")}
                                << "chat key";
        QTest::newRow("bad port") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")}
                                  << "--port";
        QTest::newRow("bad address") << QStringList{QStringLiteral("--listen"), QStringLiteral("nowhere")}
                                     << "--listen";
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")} << "--verbose";
    }
    void refusesToStartWithoutSharedSettings()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mentions);
        QTemporaryDir home;
        QProcess server;
        server.setProcessEnvironment(cleanEnvironment(home));
        server.start(binary(),
                     args << QStringLiteral("--data-dir") << home.filePath(QStringLiteral("server")));
        QVERIFY(server.waitForFinished(30000));
        QVERIFY(server.exitCode() != 0);
        QVERIFY(server.readAllStandardOutput().isEmpty());
        const QString error = QString::fromUtf8(server.readAllStandardError());
        QVERIFY2(error.contains(mentions), qPrintable(error));
    }
};

QTEST_MAIN(ProcessTest)
#include "tst_process.moc"
