#pragma once

#include <QByteArray>

// Inflates a gzip or zlib stream (the kind is read from its header) into at
// most a given number of bytes, so that a small reply cannot unpack into an
// unbounded amount of memory.
class ZKInflater
{
public:
    enum class Result {
        Complete,  // the stream's end was reached
        Truncated, // the input ended first; the output holds what was inflated
        Invalid,   // not a stream, or damaged; the output is empty
        TooLarge   // the output would pass the limit; the output is empty
    };

    static Result inflate(const QByteArray &input, qint64 maxOutputBytes, QByteArray &output);
};
