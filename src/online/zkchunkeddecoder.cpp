/*
 * Decodes an HTTP chunked transfer-encoded body incrementally: feed takes bytes as they arrive,
 * appends chunk data to body and returns NeedMore, Done or Malformed. A small state machine moves
 * from a size line to data, to the line end after the data, and after a zero-size chunk to trailer
 * lines ending in a blank line. Lines are buffered across calls, and once failed the decoder stays
 * failed.
 */
#include "zkchunkeddecoder.h"

namespace {

// A size, data-end or trailer line longer than this many bytes fails the decoding.
constexpr qsizetype kMaxLineBytes = 4096;
constexpr qint64 kMaxTrailerBytes = 65536;

// Returns the value of one hex digit in either case, or -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The Failed stage is sticky: every later feed returns Malformed.
ZKChunkedDecoder::Result ZKChunkedDecoder::fail()
{
    m_stage = Stage::Failed;
    m_line.clear();
    return Result::Malformed;
}

ZKChunkedDecoder::Result ZKChunkedDecoder::feed(const char *data, qsizetype size, QByteArray &body,
                                                qint64 maxBodyBytes)
{
    qsizetype pos = 0;
    while (pos < size) {
        switch (m_stage) {
        case Stage::Done: return Result::Done;
        case Stage::Failed: return Result::Malformed;
        case Stage::Data: {
            // Data is copied in bulk, limited by both the chunk remainder and the bytes left in
            // this call.
            const qsizetype take = qsizetype(qMin<qint64>(m_dataLeft, size - pos));
            body.append(data + pos, take);
            pos += take;
            m_dataLeft -= take;
            if (m_dataLeft == 0)
                m_stage = Stage::DataEnd;
            break;
        }
        case Stage::Size:
        case Stage::DataEnd:
        case Stage::Trailer: {
            // Outside data, input is taken one byte at a time and collected until a line feed.
            const char c = data[pos++];
            if (c != '\n') {
                m_line += c;
                if (m_line.size() > kMaxLineBytes)
                    return fail();
                break;
            }
            const Result result = lineEnded(body, maxBodyBytes);
            if (result != Result::NeedMore)
                return result;
            break;
        }
        }
    }
    if (m_stage == Stage::Done)
        return Result::Done;
    return m_stage == Stage::Failed ? Result::Malformed : Result::NeedMore;
}

ZKChunkedDecoder::Result ZKChunkedDecoder::lineEnded(QByteArray &body, qint64 maxBodyBytes)
{
    // A bare line feed is accepted as well as CR LF.
    QByteArray line = m_line;
    m_line.clear();
    if (line.endsWith('\r'))
        line.chop(1);

    switch (m_stage) {
    case Stage::Size: {
        // "1a;name=value": the size, then extensions, which are ignored.
        const qsizetype semicolon = line.indexOf(';');
        const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
        // At most 15 hex digits keeps the size below 16^15, so chunkSize * 16 cannot overflow
        // qint64.
        if (digits.isEmpty() || digits.size() > 15)
            return fail();
        qint64 chunkSize = 0;
        for (char c : digits) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return fail();
            chunkSize = chunkSize * 16 + digit;
        }
        // The limit covers the whole body: with maxBodyBytes 100 and 90 bytes already in body,
        // chunk "b" (11) fails.
        if (chunkSize > maxBodyBytes - body.size())
            return fail();
        m_dataLeft = chunkSize;
        m_stage = chunkSize == 0 ? Stage::Trailer : Stage::Data;
        return Result::NeedMore;
    }
    case Stage::DataEnd:
        // Chunk data must be followed directly by an empty line.
        if (!line.isEmpty())
            return fail();
        m_stage = Stage::Size;
        return Result::NeedMore;
    case Stage::Trailer:
        if (line.isEmpty()) {
            m_stage = Stage::Done;
            return Result::Done;
        }
        // Trailer lines are counted but discarded, and their total size is capped.
        m_trailerBytes += line.size();
        if (m_trailerBytes > kMaxTrailerBytes)
            return fail();
        return Result::NeedMore;
    default: return Result::NeedMore;
    }
}
