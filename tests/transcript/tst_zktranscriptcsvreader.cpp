/*
 * Tests the static functions of ZKTranscriptCsvReader: reading time, seconds and number cells,
 * decoding raw bytes into text, splitting text into records while choosing a separator, and
 * reading whole files into a Table or a record list. Each table-driven slot pairs an X_data method
 * that adds rows with a test X that fetches them through QFETCH. The helpers in the anonymous
 * namespace build inputs apart from the reader, such as hand-made UTF-16 bytes, random cells and
 * time texts. Round-trip rows write records through ZKCsvFile::formatRow into the ZKTest scratch
 * directory and expect readFile to give back each cell as cellAsRead predicts, using fixed seeds
 * so every row repeats exactly.
 */
#include <QtTest>

#include "zkcsvfile.h"
#include "zktestutils.h"
#include "zktranscriptcsvreader.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

// Writes the bytes to a file with the given name in the scratch directory, replacing any earlier
// content, and returns the path even when the write fails. A failure only logs a warning, so the
// test that reads the file fails later instead of here.
QString writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile file(path);
    // Because of the short-circuit, write is tried only after open succeeds; comparing its count
    // with bytes.size() also catches a partial write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// UTF-16 code units as bytes, written out by hand.
QByteArray utf16Bytes(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar ch : text) {
        // Each QChar is one UTF-16 code unit, so a character beyond U+FFFF comes out as its two
        // surrogates in order. No byte-order mark is added; callers prepend FF FE or FE FF
        // themselves. Example: U+00FC gives FC 00 little-endian and 00 FC big-endian.
        const char low = char(ch.unicode() & 0xFF);
        const char high = char(ch.unicode() >> 8);
        bytes.append(littleEndian ? low : high);
        bytes.append(littleEndian ? high : low);
    }
    return bytes;
}

// A cell of random characters, weighted toward those that CSV gives a
// meaning: separators, quotes, line breaks, blanks, NUL, U+FEFF and
// characters beyond U+FFFF.
QString randomCell(QRandomGenerator &random)
{
    // Built once and shared by every call; the same piece can be drawn several times, so "\"" next
    // to "\"\"" forms runs of three quotes.
    static const QStringList pieces{
        QStringLiteral(","), QStringLiteral(";"), QStringLiteral("\t"), QStringLiteral("\""),
        QStringLiteral("\"\""), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"),
        QStringLiteral(" "), QString(QChar(0)), QStringLiteral("\uFEFF"), QString::fromUcs4(U"\U0001F600"),
        QStringLiteral("Anna"), QStringLiteral("0:00:01.500"), QStringLiteral("5"), QStringLiteral("\x01"),
        QStringLiteral("\u2028"), QStringLiteral("\u00FC")};
    QString cell;
    // bounded(0, 8) gives 0 to 7 pieces, so empty cells come up too.
    const int count = random.bounded(0, 8);
    for (int i = 0; i < count; ++i)
        cell += pieces.at(random.bounded(int(pieces.size())));
    return cell;
}

// A cell that begins with what separates cells or records, or with a quote,
// and holds several separators: read with any other separator, its quotes
// and those of its neighbours pair up the wrong way.
QString randomCellLedBySeparators(QRandomGenerator &random)
{
    static const QStringList leads{QStringLiteral(","),  QStringLiteral(";"),    QStringLiteral("\t"),
                                   QStringLiteral("\r"), QStringLiteral("\n"),   QStringLiteral("\r\n"),
                                   QStringLiteral("\""), QStringLiteral("\"\""), QStringLiteral("\t\t\t\t\t")};
    static const QStringList separators{QStringLiteral(","), QStringLiteral(";"), QStringLiteral("\t")};
    // The lead always comes first, so the cell starts with a separator, a line break or a quote.
    QString cell = leads.at(random.bounded(int(leads.size())));
    // Two to five rounds follow the lead.
    const int count = random.bounded(2, 6);
    for (int i = 0; i < count; ++i) {
        // Each round appends one separator repeated one to three times, for example ";;;", and
        // then, half the time, a random cell.
        cell += separators.at(random.bounded(int(separators.size()))).repeated(random.bounded(1, 4));
        if (random.bounded(2) == 0)
            cell += randomCell(random);
    }
    return cell;
}

