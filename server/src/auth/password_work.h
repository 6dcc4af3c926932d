#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>

// Password hashing on worker threads: a check costs tens of milliseconds of
// CPU, which on the server's own thread would hold up every other request.
// Results come back on the thread that asked, through its event loop; work
// still running when this object goes is waited for and its results dropped.
class PasswordWork : public QObject
{
    Q_OBJECT
public:
    explicit PasswordWork(QObject *parent = nullptr);
    ~PasswordWork() override;

    void verify(const QString &password, const QString &stored, std::function<void(bool)> done);
    // Spends the time of a check: for an e-mail without an account, so that
    // the answer's timing does not tell which e-mails are registered.
    void verifyDummy(const QString &password, std::function<void(bool)> done);
    void hash(const QString &password, std::function<void(QString)> done);

    // Checks and hashes asked for and not yet answered.
    int inFlight() const { return m_inFlight; }

private:
    template <typename T> void run(std::function<T()> work, std::function<void(T)> done);

    QThreadPool m_pool;
    int m_inFlight = 0;
};
