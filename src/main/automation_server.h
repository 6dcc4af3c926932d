#pragma once

#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class QQuickItem;
class QQuickWindow;

// Lets an end-to-end test drive the running app: started only with
// "--automation NAME", it listens on a local socket only this user can open and
// answers one JSON object per line: find/wait for items by objectName, click them,
// type into them, scroll over them, read a property, save a screenshot, quit.
// Only a socket left behind by a process that died is replaced: a live one, or a file,
// folder or link at the path, is kept and the server does not listen.
class AutomationServer : public QObject
{
    Q_OBJECT
public:
    AutomationServer(const QString &name, QQuickWindow &window, QObject *parent = nullptr);
    bool isListening() const;

private:
    void onConnection();
    void onReadyRead(QLocalSocket *socket);
    QJsonObject handle(const QJsonObject &command);
    QQuickItem *find(const QString &objectName) const;
    QObject *findPopup(const QString &objectName) const;
    void click(QQuickItem *item);
    void typeText(QQuickItem *item, const QString &text);
    void pressKey(int key);

    QLocalServer *m_server;
    QPointer<QQuickWindow> m_window;
};
