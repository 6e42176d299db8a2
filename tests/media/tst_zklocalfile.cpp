/*
 * Tests the local-file byte source. It covers the initial closed state, inclusive byte-range reads
 * clipped at the end of the file, the single segment that spans the whole file, refusal of a
 * second open and a missing path. It also covers offsets beyond 2 GiB, and close() running while
 * another thread reads. Each test writes its own input into the scratch directory with
 * writeFile(), filled by pattern() so that any misplaced byte shows up.
 */
#include <QtTest>

#include "zklocalfile.h"
#include "zktestutils.h"

#include <QThread>

#include <atomic>

class TestZKLocalFile : public QObject
{
    Q_OBJECT

private:
    // Returns an empty path if the file cannot be opened. QFile closes the file in its destructor,
    // so the bytes are written before the caller uses the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(bytes);
        return path;
    }

    // Byte i is (i * 7 + 3) cut to a char. Because 7 is odd, the 256 consecutive offsets from any
    // start all hold different values, so a read shifted by less than 256 bytes compares unequal.
    static QByteArray pattern(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + 3);
        return bytes;
    }

private slots:
    // A closed file reports size -1 and refuses both close() and read(). read() also empties the
    // output buffer when it fails, as the preset "x" shows.
    void typeAndInitialState()
    {
        ZKLocalFile file;
        QCOMPARE(file.type(), 2);
        QVERIFY(!file.isOpen());
        QCOMPARE(file.size(), qint64(-1));
        QVERIFY(!file.close());
        QByteArray out("x");
        QVERIFY(!file.read(0, 10, &out));
        QVERIFY(out.isEmpty());
        QVERIFY(file.segments().isEmpty());
        QCOMPARE(file.source().videoId, -1);
        QVERIFY(file.source().isEmpty());
    }

    // endPos is inclusive, so 10..19 gives 10 bytes. A range running past the end is cut at the
    // file end, and one starting at or beyond the end yields nothing. When the expected length is
    // 0, the expected start does not matter.
    void reads_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("endPos");
        QTest::addColumn<int>("expectedStart");
        QTest::addColumn<int>("expectedLength");
        QTest::newRow("inclusive range") << 1000 << qint64(10) << qint64(19) << 10 << 10;
        QTest::newRow("one byte") << 1000 << qint64(999) << qint64(999) << 999 << 1;
        QTest::newRow("past the end is cut") << 50 << qint64(0) << qint64(99) << 0 << 50;
        QTest::newRow("starts at the end") << 50 << qint64(50) << qint64(99) << 50 << 0;
        QTest::newRow("starts beyond the end") << 50 << qint64(5000) << qint64(6000) << 0 << 0;
        QTest::newRow("backwards after forwards") << 1000 << qint64(3) << qint64(5) << 3 << 3;
    }
    void reads()
    {
        QFETCH(int, fileSize);
        QFETCH(qint64, pos);
        QFETCH(qint64, endPos);
        QFETCH(int, expectedStart);
        QFETCH(int, expectedLength);
        const QByteArray bytes = pattern(fileSize);
        const QString path = writeFile(QStringLiteral("reads.bin"), bytes);
        ZKLocalFile file;
        QVERIFY(file.open(ZKVideoSource(path), QString()));
        QCOMPARE(file.size(), qint64(fileSize));
        QByteArray out;
        // A read elsewhere first, so the position has to move.
        QVERIFY(file.read(fileSize / 2, fileSize / 2 + 1, &out));
        QVERIFY(file.read(pos, endPos, &out));
        QCOMPARE(out, bytes.mid(expectedStart, expectedLength));
    }

    void segmentsCoverTheFile()
    {
        const QString path = writeFile(QStringLiteral("segments.bin"), pattern(1000));
        ZKLocalFile file;
        QVERIFY(file.open(ZKVideoSource(path), QStringLiteral("/ignored")));
        const QList<ZKByteRange> segments = file.segments();
        // There is one segment with inclusive ends 0 and 999, and its length() counts both ends,
        // giving 1000.
        QCOMPARE(segments.size(), 1);
        QCOMPARE(segments.first(), ZKByteRange(0, 999));
        QCOMPARE(segments.first().length(), qint64(1000));
    }

    void secondOpenIsRefused()
    {
        const QString first = writeFile(QStringLiteral("first.bin"), pattern(100));
        const QString second = writeFile(QStringLiteral("second.bin"), pattern(300));
        ZKLocalFile file;
        QVERIFY(file.open(ZKVideoSource(first), QString()));
        // The second open fails and leaves the first file open, with its size and source
        // unchanged. After close(), a further close() and any read() both fail.
        QVERIFY(!file.open(ZKVideoSource(second), QString()));
        QVERIFY(file.isOpen());
        QCOMPARE(file.size(), qint64(100));
        QCOMPARE(file.source().file, first);
        QVERIFY(file.close());
        QVERIFY(!file.isOpen());
        QVERIFY(!file.close());
        QByteArray out;
        QVERIFY(!file.read(0, 10, &out));
    }

    void missingFileFails()
    {
        ZKLocalFile file;
        QVERIFY(!file.open(ZKVideoSource(ZKTest::scratchDir() + QStringLiteral("/missing.bin")), QString()));
        QVERIFY(!file.isOpen());
        QCOMPARE(file.size(), qint64(-1));
    }

    // Positions beyond 2 GiB are addressable (sparse file, nothing written
    // before the marker).
    void readsBeyondTwoGiB()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/sparse.bin");
        // 3 GiB + 17 does not fit in 32 bits. resize() extends the file without writing the bytes
        // before the marker, and those bytes read back as zeros.
        const qint64 markerPos = qint64(3) * 1024 * 1024 * 1024 + 17;
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(out.resize(markerPos));
            QVERIFY(out.seek(markerPos));
            out.write("MARKER");
        }
        ZKLocalFile file;
        QVERIFY(file.open(ZKVideoSource(path), QString()));
        QCOMPARE(file.size(), markerPos + 6);
        QByteArray out;
        // The request reaches 100 bytes past markerPos, but the file ends 6 bytes after it. The
        // read is therefore cut to the two zero bytes before the marker plus the marker itself.
        QVERIFY(file.read(markerPos - 2, markerPos + 100, &out));
        QCOMPARE(out, QByteArray("\0\0MARKER", 8));
        QCOMPARE(file.segments().first(), ZKByteRange(0, markerPos + 5));
        file.close();
        QFile::remove(path);
    }

    // close() from another thread while reads run never pulls the file away
    // under a read: reads either succeed with the right bytes or fail.
    void closeWhileReading()
    {
        const QByteArray bytes = pattern(1 << 20);
        const QString path = writeFile(QStringLiteral("race.bin"), bytes);
        for (int round = 0; round < 20; ++round) {
            ZKLocalFile file;
            QVERIFY(file.open(ZKVideoSource(path), QString()));
            std::atomic<bool> wrong{false};
            QThread *reader = QThread::create([&] {
                QByteArray out;
                for (int i = 0; i < 2000; ++i) {
                    // Offsets step by 4099 modulo size - 4096, which keeps every 4096-byte read
                    // inside the file.
                    const qint64 pos = (i * 4099) % (bytes.size() - 4096);
                    // A failed read ends the thread, since failure is an accepted outcome once
                    // close() has run. Only a read that succeeds with wrong bytes counts against
                    // the test.
                    if (!file.read(pos, pos + 4095, &out))
                        return;
                    if (out != bytes.mid(pos, 4096))
                        wrong = true;
                }
            });
            reader->start();
            // The delay of 0 to 800 microseconds varies by round, so close() lands at different
            // points in the read loop.
            QThread::usleep(200 * (round % 5));
            file.cancelWait();
            file.close();
            // The 10-second timeout turns a reader that never returns after close() into a test
            // failure instead of a hang.
            QVERIFY(reader->wait(10000));
            delete reader;
            QVERIFY(!wrong.load());
        }
    }
};

QTEST_GUILESS_MAIN(TestZKLocalFile)
#include "tst_zklocalfile.moc"
