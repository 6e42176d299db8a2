#pragma once

#include <QByteArray>
#include <QString>

// A complete gzip stream of the bytes; empty for empty input or on failure.
// The level is clamped to -1 (zlib's default) .. 9.
QByteArray gCompress(const QByteArray &data, int level = 9);

// The most that one compressed stream may inflate to: 512 MiB, far above any
// project document, timeline document, timeline file or drawing. A stream
// that inflates to more is refused, so that a small file cannot make the
// program take gigabytes of memory.
constexpr qsizetype kMaxInflatedBytes = qsizetype(512) * 1024 * 1024;

// The inflated bytes of a gzip or zlib stream (its first member); empty on a
// data error and for a stream that inflates to more than maxBytes (logged).
// A cut stream gives the bytes inflated up to the cut.
QByteArray gUncompress(const QByteArray &data, qsizetype maxBytes = kMaxInflatedBytes);

// A new GUID as 32 lower-case hexadecimal digits without dashes.
QString createUniqueId();
