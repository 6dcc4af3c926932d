/*
 * Follows request framing through a phase machine. Idle skips blank lines and Head collects bytes
 * up to the empty line. The body is then counted by Content-Length, or walked through chunk-size
 * lines, chunk data and the CRLF after each chunk, up to the zero chunk and its final CRLF.
 * consume loops, with each phase taking what it can from the view, until the data runs out or a
 * refusal sets Stopped. The listener hears each start, each body announcement and each end; a
 * refusal clears the buffered text, and no further bytes are examined.
 */
#include "http/request_framing.h"

#include "http/http_syntax.h"

#include <algorithm>

using namespace HttpSyntax;

RequestFraming::RequestFraming(Listener &listener, qint64 bodyLimit, qsizetype maxHeadBytes)
    : m_listener(listener), m_bodyLimit(bodyLimit), m_maxHeadBytes(maxHeadBytes)
{
}

void RequestFraming::stop()
{
    m_phase = Phase::Stopped;
    m_head.clear();
    m_line.clear();
}

void RequestFraming::refuse(int status, const QByteArray &message)
{
    stop();
    m_listener.refuse(status, message);
}

void RequestFraming::done()
{
    m_phase = Phase::Idle;
    m_listener.messageDone();
}

void RequestFraming::consume(QByteArrayView data)
{
    while (!data.isEmpty() && m_phase != Phase::Stopped) {
        switch (m_phase) {
        case Phase::Idle:
            // Blank lines before a request are allowed.
            while (!data.isEmpty() && (data.front() == '\r' || data.front() == '\n'))
                data = data.sliced(1);
            if (data.isEmpty())
                return;
            m_phase = Phase::Head;
            m_head.clear();
            m_lineEnd = -1;
            m_listener.headStarted();
            break;
        case Phase::Head:
            data = data.sliced(takeHead(data));
            break;
        case Phase::Body:
        case Phase::ChunkData: {
            // Takes the smaller of what remains and what arrived: with 10 bytes left and 25
            // arrived, 10 are taken and 15 stay for the next request.
            const qsizetype n = qsizetype(std::min<qint64>(m_left, data.size()));
            // Plain bodies are announced as their bytes arrive; chunk data was announced in full
            // when its size line was read.
            if (m_phase == Phase::Body && !m_listener.bodyBytes(n))
                return;
            m_left -= n;
            data = data.sliced(n);
            if (m_left == 0) {
                if (m_phase == Phase::Body) {
                    done();
                } else {
                    m_phase = Phase::ChunkEnd;
                    m_line.clear();
                }
            }
            break;
        }
        case Phase::ChunkEnd: {
            // The CRLF after a chunk may arrive split, so m_line holds up to two bytes, and the
            // prefix test refuses a wrong byte at once: "\r" waits, while "\rX" is refused.
            const qsizetype n = std::min<qsizetype>(2 - m_line.size(), data.size());
            m_line.append(data.first(n));
            data = data.sliced(n);
            if (!QByteArrayView("\r\n").startsWith(m_line)) {
                refuse(400, "Malformed chunked body");
            } else if (m_line.size() == 2) {
                m_phase = Phase::ChunkSize;
                m_line.clear();
            }
            break;
        }
        case Phase::ChunkSize:
            takeChunkSize(data);
            break;
        case Phase::LastChunkEnd:
            takeLastChunkEnd(data);
            break;
        case Phase::Stopped:
            return;
        }
    }
}

qsizetype RequestFraming::takeHead(QByteArrayView data)
{
    const qsizetype before = m_head.size();
    // One byte past the limit is enough to know that the head is too large.
    const qsizetype room = m_maxHeadBytes + 1 - before;
    m_head.append(data.first(std::min(room, data.size())));

    if (m_lineEnd < 0) {
        // The request line is checked as its bytes arrive, before its LF, so a line that cannot
        // become a request is refused early instead of after the whole head limit. The search
        // starts at `before` because earlier bytes held no LF.
        m_lineEnd = m_head.indexOf('\n', before);
        QByteArrayView line = QByteArrayView(m_head).first(m_lineEnd >= 0 ? m_lineEnd : m_head.size());
        if (m_lineEnd >= 0 && line.endsWith('\r'))
            line.chop(1);
        if (line.size() > maxRequestLineBytes || !isRequestLine(line, m_lineEnd < 0)) {
            refuse(400, "Malformed HTTP request");
            return data.size();
        }
    }
    // The search starts two bytes back so that an empty line split across calls is found, as when
    // "x\r\n" ended the last call and "\r\n" starts this one. It never starts before the request
    // line's LF.
    const qsizetype headSize = m_lineEnd < 0 ? -1 : headEnd(m_head, std::max(m_lineEnd, before - 2));
    // Without an end, everything buffered is measured, and that is at most maxHeadBytes + 1 bytes,
    // so 431 fires as soon as the head is one byte over.
    if ((headSize < 0 ? m_head.size() : headSize) > m_maxHeadBytes) {
        refuse(431, "Request headers too large");
        return data.size();
    }
    if (headSize < 0)
        return data.size();
    // Only this call's bytes through the empty line are used; the rest go back to consume for the
    // body or the next request.
    const qsizetype used = headSize - before;
    // The field lines run from after the request line through the closing empty line, and
    // startBody stops on that empty line.
    const QByteArray fieldLines = m_head.sliced(m_lineEnd + 1, headSize - m_lineEnd - 1);
    m_head.clear();
    m_head.squeeze();
    startBody(fieldLines);
    return used;
}

