/*
 * Writes and reads comma-separated rows with quoted fields. Writing goes through the open file
 * itself: formatRow turns a list into one quoted line, and writeRow writes that line and counts
 * it. Reading is static and works on any device: readRecord joins physical lines from readLine
 * until the double quotes balance, and splitRecord then cuts the record into fields. The blank
 * that formatRow writes for an empty field is trimmed back to an empty field when read.
 */
#include "zkcsvfile.h"

#include <QIODevice>

ZKCsvFile::ZKCsvFile(QObject *parent) : QFile(parent) {}

ZKCsvFile::~ZKCsvFile()
{
    if (isOpen())
        QFile::close();
}

bool ZKCsvFile::openForWrite(const QString &path)
{
    if (isOpen())
        return false;
    // The count starts again for each file opened.
    m_rowCount = 0;
    setFileName(path);
    // Text mode writes each "\n" as the platform's line ending.
    return open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void ZKCsvFile::writeRow(const QStringList &fields)
{
    if (!isOpen())
        return;
    write(formatRow(fields).toUtf8());
    // Counted whether or not the write succeeded.
    ++m_rowCount;
}

bool ZKCsvFile::flush()
{
    return isOpen() && QFile::flush();
}

void ZKCsvFile::close()
{
    if (isOpen())
        QFile::close();
}

QString ZKCsvFile::readLine(QIODevice *device)
{
    QByteArray bytes;
    char c = 0;
    while (device->getChar(&c)) {
        if (c == '\r' || c == '\n') {
            char next = 0;
            // A pair of break characters counts as one break, so an empty line written as LF LF is
            // skipped.
            if (device->peek(&next, 1) == 1 && (next == '\r' || next == '\n'))
                device->getChar(&next);
            break;
        }
        bytes.append(c);
    }
    return QString::fromUtf8(bytes);
}

QString ZKCsvFile::readRecord(QIODevice *device)
{
    QString record = readLine(device);
    // Lines are joined with a line feed, so no run of quotes spans two of
    // them: the count of the record is the sum of its lines' counts.
    int oddRuns = countQuoteRuns(record);
    // An odd number of odd runs means a quoted field is still open. The break at the end of the
    // device keeps a record that never closes its quote from looping forever.
    while (oddRuns % 2 == 1) {
        const QString line = readLine(device);
        oddRuns += countQuoteRuns(line);
        record += QLatin1Char('\n') + line;
        if (device->atEnd())
            break;
    }
    record = record.trimmed();
    record.remove(QLatin1Char('\r'));
    return record;
}

int ZKCsvFile::countQuoteRuns(const QString &text)
{
    int oddRuns = 0;
    int run = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"')) {
            ++run;
            continue;
        }
        // For example, a""b"c has a run of two (balanced) and then a run of one, so it counts 1.
        if (run % 2 == 1)
            ++oddRuns;
        run = 0;
    }
    if (run % 2 == 1)
        ++oddRuns;
    return oddRuns;
}

QStringList ZKCsvFile::splitRecord(const QString &record)
{
    QStringList fields;
    if (record.isEmpty())
        return fields;

    const QChar quote = QLatin1Char('"');
    const QString doubledQuote = QStringLiteral("\"\"");
    const qsizetype length = record.size();
    bool inQuotes = false;
    qsizetype quoteStart = -1;
    qsizetype lastComma = -1;
    qsizetype lastQuotedClose = -1;
    bool quotedJustClosed = false;

    for (qsizetype i = 0; i < length; ++i) {
        const QChar ch = record.at(i);
        if (inQuotes) {
            if (ch != quote)
                continue;
            if (i + 1 < length && record.at(i + 1) == quote) {
                ++i; // escaped quote
                continue;
            }
            inQuotes = false;
            // For example, "a,b",c gives "a,b" here. The comma after the closing quote only clears
            // quotedJustClosed, and the final step adds "c".
            QString field = record.mid(quoteStart + 1, i - quoteStart - 1).trimmed();
            field.replace(doubledQuote, QString(quote));
            fields << field;
            lastQuotedClose = i;
            quotedJustClosed = true;
        } else if (ch == quote) {
            // Opens a quoted section, dropping what came before it in this field.
            inQuotes = true;
            quoteStart = i;
        } else if (ch == QLatin1Char(',')) {
            // Text between a closing quote and the next comma is dropped, so "a"b,c gives a and c.
            if (quotedJustClosed)
                quotedJustClosed = false;
            else
                fields << record.mid(lastComma + 1, i - lastComma - 1).trimmed();
            lastComma = i;
        }
    }
    // When the record ends with a quoted field, no field is left after the last comma. An ending
    // comma, as in "a,", still adds an empty last field.
    if (lastQuotedClose <= lastComma)
        fields << record.mid(lastComma + 1).trimmed();
    return fields;
}

QString ZKCsvFile::formatRow(const QStringList &fields)
{
    QString row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += QLatin1Char(',');
        QString field = fields.at(i);
        field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        if (field.isEmpty())
            field = QStringLiteral(" ");
        row += QLatin1Char('"') + field + QLatin1Char('"');
    }
    row += QLatin1Char('\n');
    return row;
}
