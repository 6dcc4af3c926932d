#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

class QTcpSocket;

// One answer as it goes out: its head and any body held in memory, then
// optionally a slice of an open file.
struct OutgoingReply
{
    QByteArray bytes;
    std::shared_ptr<QFile> file; // positioned at the slice's start
    qint64 fileBytes = 0;
    bool closeAfter = false;    // close the connection once this is out (a lost answer)
    bool shutdownAfter = false; // stop sending once this is out (a refusal)
};

// The answers of one connection, written in the order of their requests even
// when they are ready out of order. Files go out in pieces as the connection
// drains, so a client that does not read holds at most a piece of each in
// memory. A connection whose written bytes do not move for `stallMs` is
// dropped.
class ReplyQueue : public QObject
{
    Q_OBJECT
public:
    ReplyQueue(QTcpSocket *socket, qint64 pieceBytes, int stallMs, QObject *parent = nullptr);

    // A place in line for the answer of the request just taken.
    quint64 reserve();
    void fill(quint64 ticket, OutgoingReply reply);
    // A last answer after the others; nothing is taken after it.
    void finish(const QByteArray &bytes);

    // Bytes owed and not yet sent: in the socket, in memory and in files.
    qint64 unsentBytes() const;
    // Answers not yet wholly handed to the socket, ready or not.
    int waiting() const { return int(m_slots.size()); }

signals:
    // One answer is wholly handed to the socket.
    void answerSent();
    // What is owed changed (more queued, or some sent).
    void pressureChanged();
    // The last answer is sent and the sending side shut.
    void finished();

private:
    struct Slot
    {
        quint64 ticket = 0;
        bool ready = false;
        OutgoingReply reply;
    };

    void pump();
    void checkFinished();

    QTcpSocket *m_socket;
    qint64 m_pieceBytes;
    std::deque<Slot> m_slots;
    quint64 m_nextTicket = 1;
    qint64 m_queuedBytes = 0; // in ready slots, not yet written to the socket
    bool m_pumping = false;
    bool m_finishing = false;
    bool m_finished = false;
    bool m_moved = false; // bytes went out since the stall timer started
    QTimer m_stall;
};
