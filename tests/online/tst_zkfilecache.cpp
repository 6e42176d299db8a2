/*
 * Tests a cache that keeps some byte ranges of a file of known size in a data file. It records
 * which inclusive ranges it holds in an index file beside it, with one "start,end" line per range.
 * Each test opens a cache on a freshly removed scratch path, sets the size and writes bytes made
 * by pattern(). It then checks the merged ranges, the next missing range, reads and the index on
 * disk. Reopening a path reloads the size and the ranges, so the tests also check what survives
 * closing, a refused disk write or a damaged index. The last test runs a writer and a reader on
 * one cache at the same time.
 */
#include <QtTest>

#include "zkfilecache.h"
#include "zktestutils.h"
#include "zkwritelimit.h"

#include <atomic>
#include <thread>

// Lets QTest hold a list of ranges in a data column and lets QFETCH read it back in the test
// function.
Q_DECLARE_METATYPE(QList<ZKByteRange>)

namespace {

// A file that cannot be opened gives an empty array, so a check on a missing index fails by
// comparison rather than by an error.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only when the open works and every byte was written; a short write counts as
    // failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A fresh cache file name of this test.
QString freshPath(const QString &name)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    // Both the data file and its ".seg" index from an earlier run are removed, so each data row
    // starts with nothing cached and nothing to reload.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".seg"));
    return path;
}

// The byte the test writes at a position: its bytes are told apart by place.
char patternByte(qint64 pos)
{
    // pos*7 alone repeats every 256 bytes; the pos/251 term shifts later blocks, so bytes read
    // from the wrong place rarely match. Example: pos 1 gives 7, pos 256 gives (1792 + 1) & 0xff =
    // 1, while pos 0 gives 0.
    return char((pos * 7 + pos / 251) & 0xff);
}

QByteArray pattern(qint64 start, qint64 length)
{
    QByteArray bytes(length, '\0');
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = patternByte(start + i);
    return bytes;
}

