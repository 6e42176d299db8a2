#pragma once

#include <QByteArray>
#include <QString>

// A complete gzip stream of the bytes; empty for empty input or on failure.
// The level is clamped to -1 (zlib's default) .. 9.
QByteArray gCompress(const QByteArray &data, int level = 9);

// The inflated bytes of a gzip or zlib stream (its first member); empty on a
// data error. A cut stream gives the bytes inflated up to the cut.
QByteArray gUncompress(const QByteArray &data);

// A new GUID as 32 lower-case hexadecimal digits without dashes.
QString createUniqueId();
