#include "zkcompress.h"

#include <QUuid>
#include <QtEndian>
#include <QtGlobal>

#include <zlib.h>

namespace {
constexpr int kChunkSize = 32768;
constexpr qsizetype kInflateBufferSize = 32768;
// Room made ahead from the size a gzip stream states, at most.
constexpr qsizetype kMaxPresizeBytes = 256 * 1024 * 1024;
// Output given to one call of inflate, at most (its counters are 32-bit).
constexpr qsizetype kMaxInflateStep = 1 << 30;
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

QByteArray gUncompress(const QByteArray &data)
{
    if (data.size() <= 4) {
        qWarning("gUncompress: Input data is truncated");
        return QByteArray();
    }

    z_stream stream{};
    // Window bits 47: gzip and zlib headers are both recognised.
    if (inflateInit2(&stream, 47) != Z_OK)
        return QByteArray();

    // A gzip stream ends with its inflated size (modulo 4 GiB): room for that
    // much is made at once, but never more than deflate can reach from the input.
    qsizetype room = kInflateBufferSize;
    if (data.size() >= 18 && uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b) {
        const qsizetype stated = qFromLittleEndian<quint32>(data.constData() + data.size() - 4);
        room = qBound<qsizetype>(kInflateBufferSize, stated, qMin<qsizetype>(data.size() * 1032, kMaxPresizeBytes));
    }
    QByteArray result(room, Qt::Uninitialized);
    qsizetype produced = 0;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    int ret = Z_OK;
    do {
        if (produced == result.size())
            result.resize(result.size() * 2);
        const qsizetype space = qMin<qsizetype>(result.size() - produced, kMaxInflateStep);
        stream.next_out = reinterpret_cast<Bytef *>(result.data() + produced);
        stream.avail_out = uInt(space);
        ret = inflate(&stream, Z_NO_FLUSH);
        switch (ret) {
        case Z_NEED_DICT:
        case Z_DATA_ERROR:
        case Z_MEM_ERROR:
        case Z_STREAM_ERROR:
            inflateEnd(&stream);
            return QByteArray();
        default:
            break;
        }
        produced += space - qsizetype(stream.avail_out);
    } while (stream.avail_out == 0 && ret != Z_STREAM_END);
    inflateEnd(&stream);
    result.truncate(produced);
    if (result.capacity() > 2 * produced + kInflateBufferSize)
        result.squeeze();
    // A stream cut before its end gives what was inflated up to the cut; its
    // readers find the missing part themselves (digests, counts).
    return result;
}

QString createUniqueId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}