// Ranges are compared as text such as "[0,99] [200,299]", so a failing QCOMPARE prints both lists
// in readable form.
QString describe(const QList<ZKByteRange> &ranges)
{
    QStringList parts;
    for (const ZKByteRange &range : ranges)
        parts << QStringLiteral("[%1,%2]").arg(range.start).arg(range.end);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestZKFileCache : public QObject
{
    Q_OBJECT

private slots:
    void writesMergeIntoRanges_data();
    void writesMergeIntoRanges();
    void indexBytes();
    void fullDiskNeverClaimsBytes_data();
    void fullDiskNeverClaimsBytes();
    void damagedIndexLoadsSanitised_data();
    void damagedIndexLoadsSanitised();
    void reads_data();
    void reads();
    void openTwiceAndClosed();
    void clearForgetsEverything();
    void writerAndReaderThreads();
};

// Each row: the cache's size, the ranges written in that order, the ranges
// afterwards and the next missing range from a position.
void TestZKFileCache::writesMergeIntoRanges_data()
{
    // Ranges are inclusive at both ends, and R(-1, -1) marks an invalid range, meaning nothing is
    // missing.
    QTest::addColumn<qint64>("sizeBytes");
    QTest::addColumn<QList<ZKByteRange>>("writes");
    QTest::addColumn<QList<ZKByteRange>>("expected");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<ZKByteRange>("missing");

    using R = ZKByteRange;
    using L = QList<ZKByteRange>;
    QTest::newRow("nothing cached") << qint64(1000) << L{} << L{} << qint64(0) << R(0, 999);
    QTest::newRow("nothing cached, from inside") << qint64(1000) << L{} << L{} << qint64(400) << R(400, 999);
    // [0,99] and [100,199] merge because 100 is one past 99; nothing from 0 is missing until 200,
    // and the end is size - 1 = 999.
    QTest::newRow("touching") << qint64(1000) << L{R(0, 99), R(100, 199)} << L{R(0, 199)} << qint64(0) << R(200, 999);
    QTest::newRow("inside changes nothing") << qint64(1000) << L{R(0, 99), R(100, 199), R(50, 60)} << L{R(0, 199)}
                                            << qint64(0) << R(200, 999);
    QTest::newRow("gap stays") << qint64(1000) << L{R(0, 9), R(20, 29)} << L{R(0, 9), R(20, 29)} << qint64(0)
                               << R(10, 19);
    QTest::newRow("overlapping") << qint64(1000) << L{R(100, 199), R(150, 299)} << L{R(100, 299)} << qint64(0)
                                 << R(0, 99);
    QTest::newRow("written backwards") << qint64(1000) << L{R(200, 299), R(100, 199), R(0, 99)} << L{R(0, 299)}
                                       << qint64(0) << R(300, 999);
    QTest::newRow("one write spans three") << qint64(1000) << L{R(0, 9), R(20, 29), R(40, 49), R(5, 44)}
                                           << L{R(0, 49)} << qint64(0) << R(50, 999);
    // The only cached range is [500,599]; from 300 the missing span starts at the position itself
    // and ends just before the cached range, giving [300,499].
    QTest::newRow("gap before the position raised to it")
        << qint64(1000) << L{R(500, 599)} << L{R(500, 599)} << qint64(300) << R(300, 499);
    QTest::newRow("position inside a range") << qint64(1000) << L{R(0, 99), R(200, 299)} << L{R(0, 99), R(200, 299)}
                                             << qint64(50) << R(100, 199);
    QTest::newRow("cached to the end from the position")
        << qint64(1000) << L{R(0, 99), R(500, 999)} << L{R(0, 99), R(500, 999)} << qint64(600) << R(-1, -1);
    QTest::newRow("complete") << qint64(1000) << L{R(0, 999)} << L{R(0, 999)} << qint64(0) << R(-1, -1);
    // Position 1000 equals the size, so no byte from it can be missing even though nothing is
    // cached.
    QTest::newRow("position beyond the end") << qint64(1000) << L{} << L{} << qint64(1000) << R(-1, -1);
    // The write starts inside the 100-byte size and runs past it; it is accepted and kept whole as
    // [90,149].
    QTest::newRow("write running past the end grows the file")
        << qint64(100) << L{R(90, 149)} << L{R(90, 149)} << qint64(0) << R(0, 89);
    // Beyond 4 GiB: positions do not wrap.
    const qint64 big = qint64(5) << 30;
    // big is 5 GiB and 9 << 29 is 4.5 GiB. Written in the other order, the ranges come back sorted
    // by start. From 4.5 GiB the gap runs from just past the 10 cached bytes to just before the
    // last 100.
    QTest::newRow("beyond 4 GiB") << big << L{R(big - 100, big - 1), R(qint64(9) << 29, (qint64(9) << 29) + 9)}
                                  << L{R(qint64(9) << 29, (qint64(9) << 29) + 9), R(big - 100, big - 1)}
                                  << (qint64(9) << 29) << R((qint64(9) << 29) + 10, big - 101);
}

void TestZKFileCache::writesMergeIntoRanges()
{
    QFETCH(qint64, sizeBytes);
    QFETCH(QList<ZKByteRange>, writes);
    QFETCH(QList<ZKByteRange>, expected);
    QFETCH(qint64, from);
    QFETCH(ZKByteRange, missing);

    const QString path = freshPath(QStringLiteral("merge.bin"));
    ZKFileCache cache;
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    cache.setSize(sizeBytes);
    // The size is the one set, before any write, even where a later write runs past it.
    QCOMPARE(cache.size(), sizeBytes);
    for (const ZKByteRange &range : std::as_const(writes))
        QVERIFY(cache.write(range.start, pattern(range.start, range.length())));
    QCOMPARE(describe(cache.ranges()), describe(expected));
    const ZKByteRange next = cache.nextMissingRange(from);
    // Validity is compared first because an invalid range's bounds are not checked.
    QCOMPARE(next.isValid(), missing.isValid());
    if (missing.isValid())
        QCOMPARE(describe({next}), describe({missing}));
    // What was written reads back at its place.
    for (const ZKByteRange &range : std::as_const(writes)) {
        QByteArray out;
        QVERIFY(cache.read(range.start, range.end, &out));
        QCOMPARE(out, pattern(range.start, range.length()));
    }
}

void TestZKFileCache::indexBytes()
{
    const QString path = freshPath(QStringLiteral("index.bin"));
    {
        ZKFileCache cache;
        QVERIFY(cache.open(path, QStringLiteral("seg")));
        // The index path is the data file's absolute path plus a dot and the suffix given to open.
        QCOMPARE(cache.indexPath(), QFileInfo(path).absoluteFilePath() + QStringLiteral(".seg"));
        cache.setSize(10000);
        QVERIFY(cache.write(4096, pattern(4096, 4096)));
        QVERIFY(cache.write(0, pattern(0, 1024)));
        QVERIFY(cache.flush());
        // Written out of order, the ranges are saved sorted by start, one line each ending in a
        // newline.
        QCOMPARE(fileBytes(path + QStringLiteral(".seg")), QByteArray("0,1023\n4096,8191\n"));
        // [1024,1033] touches [0,1023] and merges to [0,1033]; it is not flushed, so the next
        // check shows that destroying the cache saved the index.
        QVERIFY(cache.write(1024, pattern(1024, 10)));
    }
    // Closing saved the index, and the next open reads it back.
    QCOMPARE(fileBytes(path + QStringLiteral(".seg")), QByteArray("0,1033\n4096,8191\n"));
    ZKFileCache cache;
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    // The size 10000 comes back although no byte past 8191 was written, so it does not come from
    // the saved ranges.
    QCOMPARE(cache.size(), qint64(10000));
    QCOMPARE(describe(cache.ranges()), QStringLiteral("[0,1033] [4096,8191]"));
    QByteArray out;
    QVERIFY(cache.read(4096, 8191, &out));
    QCOMPARE(out, pattern(4096, 4096));
}

// A disk that refuses the data or the index: the cache, opened again, never
// holds a range whose bytes did not reach the file; a refused index leaves
// the earlier one as it was to the byte, and nothing is left beside them.
void TestZKFileCache::fullDiskNeverClaimsBytes_data()
{
    QTest::addColumn<bool>("indexRefused");
    QTest::newRow("data refused") << false;
    QTest::newRow("index refused") << true;
}

void TestZKFileCache::fullDiskNeverClaimsBytes()
{
    QFETCH(bool, indexRefused);
    // The test uses its own folder, emptied first, so the file listing below sees only what this
    // cache left.
    const QString folder = ZKTest::scratchDir() + QStringLiteral("/fullcache");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/video.bin");
    const QString index = path + QStringLiteral(".seg");
    {
        ZKFileCache cache;
        QVERIFY(cache.open(path, QStringLiteral("seg")));
        cache.setSize(100000);
        QVERIFY(cache.write(0, pattern(0, 1000)));
        QVERIFY(cache.flush());
        QCOMPARE(fileBytes(index), QByteArray("0,999\n"));
        if (indexRefused) {
            QVERIFY(cache.write(1000, pattern(1000, 1000)));
            // A limit of 0 lets no byte through while the object lives.
            ZKTest::WriteLimit limit(0);
            // Checked so the test fails rather than passes without the limit in force.
            QVERIFY(limit.isActive());
            // The save fails and the index file keeps its earlier bytes exactly; the in-memory
            // range [1000,1999] is not written.
            QVERIFY(!cache.saveIndex());
            QCOMPARE(fileBytes(index), QByteArray("0,999\n"));
        } else {
            // Nothing may be written past 50000 bytes into the file.
            ZKTest::WriteLimit limit(50000);
            QVERIFY(limit.isActive());
            // The write at 60000 lies past the 50000-byte limit and is refused, and the refused
            // bytes never appear among the ranges.
            QVERIFY(!cache.write(60000, pattern(60000, 1000)));
            QCOMPARE(describe(cache.ranges()), QStringLiteral("[0,999]"));
            QVERIFY(cache.flush());
            QVERIFY(cache.close());
        }
    }
    // Hidden files are listed too, so any extra file left by a refused write or save would show
    // here.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"video.bin", "video.bin.seg"}));
    ZKFileCache cache;
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    // In the index-refused row the limit ends with its block before the cache is destroyed; the
    // save on destruction then succeeds, so [1000,1999] comes back merged as [0,1999].
    QCOMPARE(describe(cache.ranges()), indexRefused ? QStringLiteral("[0,1999]") : QStringLiteral("[0,999]"));
    QByteArray out;
    // After reopening, the refused range is still not served.
    QVERIFY(!cache.read(60000, 60999, &out));
    QVERIFY(cache.read(0, 999, &out));
    QCOMPARE(out, pattern(0, 1000));
}

void TestZKFileCache::damagedIndexLoadsSanitised_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QString>("expected");
    // The cache file holds 1000 bytes.
    QTest::newRow("bad lines skipped") << QByteArray("abc\n10,x\n5\n,\n0,99\n\n200,299,extra\n")
                                       << QStringLiteral("[0,99] [200,299]");
    QTest::newRow("blanks and carriage returns") << QByteArray(" 0,99 \r\n300,399\r\n") << QStringLiteral("[0,99] [300,399]");
    // After sorting, [0,99] and [50,150] overlap into [0,150], and [151,160] touches it, giving
    // [0,160].
    QTest::newRow("unsorted and overlapping merged") << QByteArray("500,599\n0,99\n50,150\n151,160\n")
                                                     << QStringLiteral("[0,160] [500,599]");
    // The file has bytes 0..999, so "900,1000" is dropped whole, not clipped, because its end is
    // past the last byte.
    QTest::newRow("past the end dropped") << QByteArray("0,99\n900,1000\n2000,3000\n") << QStringLiteral("[0,99]");
    QTest::newRow("reversed and negative dropped") << QByteArray("99,0\n-5,10\n10,20\n") << QStringLiteral("[10,20]");
    QTest::newRow("number too large") << QByteArray("0,99999999999999999999999\n1,2\n") << QStringLiteral("[1,2]");
    // The length is given because the bytes contain NULs, and without it the constructor would
    // stop at the first one.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff,\x01\n\xfe\xfe\n", 8) << QString();
}

