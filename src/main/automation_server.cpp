/*
 * Lets end-to-end tests drive the window over a local socket. The constructor claims the socket
 * name, removing only a stale socket, and then listens. Each connection sends newline-terminated
 * JSON commands; onReadyRead passes them to handle and answers each with one compact JSON line, in
 * order. Commands find their targets by objectName among visible items or among popups. They act
 * by sending synthesised mouse, key and wheel events straight to the window, so each takes effect
 * before its reply is written.
 */
#include "main/automation_server.h"

#include "main/qml_navigator.h"
#include "utils/app_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeyEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

namespace {

// Searches depth-first in child order. An invisible item hides its whole subtree, and the first
// match wins when names repeat.
QQuickItem *findIn(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

QJsonObject fail(const QString &why) { return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}}; }

// Why the server must not listen under name; none when the name is free, after removing a
// socket that no one listens on any more (left by a process that died). Anything else at
// the path is someone's: it is kept.
std::optional<QString> claim(const QString &name)
{
#ifdef Q_OS_UNIX
    // Where QLocalServer puts the socket of this name.
    const QString path = name.startsWith(QLatin1Char('/'))
                             ? name
                             : QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
    // lstat does not follow links, so a link at the path is reported rather than followed. A
    // missing path means the name is free.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return QStringLiteral("cannot inspect the path: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    // Only a socket may be removed further down; a link, a folder or any other file keeps the name
    // refused.
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link is in its place");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder is in its place");
    if (!S_ISSOCK(st.st_mode))
        return QStringLiteral("a file is in its place");
#endif
    QLocalSocket probe;
    probe.connectToServer(name);
    // A live listener accepts within the one-second wait, and that running copy keeps the name.
    if (probe.waitForConnected(1000)) {
        probe.abort();
        return QStringLiteral("already in use");
    }
#ifdef Q_OS_UNIX
    // Only refusal or absence proves that nobody listens. On other platforms, any failure of the
    // probe counts as free.
    if (probe.error() != QLocalSocket::ConnectionRefusedError && probe.error() != QLocalSocket::ServerNotFoundError)
        return QStringLiteral("cannot tell whether it is in use: ") + probe.errorString();
    if (!QLocalServer::removeServer(name))
        return QStringLiteral("cannot remove the stale socket");
#endif
    return std::nullopt;
}

} // namespace

AutomationServer::AutomationServer(const QString &name, QQuickWindow &window, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_window(&window)
{
    // Restricts the socket to the current user. It is set before listen, which is when it applies.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // When the name is refused, the server never listens, isListening stays false and no
    // connection is ever handled.
    if (const auto refused = claim(name)) {
        qWarning("automation: not listening on %s: %s", qPrintable(name), qPrintable(*refused));
        AppLogger::error(QStringLiteral("Automation socket not started"), name + QStringLiteral(": ") + *refused);
        return;
    }
    if (!m_server->listen(name))
        qWarning("automation: cannot listen on %s: %s", qPrintable(name), qPrintable(m_server->errorString()));
    else
        connect(m_server, &QLocalServer::newConnection, this, &AutomationServer::onConnection);
}

bool AutomationServer::isListening() const { return m_server->isListening(); }

void AutomationServer::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The socket is freed from the event loop after its peer disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void AutomationServer::onReadyRead(QLocalSocket *socket)
{
    // Only whole lines are handled. A partial command stays buffered until its newline arrives,
    // and several lines read at once are answered in order.
    while (socket->canReadLine()) {
        // A line that is not a JSON object yields an empty command, which matches no branch and
        // gets a failure reply.
        const QJsonObject command = QJsonDocument::fromJson(socket->readLine()).object();
        const QJsonObject reply = handle(command);
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
        // The quit reply is written and flushed first. The exit is queued, so it runs after this
        // handler returns.
        if (command.value(QStringLiteral("cmd")).toString() == QLatin1String("quit"))
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
}

QQuickItem *AutomationServer::find(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    QQuickItem *root = m_window->contentItem();
    // Climbs from the content item to the top of the scene tree, so items outside the content item
    // are searched too.
    while (root->parentItem())
        root = root->parentItem();
    return findIn(root, objectName);
}

void AutomationServer::click(QQuickItem *item)
{
    // The events land on the item's centre in scene coordinates; the window's mapping to the
    // screen gives the global position.
    const QPointF pos = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = m_window->mapToGlobal(pos);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press reports the left button held and the release reports no buttons held, as a
        // real click would.
        QMouseEvent event(type, pos, pos, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &event);
    }
}

void AutomationServer::typeText(QQuickItem *item, const QString &text)
{
    item->forceActiveFocus();
    for (const QChar c : text) {
        // Key code 0 with the character as text makes inputs insert that character without mapping
        // it to a key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
    }
}

void AutomationServer::pressKey(int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &press);
    QCoreApplication::sendEvent(m_window, &release);
}

