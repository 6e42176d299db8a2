#pragma once

#include <QList>
#include <QMetaType>
#include <QtGlobal>

// An inclusive range of byte positions: [0, 99] covers 100 bytes.
// Positions are 64-bit so that files beyond 2 GiB are addressable.
struct ZKByteRange
{
    qint64 start = 0;
    qint64 end = -1;

    ZKByteRange() = default;
    ZKByteRange(qint64 first, qint64 last) : start(first), end(last) {}

    bool isValid() const { return start >= 0 && end >= start; }
    qint64 length() const { return isValid() ? end - start + 1 : 0; }

    bool operator==(const ZKByteRange &other) const { return start == other.start && end == other.end; }
    bool operator!=(const ZKByteRange &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(ZKByteRange)
