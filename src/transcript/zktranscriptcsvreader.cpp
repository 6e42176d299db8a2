#include "zktranscriptcsvreader.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Windows-1252 characters of the bytes 0x80 to 0x9F; the five unassigned
// bytes keep their Latin-1 code.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t quote = u'"';
constexpr int candidateCount = 3;
constexpr char16_t candidates[candidateCount] = {u',', u';', u'\t'};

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

bool isLineBreak(QChar ch)
{
    return ch == u'\r' || ch == u'\n';
}

// One pass over a text: each character is looked at a bounded number of
// times, also when quotes are never closed.
class RecordParser
{
public:
    RecordParser(QStringView text, QChar separator) : m_text(text), m_separator(separator) {}

    // The next record; false at the end of the text.
    bool next(QStringList *cells, int *line)
    {
        for (;;) {
            skipLineBreaks();
            if (m_pos >= m_text.size())
                return false;
            *line = m_line;
            cells->clear();
            bool onlyBlank = true;
            for (;;) {
                bool quoted = false;
                cells->append(readCell(&quoted));
                if (quoted || !cells->constLast().isEmpty())
                    onlyBlank = false;
                if (m_pos < m_text.size() && m_text[m_pos] == m_separator) {
                    ++m_pos;
                    onlyBlank = false;
                    continue;
                }
                break;
            }
            if (!onlyBlank)
                return true;
        }
    }

    const QList<int> &unclosedQuoteLines() const { return m_unclosedLines; }
    bool nulOutsideQuotes() const { return m_nulOutsideQuotes; }
    // Whether a quote was read as a character: one inside an unquoted cell,
    // or a lone one inside a quoted cell. Text quoted as spreadsheets write
    // it (every quote of a cell doubled) has none.
    bool quoteReadAsCharacter() const { return m_quoteReadAsCharacter; }

private:
    bool isBlank(QChar ch) const { return ch != m_separator && !isLineBreak(ch) && ch.isSpace(); }

    void skipLineBreaks()
    {
        while (m_pos < m_text.size() && isLineBreak(m_text[m_pos]))
            takeLineBreak();
    }