void TestZKFileCache::damagedIndexLoadsSanitised()
{
    QFETCH(QByteArray, index);
    QFETCH(QString, expected);
    const QString path = freshPath(QStringLiteral("damaged.bin"));
    // No setSize call follows, so the size of 1000 must come from the data file written here.
    QVERIFY(writeFile(path, pattern(0, 1000)));
    QVERIFY(writeFile(path + QStringLiteral(".seg"), index));
    ZKFileCache cache;
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    QCOMPARE(cache.size(), qint64(1000));
    QCOMPARE(describe(cache.ranges()), expected);
    // The data file is left as it was.
    QCOMPARE(fileBytes(path), pattern(0, 1000));
}

void TestZKFileCache::reads_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("endPos");
    QTest::addColumn<bool>("served");
    // Cached: [0, 99] and [200, 299] of 400 bytes.
    QTest::newRow("inside") << qint64(10) << qint64(20) << true;
    QTest::newRow("whole range") << qint64(200) << qint64(299) << true;
    // Byte 99 is the last byte of [0,99].
    QTest::newRow("one byte") << qint64(99) << qint64(99) << true;
    QTest::newRow("runs into a gap") << qint64(90) << qint64(110) << false;
    // 50..250 covers the uncached 100..199, so it is refused though both ends are cached.
    QTest::newRow("spans two ranges") << qint64(50) << qint64(250) << false;
    QTest::newRow("in a gap") << qint64(150) << qint64(160) << false;
    // With size 400 the last byte is 399.
    QTest::newRow("at the size") << qint64(400) << qint64(400) << false;
    QTest::newRow("reversed") << qint64(20) << qint64(10) << false;
}

