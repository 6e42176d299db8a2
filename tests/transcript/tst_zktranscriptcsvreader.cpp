#include <QtTest>

#include "zktestutils.h"
#include "zktranscriptcsvreader.h"

#include <QFile>

namespace {

QString writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// UTF-16 code units as bytes, written out by hand.
QByteArray utf16Bytes(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar ch : text) {
        const char low = char(ch.unicode() & 0xFF);
        const char high = char(ch.unicode() >> 8);
        bytes.append(littleEndian ? low : high);
        bytes.append(littleEndian ? high : low);
    }
    return bytes;
}

} // namespace

class TestZKTranscriptCsvReader : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("minutes and seconds only") << "1:05" << -1.0;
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
        QCOMPARE(ZKTranscriptCsvReader::readTime(cell), seconds);
    }

    void readNumber_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");

        QTest::newRow("integer") << "42" << true << 42.0;
        QTest::newRow("point") << "2.5" << true << 2.5;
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

        const QString names = QStringLiteral("M\u00FCller \u20AC\u2019");
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBFM\xC3\xBCller \xE2\x82\xAC\xE2\x80\x99") << true
                                         << names;
        QTest::newRow("utf-8") << QByteArray("M\xC3\xBCller \xE2\x82\xAC\xE2\x80\x99") << true << names;
        QTest::newRow("windows-1252") << QByteArray("M\xFCller \x80\x92") << true << names;
        QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE") + utf16Bytes(names, true) << true << names;
        QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF") + utf16Bytes(names, false) << true << names;
        QTest::newRow("nul byte") << QByteArray("abc\0def", 7) << false << QString();
        QTest::newRow("utf-16 without mark") << utf16Bytes(QStringLiteral("abc"), true) << false << QString();
        QTest::newRow("nul character in utf-16")
            << QByteArray("\xFF\xFE") + utf16Bytes(QString(QChar(0)) + QStringLiteral("a"), true) << false
            << QString();
        QTest::newRow("empty") << QByteArray() << true << QString();
    }

    void decodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isText);
        QFETCH(QString, text);
        QString decoded = QStringLiteral("untouched");
        QCOMPARE(ZKTranscriptCsvReader::decodeText(bytes, &decoded), isText);
        QCOMPARE(decoded, isText ? text : QStringLiteral("untouched"));
    }

    void readRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");

        QTest::newRow("commas") << "a,b,c\nd,e,f\n" << QList<QStringList>{{"a", "b", "c"}, {"d", "e", "f"}};
        QTest::newRow("semicolons keep commas of the text")
            << "a;b, c;d\n1;2;3\n" << QList<QStringList>{{"a", "b, c", "d"}, {"1", "2", "3"}};
        QTest::newRow("comma outside quotes wins over semicolons")
            << "a;b,c\n" << QList<QStringList>{{"a;b", "c"}};
        QTest::newRow("steady semicolons beside decimal commas")
            << "Name;Start;Text\nAnna;0:00:01,5;Hello, you\nBob;0:00:02,25;Hi\n"
            << QList<QStringList>{{"Name", "Start", "Text"}, {"Anna", "0:00:01,5", "Hello, you"}, {"Bob", "0:00:02,25", "Hi"}};
        QTest::newRow("ragged commas beside a stray semicolon")
            << "a,b,c\nd;e,f\ng\n" << QList<QStringList>{{"a", "b", "c"}, {"d;e", "f"}, {"g"}};
        QTest::newRow("semicolon inside quotes does not count")
            << "\"a;b\",c\n" << QList<QStringList>{{"a;b", "c"}};
        QTest::newRow("tabs keep empty first cells")
            << "\tb\tc\na\tb, c\t\n" << QList<QStringList>{{"", "b", "c"}, {"a", "b, c", ""}};
        QTest::newRow("quoted separator and quotes in a semicolon file")
            << "\"x; \"\"y\"\"\";z\n" << QList<QStringList>{{"x; \"y\"", "z"}};
        QTest::newRow("line break inside quotes") << "\"one\r\ntwo\",x\r\n"
                                                  << QList<QStringList>{{"one\ntwo", "x"}};
        QTest::newRow("empty lines are no records") << "\n\na,b\n\n\nc,d\n"
                                                    << QList<QStringList>{{"a", "b"}, {"c", "d"}};
    }

    void readRecords()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        QCOMPARE(ZKTranscriptCsvReader::readRecords(text), records);
    }

    // Only the first twenty records decide the separator.
    void separatorFromTheFirstRecords()
    {
        QStringList records;
        for (int i = 0; i < 20; ++i)
            records << QStringLiteral("a;b");
        records << QStringLiteral("c,d");
        QCOMPARE(ZKTranscriptCsvReader::detectSeparator(records), QLatin1Char(';'));
        records.fill(QStringLiteral("a\tb"), 20);
        records << QStringLiteral("c;d");
        QCOMPARE(ZKTranscriptCsvReader::detectSeparator(records), QLatin1Char('\t'));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("binary") << "binary";
        QTest::newRow("too large") << "large";
    }

    void refusedFiles()
    {
        QFETCH(QString, kind);
        QString path = ZKTest::scratchDir() + QStringLiteral("/refused-") + kind + QStringLiteral(".csv");
        QFile::remove(path);
        if (kind == QLatin1String("binary")) {
            writeBytes(QStringLiteral("refused-binary.csv"), QByteArray("PK\x03\x04\0\0\x14\0a,b\n", 12));
        } else if (kind == QLatin1String("large")) {
            // A sparse file one byte over the limit.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(ZKTranscriptCsvReader::maximumFileBytes + 1));
        }
        QList<QStringList> records{{QStringLiteral("kept")}};
        QVERIFY(!ZKTranscriptCsvReader::readFile(path, &records));
        QCOMPARE(records, QList<QStringList>{{QStringLiteral("kept")}});
    }

    // The whole file is decoded before records are read: a UTF-16 file with
    // a line break inside a quoted cell.
    void readFileUtf16()
    {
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
