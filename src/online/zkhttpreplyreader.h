#pragma once

#include "zkchunkeddecoder.h"
#include "zkhttpresponseheader.h"

#include <QByteArray>
#include <QString>

// Collects one HTTP/1.1 reply from the bytes that arrive on a connection: the
// head is parsed once, when its blank line has arrived; then the body is
// taken by Content-Length, by chunks, or up to the server's close.
class ZKHttpReplyReader
{
public:
    enum class State { ReadingHead, ReadingBody, Complete, Failed };
    enum class Framing { Unknown, Length, Chunked, UntilClose };

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qint64 kMaxBodyBytes = 256LL * 1024 * 1024;

    // Takes the next bytes of the connection; returns the state after them.
    // Bytes after a complete reply are dropped.
    State feed(const QByteArray &bytes);
    // The server closed the connection: a reply that ends at the close is
    // complete now; any other unfinished reply stays as it is.
    State closed();

    State state() const { return m_state; }
    Framing framing() const { return m_framing; }
    bool hasHeader() const { return m_headerParsed; }
    const ZKHttpResponseHeader &header() const { return m_header; }
    // The body without chunk framing, still content-coded.
    const QByteArray &body() const { return m_body; }
    // The head's Content-Encoding holds gzip.
    bool isGzip() const;
    // Why the reply was refused (State::Failed).
    QString failure() const { return m_failure; }

private:
    State fail(const QString &reason);
    State startBody();
    State takeBody(const char *data, qsizetype size);

    State m_state = State::ReadingHead;
    Framing m_framing = Framing::Unknown;
    QByteArray m_headBuffer;
    qsizetype m_scannedBytes = 0;
    bool m_headerParsed = false;
    ZKHttpResponseHeader m_header;
    qint64 m_contentLength = 0;
    ZKChunkedDecoder m_chunks;
    QByteArray m_body;
    QString m_failure;
};