void RequestFraming::startBody(QByteArrayView fieldLines)
{
    int lengths = 0;
    int codings = 0;
    qint64 length = 0;
    QByteArray coding;
    for (;;) {
        // Because the field lines end with the empty line's LF, each line read before the break
        // has an LF.
        const qsizetype lf = fieldLines.indexOf('\n');
        QByteArrayView line = fieldLines.first(lf);
        fieldLines = fieldLines.sliced(lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break; // the end of the head
        const qsizetype colon = line.indexOf(':');
        bool nameOk = colon > 0;
        for (qsizetype i = 0; nameOk && i < colon; ++i)
            nameOk = isTokenChar(line[i]);
        const QByteArrayView value = nameOk ? line.sliced(colon + 1).trimmed() : QByteArrayView();
        // A line starting with a blank (an obsolete folded line) fails the name test too.
        if (!nameOk || !isFieldValue(value)) {
            refuse(400, "Malformed header");
            return;
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        if (name == "content-length") {
            ++lengths;
            // At most 18 decimal digits, so the value stays below qint64's maximum; anything else
            // gives -1.
            length = parseLength(value, 10, 18);
            if (length < 0) {
                refuse(400, "Invalid Content-Length");
                return;
            }
        } else if (name == "transfer-encoding") {
            ++codings;
            coding = value.toByteArray().toLower();
        }
    }
    // Two framings, or two lengths, could be read differently by something in between.
    if (lengths > 1 || codings > 1 || (lengths && codings)) {
        refuse(400, "Ambiguous message length");
        return;
    }
    if (codings) {
        // The coding was lowercased, so "Chunked" is accepted, but a list such as "gzip, chunked"
        // is not.
        if (coding != "chunked") {
            refuse(501, "Unsupported transfer coding");
            return;
        }
        m_phase = Phase::ChunkSize;
        m_chunked = 0;
        m_line.clear();
        m_listener.bodyStarted();
        return;
    }
    // An oversized length is refused before any body byte is read. A length of 0 ends the message
    // without bodyStarted.
    if (length > m_bodyLimit) {
        refuse(413, "Request body too large");
        return;
    }
    if (length == 0) {
        done();
        return;
    }
    m_phase = Phase::Body;
    m_left = length;
    m_listener.bodyStarted();
}

RequestFraming::Line RequestFraming::takeLine(QByteArrayView &data, qsizetype maxBytes)
{
    const qsizetype lf = data.indexOf('\n');
    const qsizetype n = lf < 0 ? data.size() : lf + 1;
    // A line may hold maxBytes plus its CRLF. With 0, used for the last chunk's end, only "\r\n"
    // fits, so any trailer line is Bad.
    if (m_line.size() + n > maxBytes + 2)
        return Line::Bad;
    m_line.append(data.first(n));
    data = data.sliced(n);
    if (lf < 0)
        return Line::Partial;
    // Inside chunked framing a bare LF ends no line, unlike in the head.
    if (!m_line.endsWith("\r\n"))
        return Line::Bad;
    m_line.chop(2);
    return Line::Complete;
}

void RequestFraming::takeChunkSize(QByteArrayView &data)
{
    const Line line = takeLine(data, maxChunkLineBytes);
    if (line == Line::Partial)
        return;
    // Chunk extensions after ";" are allowed and ignored.
    const qsizetype semicolon = m_line.indexOf(';');
    const QByteArrayView digits = QByteArrayView(m_line).first(semicolon >= 0 ? semicolon : m_line.size());
    // At most 15 hex digits, so the size fits in qint64, for example "1a;ext" gives 26. A Bad line
    // takes the same refusal path.
    const qint64 size = line == Line::Bad ? -1 : parseLength(digits.trimmed(), 16, 15);
    if (size < 0) {
        refuse(400, "Malformed chunked body");
        return;
    }
    m_line.clear();
    if (size == 0) {
        m_phase = Phase::LastChunkEnd;
        return;
    }
    // Refused on the announcement, before the chunk itself is read.
    m_chunked += size;
    if (m_chunked > m_bodyLimit) {
        refuse(413, "Request body too large");
        return;
    }
    // When the listener declines, the method returns without entering ChunkData.
    if (!m_listener.bodyBytes(size))
        return;
    m_phase = Phase::ChunkData;
    m_left = size;
}

void RequestFraming::takeLastChunkEnd(QByteArrayView &data)
{
    const Line line = takeLine(data, 0);
    if (line == Line::Bad) {
        refuse(400, "Trailers are not supported");
        return;
    }
    // A Partial line waits for the rest of the final CRLF.
    if (line == Line::Complete)
        done();
}
