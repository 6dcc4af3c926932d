// Load on a running lumora-server: N clients, each on its own kept-alive
// connection, send requests one after the other for a while (ping, balance,
// a setting, check-in status, as the demo account), optionally while a few
// other connections log in over and over. Prints requests per second,
// latency percentiles and errors.
//
//   load_probe --base http://127.0.0.1:8787 --suffix <signature suffix>
//              [--clients 150] [--seconds 20] [--login-loops 0]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One kept-alive connection that sends a request, waits for its whole answer,
// and asks for the next.
class Client : public QObject
{
public:
    using Next = std::function<QByteArray()>;
    using Done = std::function<void(int status, const QByteArray &body, qint64 ns)>;

    // The connection is opened straight away; its first request goes out on connected. When the
    // peer closes the socket before stop(), the loss is reported through m_done with status 0 and
    // an empty body, any partial answer is dropped and the socket reconnects, so the client keeps
    // its one-request-at-a-time loop going and the caller counts the drop as an error.
    Client(const QUrl &base, Next next, Done done)
        : m_base(base), m_next(std::move(next)), m_done(std::move(done))
    {
        connect(&m_socket, &QTcpSocket::connected, this, &Client::send);
        connect(&m_socket, &QTcpSocket::readyRead, this, &Client::read);
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
            if (!m_stopped) {
                m_done(0, {}, m_timer.nsecsElapsed());
                m_buffer.clear();
                m_socket.connectToHost(m_base.host(), quint16(m_base.port()));
            }
        });
        m_socket.connectToHost(base.host(), quint16(base.port()));
    }
    // Only sets the flag and leaves the socket open: an answer already in flight still reaches
    // m_done, but send() writes nothing more and a later disconnect no longer reconnects.
    void stop() { m_stopped = true; }

private:
    // The timer restarts for every request, so the nanoseconds handed to m_done run from this
    // write to the end of the parsed answer.
    void send()
    {
        if (m_stopped)
            return;
        m_timer.start();
        m_socket.write(m_next());
    }
    // Gathers bytes until a whole answer is buffered, then reports it and sends the next request.
    // Only one request is ever outstanding, so a single answer is parsed per call. Bytes past that
    // answer stay in m_buffer for the next one.
    void read()
    {
        m_buffer += m_socket.readAll();
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qint64 length = 0;
        // Header lines split on '\n' keep their trailing '\r', which trimmed() removes; the name
        // is matched case-insensitively and 15 is the length of "content-length:". Without the
        // header the body length stays 0.
        for (const QByteArray &line : m_buffer.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // Example: a head ending at index 100 and a length of 20 need 100 + 4 + 20 = 124 bytes
        // before the answer is complete.
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        // The three status digits sit after "HTTP/1.1 ", for example "HTTP/1.1 200 OK" gives
        // "200".
        const int status = m_buffer.mid(9, 3).toInt();
        const QByteArray body = m_buffer.mid(headEnd + 4, length);
        m_buffer.remove(0, headEnd + 4 + length);
        m_done(status, body, m_timer.nsecsElapsed());
        send();
    }

    QUrl m_base;
    Next m_next;
    Done m_done;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QElapsedTimer m_timer;
    bool m_stopped = false;
};

// Builds a raw HTTP/1.1 request with a fixed Host. The token header is added only for a non-empty
// token, and the JSON type and length only when there is a body. Example: GET /api/ping with token
// t gives "GET /api/ping HTTP/1.1\r\nHost: load\r\nX-API-TOKEN: t\r\n\r\n".
QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &token,
                   const QByteArray &body = {})
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: load\r\n";
    if (!token.isEmpty())
        out += "X-API-TOKEN: " + token + "\r\n";
    if (!body.isEmpty())
        out +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// One blocking exchange, for the set-up.
