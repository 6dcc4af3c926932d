/*
 * Writes one connection's answers in request order. reserve hands out increasing tickets as
 * requests arrive, fill marks a slot ready, and pump writes only from the front, stopping at the
 * first slot not yet filled. File bodies go out one piece at a time whenever the socket's buffer
 * falls under pieceBytes, and each bytesWritten drives pump again. finish queues a last answer
 * that ends pumping; once the socket drains, the sending side is shut and finished is emitted. A
 * single-shot stall timer aborts the connection when its output stops moving.
 */
#include "http/reply_queue.h"

#include "http/http_syntax.h"

#include <QTcpSocket>
#include <algorithm>

ReplyQueue::ReplyQueue(QTcpSocket *socket, qint64 pieceBytes, int stallMs, QObject *parent)
    : QObject(parent), m_socket(socket), m_pieceBytes(pieceBytes)
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(stallMs);
    // A client that stopped reading must not hold its connection for ever. The
    // timer is not restarted on every write (that would cost more than the
    // writes): when it runs out, it looks whether anything went out meanwhile.
    connect(&m_stall, &QTimer::timeout, this, [this] {
        // Nothing left in the socket means there is no stall, and the timer stays stopped until
        // pump starts it again.
        if (m_socket->bytesToWrite() == 0)
            return;
        // No bytes left since the timer started, so the client stopped reading and the connection
        // is dropped; otherwise the flag is cleared and another interval is watched.
        if (!m_moved)
            return m_socket->abort();
        m_moved = false;
        m_stall.start();
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        m_moved = true;
        pump();
    });
}

quint64 ReplyQueue::reserve()
{
    m_slots.push_back(Slot{m_nextTicket, false, {}});
    emit pressureChanged();
    return m_nextTicket++;
}

void ReplyQueue::fill(quint64 ticket, OutgoingReply reply)
{
    // Only an unfilled slot with this ticket matches, so a second fill for the same ticket, or one
    // after its slot was sent and removed, is ignored.
    const auto it = std::find_if(m_slots.begin(), m_slots.end(),
                                 [ticket](const Slot &s) { return s.ticket == ticket && !s.ready; });
    if (it == m_slots.end())
        return;
    m_queuedBytes += reply.bytes.size() + reply.fileBytes;
    it->reply = std::move(reply);
    it->ready = true;
    pump();
}

void ReplyQueue::finish(const QByteArray &bytes)
{
    // Only the first finish counts, so at most one shutdown answer is ever queued.
    if (m_finishing)
        return;
    m_finishing = true;
    OutgoingReply last;
    last.bytes = bytes;
    last.shutdownAfter = true;
    fill(reserve(), std::move(last));
}

qint64 ReplyQueue::unsentBytes() const
{
    return m_socket->bytesToWrite() + m_queuedBytes;
}

void ReplyQueue::pump()
{
    // The flag keeps a nested call, from a signal handled while the loop runs, from writing slots
    // out of order.
    if (m_pumping || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_pumping = true;
    bool sentOne = false;
    while (!m_slots.empty() && m_slots.front().ready) {
        OutgoingReply &out = m_slots.front().reply;
        if (!out.bytes.isEmpty()) {
            m_socket->write(out.bytes);
            m_queuedBytes -= out.bytes.size();
            out.bytes.clear();
        }
        // A file is topped up only while the socket holds less than one piece. With 64 KiB pieces
        // and 100 KiB of file left, one 64 KiB piece is written, and the remaining 36 KiB follow
        // after a bytesWritten.
        while (out.fileBytes > 0 && m_socket->bytesToWrite() < m_pieceBytes) {
            const QByteArray piece = out.file->read(std::min(m_pieceBytes, out.fileBytes));
            if (piece.isEmpty()) {
                // The file shrank since its length was sent: the answer cannot be completed.
                m_pumping = false;
                m_socket->abort();
                return;
            }
            m_socket->write(piece);
            out.fileBytes -= piece.size();
            m_queuedBytes -= piece.size();
        }
        if (out.fileBytes > 0)
            break; // the rest when the connection drains
        const bool close = out.closeAfter;
        const bool shutdown = out.shutdownAfter;
        m_slots.pop_front();
        // A shutdown answer does not count as the answer to a request.
        if (!shutdown)
            emit answerSent();
        sentOne = true;
        if (close) {
            m_pumping = false;
            m_socket->disconnectFromHost();
            return;
        }
        if (shutdown) {
            m_finished = true;
            break;
        }
    }
    m_pumping = false;
    // The timer is started but never restarted here, so each interval measures progress since it
    // began.
    if (m_socket->bytesToWrite() > 0 && !m_stall.isActive()) {
        m_moved = false;
        m_stall.start();
    }
    if (sentOne || !m_slots.empty())
        emit pressureChanged();
    // The shutdown happens once the final answer has fully left the socket buffer, which may be on
    // a later bytesWritten.
    checkFinished();
}

void ReplyQueue::checkFinished()
{
    if (!m_finished || m_socket->bytesToWrite() > 0)
        return;
    m_finished = false;
    HttpSyntax::shutdownWrite(m_socket);
    emit finished();
}
