#pragma once

#include <QByteArray>

// Removes the chunked transfer coding of HTTP/1.1 from a reply body that
// arrives in any number of pieces: hexadecimal chunk sizes, chunk extensions
// after ";" (ignored), chunk data, the last chunk and trailer fields.
class ZKChunkedDecoder
{
public:
    enum class Result { NeedMore, Done, Malformed };

    // Decodes the bytes, appending chunk data to `body`; a body that would
    // grow beyond maxBodyBytes counts as malformed. Bytes after the last
    // chunk's trailer are ignored.
    Result feed(const char *data, qsizetype size, QByteArray &body, qint64 maxBodyBytes);

private:
    enum class Stage { Size, Data, DataEnd, Trailer, Done, Failed };

    Result fail();
    Result lineEnded(QByteArray &body, qint64 maxBodyBytes);

    Stage m_stage = Stage::Size;
    QByteArray m_line;
    qint64 m_dataLeft = 0;
    qint64 m_trailerBytes = 0;
};
