#include "zktranscriptcsvreader.h"

#include "zkcsvfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Stand-ins that the shared record reader neither trims nor splits at.
constexpr char16_t tabStandIn = 0x001F;
constexpr char16_t commaStandIn = 0x001E;

// Windows-1252 characters of the bytes 0x80 to 0x9F; the five unassigned
// bytes keep their Latin-1 code.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool startsWithBytes(const QByteArray &bytes, const char *mark, int length)
{
    return bytes.size() >= length && std::equal(mark, mark + length, bytes.constData());
}

bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

// "5" is 0.5, "25" 0.25, "500" 0.5.
double decimalFraction(QStringView digits)
{
    return (QStringLiteral("0.") + digits.toString()).toDouble();
}

} // namespace

bool ZKTranscriptCsvReader::readFile(const QString &path, QList<QStringList> *records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The size of a special file may be unknown: never read past the limit.
    if (file.size() > maximumFileBytes)
        return false;
    const QByteArray bytes = file.read(maximumFileBytes + 1);
    if (bytes.size() > maximumFileBytes || file.error() != QFileDevice::NoError)
        return false;
    QString text;
    if (!decodeText(bytes, &text))
        return false;
    if (records)
        *records = readRecords(text);
    return true;
}

QString ZKTranscriptCsvReader::fromWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 && value <= 0x9F)
            text += QChar(windows1252High[value - 0x80]);
        else
            text += QChar(char16_t(value));
    }
    return text;
}

bool ZKTranscriptCsvReader::decodeText(const QByteArray &bytes, QString *text)
{
    QString decoded;
    if (startsWithBytes(bytes, "\xEF\xBB\xBF", 3)) {
        decoded = QString::fromUtf8(bytes.mid(3));
    } else if (startsWithBytes(bytes, "\xFF\xFE", 2) || startsWithBytes(bytes, "\xFE\xFF", 2)) {
        const bool littleEndian = bytes.at(0) == '\xFF';
        QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        decoded = decoder.decode(bytes.mid(2));
    } else {
        if (bytes.contains('\0'))
            return false;
        QStringDecoder utf8(QStringConverter::Utf8);
        decoded = utf8.decode(bytes);
        if (utf8.hasError())
            decoded = fromWindows1252(bytes);
    }
    if (decoded.contains(QChar(0)))
        return false;
    if (text)
        *text = decoded;
    return true;
}

QList<QStringList> ZKTranscriptCsvReader::readRecords(const QString &text)
{
    // Tabs stand in as a character the record reader does not trim, so that
    // a tab-separated record keeps its empty first cells.
    QString prepared = text;
    prepared.replace(QLatin1Char('\t'), QChar(tabStandIn));
    QByteArray utf8 = prepared.toUtf8();
    QBuffer buffer(&utf8);
    buffer.open(QIODevice::ReadOnly);
    QStringList lines;
    while (!buffer.atEnd()) {
        QString record = ZKCsvFile::readRecord(&buffer);
        record.replace(QChar(tabStandIn), QLatin1Char('\t'));
        if (!record.isEmpty())
            lines << record;
    }

    const QChar separator = detectSeparator(lines);
    QList<QStringList> records;
    for (const QString &line : std::as_const(lines)) {
        const QStringList cells = splitRecord(line, separator);
        if (!cells.isEmpty())
            records << cells;
    }
    return records;
}

