/*
 * Inflates a whole gzip or zlib input with one zlib stream, producing output in pieces of at most
 * 64 KiB and checking the limit after each piece. The stream is released by the unique_ptr's
 * deleter on every return.
 */
#include "zkinflater.h"

#include <memory>

#include <zlib.h>

namespace {

constexpr int kAutoHeader = 15 + 32; // zlib and gzip headers are both recognised
constexpr qsizetype kPieceBytes = 65536;

struct InflateEnd
{
    void operator()(z_stream *stream) const
    {
        inflateEnd(stream);
        delete stream;
    }
};
using InflateStream = std::unique_ptr<z_stream, InflateEnd>;

InflateStream openStream()
{
    // The value-initialised stream leaves zalloc, zfree and opaque null, so zlib uses its own
    // allocators.
    auto *stream = new z_stream{};
    if (inflateInit2(stream, kAutoHeader) != Z_OK) {
        delete stream;
        return nullptr;
    }
    return InflateStream(stream);
}

} // namespace

ZKInflater::Result ZKInflater::inflate(const QByteArray &input, qint64 maxOutputBytes, QByteArray &output)
{
    output.clear();
    const InflateStream stream = openStream();
    if (!stream || input.isEmpty())
        return Result::Invalid;

    stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    qsizetype inputLeft = input.size();
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        if (stream->avail_in == 0) {
            if (inputLeft == 0)
                return Result::Truncated;
            // avail_in is a uInt, so a larger input is handed over in pieces of at most 1 GiB;
            // zlib advances next_in itself.
            const uInt take = uInt(qMin<qsizetype>(inputLeft, 1 << 30));
            stream->avail_in = take;
            inputLeft -= take;
        }
        // Room for one byte beyond the limit shows an output that is too large.
        const qsizetype before = output.size();
        // Example: with a limit of 100 and nothing out yet the piece is 101 bytes, and a stream
        // that fills it is TooLarge; the piece is never below 1 because an output past the limit
        // has already returned.
        const qsizetype piece = qMin<qsizetype>(kPieceBytes, maxOutputBytes + 1 - before);
        output.resize(before + piece);
        stream->next_out = reinterpret_cast<Bytef *>(output.data() + before);
        stream->avail_out = uInt(piece);
        ret = ::inflate(stream.get(), Z_NO_FLUSH);
        output.resize(before + piece - qsizetype(stream->avail_out));
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
            output.clear();
            return Result::Invalid;
        }
        if (output.size() > maxOutputBytes) {
            output.clear();
            return Result::TooLarge;
        }
        if (ret == Z_BUF_ERROR && stream->avail_in == 0 && inputLeft == 0)
            return Result::Truncated;
    }
    // Input left after the stream's end is ignored.
    return Result::Complete;
}
