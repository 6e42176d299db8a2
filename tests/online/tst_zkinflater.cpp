/*
 * Tests ZKInflater::inflate on gzip and zlib streams made by Python's zlib module, checking both
 * the Result it returns and the output it leaves behind. The two helpers build compressed input
 * through ZKTest::pythonOutput. An empty return from a helper means the scratch-file write or the
 * script failed. The cases cover a size limit that is exactly the inflated size and one byte short
 * of it, a stream cut in half, altered and non-compressed input, and a run of zeros that is small
 * compressed but large inflated.
 */
#include <QtTest>

#include "zkinflater.h"
#include "zktestpython.h"
#include "zktestutils.h"

using Result = ZKInflater::Result;

namespace {

// The data compressed by Python's zlib: "gzip" or "zlib" form.
QByteArray compressed(const QByteArray &data, const QString &form)
{
    // The data reaches Python through one scratch file that the script reads in binary mode. Each
    // call truncates and overwrites the same file.
    const QString path = ZKTest::scratchDir() + QStringLiteral("/inflater-input");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return QByteArray();
    file.close();
    // In zlib, wbits 31 writes a gzip header and trailer and 15 writes a zlib one. Both forms use
    // level 9 and one flush at the end.
    const QString script = QStringLiteral(
        "import sys,zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "bits = 31 if sys.argv[2] == 'gzip' else 15\n"
        "c = zlib.compressobj(9, zlib.DEFLATED, bits)\n"
        "sys.stdout.buffer.write(c.compress(data) + c.flush())\n");
    return ZKTest::pythonOutput(script, {path, form});
}

// Builds count zero bytes in gzip form, fed in slices of at most 1 MiB so the script never builds
// the whole run at once. For example, 64 MiB takes 64 compress calls.
QByteArray compressedZeros(qint64 count)
{
    const QString script = QStringLiteral(
        "import sys,zlib\n"
        "c = zlib.compressobj(9, zlib.DEFLATED, 31)\n"
        "n = int(sys.argv[1]); out = b''\n"
        "while n > 0:\n"
        "    k = min(n, 1 << 20); out += c.compress(bytes(k)); n -= k\n"
        "sys.stdout.buffer.write(out + c.flush())\n");
    return ZKTest::pythonOutput(script, {QString::number(count)});
}

} // namespace

class TestZKInflater : public QObject
{
    Q_OBJECT

private slots:
    void streams_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("data");
        QByteArray text;
        // Appends records until the text first reaches at least 300000 bytes of repetitive, highly
        // compressible input.
        for (int i = 0; text.size() < 300000; ++i)
            text += "{\"fileid\":" + QByteArray::number(i) + ",\"owner\":\"ann\"},";
        QTest::newRow("gzip small") << "gzip" << QByteArray("{\"action\":\"login\",\"error\":0}");
        QTest::newRow("gzip several pieces") << "gzip" << text;
        QTest::newRow("zlib") << "zlib" << text;
    }

    void streams()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, data);
        const QByteArray input = compressed(data, form);
        QVERIFY(!input.isEmpty());
        QByteArray output;
        // The limit equals the inflated size exactly, so output of exactly that many bytes still
        // counts as Complete.
        QCOMPARE(ZKInflater::inflate(input, data.size(), output), Result::Complete);
        QCOMPARE(output, data);
        // One byte less than the output is too large; the output is dropped.
        QCOMPARE(ZKInflater::inflate(input, data.size() - 1, output), Result::TooLarge);
        QVERIFY(output.isEmpty());
    }

    void cutAndDamaged()
    {
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += QByteArray::number(i * 7919 % 10007) + ',';
        const QByteArray input = compressed(text, QStringLiteral("gzip"));
        QByteArray output;
        // Half a stream cannot finish. Truncated keeps the bytes inflated so far, and these must
        // be a prefix of the original text.
        QCOMPARE(ZKInflater::inflate(input.left(input.size() / 2), 1 << 20, output), Result::Truncated);
        QVERIFY(!output.isEmpty());
        QVERIFY(text.startsWith(output));

        // Two altered bytes inside the stream make it Invalid, and the output left non-empty by
        // the previous call is cleared.
        QByteArray damaged = input;
        damaged[20] = char(damaged[20] ^ 0x5A);
        damaged[21] = char(damaged[21] ^ 0xA5);
        QCOMPARE(ZKInflater::inflate(damaged, 1 << 20, output), Result::Invalid);
        QVERIFY(output.isEmpty());
        // Plain text and empty input are both Invalid rather than Truncated.
        QCOMPARE(ZKInflater::inflate("not compressed at all", 1 << 20, output), Result::Invalid);
        QCOMPARE(ZKInflater::inflate(QByteArray(), 1 << 20, output), Result::Invalid);
    }

    void bombStopsAtTheLimit()
    {
        // 64 MiB of zeros must compress below 1 MiB. A 1 MiB cap then stops with TooLarge and
        // empty output, while a cap of the full size completes with every byte.
        const QByteArray bomb = compressedZeros(64LL * 1024 * 1024);
        QVERIFY(!bomb.isEmpty());
        QVERIFY(bomb.size() < 1024 * 1024);
        QByteArray output;
        QCOMPARE(ZKInflater::inflate(bomb, 1024 * 1024, output), Result::TooLarge);
        QVERIFY(output.isEmpty());
        QCOMPARE(ZKInflater::inflate(bomb, 64LL * 1024 * 1024, output), Result::Complete);
        QCOMPARE(output.size(), 64LL * 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestZKInflater)
#include "tst_zkinflater.moc"
