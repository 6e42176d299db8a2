#include "zkcompress.h"

#include <QUuid>
#include <QtEndian>
#include <QtGlobal>

#include <zlib.h>

#include "zklogstream.h"

namespace {
constexpr int kChunkSize = 32768;
constexpr qsizetype kInflateBufferSize = 32768;
} // namespace

QByteArray gCompress(const QByteArray &data, int level)
{
    if (data.isEmpty())
        return QByteArray();
    level = qBound(-1, level, 9);

    z_stream stream{};
    // Window bits 31: a gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();

    QByteArray result;
    char out[kChunkSize];
    const char *input = data.constData();
    qsizetype remaining = data.size();
    int ret = Z_OK;
    while (remaining > 0) {
        const int pieceSize = int(qMin<qsizetype>(remaining, kChunkSize));
        remaining -= pieceSize;
        const int flush = remaining > 0 ? Z_NO_FLUSH : Z_FINISH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input));
        stream.avail_in = uInt(pieceSize);
        input += pieceSize;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = kChunkSize;
            ret = deflate(&stream, flush);
            if (ret == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                return QByteArray();
            }
            result.append(out, kChunkSize - int(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    if (ret != Z_STREAM_END)
        return QByteArray();
    return result;
}

namespace {

enum class InflateEnd { Complete, Stopped, Failed };

// Inflates the first gzip or zlib member of the data, handing each piece of
// output to sink(bytes, count), which answers false to stop. A stream cut
// before its end is complete with what was inflated up to the cut.
template <typename Sink>
InflateEnd inflateAll(const QByteArray &data, Sink sink)
{
    z_stream stream{};
    // Window bits 47: gzip and zlib headers are both recognised.
    if (inflateInit2(&stream, 47) != Z_OK)
        return InflateEnd::Failed;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    char out[kInflateBufferSize];
    int ret = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(out);
        stream.avail_out = uInt(kInflateBufferSize);
        ret = inflate(&stream, Z_NO_FLUSH);
        switch (ret) {
        case Z_NEED_DICT:
        case Z_DATA_ERROR:
        case Z_MEM_ERROR:
        case Z_STREAM_ERROR:
            inflateEnd(&stream);
            return InflateEnd::Failed;
        default:
            break;
        }
        const qsizetype produced = kInflateBufferSize - qsizetype(stream.avail_out);
        if (produced > 0 && !sink(out, produced)) {
            inflateEnd(&stream);
            return InflateEnd::Stopped;
        }
    } while (stream.avail_out == 0 && ret != Z_STREAM_END);
    inflateEnd(&stream);
    return InflateEnd::Complete;
}

// Inflates straight into a buffer of exactly the given size; Stopped when the
// stream holds more than that.
InflateEnd inflateInto(const QByteArray &data, QByteArray &result, qsizetype size)
{
    result = QByteArray(size, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) {
        result = QByteArray();
        return InflateEnd::Failed;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    qsizetype filled = 0;
    InflateEnd end = InflateEnd::Complete;
    int ret = Z_OK;
    do {
        char probe = 0;
        const qsizetype room = size - filled;
        // With the buffer full, one more byte tells whether the stream goes on.
        const qsizetype given = room > 0 ? qMin<qsizetype>(room, qsizetype(1) << 30) : 1;
        stream.next_out = reinterpret_cast<Bytef *>(room > 0 ? result.data() + filled : &probe);
        stream.avail_out = uInt(given);
        ret = inflate(&stream, Z_NO_FLUSH);
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
            end = InflateEnd::Failed;
            break;
        }
        const qsizetype produced = given - qsizetype(stream.avail_out);
        if (room == 0) {
            if (produced > 0)
                end = InflateEnd::Stopped;
            break;
        }
        filled += produced;
    } while (ret != Z_STREAM_END && (stream.avail_out == 0 || filled == size));
    inflateEnd(&stream);
    if (end == InflateEnd::Complete)
        result.truncate(filled);
    else
        result = QByteArray();
    return end;
}

} // namespace

QByteArray gUncompress(const QByteArray &data, qsizetype maxBytes)
{
    if (data.size() <= 4) {
        qWarning("gUncompress: Input data is truncated");
        return QByteArray();
    }

    // A gzip stream ends with its inflated size (modulo 4 GiB). When that is
    // plausible the bytes are inflated straight into a buffer of that size;
    // otherwise, or when the stated size was wrong, the size is counted first
    // (refusing the stream once it passes the limit) and the stream inflated
    // again into a buffer of exactly that size. So only one inflated copy is
    // ever held, and never more than the limit.
    if (data.size() >= 18 && uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b) {
        const qsizetype stated = qFromLittleEndian<quint32>(data.constData() + data.size() - 4);
        if (stated <= maxBytes && stated <= data.size() * 1032 + kInflateBufferSize) {
            QByteArray result;
            switch (inflateInto(data, result, stated)) {
            case InflateEnd::Complete:
                if (result.capacity() > 2 * result.size() + kInflateBufferSize)
                    result.squeeze();
                return result;
            case InflateEnd::Failed: return QByteArray();
            case InflateEnd::Stopped: break;
            }
        }
    }

    qsizetype total = 0;
    switch (inflateAll(data, [&](const char *, qsizetype count) {
        total += count;
        return total <= maxBytes;
    })) {
    case InflateEnd::Complete: break;
    case InflateEnd::Failed: return QByteArray();
    case InflateEnd::Stopped:
        ZKLOG_WARNING(0) << "Compressed data refused: it inflates to more than " << qint64(maxBytes) << " bytes";
        return QByteArray();
    }
    QByteArray result;
    inflateInto(data, result, total);
    return result;
}

QString createUniqueId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}
