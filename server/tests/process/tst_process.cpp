/*
 * Runs the built server executable as a child process, with a fresh temporary home for each test,
 * and checks how it starts and refuses to start. In the first test, each row supplies the
 * signature suffix and chat key from one source: options, environment, an explicit settings file
 * or the default config folder. The test then reads the single "listening on" line to learn the
 * base URL and proves the values arrived through the token, chat and test hook endpoints. The
 * second test feeds missing or malformed settings and expects a non-zero exit, an empty stdout and
 * a described error on stderr. cleanEnvironment, call and token are the shared helpers; call
 * blocks on the event loop until the reply finishes.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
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
        // Removing these lets only the row's chosen source supply settings, so a developer's own
        // environment cannot make a row pass that the server should have failed.
        for (const char *name : {"LUMORA_SIGNATURE_SUFFIX", "LUMORA_CHAT_API_KEY", "LUMORA_SETTINGS_FILE"})
            env.remove(QLatin1String(name));
        // Both XDG folders point inside the temporary home; the default-file row depends on the
        // server finding the ini written under this config folder.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        return env;
    }

    // status stays 0 when no HTTP status came back, because the attribute of a failed or
    // unfinished reply converts to 0.
    struct Reply
    {
        int status = 0;
        QByteArray body;
    };

    // body empty: GET, otherwise POST with a JSON body.
    static Reply call(const QString &url, const QByteArray &body = {}, const QByteArray &bearer = {})
    {
        // A manager per call keeps calls independent; the reply is deleted before the manager
        // leaves scope.
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(url)};
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The method is chosen by whether the body is empty, so a POST always needs a body, which
        // is why the reset hook gets "{}".
        QNetworkReply *reply = body.isEmpty() ? nam.get(request) : nam.post(request, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Waits up to 10 s while running the event loop; whatever the reply holds afterwards is
        // read as is.
        done.wait(10000);
        Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        delete reply;
        return out;
    }
    static QByteArray get(const QString &url) { return call(url).body; }

    // The token endpoint answers a signature made with suffix.
    static Reply token(const QString &root, const QString &suffix)
    {
        // The signature is the MD5 hex of the decimal millisecond timestamp followed by the
        // suffix, e.g. ts "12345" and suffix "AbCdEfGhIjKl" hash the bytes "12345AbCdEfGhIjKl"
        // into 32 hex characters.
        const QByteArray ts = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        const QByteArray sign =
            QCryptographicHash::hash(ts + suffix.toUtf8(), QCryptographicHash::Md5).toHex();
        return call(
            root +
            QStringLiteral("/api/token/%1/%2").arg(QString::fromLatin1(ts), QString::fromLatin1(sign)));
    }

private slots:
    // An unset variable gives an empty path, which fails here with that path in the message before
    // any row runs.
    void initTestCase() { QVERIFY2(QFileInfo::exists(binary()), qPrintable(binary())); }

    // Only the options row turns on test hooks, so the reset check sees both the 200 and the 404
    // outcome.
    void startsOnAFreePortAndPrintsOneLine_data()
    {
        QTest::addColumn<QString>("source"); // where the shared settings come from
        QTest::addColumn<bool>("testHooks");
        QTest::newRow("options, with test hooks") << "options" << true;
        QTest::newRow("environment") << "environment" << false;
        QTest::newRow("settings file") << "file" << false;
        QTest::newRow("default settings file") << "default file" << false;
    }
    void startsOnAFreePortAndPrintsOneLine()
    {
        QFETCH(QString, source);
        QFETCH(bool, testHooks);
        QTemporaryDir home;
        QProcessEnvironment env = cleanEnvironment(home);
        // Port 0 leaves the choice of a free port to the system; the real port is read back from
        // the printed line.
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                         home.filePath(QStringLiteral("server"))};
        const QString suffix = QStringLiteral("AbCdEfGhIjKl");
        const QString key = QStringLiteral("aaaaaaaaaaaaaaaaaaaa:bbbbbbbbbbbbbbbbbbbb");
        // A failed open is recorded by QVERIFY, which returns from the lambda only.
        auto writeIni = [&](const QString &path) {
            QDir().mkpath(QFileInfo(path).path());
            QFile ini(path);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(
                QStringLiteral("[lumora]\nsignature_suffix=%1\nchat_api_key=%2\n").arg(suffix, key).toUtf8());
        };
        if (source == QLatin1String("options")) {
            // The suffix uses the separate-value form and the key the "=value" form, so both
            // option spellings are exercised.
            args << QStringLiteral("--signature-suffix") << suffix << QStringLiteral("--chat-api-key=") + key;
        } else if (source == QLatin1String("environment")) {
            env.insert(QStringLiteral("LUMORA_SIGNATURE_SUFFIX"), suffix);
            env.insert(QStringLiteral("LUMORA_CHAT_API_KEY"), key);
        } else if (source == QLatin1String("file")) {
            const QString path = home.filePath(QStringLiteral("elsewhere/lumora.ini"));
            writeIni(path);
            args << QStringLiteral("--settings") << path;
        } else {
            // No --settings option is given; the file sits under the XDG_CONFIG_HOME set by
            // cleanEnvironment.
            writeIni(home.filePath(QStringLiteral("config/lumora/lumora.ini")));
        }
        if (testHooks)
            args << QStringLiteral("--test-hooks");

        QProcess server;
        server.setProcessEnvironment(env);
        server.start(binary(), args);
        QVERIFY(server.waitForStarted());
        // Polls for up to 60 s while the event loop runs, since the first line appears only once
        // the server listens.
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 60000);
        const QString line = QString::fromUtf8(server.readLine());
        const auto m = QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:(\\d+))\\n$"))
                           .match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // A positive port shows that port 0 was replaced by a real one.
        QVERIFY(m.captured(2).toInt() > 0);
        const QString root = m.captured(1);
        // The root path is expected to answer exactly the loopback address as its body.
        QCOMPARE(get(root + QStringLiteral("/")), QByteArray("127.0.0.1"));
        QVERIFY(get(root + QStringLiteral("/api/ping")).contains("pong"));
        // The shared values really arrived: the token endpoint takes a signature made
        // with this suffix only, the chat endpoint this key only.
        const Reply signedWell = token(root, suffix);
        QCOMPARE(signedWell.status, 200);
        QCOMPARE(QJsonDocument::fromJson(signedWell.body).object().value(QStringLiteral("status")),
                 QJsonValue(true));
        // Another 12-letter suffix yields a different hash for the same timestamp, which must be
        // refused with 403.
        QCOMPARE(token(root, QStringLiteral("XyXyXyXyXyXy")).status, 403);
        const QByteArray chat = R"({"model":"lite","messages":[{"role":"user","content":"hi"}]})";
        const QString chatUrl = root + QStringLiteral("/v1/chat/completions");
        // The key travels as a bearer token; a wrong one must give 401.
        QCOMPARE(call(chatUrl, chat, key.toUtf8()).status, 200);
        QCOMPARE(call(chatUrl, chat, QByteArrayLiteral("someone:else")).status, 401);
        // The fault injection exists only when asked for.
        QCOMPARE(call(root + QStringLiteral("/__test/reset"), "{}").status, testHooks ? 200 : 404);
        // Stops the server and waits up to 10 s, so the stdout check below sees everything it
        // printed.
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QVERIFY(server.readAllStandardOutput().isEmpty()); // exactly one line
    }

    // Each row pairs arguments with text that stderr must contain: a missing suffix or key,
    // malformed suffixes, an out-of-range port, a bad address, an unknown option and a value given
    // to a flag.
    void refusesToStartWithoutSharedSettings_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("no suffix") << QStringList{QStringLiteral("--chat-api-key"), QStringLiteral("k")}
                                   << "signature suffix";
        QTest::newRow("no key") << QStringList{QStringLiteral("--signature-suffix"),
                                               QStringLiteral("AbCdEfGhIjKl")}
                                << "chat key";
        // The app refuses the same suffixes at its start.
        const QString rule = QStringLiteral("exactly 12 ASCII letters");
        // "Abcde" is too short, "AbCdEfGhIjK1" has a digit, "AbCdEfGhIjKlM" has 13 letters, and "
        // AbCdEfGhIjK" has 12 characters but one is a space.
        for (const char *suffix : {"Abcde", "AbCdEfGhIjK1", "AbCdEfGhIjKlM", " AbCdEfGhIjK"})
            QTest::addRow("suffix \"%s\"", suffix)
                << QStringList{QStringLiteral("--signature-suffix"), QString::fromLatin1(suffix),
                               QStringLiteral("--chat-api-key"), QStringLiteral("k")}
                << rule;
        // 70000 exceeds the largest TCP port, 65535.
        QTest::newRow("bad port") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")}
                                  << "--port";
        QTest::newRow("bad address") << QStringList{QStringLiteral("--listen"), QStringLiteral("nowhere")}
                                     << "--listen";
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")} << "--verbose";
        QTest::newRow("flag with a value") << QStringList{QStringLiteral("--test-hooks=1")} << "--test-hooks";
    }
    void refusesToStartWithoutSharedSettings()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mentions);
        QTemporaryDir home;
        QProcess server;
        server.setProcessEnvironment(cleanEnvironment(home));
        // Appending changes the local args, so the search below runs over the same list the server
        // received.
        server.start(binary(),
                     args << QStringLiteral("--data-dir") << home.filePath(QStringLiteral("server")));
        // Gives the server up to 30 s to exit on its own; every row expects a refusal, not a
        // running server.
        QVERIFY(server.waitForFinished(30000));
        QVERIFY(server.exitCode() != 0);
        QVERIFY(server.readAllStandardOutput().isEmpty());
        const QString error = QString::fromUtf8(server.readAllStandardError());
        QVERIFY2(error.contains(mentions), qPrintable(error));
        // A refused secret is described, never echoed.
        const qsizetype at = args.indexOf(QStringLiteral("--signature-suffix"));
        // Checks only when the option has a value longer than 3 characters after trimming, e.g. "
        // AbCdEfGhIjK" is checked as "AbCdEfGhIjK".
        if (at >= 0 && at + 1 < args.size() && args[at + 1].trimmed().size() > 3)
            QVERIFY2(!error.contains(args[at + 1].trimmed()), qPrintable(error));
    }
};

QTEST_MAIN(ProcessTest)
#include "tst_process.moc"