void TestZKFileCache::reads()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, endPos);
    QFETCH(bool, served);
    const QString path = freshPath(QStringLiteral("reads.bin"));
    ZKFileCache cache;
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    cache.setSize(400);
    QVERIFY(cache.write(0, pattern(0, 100)));
    QVERIFY(cache.write(200, pattern(200, 100)));
    // Preset so the next check shows that a refused read on an open cache empties the output.
    QByteArray out("left over");
    QCOMPARE(cache.read(pos, endPos, &out), served);
    // Ends are inclusive, so the expected length is endPos - pos + 1; for example 10..20 gives 11
    // bytes.
    QCOMPARE(out, served ? pattern(pos, endPos - pos + 1) : QByteArray());
    // Without an output only the answer is given.
    QCOMPARE(cache.read(pos, endPos, nullptr), served);
}

void TestZKFileCache::openTwiceAndClosed()
{
    const QString path = freshPath(QStringLiteral("twice.bin"));
    ZKFileCache cache;
    QByteArray out("untouched");
    // Before open, a refused read leaves the output untouched, unlike the open cache in reads().
    QVERIFY(!cache.read(0, 0, &out));
    QCOMPARE(out, QByteArray("untouched"));
    QVERIFY(!cache.write(0, "x"));
    QVERIFY(!cache.flush());
    QVERIFY(!cache.close());
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    // A second open is refused while the cache is already open.
    QVERIFY(!cache.open(path, QStringLiteral("seg")));
    cache.setSize(10);
    // With size 10 only starts 0..9 are accepted; a write starting inside the size may still run
    // past it.
    QVERIFY(!cache.write(10, "x"));
    QVERIFY(!cache.write(-1, "x"));
    QVERIFY(cache.close());
    // Closing resets the size to 0.
    QCOMPARE(cache.size(), qint64(0));
    QVERIFY(!cache.close());
    // A folder that does not exist cannot hold the file.
    ZKFileCache missing;
    // Open does not create missing folders, so it fails here.
    QVERIFY(!missing.open(ZKTest::scratchDir() + QStringLiteral("/no/such/folder/file.bin"), QStringLiteral("seg")));
}