// A time of whole milliseconds as the program writes it, made apart from it.
QString millisecondsText(qint64 ms)
{
    // Example: 3723500 ms gives 3723 seconds and the text "01:02:03.500". The hour field is padded
    // to at least two digits but not capped, so 360000000 ms gives "100:00:00.000".
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// How a seeded row of a table test makes its records.
enum class RandomRecords {
    Mixed,           // up to 29 records of random cells
    LedBySeparators, // one to three records, some cells led by separators
};

// A cell as the reader gives it back: line breaks as "\n", and the one
// blank that the writer puts for an empty text as empty.
QString cellAsRead(QString cell)
{
    // CRLF must be replaced before lone CRs; in the other order "\r\n" would become "\n\n" and
    // give one line break too many.
    cell.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cell.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only a cell that is exactly one blank becomes empty; "  " or " a" stay as they are.
    return cell == QLatin1String(" ") ? QString() : cell;
}

} // namespace

// QTest runs each private slot as a test function, and a slot named X_data supplies the rows that
// X fetches.
class TestZKTranscriptCsvReader : public QObject
{
    Q_OBJECT

private slots:
    // Rows that expect -1.0 are inputs that readTime refuses. Both h:mm:ss and m:ss are accepted,
    // and a fraction may follow a point, a comma or a fourth colon. For example "1:05" reads as 65
    // s, while "1:5" and "1:60" are refused.
    void readTime_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<double>("seconds");

