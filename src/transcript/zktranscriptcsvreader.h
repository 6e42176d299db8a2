#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Reads transcript tables that other programs wrote as CSV: the bytes are
// decoded as a whole (byte-order mark, else UTF-8 when valid, else
// Windows-1252), and the text is read in one pass into records of cells,
// split at the separator the file uses (comma, or semicolon or tab when the
// first records hold those and no comma outside quotes, or hold them
// steadily beside commas of decimal numbers and free text). Also reads the
// times and numbers of imported cells. No state; any thread.
//
// How cells are read, as spreadsheet programs read them:
//  - A cell whose first character after blanks is a double quote is quoted.
//    Its text runs to the quote that is followed, after blanks, by the
//    separator, a line break or the end; two quotes in a row are one quote,
//    and any other quote inside is a character. Line breaks inside (CR LF,
//    CR or LF) become "\n". Nothing of a quoted cell is trimmed; a quoted
//    cell of one blank (what the program's CSV writer puts for an empty
//    text) reads as empty.
//  - A quote that opens a cell but is never closed is a character: that
//    cell is read as unquoted, so that it ends at its line at the latest,
//    and the line is noted.
//  - An unquoted cell is its text as written up to the separator or the end
//    of the line, blanks at both ends removed; quotes in it are characters.
//  - Records end at line breaks outside quotes; blank lines are no records.
//  - A NUL character outside a quoted cell makes the text no CSV text.
class ZKTranscriptCsvReader
{
public:
    // Larger files are refused.
    static constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;
    // Number of records that decide the separator.
    static constexpr int separatorProbeRecords = 20;

    // What reading a text gave.
    struct Table
    {
        QList<QStringList> records;
        // The line (from 1) where each record begins.
        QList<int> lines;
        // Lines of quotes that open a cell and are never closed.
        QList<int> unclosedQuoteLines;
        QChar separator = QLatin1Char(',');
        // False when the text holds a NUL character outside quoted cells.
        bool isText = true;
    };

    // The file's records, each a list of cells (records without cells are
    // left out). False, with *records untouched, when the file cannot be
    // read, is larger than maximumFileBytes or is no text.
    static bool readFile(const QString &path, QList<QStringList> *records);
    static bool readFile(const QString &path, Table *table);

    // The text of the bytes; false for bytes that are no text in any of the
    // encodings (UTF-16 without a byte-order mark reads as text here and is
    // refused by the record reader for its NUL characters).
    static bool decodeText(const QByteArray &bytes, QString *text);
    // Windows-1252 bytes as text.
    static QString fromWindows1252(const QByteArray &bytes);

    // The records of a decoded text split into cells.
    static QList<QStringList> readRecords(const QString &text);
    static Table readTable(const QString &text);
    // The same with a separator given instead of detected.
    static Table readTable(const QString &text, QChar separator);
    // The separator of the first records: ',' when they hold no semicolon or
    // tab outside quotes; the more frequent of semicolon and tab when they
    // hold no comma outside quotes; with both, the one every record holds
    // equally often (the most often such one), else the most frequent.
    static QChar detectSeparator(const QStringList &records);
    // The cells of one record split at the separator, read as above.
    static QStringList splitRecord(const QString &record, QChar separator);

    // Seconds of a time "h:mm:ss" or "m:ss" with an optional decimal
    // fraction after "." or "," ("0:00:01.5", "00:00:01,500" and "0:01.5"
    // are 1.5 s), or "h:mm:ss" with the fraction's digits after a fourth
    // ":". Every field must be digits, and the seconds of "m:ss" below 60;
    // -1 for anything else.
    static double readTime(const QString &cell);
    // Seconds of a start or end cell: readTime, else a number of seconds
    // that is 0 or more ("50.5"); -1 when neither.
    static double readSeconds(const QString &cell);
    // A number written completely, with "." or a decimal ",".
    static bool readNumber(const QString &cell, double *value);
};
