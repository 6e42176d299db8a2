/*
 * Tests gCompress and gUncompress on a shared set of payloads, covering round trips, byte-for-byte
 * agreement with zlib through a python3 child process, empty and damaged input, compression levels
 * and the inflation limit. It also tests the format and uniqueness of createUniqueId and calls
 * from many threads. The python helper pipes bytes through a script, randomBytes makes seeded
 * incompressible data, and textBytes repeats numbered lines to an exact size. Three tests reuse
 * payloads_data as their data function, so each check runs on the same rows.
 */
#include <QtTest>

#include "zkcompress.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QtConcurrent>

namespace {
// Runs python3 with a script reading stdin; returns its standard output.
QByteArray python(const QString &script, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    process.write(input);
    process.closeWriteChannel();
    // A failed or timed-out run returns "python failed: " plus stderr, so the comparison fails and
    // shows the error instead of passing on empty output.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray("python failed: ") + process.readAllStandardError();
    return process.readAllStandardOutput();
}

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // A fixed seed makes the random payload the same on every run, so failures can be repeated.
    QRandomGenerator gen(seed);
    for (char &c : data)
        c = char(gen.bounded(256));
    return data;
}

QByteArray textBytes(int size)
{
    QByteArray data;
    while (data.size() < size)
        data += "Label " + QByteArray::number(data.size()) + " segment start end \"quoted\"\n";
    data.truncate(size);
    return data;
}
} // namespace

