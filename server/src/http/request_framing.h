#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Follows the framing of the requests on one connection as their bytes
// arrive, as the HTTP server's parser reads them: each request's head (lines
// may end in CRLF or LF), then a body of Content-Length bytes or in chunks.
// What a careful server refuses is reported as soon as it shows:
//   400  not a request line, a malformed header, Content-Length together with
//        Transfer-Encoding or given twice, broken chunk framing, trailers
//        (which the server's parser would read as the next request)
//   413  a body over the limit, counted as its bytes arrive
//   431  a head over the limit, however it arrives
//   501  a transfer coding other than chunked
class RequestFraming
{
public:
    static constexpr qsizetype maxRequestLineBytes = 8 * 1024;
    static constexpr qsizetype maxChunkLineBytes = 1024;

    // What the framing tells its connection.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void headStarted() = 0;
        virtual void bodyStarted() = 0;
        // `bytes` more of the body are coming in; false: refused (refuse() was called).
        virtual bool bodyBytes(qint64 bytes) = 0;
        virtual void messageDone() = 0;
        virtual void refuse(int status, const QByteArray &message) = 0;
    };

    RequestFraming(Listener &listener, qint64 bodyLimit, qsizetype maxHeadBytes);

    // The next bytes of the connection, each once and in order.
    void consume(QByteArrayView data);
    // Between requests: nothing of a next one has come.
    bool isIdle() const { return m_phase == Phase::Idle; }
    // No more reading: the connection was refused.
    void stop();

private:
    enum class Phase { Idle, Head, Body, ChunkSize, ChunkData, ChunkEnd, LastChunkEnd, Stopped };
    enum class Line { Partial, Complete, Bad };

    qsizetype takeHead(QByteArrayView data);
    void startBody(QByteArrayView fieldLines);
    void takeChunkSize(QByteArrayView &data);
    void takeLastChunkEnd(QByteArrayView &data);
    Line takeLine(QByteArrayView &data, qsizetype maxBytes);
    void done();
    void refuse(int status, const QByteArray &message);

    Listener &m_listener;
    qint64 m_bodyLimit;
    qsizetype m_maxHeadBytes;
    Phase m_phase = Phase::Idle;
    QByteArray m_head;        // the head so far
    qsizetype m_lineEnd = -1; // where in it the request line ends (its LF)
    QByteArray m_line;        // a chunk-size line so far
    qint64 m_left = 0;        // body or chunk bytes still to come
    qint64 m_chunked = 0;     // chunk data bytes of this request
};
