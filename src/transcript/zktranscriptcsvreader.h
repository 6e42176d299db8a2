#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Reads transcript tables that other programs wrote as CSV: the bytes are
// decoded as a whole (byte-order mark, else UTF-8 when valid, else
// Windows-1252), the records read with the shared CSV record reader and split
// at the separator the file uses (comma, or semicolon or tab when the first
// records hold those and no comma outside quotes, or hold them steadily
// beside commas of decimal numbers and free text). Also reads the times and
// numbers of imported cells. No state; any thread.
class ZKTranscriptCsvReader
{
public:
    // Larger files are refused.
    static constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;
    // Number of records that decide the separator.
    static constexpr int separatorProbeRecords = 20;

    // The file's records, each a list of cells (records without cells are
    // left out). False, with *records untouched, when the file cannot be
    // read, is larger than maximumFileBytes or is no text.
    static bool readFile(const QString &path, QList<QStringList> *records);

    // The text of the bytes; false for bytes that are no text (NUL bytes
    // outside a UTF-16 byte-order mark, or a NUL character decoded).
    static bool decodeText(const QByteArray &bytes, QString *text);
    // Windows-1252 bytes as text.
    static QString fromWindows1252(const QByteArray &bytes);

    // The records of a decoded text split into cells.
    static QList<QStringList> readRecords(const QString &text);
    // The separator of the first records: ',' when they hold no semicolon or
    // tab outside quotes; the more frequent of semicolon and tab when they
    // hold no comma outside quotes; with both, the one every record holds
    // equally often (the most often such one), else the most frequent.
    static QChar detectSeparator(const QStringList &records);
    // The cells of one record split at the separator: quoted cells without
    // their quotes, doubled quotes made single, every cell trimmed.
    static QStringList splitRecord(const QString &record, QChar separator);

    // Seconds of a time "h:mm:ss" with an optional decimal fraction after
    // "." or "," ("0:00:01.5" and "00:00:01,500" are 1.5 s), or with the
    // fraction's digits after a fourth ":". Every field must be digits;
    // -1 for anything else, and for fewer than three fields.
    static double readTime(const QString &cell);
    // A number written completely, with "." or a decimal ",".
    static bool readNumber(const QString &cell, double *value);
};