class TestZKCompress : public QObject
{
    Q_OBJECT

private slots:
    void payloads_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("text") << QByteArray("{\"id\":\"abc\",\"title\":\"T\"}");
        // These rows sit on and one byte past the size the row names call one piece.
        QTest::newRow("exactly one piece") << textBytes(32768);
        QTest::newRow("piece plus one") << textBytes(32769);
        QTest::newRow("several pieces of text") << textBytes(200000);
        QTest::newRow("random, output larger than input") << randomBytes(100000, 3);
        QTest::newRow("zeros") << QByteArray(1000000, '\0');
    }

    void roundTrip_data() { payloads_data(); }
    void roundTrip()
    {
        QFETCH(QByteArray, data);
        const QByteArray packed = gCompress(data, 9);
        // The output must start with the gzip magic bytes 1f 8b and method 8, deflate.
        QVERIFY(packed.startsWith("\x1f\x8b\x08"));
        QCOMPARE(gUncompress(packed), data);
    }

    // Our gzip stream is the one zlib makes for Python at level 9, and Python reads it.
    void pythonReadsOurs_data() { payloads_data(); }
    void pythonReadsOurs()
    {
        QFETCH(QByteArray, data);
        const QByteArray packed = gCompress(data, 9);
        const QByteArray unpacked = python(QStringLiteral(
            "import gzip,sys; sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))"), packed);
        QCOMPARE(unpacked, data);
        const QByteArray pythonPacked = python(QStringLiteral(
            "import zlib,sys; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9, wbits=31))"), data);
        QCOMPARE(packed.toHex(), pythonPacked.toHex());
    }

    void weReadPython_data() { payloads_data(); }
    void weReadPython()
    {
        QFETCH(QByteArray, data);
        const QByteArray gzipped = python(QStringLiteral(
            "import gzip,sys; sys.stdout.buffer.write(gzip.compress(sys.stdin.buffer.read(), 6))"), data);
        QCOMPARE(gUncompress(gzipped), data);
        const QByteArray zlibbed = python(QStringLiteral(
            "import zlib,sys; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))"), data);
        // Plain zlib output has no gzip header, so this row shows that gUncompress also reads zlib
        // streams.
        QVERIFY(!zlibbed.startsWith("\x1f\x8b"));
        QCOMPARE(gUncompress(zlibbed), data);
    }

    void emptyInput()
    {
        // Empty input compresses to nothing, while uncompressing nothing warns of truncation and
        // gives an empty result.
        QCOMPARE(gCompress(QByteArray(), 9), QByteArray());
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: Input data is truncated");
        QCOMPARE(gUncompress(QByteArray()), QByteArray());
    }

    void levels()
    {
        const QByteArray data = textBytes(50000);
        // Levels above 9 act as 9 and below -1 as -1; level 0 stores without compressing, so the
        // output is larger than the input.
        QCOMPARE(gCompress(data, 42), gCompress(data, 9));
        QCOMPARE(gCompress(data, -7), gCompress(data, -1));
        QCOMPARE(gUncompress(gCompress(data, 0)), data);
        QVERIFY(gCompress(data, 0).size() > data.size());
    }

    void damagedInput()
    {
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: Input data is truncated");
        // A bare header is truncated and random bytes are not a stream; both give an empty result.
        QCOMPARE(gUncompress(QByteArray("\x1f\x8b\x08\x00", 4)), QByteArray());
        QCOMPARE(gUncompress(randomBytes(5000, 11)), QByteArray());

        const QByteArray data = textBytes(100000);
        const QByteArray packed = gCompress(data, 9);
        // A cut stream gives what was inflated up to the cut.
        const QByteArray half = gUncompress(packed.left(packed.size() / 2));
        QVERIFY(half.size() > 1024 && half.size() < data.size());
        QCOMPARE(half, data.left(half.size()));
        // Without the last 8 bytes, the gzip CRC and size trailer, the full data still comes out.
        QCOMPARE(gUncompress(packed.left(packed.size() - 8)), data); // trailer missing
        QByteArray flipped = packed;
        flipped[packed.size() / 2] = char(flipped[packed.size() / 2] ^ 0x55);
        // One flipped byte in the middle must not give back the original data.
        QVERIFY(gUncompress(flipped) != data);
        // Only the first of two members.
        QCOMPARE(gUncompress(packed + gCompress("tail", 9)), data);
    }

    // Streams that inflate past the limit are refused, whatever size they
    // state; up to the limit they inflate in full.
    void inflationLimit_data()
    {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray packed = gCompress(textBytes(100000), 9);
        QTest::newRow("gzip") << packed;
        // Bytes after the stream take the place where its size is read.
        QTest::newRow("gzip stating too little") << packed + QByteArray("\x10\0\0\0", 4);
        QTest::newRow("gzip stating too much") << packed + QByteArray("\0\0\x10\0", 4);
        QTest::newRow("zlib") << python(QStringLiteral("import sys, zlib; "
                                                       "sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))"),
                                        textBytes(100000));
    }
    void inflationLimit()
    {
        QFETCH(QByteArray, stream);
        const QByteArray data = textBytes(100000);
        // A limit equal to the data size inflates in full, as does the default limit.
        QCOMPARE(gUncompress(stream, data.size()), data);
        QCOMPARE(gUncompress(stream), data);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused: it inflates to more than 99999 bytes")));
        // A limit one byte short refuses the stream with a warning, whatever size the stream
        // states.
        QCOMPARE(gUncompress(stream, data.size() - 1), QByteArray());
        // The default limit is 512 MiB.
        QCOMPARE(kMaxInflatedBytes, qsizetype(512) * 1024 * 1024);
    }

    // 2000 ids must each be 32 lowercase hex digits and all differ.
    void uniqueIds()
    {
        static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString id = createUniqueId();
            QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 2000);
    }

    // Sixteen jobs on the thread pool each round-trip 300000 bytes and make an id, so both
    // functions must work when called at the same time.
    void fromThreads()
    {
        const QByteArray data = textBytes(300000);
        const QList<int> jobs(16, 0);
        const QList<bool> ok = QtConcurrent::blockingMapped(jobs, [&data](int) {
            return gUncompress(gCompress(data, 9)) == data && createUniqueId().size() == 32;
        });
        QVERIFY(!ok.contains(false));
    }
};

// Compression needs no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestZKCompress)
#include "tst_zkcompress.moc"