QObject *AutomationServer::findPopup(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    QQuickItem *root = m_window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    // Dialogs are popups: objects beside the item tree, each with its own opened state.
    const auto named = root->findChildren<QObject *>(objectName);
    // findChildren searches the whole object tree by name, including hidden objects, and the first
    // popup found wins.
    for (QObject *object : named) {
        if (object->inherits("QQuickPopup"))
            return object;
    }
    return nullptr;
}

QJsonObject AutomationServer::handle(const QJsonObject &command)
{
    const QString cmd = command.value(QStringLiteral("cmd")).toString();
    const QString name = command.value(QStringLiteral("objectName")).toString();
    // Without a window, every command fails, quit included.
    if (!m_window)
        return fail(QStringLiteral("no window"));

    if (cmd == QLatin1String("exists"))
        return {{QStringLiteral("ok"), true}, {QStringLiteral("exists"), find(name) != nullptr}};
    if (cmd == QLatin1String("route")) {
        auto *nav = QmlNavigator::instance();
        return {{QStringLiteral("ok"), true}, {QStringLiteral("route"), nav ? nav->currentRoute() : QString()}};
    }
    if (cmd == QLatin1String("screenshot")) {
        const QString path = command.value(QStringLiteral("path")).toString();
        // grabWindow renders the current frame. save takes the image format from the path's suffix
        // and fails on one it does not know.
        const bool saved = m_window->grabWindow().save(path);
        return saved ? QJsonObject{{QStringLiteral("ok"), true}} : fail(QStringLiteral("cannot save ") + path);
    }
    if (cmd == QLatin1String("key")) {
        const QString key = command.value(QStringLiteral("key")).toString();
        // Unknown or missing key names press Tab: "Enter" sends Key_Return, while "F5" sends
        // Key_Tab.
        pressKey(key == QLatin1String("Enter")      ? Qt::Key_Return
                 : key == QLatin1String("Escape")   ? Qt::Key_Escape
                 : key == QLatin1String("PageDown") ? Qt::Key_PageDown
                 : key == QLatin1String("PageUp")   ? Qt::Key_PageUp
                                                    : Qt::Key_Tab);
        return {{QStringLiteral("ok"), true}};
    }
    // quit only acknowledges here; onReadyRead schedules the exit after writing this reply.
    if (cmd == QLatin1String("quit"))
        return {{QStringLiteral("ok"), true}};
    if (cmd == QLatin1String("popup")) {
        // "opened" turns true once the opening transition has ended.
        QObject *popup = findPopup(name);
        // A missing popup reports false for all three flags rather than failing.
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("exists"), popup != nullptr},
                {QStringLiteral("opened"), popup && popup->property("opened").toBool()},
                {QStringLiteral("visible"), popup && popup->property("visible").toBool()}};
    }

    // From here on, commands need a visible item with the given name: click, wheel, type and
    // property all fail when there is none.
    QQuickItem *item = find(name);
    if (!item)
        return fail(QStringLiteral("no visible item named ") + name);
    if (cmd == QLatin1String("click")) {
        click(item);
        return {{QStringLiteral("ok"), true}};
    }
    if (cmd == QLatin1String("wheel")) {
        // Scrolls over the item's centre by "dy" pixels (up when positive), as a touchpad
        // does: views move by exactly that much, with no fling.
        const QPointF pos = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // A dy of 120 gives both angle and pixel deltas of 120. A missing dy is 0, which gives an
        // empty scroll.
        const int dy = command.value(QStringLiteral("dy")).toInt();
        QWheelEvent event(pos, m_window->mapToGlobal(pos), QPoint(0, dy), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Views measure scrolling against the time of the previous event.
        static QElapsedTimer clock;
        // One clock is shared by every server and starts at the first wheel command. Adding 1
        // keeps the first timestamp above zero, and later ones never decrease.
        if (!clock.isValid())
            clock.start();
        event.setTimestamp(quint64(clock.elapsed()) + 1);
        QCoreApplication::sendEvent(m_window, &event);
        return {{QStringLiteral("ok"), true}};
    }
    if (cmd == QLatin1String("type")) {
        typeText(item, command.value(QStringLiteral("text")).toString());
        return {{QStringLiteral("ok"), true}};
    }
    if (cmd == QLatin1String("property")) {
        // The name is passed to QObject::property as UTF-8. An unknown property yields an invalid
        // QVariant, which is sent as null.
        const QVariant value = item->property(command.value(QStringLiteral("name")).toString().toUtf8());
        return {{QStringLiteral("ok"), true}, {QStringLiteral("value"), QJsonValue::fromVariant(value)}};
    }
    return fail(QStringLiteral("unknown command ") + cmd);
}