QChar ZKTranscriptCsvReader::detectSeparator(const QStringList &records)
{
    const QChar candidates[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    constexpr int candidateCount = 3;
    // Occurrences outside quotes, per probed record and candidate.
    QList<std::array<int, candidateCount>> counts;
    const qsizetype probed = qMin<qsizetype>(records.size(), separatorProbeRecords);
    for (qsizetype i = 0; i < probed; ++i) {
        std::array<int, candidateCount> recordCounts{};
        bool quoted = false;
        for (const QChar ch : records.at(i)) {
            if (ch == u'"') {
                quoted = !quoted;
                continue;
            }
            if (quoted)
                continue;
            for (int c = 0; c < candidateCount; ++c)
                if (ch == candidates[c])
                    ++recordCounts[size_t(c)];
        }
        counts << recordCounts;
    }
    std::array<int, candidateCount> totals{};
    std::array<bool, candidateCount> steady{};
    for (int c = 0; c < candidateCount; ++c) {
        steady[size_t(c)] = !counts.isEmpty();
        for (const auto &recordCounts : std::as_const(counts)) {
            totals[size_t(c)] += recordCounts[size_t(c)];
            if (recordCounts[size_t(c)] == 0 || recordCounts[size_t(c)] != counts.first()[size_t(c)])
                steady[size_t(c)] = false;
        }
    }
    const int comma = 0;
    const int semicolon = 1;
    const int tab = 2;
    if (totals[semicolon] == 0 && totals[tab] == 0)
        return candidates[comma];
    if (totals[comma] == 0)
        return totals[tab] > totals[semicolon] ? candidates[tab] : candidates[semicolon];
    // Commas and others outside quotes (decimal commas and free text in a
    // semicolon file): the separator is the one that every record holds
    // equally often, the most often such one; else the most frequent.
    int best = -1;
    for (int c = 0; c < candidateCount; ++c)
        if (steady[size_t(c)] && (best < 0 || counts.first()[size_t(c)] > counts.first()[size_t(best)]))
            best = c;
    if (best >= 0)
        return candidates[best];
    for (int c = 0; c < candidateCount; ++c)
        if (best < 0 || totals[size_t(c)] > totals[size_t(best)])
            best = c;
    return candidates[best];
}

QStringList ZKTranscriptCsvReader::splitRecord(const QString &record, QChar separator)
{
    if (separator == u',')
        return ZKCsvFile::splitRecord(record);
    // The shared splitter knows commas only: the separator becomes the comma
    // and the commas of the text a stand-in until the cells are cut.
    QString swapped = record;
    for (QChar &ch : swapped) {
        if (ch == separator)
            ch = QLatin1Char(',');
        else if (ch == u',')
            ch = QChar(commaStandIn);
    }
    QStringList cells = ZKCsvFile::splitRecord(swapped);
    // Commas left in a cell were separators inside quotes.
    for (QString &cell : cells) {
        cell.replace(QLatin1Char(','), separator);
        cell.replace(QChar(commaStandIn), QLatin1Char(','));
    }
    return cells;
}

double ZKTranscriptCsvReader::readTime(const QString &cell)
{
    const QStringList fields = cell.trimmed().split(QLatin1Char(':'));
    if (fields.size() < 3 || fields.size() > 4)
        return -1;
    const QStringView hours = QStringView(fields.at(0)).trimmed();
    const QStringView minutes = QStringView(fields.at(1)).trimmed();
    QStringView seconds = QStringView(fields.at(2)).trimmed();
    QStringView fraction;
    qsizetype point = seconds.indexOf(u'.');
    if (point < 0)
        point = seconds.indexOf(u',');
    if (point >= 0) {
        fraction = seconds.mid(point + 1);
        seconds = seconds.left(point);
        if (fields.size() == 4 || !isDigits(fraction))
            return -1;
    } else if (fields.size() == 4) {
        fraction = QStringView(fields.at(3)).trimmed();
        if (!isDigits(fraction))
            return -1;
    }
    if (!isDigits(hours) || !isDigits(minutes) || !isDigits(seconds))
        return -1;
    double result = hours.toDouble() * 3600.0 + minutes.toDouble() * 60.0 + seconds.toDouble();
    if (!fraction.isEmpty())
        result += decimalFraction(fraction);
    return result;
}

bool ZKTranscriptCsvReader::readNumber(const QString &cell, double *value)
{
    const QString text = cell.trimmed();
    bool ok = false;
    double number = text.toDouble(&ok);
    if (!ok && text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.'))) {
        QString withPoint = text;
        withPoint.replace(QLatin1Char(','), QLatin1Char('.'));
        number = withPoint.toDouble(&ok);
    }
    if (!ok || !std::isfinite(number))
        return false;
    if (value)
        *value = number;
    return true;
}