QJsonObject call(const QUrl &base, const QByteArray &bytes)
{
    // Returns an empty object when the connection takes over 5 s, when no bytes arrive for 10 s,
    // or when the answer never shows both a head end and a Content-Length. Callers read an empty
    // object as failure.
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    QByteArray all;
    while (socket.waitForReadyRead(10000)) {
        all += socket.readAll();
        const qsizetype headEnd = all.indexOf("\r\n\r\n");
        const qsizetype at = all.toLower().indexOf("content-length:");
        if (headEnd > 0 && at > 0) {
            // The length is the text from just after "content-length:" up to the next '\r'.
            const qint64 length = all.mid(at + 15, all.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            if (all.size() >= headEnd + 4 + length)
                return QJsonDocument::fromJson(all.mid(headEnd + 4, length)).object();
        }
    }
    return {};
}

// Nearest-rank percentile in milliseconds: the index is floor(p * n), capped at n - 1. Example: n
// = 1000 and p = 0.99 give index 990; p = 1.0 gives 1000, capped to 999, which is the maximum.
// nth_element reorders the vector in place, which is why it is taken by non-const reference.
double percentile(std::vector<qint64> &ns, double p)
{
    if (ns.empty())
        return 0;
    const size_t i = std::min(ns.size() - 1, size_t(p * double(ns.size())));
    std::nth_element(ns.begin(), ns.begin() + qsizetype(i), ns.end());
    return double(ns[i]) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"base", "Server root, e.g. http://127.0.0.1:8787.", "url"},
                       {"suffix", "The server's signature suffix.", "text"},
                       {"clients", "Connections sending requests.", "n", "150"},
                       {"seconds", "How long.", "s", "20"},
                       {"login-loops", "Connections logging in over and over meanwhile.", "n", "0"}});
    parser.process(app);
    const QUrl base(parser.value("base"));
    const QByteArray suffix = parser.value("suffix").toUtf8();
    const int clients = parser.value("clients").toInt();
    const int seconds = parser.value("seconds").toInt();
    const int loginLoops = parser.value("login-loops").toInt();

    // The API token request is signed with the hex MD5 of the millisecond timestamp followed by
    // the suffix. The token is read from data.token of the answer.
    const QByteArray ts = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QByteArray sign = QCryptographicHash::hash(ts + suffix, QCryptographicHash::Md5).toHex();
    const QByteArray apiToken = call(base, request("GET", "/api/token/" + ts + '/' + sign, {}))
                                    .value("data")
                                    .toObject()
                                    .value("token")
                                    .toString()
                                    .toLatin1();
    const QByteArray loginBody = R"({"email":"demo@lumora.local","password":"lumora2025"})";
    // Logging in with that API token yields the session token in data.access_token. The load
    // clients send it as their X-API-TOKEN.
    const QByteArray session = call(base, request("POST", "/api/auth/login", apiToken, loginBody))
                                   .value("data")
                                   .toObject()
                                   .value("access_token")
                                   .toString()
                                   .toLatin1();
    // If either set-up step fails, the program exits with 1 before any load starts.
    if (apiToken.isEmpty() || session.isEmpty()) {
        std::fprintf(stderr, "load_probe: no API token or session from %s\n", qPrintable(base.toString()));
        return 1;
    }

    const QList<QByteArray> paths{"/api/ping", "/api/bazi/integral", "/api/setting/deluser",
                                  "/api/check-in/status"};
    std::vector<qint64> latencies;
    // The reservation assumes about 200 requests per client per second. The vector simply grows
    // past it.
    latencies.reserve(size_t(clients) * size_t(seconds) * 200);
    qint64 errors = 0;
    qint64 logins = 0;
    qint64 loginErrors = 0;
    std::vector<qint64> loginLatencies;
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i) {
        // The counter is held in a shared_ptr so the non-mutable lambda can still advance it.
        // Starting at the client's own index staggers the clients over the four paths; for
        // example, client 5 asks for paths 1, 2, 3, 0, 1 and so on.
        auto turn = std::make_shared<int>(i);
        all.push_back(std::make_unique<Client>(
            base,
            [turn, &paths, &session] { return request("GET", paths[(*turn)++ % paths.size()], session); },
            [&](int status, const QByteArray &body, qint64 ns) {
                latencies.push_back(ns);
                // Non-200 answers, empty bodies and dropped connections (reported as status 0) all
                // count as errors.
                errors += status != 200 || body.isEmpty();
            }));
    }
    // Each login loop is its own connection that repeats the same login. It is tallied apart from
    // the load clients and counts only non-200 answers as failures.
    for (int i = 0; i < loginLoops; ++i) {
        all.push_back(std::make_unique<Client>(
            base, [&] { return request("POST", "/api/auth/login", apiToken, loginBody); },
            [&](int status, const QByteArray &, qint64 ns) {
                ++logins;
                loginLatencies.push_back(ns);
                loginErrors += status != 200;
            }));
    }
    QElapsedTimer wall;
    wall.start();
    // Everything runs on this one event loop, so the callbacks share the counters by reference
    // with no locking. The rate divides by the measured wall time, not by the requested seconds.
    QTimer::singleShot(seconds * 1000, &app, [&] {
        for (auto &client : all)
            client->stop();
        const double s = double(wall.elapsed()) / 1000.0;
        std::printf("%d clients, %d login loops, %.1f s\n", clients, loginLoops, s);
        std::printf("requests %zu (%.0f/s), errors %lld, latency p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                    latencies.size(), double(latencies.size()) / s, errors, percentile(latencies, 0.5),
                    percentile(latencies, 0.99), percentile(latencies, 1.0));
        // The login line is printed only when login loops were asked for.
        if (loginLoops > 0)
            std::printf("logins %lld (%.1f/s), not 200: %lld, login p50 %.1f ms, p99 %.1f ms\n", logins,
                        double(logins) / s, loginErrors, percentile(loginLatencies, 0.5),
                        percentile(loginLatencies, 0.99));
        // Quitting makes app.exec() return, and its result becomes the exit code.
        app.quit();
    });
    return app.exec();
}
