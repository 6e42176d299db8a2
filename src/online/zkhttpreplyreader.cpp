/*
 * Drives one HTTP reply through a small state machine. feed() buffers bytes until the head's blank
 * line, hands them to ZKHttpResponseHeader and skips interim 1xx heads. startBody() then picks the
 * framing, and takeBody() collects the body by length, through ZKChunkedDecoder, or until
 * closed(). Complete and Failed are final, and both head and body are bounded.
 */
#include "zkhttpreplyreader.h"

#include <QRegularExpression>

namespace {

// The comma-separated tokens of a header value, trimmed and in lower case.
QStringList tokens(const QString &value)
{
    // Example: "gzip, , X-Gzip " gives ["gzip", "x-gzip"]; a token that is blank after trimming is
    // dropped as well.
    QStringList result;
    for (const QString &token : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = token.trimmed().toLower();
        if (!trimmed.isEmpty())
            result << trimmed;
    }
    return result;
}

} // namespace

bool ZKHttpReplyReader::isGzip() const
{
    const QStringList codings = tokens(m_header.value(QStringLiteral("Content-Encoding")));
    return codings.contains(QLatin1String("gzip")) || codings.contains(QLatin1String("x-gzip"));
}

ZKHttpReplyReader::State ZKHttpReplyReader::fail(const QString &reason)
{
    // Clearing the buffers frees what was collected; since feed() acts only in ReadingHead or
    // ReadingBody, every later call just returns Failed.
    m_state = State::Failed;
    m_failure = reason;
    m_headBuffer.clear();
    m_body.clear();
    return m_state;
}

ZKHttpReplyReader::State ZKHttpReplyReader::feed(const QByteArray &bytes)
{
    if (m_state == State::ReadingBody)
        return takeBody(bytes.constData(), bytes.size());
    if (m_state != State::ReadingHead)
        return m_state;

    m_headBuffer += bytes;
    while (m_state == State::ReadingHead) {
        // Look for the blank line only in what was not searched before.
        const qsizetype from = qMax<qsizetype>(0, m_scannedBytes - 3);
        const qsizetype blankLine = m_headBuffer.indexOf("\r\n\r\n", from);
        if (blankLine < 0) {
            m_scannedBytes = m_headBuffer.size();
            if (m_headBuffer.size() > kMaxHeadBytes)
                return fail(QStringLiteral("reply head longer than %1 bytes").arg(kMaxHeadBytes));
            return m_state;
        }
        // A blank line found in a large buffer is checked too: its position, the head's length,
        // must stay within the limit.
        if (blankLine > kMaxHeadBytes)
            return fail(QStringLiteral("reply head longer than %1 bytes").arg(kMaxHeadBytes));
        if (!m_header.parse(m_headBuffer))
            return fail(QStringLiteral("not an HTTP reply head"));
        m_headBuffer.clear();
        m_scannedBytes = 0;
        const qint32 status = m_header.statusCode();
        if (status >= 100 && status < 200) {
            // An interim reply ("100 Continue"): the real one follows.
            m_headBuffer = m_header.remainingData();
            m_header = ZKHttpResponseHeader();
            continue;
        }
        // Only a final head sets this flag, so hasHeader() stays false while only interim replies
        // have come.
        m_headerParsed = true;
        return startBody();
    }
    return m_state;
}

ZKHttpReplyReader::State ZKHttpReplyReader::startBody()
{
    const qint32 status = m_header.statusCode();
    const QByteArray rest = m_header.remainingData();
    m_state = State::ReadingBody;
    if (status == 204 || status == 304) {
        // These replies never have a body.
        m_framing = Framing::Length;
        m_contentLength = 0;
        m_state = State::Complete;
        return m_state;
    }
    // Chunked framing wins over a Content-Length in the same head.
    if (tokens(m_header.value(QStringLiteral("Transfer-Encoding"))).contains(QLatin1String("chunked"))) {
        m_framing = Framing::Chunked;
    } else if (m_header.contains(QStringLiteral("Content-Length"))) {
        // Only 1 to 18 digits with nothing else pass, which rules out signs and lists such as "5,
        // 5"; 18 digits cannot overflow qint64.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
        const QString text = m_header.value(QStringLiteral("Content-Length"));
        if (!digits.match(text).hasMatch())
            return fail(QStringLiteral("bad Content-Length \"%1\"").arg(text.left(64)));
        m_contentLength = text.toLongLong();
        if (m_contentLength > kMaxBodyBytes)
            return fail(QStringLiteral("reply body of %1 bytes is too large").arg(m_contentLength));
        m_framing = Framing::Length;
        if (m_contentLength == 0) {
            m_state = State::Complete;
            return m_state;
        }
    } else {
        m_framing = Framing::UntilClose;
    }
    return takeBody(rest.constData(), rest.size());
}

ZKHttpReplyReader::State ZKHttpReplyReader::takeBody(const char *data, qsizetype size)
{
    switch (m_framing) {
    case Framing::Length: {
        // Bytes past the announced length are dropped: with 10 announced and 6 held, a feed of 8
        // adds 4 and completes the reply.
        const qsizetype take = qsizetype(qMin<qint64>(size, m_contentLength - m_body.size()));
        m_body.append(data, take);
        if (m_body.size() == m_contentLength)
            m_state = State::Complete;
        break;
    }
    case Framing::Chunked:
        switch (m_chunks.feed(data, size, m_body, kMaxBodyBytes)) {
        case ZKChunkedDecoder::Result::Done: m_state = State::Complete; break;
        case ZKChunkedDecoder::Result::Malformed: return fail(QStringLiteral("bad or too large chunked body"));
        case ZKChunkedDecoder::Result::NeedMore: break;
        }
        break;
    case Framing::UntilClose:
        // A body ended by the server's close completes only in closed(); until then the limit is
        // checked on each feed.
        if (m_body.size() + size > kMaxBodyBytes)
            return fail(QStringLiteral("reply body larger than %1 bytes").arg(kMaxBodyBytes));
        m_body.append(data, size);
        break;
    case Framing::Unknown: break;
    }
    return m_state;
}

ZKHttpReplyReader::State ZKHttpReplyReader::closed()
{
    // Length and chunked replies cut short by the close stay ReadingBody, as does a reply whose
    // head never ended.
    if (m_state == State::ReadingBody && m_framing == Framing::UntilClose)
        m_state = State::Complete;
    return m_state;
}