    // Takes CR LF, CR or LF at the position as one line break.
    void takeLineBreak()
    {
        if (m_text[m_pos] == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
    }

    qsizetype skipBlanks(qsizetype at) const
    {
        while (at < m_text.size() && isBlank(m_text[at]))
            ++at;
        return at;
    }

    // Whether a cell may end after a closing quote just before the position.
    bool endsCell(qsizetype at) const
    {
        at = skipBlanks(at);
        return at >= m_text.size() || m_text[at] == m_separator || isLineBreak(m_text[at]);
    }

    // Runs of quotes of odd length are found once, in order, as far as the
    // questions reach, and kept apart by whether the cell's end follows them.
    // Positions asked for start no run in the middle.
    void scanNextRun()
    {
        qsizetype at = m_runsScanned;
        while (at < m_text.size() && m_text[at] != quote)
            ++at;
        const qsizetype runStart = at;
        while (at < m_text.size() && m_text[at] == quote)
            ++at;
        if ((at - runStart) % 2 == 1)
            (endsCell(at) ? m_closingRuns : m_innerRuns).push_back(runStart);
        m_runsScanned = at;
    }

    // Start of the first run of that kind at or after the position; -1 when
    // there is none.
    qsizetype nextRun(std::vector<qsizetype> &runs, qsizetype from)
    {
        for (;;) {
            const auto found = std::lower_bound(runs.cbegin(), runs.cend(), from);
            if (found != runs.cend())
                return *found;
            if (m_runsScanned >= m_text.size())
                return -1;
            scanNextRun();
        }
    }

    // Position of the first line break at or after the position, or the end.
    qsizetype nextLineBreak(qsizetype from)
    {
        if (m_breakAskedFrom >= 0 && from >= m_breakAskedFrom && from <= m_breakFound)
            return m_breakFound;
        qsizetype at = from;
        while (at < m_text.size() && !isLineBreak(m_text[at])) {
            if (at == m_breakAskedFrom) {
                at = m_breakFound;
                break;
            }
            ++at;
        }
        m_breakAskedFrom = from;
        m_breakFound = at;
        return at;
    }

    QString readCell(bool *quoted)
    {
        const qsizetype cellStart = m_pos;
        const qsizetype first = skipBlanks(m_pos);
        if (first < m_text.size() && m_text[first] == quote) {
            QString cell;
            if (readQuotedCell(first, &cell)) {
                *quoted = true;
                return cell.size() == 1 && cell.at(0) == u' ' ? QString() : cell;
            }
            m_unclosedLines << m_line;
        }
        qsizetype at = cellStart;
        while (at < m_text.size() && m_text[at] != m_separator && !isLineBreak(m_text[at])) {
            if (m_text[at].unicode() == 0)
                m_nulOutsideQuotes = true;
            else if (m_text[at] == quote)
                m_quoteReadAsCharacter = true;
            ++at;
        }
        m_pos = at;
        return m_text.mid(cellStart, at - cellStart).trimmed().toString();
    }

    // Reads the quoted cell that opens at the position; false, with the
    // position unchanged, when it is never closed.
    bool readQuotedCell(qsizetype opening, QString *cell)
    {
        // The first run after the opening quote may close the cell at once.
        // Else the cell ends at the first run of odd length that is followed
        // by the cell's end; other such runs on the opening line are quotes
        // of the text, but one after a line break means that the opening
        // quote opened nothing (a well-formed cell doubles its quotes).
        qsizetype at = opening + 1;
        while (at < m_text.size() && m_text[at] == quote)
            ++at;
        qsizetype closing = -1;
        if ((at - opening - 1) % 2 == 1 && endsCell(at)) {
            closing = opening + 1;
        } else {
            closing = nextRun(m_closingRuns, at);
            if (closing < 0)
                return false;
            const qsizetype lineEnd = nextLineBreak(opening);
            if (closing > lineEnd) {
                const qsizetype inner = nextRun(m_innerRuns, lineEnd);
                if (inner >= 0 && inner < closing)
                    return false;
            }
        }
        qsizetype closingEnd = closing;
        while (closingEnd < m_text.size() && m_text[closingEnd] == quote)
            ++closingEnd;

        // Quotes inside: a run of n is n / 2 quotes, rounded up (two in a row
        // are one, a lone one is itself); the closing run keeps all but its
        // last quote, pairwise.
        QString text;
        text.reserve(closing - opening);
        qsizetype i = opening + 1;
        while (i < closing) {
            const QChar ch = m_text[i];
            if (ch == quote) {
                qsizetype run = 0;
                while (i < closing && m_text[i] == quote) {
                    ++run;
                    ++i;
                }
                text.append(QString((run + 1) / 2, QChar(quote)));
                if (run % 2 == 1)
                    m_quoteReadAsCharacter = true;
                continue;
            }
            if (isLineBreak(ch)) {
                m_pos = i;
                takeLineBreak();
                i = m_pos;
                text.append(u'\n');
                continue;
            }
            text.append(ch);
            ++i;
        }
        text.append(QString((closingEnd - closing - 1) / 2, QChar(quote)));
        m_pos = skipBlanks(closingEnd);
        *cell = text;
        return true;
    }

    QStringView m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    int m_line = 1;
    std::vector<qsizetype> m_closingRuns;
    std::vector<qsizetype> m_innerRuns;
    qsizetype m_runsScanned = 0;
    qsizetype m_breakAskedFrom = -1;
    qsizetype m_breakFound = -1;
    QList<int> m_unclosedLines;
    bool m_nulOutsideQuotes = false;
    bool m_quoteReadAsCharacter = false;
};

// Separators outside quotes in each of the first records, per candidate.
using SeparatorCounts = QList<std::array<int, candidateCount>>;
// How each candidate read the first records: whether it misread quotes (a
// quote that opens a cell left unclosed, or a quote taken for a character),
// and how many records it found.
struct ProbeReadings
{
    std::array<bool, candidateCount> misread{};
    std::array<int, candidateCount> records{};
};

// A candidate that reads the records with every quoted cell closed and every
// quote in them doubled, and finds itself in them, beats the candidates that
// misread quotes: a quoted cell holding the others and a line break (a
// speaker ";" and a line break in a comma file), or one that begins with
// them (a text of tabs), reads well only with its own separator; read with
// another, the cell's closing quote is a lone quote inside, and the next
// cell's opening quote looks like a closing one. The others count as absent
// then, and so do the records that only their readings found.
SeparatorCounts withoutBrokenReadings(SeparatorCounts counts, const ProbeReadings &readings)
{
    bool cleanWithSeparators = false;
    int cleanRecords = 0;
    for (int c = 0; c < candidateCount; ++c) {
        if (readings.misread[size_t(c)])
            continue;
        cleanRecords = qMax(cleanRecords, readings.records[size_t(c)]);
        for (const auto &recordCounts : std::as_const(counts))
            if (recordCounts[size_t(c)] > 0)
                cleanWithSeparators = true;
    }
    if (!cleanWithSeparators)
        return counts;
    counts.resize(qMin<qsizetype>(counts.size(), cleanRecords));
    for (auto &recordCounts : counts)
        for (int c = 0; c < candidateCount; ++c)
            if (readings.misread[size_t(c)])
                recordCounts[size_t(c)] = 0;
    return counts;
}

QChar chooseSeparator(const SeparatorCounts &counts)
{
    std::array<int, candidateCount> totals{};
    std::array<bool, candidateCount> steady{};
    for (int c = 0; c < candidateCount; ++c) {
        steady[size_t(c)] = !counts.isEmpty();
        for (const auto &recordCounts : counts) {
            totals[size_t(c)] += recordCounts[size_t(c)];
            if (recordCounts[size_t(c)] == 0 || recordCounts[size_t(c)] != counts.first()[size_t(c)])
                steady[size_t(c)] = false;
        }
    }
    const int comma = 0;
    const int semicolon = 1;
    const int tab = 2;
    if (totals[semicolon] == 0 && totals[tab] == 0)
        return QChar(candidates[comma]);
    if (totals[comma] == 0)
        return QChar(totals[tab] > totals[semicolon] ? candidates[tab] : candidates[semicolon]);
    // Commas and others outside quotes (decimal commas and free text in a
    // semicolon file): the separator is the one that every record holds
    // equally often, the most often such one; else the most frequent.
    int best = -1;
    for (int c = 0; c < candidateCount; ++c)
        if (steady[size_t(c)] && (best < 0 || counts.first()[size_t(c)] > counts.first()[size_t(best)]))
            best = c;
    if (best >= 0)
        return QChar(candidates[best]);
    for (int c = 0; c < candidateCount; ++c)
        if (best < 0 || totals[size_t(c)] > totals[size_t(best)])
            best = c;
    return QChar(candidates[best]);
}

// Counts of the first records of a text: each candidate reads them as its
// own separator.
SeparatorCounts countSeparators(QStringView text, int recordLimit, ProbeReadings *readings = nullptr)
{
    SeparatorCounts counts;
    for (int c = 0; c < candidateCount; ++c) {
        RecordParser parser(text, QChar(candidates[c]));
        QStringList cells;
        int line = 0;
        int record = 0;
        for (; record < recordLimit && parser.next(&cells, &line); ++record) {
            if (counts.size() <= record)
                counts.append(std::array<int, candidateCount>{});
            counts[record][size_t(c)] = int(cells.size()) - 1;
        }
        if (readings) {
            readings->misread[size_t(c)] =
                !parser.unclosedQuoteLines().isEmpty() || parser.quoteReadAsCharacter();
            readings->records[size_t(c)] = record;
        }
    }
    return counts;
}

QChar separatorOf(QStringView text, int recordLimit)
{
    ProbeReadings readings;
    const SeparatorCounts counts = countSeparators(text, recordLimit, &readings);
    return chooseSeparator(withoutBrokenReadings(counts, readings));
}

} // namespace

