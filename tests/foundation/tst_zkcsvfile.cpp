/*
 * Tests ZKCsvFile's static helpers and its writer. formatRow quotes every field, and splitRecord
 * turns a record back into trimmed fields. countQuoteRuns counts quotes that are not doubled,
 * readLine splits a device at one line break at a time, and readRecord joins lines while a quoted
 * field is open. fileRoundTrip writes rows, reads them back through readAll and also has Python's
 * csv module read the same file; readsPythonCsv goes the other way.
 */
#include <QtTest>

#include "zkcsvfile.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QBuffer>

namespace {
// Reads records until the device is at its end and splits each one, giving one field list per
// record.
QList<QStringList> readAll(QIODevice *device)
{
    QList<QStringList> rows;
    while (!device->atEnd())
        rows << ZKCsvFile::splitRecord(ZKCsvFile::readRecord(device));
    return rows;
}
} // namespace

class TestZKCsvFile : public QObject
{
    Q_OBJECT

private slots:
    // Quotes inside a field are doubled and each row ends with one line feed. An empty field is
    // written as one quoted blank, and an embedded line feed stays raw inside the quotes. A row
    // with no fields is just the line feed.
    void formatRow_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty and quoted") << QStringList{"a", "", "\"hi\""} << "\"a\",\" \",\"\"\"hi\"\"\"\n";
        QTest::newRow("no fields") << QStringList{} << "\n";
        QTest::newRow("comma") << QStringList{"x,y"} << "\"x,y\"\n";
        QTest::newRow("line break") << QStringList{"one\ntwo", "b"} << "\"one\ntwo\",\"b\"\n";
        QTest::newRow("blanks kept") << QStringList{" a "} << "\" a \"\n";
    }
    void formatRow()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, expected);
        QCOMPARE(ZKCsvFile::formatRow(fields), expected);
    }

    // Fields are trimmed after unquoting, so formatRow's quoted blank reads back as empty. A
    // trailing comma adds one empty field, while an empty record gives none. Text before an
    // opening quote and after a closing quote is dropped: ab"cd",e gives cd and e.
    void splitRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("formatted row") << "\"a\",\" \",\"\"\"hi\"\"\"" << QStringList{"a", "", "\"hi\""};
        QTest::newRow("comma inside quotes") << "\"a\",\"b,c\",\"d\"" << QStringList{"a", "b,c", "d"};
        QTest::newRow("empty middle") << "a,,b" << QStringList{"a", "", "b"};
        QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
        QTest::newRow("quoted then trailing comma") << "\"a\"," << QStringList{"a", ""};
        QTest::newRow("lone comma") << "," << QStringList{"", ""};
        QTest::newRow("single word") << "word" << QStringList{"word"};
        QTest::newRow("empty record") << "" << QStringList{};
        QTest::newRow("white space trimmed") << "  a  , \" b \" ,c " << QStringList{"a", "b", "c"};
        QTest::newRow("line feed inside") << "\"x\ny\",z" << QStringList{"x\ny", "z"};
        QTest::newRow("escaped quotes only") << "\"\"\"\"\"\"" << QStringList{"\"\""};
        QTest::newRow("quote starts field midway") << "ab\"cd\",e" << QStringList{"cd", "e"};
        QTest::newRow("text after closing quote ignored") << "\"a\"junk,b" << QStringList{"a", "b"};
        QTest::newRow("quote pair in unquoted text") << "a\"\"b" << QStringList{""};
    }
    void splitRecord()
    {
        QFETCH(QString, record);
        QFETCH(QStringList, expected);
        QCOMPARE(ZKCsvFile::splitRecord(record), expected);
    }

    // A doubled quote counts as nothing and any other quote as one. Three quotes followed by x are
    // a pair plus one, giving 1. An odd result goes with a quoted field left open, as in "a""b.
    void countQuoteRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << "abc" << 0;
        QTest::newRow("one") << "\"abc" << 1;
        QTest::newRow("escaped pair") << "\"\"" << 0;
        QTest::newRow("three") << "\"\"\"x" << 1;
        QTest::newRow("closed field") << "\"a\",\"b\"" << 4;
        QTest::newRow("open after escaped") << "\"a\"\"b" << 1;
    }
    void countQuoteRuns()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(ZKCsvFile::countQuoteRuns(text), expected);
    }

    // A line ends at LF, CR LF, LF CR or CR CR, each pair counting as one break. An empty line
    // between two LFs is lost, while one between two CR LFs is kept. The last line needs no break,
    // and an invalid UTF-8 byte becomes U+FFFD.
    void readLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF CR one break") << QByteArray("a\n\rb") << QStringList{"a", "b"};
        QTest::newRow("CR CR one break") << QByteArray("a\r\rb") << QStringList{"a", "b"};
        QTest::newRow("empty line lost with LF") << QByteArray("a\n\nb\n") << QStringList{"a", "b"};
        QTest::newRow("empty line kept with CR LF") << QByteArray("a\r\n\r\nb") << QStringList{"a", "", "b"};
        QTest::newRow("no final break") << QByteArray("a") << QStringList{"a"};
        QTest::newRow("UTF-8") << QByteArray("\xc3\xa4\xe6\x97\xa5\n") << QStringList{"ä\u65E5"};
        QTest::newRow("invalid UTF-8") << QByteArray("a\xff" "b") << QStringList{"a\uFFFDb"};
    }
    void readLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QStringList read;
        while (!buffer.atEnd())
            read << ZKCsvFile::readLine(&buffer);
        QCOMPARE(read, lines);
    }

    // Lines are joined with a line feed while a quote is open, so a CR LF inside a field becomes a
    // lone LF. A quote still open at the end of input gives the rest as one record. Each record is
    // trimmed, so "  a,b \t" gives a,b.
    void readRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("plain") << QByteArray("a,b\r\nc,d\r\n") << QStringList{"a,b", "c,d"};
        QTest::newRow("field spans lines") << QByteArray("\"x\ny\",z\nnext") << QStringList{"\"x\ny\",z", "next"};
        QTest::newRow("CR LF inside field") << QByteArray("\"x\r\ny\",z\r\nnext") << QStringList{"\"x\ny\",z", "next"};
        QTest::newRow("three lines") << QByteArray("\"1\n2\n3\"\n") << QStringList{"\"1\n2\n3\""};
        QTest::newRow("open quote at end") << QByteArray("ok\n\"abc\ndef") << QStringList{"ok", "\"abc\ndef"};
        QTest::newRow("trimmed") << QByteArray("  a,b \t\n") << QStringList{"a,b"};
    }
    void readRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, records);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QStringList read;
        while (!buffer.atEnd())
            read << ZKCsvFile::readRecord(&buffer);
        QCOMPARE(read, records);
    }

    // Rows with quotes, commas, line breaks, blanks, non-Latin text and one empty row are written
    // to a file. They are then read back both by readAll and by Python.
    void fileRoundTrip()
    {
        const QList<QStringList> rows{
            {"Language name:", "Deutsch"},
            {"context", "source", "comment", "translation"},
            {"QObject", "Say \"hi\", then\nleave", "", "Sag \"hallo\",\r\ndann geh"},
            {"  padded  ", "\"", "\"\"", "日本語, ü"},
            {},
            {"last"},
        };
        const QString path = ZKTest::scratchDir() + QStringLiteral("/round.csv");
        ZKCsvFile file;
        QVERIFY(file.openForWrite(path));
        // Opening again while the file is still open fails.
        QVERIFY(!file.openForWrite(path)); // already open
        for (const QStringList &row : rows)
            file.writeRow(row);
        QCOMPARE(file.rowCount(), rows.size());
        QVERIFY(file.flush());
        file.close();
        // After close, writeRow is ignored, the count stays the same and flush reports failure.
        file.writeRow({"ignored"});
        QCOMPARE(file.rowCount(), rows.size());
        QVERIFY(!file.flush());

        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QList<QStringList> read = readAll(&in);
        QList<QStringList> expected;
        // What readAll is expected to give: fields trimmed, and CR dropped, since readRecord joins
        // lines with a line feed only.
        for (QStringList row : rows) {
            for (QString &field : row)
                field = field.trimmed().remove(QLatin1Char('\r'));
            expected << row;
        }
        expected.removeAt(4); // an empty row's lone line feed joins the line break before it
        QCOMPARE(read, expected);

        // Python's csv module reads the same rows (an empty field as its blank).
        const QByteArray viaPython = ZKTest::pythonOutput(QStringLiteral(
            "import csv,sys,json\n"
            "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
            "print(json.dumps(rows))\n"), {path});
        const QJsonArray pyRows = QJsonDocument::fromJson(viaPython).array();
        // Python's reader keeps the empty row as an empty list, so it sees as many rows as were
        // written. It keeps blanks and the CR inside quoted fields untouched. Only empty fields
        // differ, reading as the quoted blank.
        QCOMPARE(pyRows.size(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            QStringList pyRow;
            for (const QJsonValue &v : pyRows.at(r).toArray())
                pyRow << v.toString();
            QStringList want = rows.at(r);
            for (QString &field : want)
                if (field.isEmpty())
                    field = QStringLiteral(" ");
            QCOMPARE(pyRow, want);
        }
    }

    // Python writes with minimal quoting and CR LF endings. Only fields holding a comma, quote or
    // line break are quoted, and the empty field is written bare. readAll must still give the rows
    // exactly as written.
    void readsPythonCsv()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/python.csv");
        const QByteArray done = ZKTest::pythonOutput(QStringLiteral(
            "import csv,sys\n"
            "w=csv.writer(open(sys.argv[1],'w',newline='',encoding='utf-8'),quoting=csv.QUOTE_MINIMAL,lineterminator='\\r\\n')\n"
            "w.writerow(['00:00:01.000','00:00:02.500','Ann','Hello, \"world\"'])\n"
            "w.writerow(['00:00:03.000','','Bob','two\\nlines'])\n"
            "w.writerow(['x'])\n"
            "print('ok')\n"), {path});
        QCOMPARE(done.trimmed(), QByteArray("ok"));
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QList<QStringList> expected{
            {"00:00:01.000", "00:00:02.500", "Ann", "Hello, \"world\""},
            {"00:00:03.000", "", "Bob", "two\nlines"},
            {"x"},
        };
        QCOMPARE(readAll(&in), expected);
    }

    // Opening in a folder that does not exist fails, and rows written afterwards are not counted.
    void openForWriteFailures()
    {
        ZKCsvFile file;
        QVERIFY(!file.openForWrite(ZKTest::scratchDir() + QStringLiteral("/missing/x.csv")));
        file.writeRow({"a"});
        QCOMPARE(file.rowCount(), 0);
        // Truncates an existing file.
        const QString path = ZKTest::scratchDir() + QStringLiteral("/trunc.csv");
        QVERIFY(writeFile(path, "old content that is long\n"));
        // Opening an existing file truncates it, so only the new row, "a" in quotes with its line
        // feed, remains.
        QVERIFY(file.openForWrite(path));
        file.writeRow({"a"});
        file.close();
        QByteArray bytes;
        QVERIFY(readFile(path, bytes));
        QCOMPARE(bytes, QByteArray("\"a\"\n"));
    }
};

// Runs under a QCoreApplication; no widgets are needed.
QTEST_GUILESS_MAIN(TestZKCsvFile)
#include "tst_zkcsvfile.moc"