void TestZKFileCache::clearForgetsEverything()
{
    const QString path = freshPath(QStringLiteral("clear.bin"));
    ZKFileCache cache;
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    cache.setSize(100);
    QVERIFY(cache.write(0, pattern(0, 100)));
    // Complete once one range covers 0..size-1.
    QVERIFY(cache.isComplete());
    QVERIFY(cache.flush());
    QVERIFY(QFile::exists(path + QStringLiteral(".seg")));
    // Clearing drops the ranges, resets the size, deletes the index file and leaves the data file
    // at length 0.
    QVERIFY(cache.clear());
    QVERIFY(!cache.isComplete());
    QCOMPARE(cache.size(), qint64(0));
    QVERIFY(cache.ranges().isEmpty());
    QVERIFY(!QFile::exists(path + QStringLiteral(".seg")));
    QCOMPARE(QFileInfo(path).size(), qint64(0));
}

// A writer fills the file in chunks while a reader asks for what is cached:
// every served read holds the right bytes, and the end is one range.
void TestZKFileCache::writerAndReaderThreads()
{
    const QString path = freshPath(QStringLiteral("threads.bin"));
    // kSize is 4 MiB, 4194304 bytes; kChunk is 4113, so chunk edges fall off any power of two.
    constexpr qint64 kSize = 4 << 20;
    constexpr qint64 kChunk = 4096 + 17;
    ZKFileCache cache;
    QVERIFY(cache.open(path, QStringLiteral("seg")));
    cache.setSize(kSize);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        quint32 seed = 1;
        while (!done.load()) {
            // A fixed-seed linear congruential step gives the same positions each run.
            seed = seed * 1103515245u + 12345u;
            // pos runs up to kSize - 1001, so pos + 999 stays below kSize.
            const qint64 pos = qint64(seed % quint32(kSize - 1000));
            QByteArray out;
            if (cache.read(pos, pos + 999, &out) && out != pattern(pos, 1000))
                ++wrong;
            // Results are discarded; the calls only run against the writer at the same time.
            cache.nextMissingRange(pos);
            cache.rangesOverlapping(pos, pos + 999);
        }
    });
    // Written from both ends towards the middle, so ranges merge at the end.
    qint64 low = 0;
    qint64 high = kSize;
    while (low < high) {
        // The first pass writes [0,4112] and then [kSize-4113, kSize-1]; the last chunk may be
        // shorter.
        const qint64 lowLength = std::min(kChunk, high - low);
        QVERIFY(cache.write(low, pattern(low, lowLength)));
        low += lowLength;
        // Stops when the low end reaches the high one, so no zero-length write is made.
        if (low >= high)
            break;
        const qint64 highLength = std::min(kChunk, high - low);
        high -= highLength;
        QVERIFY(cache.write(high, pattern(high, highLength)));
    }
    // Set only after the last write, and the reader is joined before its count is checked.
    done = true;
    reader.join();
    QCOMPARE(wrong.load(), 0);
    QVERIFY(cache.isComplete());
    // Both halves meet, so the whole 4 MiB ends as the single range [0,4194303].
    QCOMPARE(describe(cache.ranges()), QStringLiteral("[0,%1]").arg(kSize - 1));
}

QTEST_GUILESS_MAIN(TestZKFileCache)
#include "tst_zkfilecache.moc"