        QTest::newRow("hours minutes seconds") << "1:02:03" << 3723.0;
        QTest::newRow("milliseconds") << "00:00:01.500" << 1.5;
        QTest::newRow("tenths") << "0:00:01.5" << 1.5;
        QTest::newRow("hundredths") << "0:00:02.25" << 2.25;
        QTest::newRow("decimal comma") << "00:00:01,500" << 1.5;
        QTest::newRow("fraction after a fourth colon") << "00:00:01:500" << 1.5;
        QTest::newRow("zero") << "0:00:00" << 0.0;
        QTest::newRow("blanks around") << "  0:01:00.25 " << 60.25;
        QTest::newRow("minutes and seconds") << "1:05" << 65.0;
        QTest::newRow("minutes and seconds with a fraction") << "0:50.5" << 50.5;
        QTest::newRow("minutes and seconds with a decimal comma") << "12:03,25" << 723.25;
        QTest::newRow("seconds of m:ss need two digits") << "1:5" << -1.0;
        QTest::newRow("seconds of m:ss below 60") << "1:60" << -1.0;
        QTest::newRow("m:ss with a fourth field") << "1:05:" << -1.0;
        QTest::newRow("number") << "12.5" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
        QTest::newRow("words with colons") << "Note: this: that" << -1.0;
        QTest::newRow("empty fields") << "::" << -1.0;
        QTest::newRow("two fractions") << "0:00:01.5:3" << -1.0;
        QTest::newRow("five fields") << "0:0:0:0:0" << -1.0;
        QTest::newRow("negative") << "-0:00:05" << -1.0;
    }

    void readTime()
    {
        QFETCH(QString, cell);
        QFETCH(double, seconds);
        // Each cell is passed unchanged, so surrounding blanks must be skipped by readTime itself.
        QCOMPARE(ZKTranscriptCsvReader::readTime(cell), seconds);
    }

    // Times of whole milliseconds as the program writes them read back as
    // the double nearest to that many milliseconds, over whole ranges.
    void readTimeOfWholeMilliseconds_data()
    {
        // Each row gives an inclusive range of milliseconds.
        QTest::addColumn<qint64>("firstMs");
        QTest::addColumn<qint64>("lastMs");
        // This covers 100001 values in the first 100 seconds; the next row covers 20001 values
        // around 360000000 ms, which is 100 hours, where the hour field needs three digits.
        QTest::newRow("first 100 s") << qint64(0) << qint64(100000);
        QTest::newRow("around 100 hours") << qint64(359990000) << qint64(360010000);
    }

    void readTimeOfWholeMilliseconds()
    {
        QFETCH(qint64, firstMs);
        QFETCH(qint64, lastMs);
        QStringList misread;
        // The loop stops after five misreads, which keeps the failure message short even when a
        // whole range reads wrong.
        for (qint64 ms = firstMs; ms <= lastMs && misread.size() < 5; ++ms) {
            const QString text = millisecondsText(ms);
            // The comparison is exact, so any rounding difference between the reader and
            // double(ms) / 1000.0 counts as a misread.
            if (ZKTranscriptCsvReader::readTime(text) != double(ms) / 1000.0)
                misread << text;
        }
        // Comparing the joined texts with an empty string makes a failure print the misread times
        // themselves.
        QCOMPARE(misread.join(QStringLiteral("; ")), QString());
    }

    // Besides time texts, readSeconds accepts a plain non-negative number of seconds with a point
    // or a comma and surrounding blanks. A negative number, a word or a unit suffix gives -1.0.
    void readSeconds_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<double>("seconds");
        QTest::newRow("time") << "0:00:50.5" << 50.5;
        QTest::newRow("minutes and seconds") << "0:50.5" << 50.5;
        QTest::newRow("seconds") << "50.5" << 50.5;
        QTest::newRow("seconds with a decimal comma") << " 50,5 " << 50.5;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative seconds") << "-1.5" << -1.0;
        QTest::newRow("word") << "Start" << -1.0;
        QTest::newRow("unit") << "50.5s" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
    }

    void readSeconds()
    {
        QFETCH(QString, cell);
        QFETCH(double, seconds);
        QCOMPARE(ZKTranscriptCsvReader::readSeconds(cell), seconds);
    }

    // The value column matters only when isNumber is true; rows that expect false carry 0.0, which
    // is never compared.
    void readNumber_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");

        QTest::newRow("integer") << "42" << true << 42.0;
        QTest::newRow("point") << "2.5" << true << 2.5;
        // A single comma reads as a decimal comma, while "1,2,3" is refused as a whole.
        QTest::newRow("decimal comma") << "2,5" << true << 2.5;
        QTest::newRow("blanks") << " 7 " << true << 7.0;
        QTest::newRow("time") << "0:00:01" << false << 0.0;
        QTest::newRow("word") << "hello" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
    }

    void readNumber()
    {
        QFETCH(QString, cell);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        // The value is compared only when readNumber reports a number, so whatever it writes on
        // refusal is not checked.
        double number = 0;
        QCOMPARE(ZKTranscriptCsvReader::readNumber(cell, &number), isNumber);
        if (isNumber)
            QCOMPARE(number, value);
    }

    void decodeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isText");
        QTest::addColumn<QString>("text");

        // The same text is given in five encodings, so every row that decodes correctly compares
        // equal to it.
        const QString names = QStringLiteral("M\u00FCller \u20AC\u2019");
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBFM\xC3\xBCller \xE2\x82\xAC\xE2\x80\x99") << true
                                         << names;
        QTest::newRow("utf-8") << QByteArray("M\xC3\xBCller \xE2\x82\xAC\xE2\x80\x99") << true << names;
        // In Windows-1252, byte 0xFC is ü, 0x80 is the euro sign and 0x92 is the right single
        // quotation mark, so these bytes are the same text as the UTF-8 rows.
        QTest::newRow("windows-1252") << QByteArray("M\xFCller \x80\x92") << true << names;
        // The little-endian and big-endian rows differ only in their mark and byte order; the
        // reader must choose the byte order from the mark.
        QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE") + utf16Bytes(names, true) << true << names;
        QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF") + utf16Bytes(names, false) << true << names;
        // NUL characters are text here; the record reader refuses them outside
        // quoted cells.
        QTest::newRow("nul byte") << QByteArray("abc\0def", 7) << true << QString::fromUtf8("abc\0def", 7);
        QTest::newRow("nul character in utf-16")
            << QByteArray("\xFF\xFE") + utf16Bytes(QString(QChar(0)) + QStringLiteral("a"), true) << true
            << QString(QChar(0)) + QStringLiteral("a");
        // Only the first mark is dropped; the second stays in the text as U+FEFF.
        QTest::newRow("a second mark is a character")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a") << true << QStringLiteral("\uFEFFa");
        // Empty input counts as text and decodes to an empty string.
        QTest::newRow("empty") << QByteArray() << true << QString();
    }

    void decodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isText);
        QFETCH(QString, text);
        // The output starts as "untouched" so the test can see that decodeText writes it only when
        // it returns true.
        QString decoded = QStringLiteral("untouched");
        QCOMPARE(ZKTranscriptCsvReader::decodeText(bytes, &decoded), isText);
        QCOMPARE(decoded, isText ? text : QStringLiteral("untouched"));
    }

    // Each row gives the whole text and the records expected after separator detection and quote
    // handling.
    void readRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");

        QTest::newRow("commas") << "a,b,c\nd,e,f\n" << QList<QStringList>{{"a", "b", "c"}, {"d", "e", "f"}};
        QTest::newRow("semicolons keep commas of the text")
            << "a;b, c;d\n1;2;3\n" << QList<QStringList>{{"a", "b, c", "d"}, {"1", "2", "3"}};
        // One comma outside quotes is chosen over a semicolon, so "a;b" stays a single cell.
        QTest::newRow("comma outside quotes wins over semicolons")
            << "a;b,c\n" << QList<QStringList>{{"a;b", "c"}};
        // Every record has the same number of semicolons, so semicolon is chosen although the time
        // and text cells hold commas.
        QTest::newRow("steady semicolons beside decimal commas")
            << "Name;Start;Text\nAnna;0:00:01,5;Hello, you\nBob;0:00:02,25;Hi\n"
            << QList<QStringList>{{"Name", "Start", "Text"}, {"Anna", "0:00:01,5", "Hello, you"}, {"Bob", "0:00:02,25", "Hi"}};
        // The comma wins even though the rows have different cell counts; the second record keeps
        // its semicolon inside "d;e".
        QTest::newRow("ragged commas beside a stray semicolon")
            << "a,b,c\nd;e,f\ng\n" << QList<QStringList>{{"a", "b", "c"}, {"d;e", "f"}, {"g"}};
        QTest::newRow("semicolon inside quotes does not count")
            << "\"a;b\",c\n" << QList<QStringList>{{"a;b", "c"}};
        // Tab-separated cells are not trimmed to nothing: a leading or trailing tab yields an
        // empty cell.
        QTest::newRow("tabs keep empty first cells")
            << "\tb\tc\na\tb, c\t\n" << QList<QStringList>{{"", "b", "c"}, {"a", "b, c", ""}};
        QTest::newRow("quoted separator and quotes in a semicolon file")
            << "\"x; \"\"y\"\"\";z\n" << QList<QStringList>{{"x; \"y\"", "z"}};
        // A CRLF inside the quoted cell comes back as "\n", and the CRLF after x ends the record.
        QTest::newRow("line break inside quotes") << "\"one\r\ntwo\",x\r\n"
                                                  << QList<QStringList>{{"one\ntwo", "x"}};
        QTest::newRow("empty lines are no records") << "\n\na,b\n\n\nc,d\n"
                                                    << QList<QStringList>{{"a", "b"}, {"c", "d"}};
        // Quotes inside unquoted cells are characters.
        QTest::newRow("quoted words inside an unquoted cell")
            << "Anna,he said \"stop\" now\nBob,ok\n"
            << QList<QStringList>{{"Anna", "he said \"stop\" now"}, {"Bob", "ok"}};
        // A quote in the middle of an unquoted cell opens nothing, so the next line is still a new
        // record.
        QTest::newRow("inch mark does not swallow the next row")
            << "Anna,a 5\" screen\nBob,next\n" << QList<QStringList>{{"Anna", "a 5\" screen"}, {"Bob", "next"}};
        QTest::newRow("quote at the end of an unquoted cell")
            << "Anna,stop\"\nBob,next\n" << QList<QStringList>{{"Anna", "stop\""}, {"Bob", "next"}};
        // The quote opening "stop" is never closed, and the cell ends at its own line with the
        // quote kept as a character. The lines after it read as records of their own.
        QTest::newRow("stray quote that opens a cell ends at its line")
            << "Anna,he said\nBob,\"stop\nCid,next one\nDan,last\n"
            << QList<QStringList>{{"Anna", "he said"}, {"Bob", "\"stop"}, {"Cid", "next one"}, {"Dan", "last"}};
        // The unclosed quote at the start does not swallow the commas of its line; the quote stays
        // part of the first cell.
        QTest::newRow("stray quote before separators keeps the cells of its line")
            << "\"a,b,c\nd,e\n" << QList<QStringList>{{"\"a", "b", "c"}, {"d", "e"}};
        // The quote after "5" is followed by a blank, not by a separator or line end, so it stays
        // a character inside the quoted cell.
        QTest::newRow("a quote inside a quoted cell that ends nothing is a character")
            << "\"a 5\" screen\",x\n" << QList<QStringList>{{"a 5\" screen", "x"}};
        QTest::newRow("text after a closing quote stays") << "\"ab\"cd\",x\n" << QList<QStringList>{{"ab\"cd", "x"}};
        // Blanks outside the quotes are dropped, and the unquoted " b " is trimmed to "b".
        QTest::newRow("blanks around a quoted cell") << "  \"a\"  , b \n" << QList<QStringList>{{"a", "b"}};
        QTest::newRow("quoted cells keep their blanks") << "\"  a  \",\" b\"\n" << QList<QStringList>{{"  a  ", " b"}};
        // A quoted single blank reads as empty, which matches the blank the writer puts for empty
        // text in cellAsRead.
        QTest::newRow("a quoted blank is an empty cell") << "\" \",\"x\"\n" << QList<QStringList>{{"", "x"}};
        QTest::newRow("escaped quotes at both ends") << "\"\"\"a\"\"\",\"\"\"\"\n"
                                                     << QList<QStringList>{{"\"a\"", "\""}};
        // Lone CRs, lone LFs and CRLFs inside quotes each become "\n", and empty lines inside a
        // quoted cell are kept.
        QTest::newRow("blank lines inside a quoted cell")
            << "\"a\r\rb\",x\n\"c\n\nd\",y\n\"e\r\n\r\nf\",z\n"
            << QList<QStringList>{{"a\n\nb", "x"}, {"c\n\nd", "y"}, {"e\n\nf", "z"}};
        // A U+FEFF at the start of a line inside a quoted cell is kept as a character, not dropped
        // like a byte-order mark.
        QTest::newRow("byte-order mark at a line start inside a cell")
            << QStringLiteral("\"a\r\uFEFFb\",x\n") << QList<QStringList>{{QStringLiteral("a\n\uFEFFb"), "x"}};
        QTest::newRow("NUL inside a quoted cell") << QString::fromUtf8("\"a\0b\",x\n", 8)
                                                  << QList<QStringList>{{QString::fromUtf8("a\0b", 3), "x"}};
        QTest::newRow("quoted separator in an unquoted file") << "a,\"b,c\",d\n"
                                                               << QList<QStringList>{{"a", "b,c", "d"}};
        QTest::newRow("trailing separator") << "a,\n" << QList<QStringList>{{"a", ""}};
        // A lone quote with no line break gives one record whose only cell is the quote itself.
        QTest::newRow("only a quote") << "\"" << QList<QStringList>{{"\""}};
    }

    void readRecords()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        QCOMPARE(ZKTranscriptCsvReader::readRecords(text), records);
    }

    // What the program's CSV writer makes, the reader gives back cell for
    // cell, whatever the cells hold: chosen records, then seeded random ones.
    void writtenRecordsReadBack_data()
    {
        // Given records; for seeded rows this starts empty and the test fills it.
        QTest::addColumn<QList<QStringList>>("written");
        QTest::addColumn<int>("seed"); // 0: only the given records
        QTest::addColumn<RandomRecords>("randomRecords");

        // Every given record has four cells: a speaker, two fixed times and a text.
        auto row = [](const QString &speaker, const QString &text) {
            return QStringList{speaker, QStringLiteral("00:00:01.500"), QStringLiteral("00:00:03.250"), text};
        };
        // Only the seeded "led by separators" rows use the other mode.
        const RandomRecords mixed = RandomRecords::Mixed;
        QTest::newRow("separator and line break in the speaker")
            << QList<QStringList>{row(QStringLiteral(";\n"), QStringLiteral(";;;"))} << 0 << mixed;
        QTest::newRow("tab and line break in the speaker")
            << QList<QStringList>{row(QStringLiteral("\t\r\n"), QStringLiteral("\t\t\t")),
                                  row(QStringLiteral("b"), QStringLiteral("\t"))}
            << 0 << mixed;
        QTest::newRow("NUL in the speaker")
            << QList<QStringList>{row(QString::fromUtf8("\0;\n", 3), QStringLiteral(";;;")),
                                  row(QString(QChar(0)), QStringLiteral("x"))}
            << 0 << mixed;
        QTest::newRow("quotes and line breaks")
            << QList<QStringList>{row(QStringLiteral("\"\n\""), QStringLiteral("\",\n")),
                                  row(QStringLiteral("\n"), QStringLiteral("\r\r"))}
            << 0 << mixed;
        QTest::newRow("U+FEFF first in cells")
            << QList<QStringList>{row(QStringLiteral("\uFEFF"), QStringLiteral("\uFEFFa")),
                                  row(QStringLiteral("a\n\uFEFF"), QStringLiteral("\r\uFEFF"))}
            << 0 << mixed;
        // One record whose last cell begins with separators or a line break:
        // its opening quote, followed by them, is no closing quote.
        QTest::newRow("text of tabs and a word")
            << QList<QStringList>{row(QString(), QStringLiteral("\t\t\t\tso"))} << 0 << mixed;
        QTest::newRow("text of semicolons and a word")
            << QList<QStringList>{row(QStringLiteral("Anna"), QStringLiteral(";;;;a"))} << 0 << mixed;
        QTest::newRow("text led by a tab and a line break")
            << QList<QStringList>{row(QString(), QStringLiteral("\t\n\ta"))} << 0 << mixed;
        QTest::newRow("text led by a semicolon and a line break")
            << QList<QStringList>{row(QStringLiteral("Anna"), QStringLiteral(";\n;a"))} << 0 << mixed;
        QTest::newRow("text led by a quote")
            << QList<QStringList>{row(QStringLiteral("Anna"), QStringLiteral("\"\t\n\ta"))} << 0 << mixed;
        // Seeds 1 to 40 make mixed tables and seeds 1 to 200 make tables led by separators; given
        // records use seed 0.
        for (int seed = 1; seed <= 40; ++seed)
            QTest::addRow("random %d", seed) << QList<QStringList>{} << seed << mixed;
        for (int seed = 1; seed <= 200; ++seed)
            QTest::addRow("led by separators %d", seed)
                << QList<QStringList>{} << seed << RandomRecords::LedBySeparators;
    }

    void writtenRecordsReadBack()
    {
        QFETCH(QList<QStringList>, written);
        QFETCH(int, seed);
        QFETCH(RandomRecords, randomRecords);
        // Only seeded rows generate records, and they append them to the empty written list.
        if (seed > 0) {
            QRandomGenerator random{quint32(seed)};
            const bool led = randomRecords == RandomRecords::LedBySeparators;
            // One column count, from 1 to 6, is chosen for the whole table, so every record has
            // the same width.
            const int columns = random.bounded(1, 7);
            const int records = led ? random.bounded(1, 4) : random.bounded(1, 30);
            for (int r = 0; r < records; ++r) {
                QStringList cells;
                for (int c = 0; c < columns; ++c)
                    cells << (led && random.bounded(2) == 0 ? randomCellLedBySeparators(random) : randomCell(random));
                written << cells;
            }
        }
        QByteArray bytes;
        QList<QStringList> expected;
        for (const QStringList &cells : std::as_const(written)) {
            // Each record is formatted by the writer, encoded as UTF-8 and appended. The expected
            // record comes from the same cells through cellAsRead, so the test does not depend on
            // the writer's exact quoting.
            bytes += ZKCsvFile::formatRow(cells).toUtf8();
            QStringList read;
            for (const QString &cell : cells)
                read << cellAsRead(cell);
            expected << read;
        }
        // The file name carries the seed, so all given rows share "written-0.csv" and each one
        // overwrites the last.
        const QString path = writeBytes(QStringLiteral("written-%1.csv").arg(seed), bytes);
        ZKTranscriptCsvReader::Table table;
        QVERIFY(ZKTranscriptCsvReader::readFile(path, &table));
        // Whatever the cells hold, the writer's output must be detected as comma-separated with no
        // unclosed quote.
        QCOMPARE(table.separator, QLatin1Char(','));
        QCOMPARE(table.unclosedQuoteLines, QList<int>{});
        QCOMPARE(table.records, expected);
    }

    // Lines of records and of quotes that are never closed.
    void readTableLines()
    {
        const ZKTranscriptCsvReader::Table table = ZKTranscriptCsvReader::readTable(
            QStringLiteral("a,\"one\ntwo\"\r\n\r\nb,\"open\nc,d \"e\" f\nd,\"again\n"));
        QCOMPARE(table.records, (QList<QStringList>{{"a", "one\ntwo"}, {"b", "\"open"}, {"c", "d \"e\" f"},
                                                    {"d", "\"again"}}));
        // The lines are 1-based numbers of the line where each record starts, with one entry per
        // record.
        QCOMPARE(table.lines, (QList<int>{1, 4, 5, 6}));
        QCOMPARE(table.unclosedQuoteLines, (QList<int>{4, 6}));
        QVERIFY(table.isText);
    }

    // Bytes no CSV program writes: the reader ends, keeps every character of
    // a text outside the quotes that frame cells, and refuses NULs only
    // outside quoted cells.
    void malformedInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("isText");
        // An odd run of 1001 quotes still ends and gives one record.
        QTest::newRow("quotes only") << QString(1001, QLatin1Char('"')) << 1 << true;
        QTest::newRow("even quotes only") << QString(1000, QLatin1Char('"')) << 1 << true;
        QTest::newRow("separators only") << QString(500, QLatin1Char(',')) << 1 << true;
        // Line breaks alone give no records.
        QTest::newRow("line breaks only") << QStringLiteral("\r\n\r\r\n\n") << 0 << true;
        QTest::newRow("quote and line breaks") << QStringLiteral("\"\r\n\r\n\"") << 1 << true;
        QTest::newRow("open quote at the very end") << QStringLiteral("a,b\nc,\"") << 2 << true;
        // Lone surrogates are kept as characters; the comma and line break still split them into
        // two records.
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QStringLiteral(",x\n") + QChar(0xDC00) << 2
                                         << true;
        // The NUL makes isText false, yet the record is still returned.
        QTest::newRow("NUL outside quotes") << QString::fromUtf8("a,\0b\n", 5) << 1 << false;
        // A quote that opens a cell and is never closed leaves the NUL outside a quoted cell, so
        // isText is false here too.
        QTest::newRow("NUL after an unclosed quote") << QString::fromUtf8("a,\"\0b\n", 6) << 1 << false;
        // Each stray quote closes at its own line, giving one record per line.
        QTest::newRow("every stray quote on its own line") << QStringLiteral("\"a\n").repeated(300) << 300 << true;
        QTest::newRow("semicolons with stray quotes") << QStringLiteral("a;\"b\nc;d\n").repeated(50) << 100
                                                      << true;
    }

    void malformedInput()
    {
        QFETCH(QString, text);
        QFETCH(int, records);
        QFETCH(bool, isText);
        const ZKTranscriptCsvReader::Table table = ZKTranscriptCsvReader::readTable(text);
        QCOMPARE(int(table.records.size()), records);
        // The lines list must have one entry per record, even for malformed input.
        QCOMPARE(table.lines.size(), table.records.size());
        QCOMPARE(table.isText, isText);
        // No character of a record's text is lost but the quotes that frame
        // or escape and the line breaks and blanks between records.
        qsizetype kept = 0;
        // Counts the characters kept in cells, skipping quotes and white space.
        for (const QStringList &cells : table.records)
            for (const QString &cell : cells)
                for (const QChar ch : cell)
                    if (ch != u'"' && !ch.isSpace())
                        ++kept;
        // Counts the same characters in the input, also skipping the detected separator. Equal
        // counts mean no character was lost or added. Example: for "a,\0b\n" both counts are 3 (a,
        // NUL and b).
        qsizetype written = 0;
        for (const QChar ch : text)
            if (ch != u'"' && !ch.isSpace() && ch != table.separator)
                ++written;
        QCOMPARE(kept, written);
    }

    // A file that ends inside a quoted cell, a stray quote on every row and a
    // stray quote in a 40,000-row file: each reads as many records as it
    // has lines (the time this takes is measured by the benchmark).
    void strayQuotesKeepTheRows()
    {
        QString text;
        for (int i = 0; i < 40000; ++i) {
            // Each row holds a speaker, two times built from i % 60 and a text, so the file is
            // plain comma-separated.
            text += QStringLiteral("Anna,0:00:%1.000,0:00:%1.500,").arg(i % 60, 2, 10, QLatin1Char('0'));
            // Only row index 20 gets a text cell that opens a quote and never closes it.
            text += i == 20 ? QStringLiteral("\"he said stop\n") : QStringLiteral("words %1\n").arg(i);
        }
        const ZKTranscriptCsvReader::Table table = ZKTranscriptCsvReader::readTable(text);
        QCOMPARE(table.records.size(), 40000);
        QCOMPARE(table.unclosedQuoteLines, QList<int>{21});
        // The unclosed cell keeps its quote and ends at its line, so the 40000 rows that follow
        // are not swallowed.
        QCOMPARE(table.records.at(20).at(3), QStringLiteral("\"he said stop"));
        QCOMPARE(table.records.at(39999).at(3), QStringLiteral("words 39999"));
    }

    // Only the first twenty records decide the separator.
    void separatorFromTheFirstRecords()
    {
        // Twenty semicolon records come first, then "c,d" as the twenty-first, which must not
        // count.
        QStringList records;
        for (int i = 0; i < 20; ++i)
            records << QStringLiteral("a;b");
        records << QStringLiteral("c,d");
        QCOMPARE(ZKTranscriptCsvReader::detectSeparator(records), QLatin1Char(';'));
        // fill with a size resizes the list to 20 and replaces every entry, so "c,d" is gone
        // before "c;d" is appended as the new twenty-first.
        records.fill(QStringLiteral("a\tb"), 20);
        records << QStringLiteral("c;d");
        QCOMPARE(ZKTranscriptCsvReader::detectSeparator(records), QLatin1Char('\t'));
    }

    // Quoted cells that begin with a separator or a line break are read as a
    // whole with the separator the records use, and count none of theirs;
    // records whose quotes no separator reads as written are counted as
    // before.
    void separatorBesideQuotedCells_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QChar>("separator");
        // The tabs inside the quoted last cell must not count, so comma is chosen.
        QTest::newRow("quoted cell of tabs")
            << QStringList{QStringLiteral("\" \",\"00:00:01.000\",\"00:00:02.000\",\"\t\t\t\t\t\"")} << QChar(u',');
        QTest::newRow("quoted cells led by a line break and semicolons")
            << QStringList{QStringLiteral("\"Anna\",\"\n\t\t\""), QStringLiteral("\"Bob\",\";;;;\"")} << QChar(u',');
        // The commas inside the quoted cell must not outvote the semicolon between the cells.
        QTest::newRow("quoted cell of commas in a semicolon file")
            << QStringList{QStringLiteral("\"a\";\",,,,\"")} << QChar(u';');
        QTest::newRow("quoted cell of semicolons in a tab file")
            << QStringList{QStringLiteral("\"a\"\t\";;;\"\t\"b\"")} << QChar(u'\t');
        // The quote before "stop" is inside a quoted cell, yet the record is still read with
        // semicolons, the separator around it.
        QTest::newRow("a lone quote inside a quoted cell")
            << QStringList{QStringLiteral("Anna;\"he said \"stop\", ok\";x")} << QChar(u';');
    }

    void separatorBesideQuotedCells()
    {
        QFETCH(QStringList, records);
        QFETCH(QChar, separator);
        QCOMPARE(ZKTranscriptCsvReader::detectSeparator(records), separator);
        // The records joined with '\n' must give readTable the same separator, so both paths
        // agree.
        QCOMPARE(ZKTranscriptCsvReader::readTable(records.join(QLatin1Char('\n'))).separator, separator);
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("binary") << "binary";
        QTest::newRow("too large") << "large";
        QTest::newRow("utf-16 without mark") << "utf16";
    }

    void refusedFiles()
    {
        QFETCH(QString, kind);
        // Every kind has its own path; for "missing" nothing is written there.
        QString path = ZKTest::scratchDir() + QStringLiteral("/refused-") + kind + QStringLiteral(".csv");
        // Removing the file first means leftovers from an earlier run cannot make "missing" exist
        // or change the other files.
        QFile::remove(path);
        if (kind == QLatin1String("binary")) {
            // The same name as path is used here, so readFile opens these bytes. They hold NUL
            // bytes outside any quote.
            writeBytes(QStringLiteral("refused-binary.csv"), QByteArray("PK\x03\x04\0\0\x14\0a,b\n", 12));
        } else if (kind == QLatin1String("utf16")) {
            // The bytes have no FF FE mark, so the reader gets UTF-16 data without being told its
            // encoding.
            writeBytes(QStringLiteral("refused-utf16.csv"), utf16Bytes(QStringLiteral("a,b\r\nc,d\r\n"), true));
        } else if (kind == QLatin1String("large")) {
            // A sparse file one byte over the limit.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resizing gives a file of maximumFileBytes + 1 bytes without writing them.
            QVERIFY(file.resize(ZKTranscriptCsvReader::maximumFileBytes + 1));
        }
        // The list starts with a known record so the test can check that a refused read leaves it
        // unchanged.
        QList<QStringList> records{{QStringLiteral("kept")}};
        // This overload fills a plain record list, not a Table.
        QVERIFY(!ZKTranscriptCsvReader::readFile(path, &records));
        QCOMPARE(records, QList<QStringList>{{QStringLiteral("kept")}});
    }

    // The whole file is decoded before records are read: a UTF-16 file with
    // a line break inside a quoted cell.
    void readFileUtf16()
    {
        // The CRLF inside the quoted cell must become "\n", which works only if the records are
        // split after the whole file has been decoded.
        const QString text = QStringLiteral("\"M\u00FCller\",\"a\r\nb\"\r\nx,y\r\n");
        const QString path =
            writeBytes(QStringLiteral("utf16.csv"), QByteArray("\xFF\xFE") + utf16Bytes(text, true));
        QList<QStringList> records;
        QVERIFY(ZKTranscriptCsvReader::readFile(path, &records));
        QCOMPARE(records, (QList<QStringList>{{QStringLiteral("M\u00FCller"), QStringLiteral("a\nb")},
                                              {QStringLiteral("x"), QStringLiteral("y")}}));
    }
};

QTEST_GUILESS_MAIN(TestZKTranscriptCsvReader)
#include "tst_zktranscriptcsvreader.moc"