bool ZKTranscriptCsvReader::readFile(const QString &path, QList<QStringList> *records)
{
    Table table;
    if (!readFile(path, &table))
        return false;
    if (records)
        *records = table.records;
    return true;
}

bool ZKTranscriptCsvReader::readFile(const QString &path, Table *table)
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
    Table read = readTable(text);
    if (!read.isText)
        return false;
    if (table)
        *table = std::move(read);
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
    // A byte-order mark is taken off once; a second one is a character.
    QString decoded;
    if (startsWithBytes(bytes, "\xEF\xBB\xBF", 3)) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        decoded = utf8.decode(QByteArrayView(bytes).sliced(3));
    } else if (startsWithBytes(bytes, "\xFF\xFE", 2) || startsWithBytes(bytes, "\xFE\xFF", 2)) {
        const bool littleEndian = bytes.at(0) == '\xFF';
        QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::ConvertInitialBom);
        decoded = decoder.decode(QByteArrayView(bytes).sliced(2));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        decoded = utf8.decode(bytes);
        if (utf8.hasError())
            decoded = fromWindows1252(bytes);
    }
    if (text)
        *text = decoded;
    return true;
}

QList<QStringList> ZKTranscriptCsvReader::readRecords(const QString &text)
{
    return readTable(text).records;
}

ZKTranscriptCsvReader::Table ZKTranscriptCsvReader::readTable(const QString &text)
{
    return readTable(text, separatorOf(text, separatorProbeRecords));
}

ZKTranscriptCsvReader::Table ZKTranscriptCsvReader::readTable(const QString &text, QChar separator)
{
    Table table;
    table.separator = separator;
    RecordParser parser(text, table.separator);
    QStringList cells;
    int line = 0;
    while (parser.next(&cells, &line)) {
        table.records << cells;
        table.lines << line;
    }
    table.unclosedQuoteLines = parser.unclosedQuoteLines();
    table.isText = !parser.nulOutsideQuotes();
    return table;
}

QChar ZKTranscriptCsvReader::detectSeparator(const QStringList &records)
{
    SeparatorCounts counts;
    ProbeReadings readings;
    const qsizetype probed = qMin<qsizetype>(records.size(), separatorProbeRecords);
    for (qsizetype i = 0; i < probed; ++i) {
        ProbeReadings recordReadings;
        const SeparatorCounts recordCounts = countSeparators(records.at(i), 1, &recordReadings);
        counts << (recordCounts.isEmpty() ? std::array<int, candidateCount>{} : recordCounts.first());
        for (int c = 0; c < candidateCount; ++c)
            readings.misread[size_t(c)] = readings.misread[size_t(c)] || recordReadings.misread[size_t(c)];
    }
    // Each text is one record, whatever a candidate made of it.
    readings.records.fill(int(counts.size()));
    return chooseSeparator(withoutBrokenReadings(counts, readings));
}

QStringList ZKTranscriptCsvReader::splitRecord(const QString &record, QChar separator)
{
    RecordParser parser(record, separator);
    QStringList cells;
    int line = 0;
    if (!parser.next(&cells, &line))
        return {};
    return cells;
}

double ZKTranscriptCsvReader::readTime(const QString &cell)
{
    const QStringList fields = cell.trimmed().split(QLatin1Char(':'));
    if (fields.size() < 2 || fields.size() > 4)
        return -1;
    // "m:ss" has no hours.
    const bool withHours = fields.size() >= 3;
    const QStringView hours = withHours ? QStringView(fields.at(0)).trimmed() : QStringView(u"0");
    const QStringView minutes = QStringView(fields.at(withHours ? 1 : 0)).trimmed();
    QStringView seconds = QStringView(fields.at(withHours ? 2 : 1)).trimmed();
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
    if (!withHours && (seconds.size() != 2 || seconds.toInt() >= 60))
        return -1;
    const double wholeSeconds = hours.toDouble() * 3600.0 + minutes.toDouble() * 60.0 + seconds.toDouble();
    if (fraction.isEmpty())
        return wholeSeconds;
    // The decimal number read as one ("5" is .5, "25" .25, "500" .5): 1.118
    // is the double nearest to it, which adding 0.118 to 1 misses by one step.
    return (QString::number(wholeSeconds, 'f', 0) + QLatin1Char('.') + fraction.toString()).toDouble();
}

double ZKTranscriptCsvReader::readSeconds(const QString &cell)
{
    const double time = readTime(cell);
    if (time >= 0)
        return time;
    double number = 0;
    if (readNumber(cell, &number) && number >= 0)
        return number;
    return -1;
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
