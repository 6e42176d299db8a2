#include <QtTest>

#include "zkframering.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

#include <sys/resource.h>

namespace {

bool writeEntry(ZKFrameRing &ring, double pts, int len = 16)
{
    ZKFrameRing::Entry *e = ring.acquireWriteSlot(len);
    if (!e)
        return false;
    e->pts = pts;
    std::memset(e->data.get(), int(pts) & 0xff, static_cast<size_t>(len));
    ring.publish();
    return true;
}

// Writes count entries of len bytes through the ring (each read at once), every
// byte of each; returns the slot buffers used, and the page faults it took.
std::set<const uchar *> writeThrough(ZKFrameRing &ring, int count, int len, long *faults)
{
    std::set<const uchar *> buffers;
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    for (int i = 0; i < count; ++i) {
        ZKFrameRing::Entry *e = ring.acquireWriteSlot(len);
        if (!e)
            return {};
        std::memset(e->data.get(), i & 0xff, static_cast<size_t>(len));
        e->pts = i;
        buffers.insert(e->data.get());
        ring.publish();
        ring.takeReadable(std::numeric_limits<double>::max());
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    *faults = after.ru_minflt - before.ru_minflt;
    return buffers;
}

} // namespace

class TestZKFrameRing : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void publishedFields();
    void resetKeepsHeldEntry();
    void resizeDiscards();
    void preparedSlots();
    void stress();
};

// A script of ring operations, one token each:
//   W<pts>   write an entry with that pts; must succeed
//   F<pts>   write attempt that must find the ring full (isFull() says so first)
//   R<clock>=<pts>  take at clock; must return the entry with that pts ('-' none)
//   X        reset
//   N=<pts>  newestPts; O=<pts> oldestPts
void TestZKFrameRing::operations_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("script");
    QTest::newRow("empty ring") << 4 << "R100=- N=0 O=0";
    QTest::newRow("entry due at its pts") << 4 << "W5 R4.999=- R5=5 R100=-";
    QTest::newRow("reset clears newest and oldest") << 4 << "W1 W2 N=2 O=1 X N=0 O=0 R100=-";
    QTest::newRow("capacity 3, writes 0 to 4") << 3 << "W0 W1 R1=0 W2 R1=1 W3 R2=2 W4 N=4 O=2";
    QTest::newRow("at most capacity - 1 unread") << 4 << "W1 W2 W3 F4 R1=1 W4 F5 R2=2 R3=3 W5 W6 F7";
    QTest::newRow("last handed out is protected") << 3 << "W1 W2 R9=1 R9=2 W3 W4 F5 R9=3 W5";
    QTest::newRow("reset skips unread") << 5 << "W1 W2 W3 X W7 R100=7 R100=-";
    QTest::newRow("reset with nothing read") << 4 << "W1 W2 W3 X F4 R0=- W4 W5 R4=4";
    QTest::newRow("reader stops at first not due") << 8 << "W1 W2 W5 R3=1 R3=2 R3=- R5=5";
    QTest::newRow("capacity 0 takes nothing") << 0 << "F1 R9=- N=0 O=0";
}

void TestZKFrameRing::operations()
{
    QFETCH(int, capacity);
    QFETCH(QString, script);
    ZKFrameRing ring(1, capacity);
    QCOMPARE(ring.capacity(), capacity);
    const QStringList tokens = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        const QChar op = token.at(0);
        const QString arg = token.mid(1);
        if (op == QLatin1Char('W')) {
            QVERIFY2(!ring.isFull(), qPrintable(token));
            QVERIFY2(writeEntry(ring, arg.toDouble()), qPrintable(token));
        } else if (op == QLatin1Char('F')) {
            // Full (waiting for the reader helps) only when it has slots at all.
            QVERIFY2(ring.isFull() == (capacity > 0), qPrintable(token));
            QVERIFY2(!writeEntry(ring, arg.toDouble()), qPrintable(token));
        } else if (op == QLatin1Char('R')) {
            const QStringList parts = arg.split(QLatin1Char('='));
            ZKFrameRing::Entry *e = ring.takeReadable(parts.at(0).toDouble());
            if (parts.at(1) == QLatin1String("-")) {
                QVERIFY2(!e, qPrintable(token));
            } else {
                QVERIFY2(e, qPrintable(token));
                QCOMPARE(e->pts, parts.at(1).toDouble());
                QVERIFY(e->inUse.load());
                QCOMPARE(e->tag, 1);
            }
        } else if (op == QLatin1Char('X')) {
            ring.reset();
        } else if (op == QLatin1Char('N')) {
            QCOMPARE(ring.newestPts(), arg.mid(1).toDouble());
        } else if (op == QLatin1Char('O')) {
            QCOMPARE(ring.oldestPts(), arg.mid(1).toDouble());
        } else {
            QFAIL(qPrintable(QStringLiteral("bad token ") + token));
        }
    }
}

void TestZKFrameRing::publishedFields()
{
    ZKFrameRing ring(2, 4);
    ZKFrameRing::Entry *e = ring.acquireWriteSlot(8);
    QVERIFY(e);
    QCOMPARE(e->size, 8);
    QVERIFY(!e->inUse.load());
    e->pts = 1.5;
    ring.publish();
    e = ring.acquireWriteSlot(100);
    QCOMPARE(e->size, 100);
    e->pts = 2.0;
    ring.publish();
    ZKFrameRing::Entry *r = ring.takeReadable(10);
    QCOMPARE(r->tag, 2);
    QCOMPARE(r->sequence, qint64(0));
    QCOMPARE(r->size, 8);
    r = ring.takeReadable(10);
    QCOMPARE(r->sequence, qint64(1));
    QCOMPARE(ring.pendingCount(), 0);
    QCOMPARE(ring.readCount(), qint64(2));
    QCOMPARE(ring.writeCount(), qint64(2));
}

// The writer resets and refills while the reader still holds an entry: the
// held entry keeps its contents until the reader calls again.
void TestZKFrameRing::resetKeepsHeldEntry()
{
    ZKFrameRing ring(1, 4);
    QVERIFY(writeEntry(ring, 1));
    QVERIFY(writeEntry(ring, 2));
    QVERIFY(writeEntry(ring, 3));
    ZKFrameRing::Entry *held = ring.takeReadable(1);
    QVERIFY(held);
    QCOMPARE(held->pts, 1.0);
    ring.reset();
    // Unread 2 and 3 are discarded but the reader has not moved yet, so the
    // writer may only use the free slot before it.
    int written = 0;
    for (int i = 0; i < 10; ++i)
        written += writeEntry(ring, 100 + i) ? 1 : 0;
    QCOMPARE(written, 1);
    QCOMPARE(held->pts, 1.0);
    QCOMPARE(int(held->data[0]), 1);
    ZKFrameRing::Entry *next = ring.takeReadable(1000);
    QVERIFY(next);
    QCOMPARE(next->pts, 100.0);
    // Now the old entries are gone and the writer has room again.
    QVERIFY(writeEntry(ring, 101));
    QVERIFY(writeEntry(ring, 102));
    QCOMPARE(ring.takeReadable(1000)->pts, 101.0);
}

void TestZKFrameRing::resizeDiscards()
{
    ZKFrameRing ring(1, 4);
    QVERIFY(writeEntry(ring, 1));
    QVERIFY(writeEntry(ring, 2));
    ring.resize(6);
    QCOMPARE(ring.capacity(), 6);
    QCOMPARE(ring.newestPts(), 0.0);
    QVERIFY(!ring.takeReadable(100));
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeEntry(ring, 10 + i));
    QCOMPARE(ring.takeReadable(100)->pts, 10.0);
    ring.clear();
    QCOMPARE(ring.capacity(), 0);
    QVERIFY(!ring.takeReadable(100));
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// A sanitizer's shadow memory faults in as the pictures are written.
constexpr bool kFaultsCounted = false;
#else
constexpr bool kFaultsCounted = true;
#endif

// Slots prepared for a picture size get their buffers once, already touched:
// writing pictures into them costs no page faults, on the first pass, after a
// reset and after a resize, which hands the buffers on.
void TestZKFrameRing::preparedSlots()
{
    constexpr int kLen = 3 * 1024 * 1024 + 1000; // a 1080p picture is 6 MiB
    ZKFrameRing ring(1, 6);
    ring.prepareSlots(kLen);
    long faults = -1;
    const std::set<const uchar *> first = writeThrough(ring, 6, kLen, &faults);
    QCOMPARE(int(first.size()), 6);
    // Untouched, each buffer would fault once per 4 KiB page: about 4600 in all.
    QVERIFY2(!kFaultsCounted || faults < 100, qPrintable(QString::number(faults)));

    ring.reset();
    QCOMPARE(writeThrough(ring, 12, kLen, &faults), first);
    QVERIFY2(!kFaultsCounted || faults < 100, qPrintable(QString::number(faults)));

    // Prepared again at the same size: nothing changes.
    ring.prepareSlots(kLen);
    QCOMPARE(writeThrough(ring, 6, kLen, &faults), first);

    // More slots keep the old buffers and add new ones.
    ring.resize(8);
    ring.prepareSlots(kLen);
    const std::set<const uchar *> more = writeThrough(ring, 8, kLen, &faults);
    QCOMPARE(int(more.size()), 8);
    QVERIFY(std::includes(more.begin(), more.end(), first.begin(), first.end()));
    QVERIFY2(!kFaultsCounted || faults < 100, qPrintable(QString::number(faults)));

    // Fewer slots keep some of them.
    ring.resize(3);
    ring.prepareSlots(kLen);
    const std::set<const uchar *> fewer = writeThrough(ring, 3, kLen, &faults);
    QCOMPARE(int(fewer.size()), 3);
    QVERIFY(std::includes(more.begin(), more.end(), fewer.begin(), fewer.end()));

    // Another size gets other buffers, touched as well.
    ring.prepareSlots(2 * kLen);
    writeThrough(ring, 3, 2 * kLen, &faults);
    QVERIFY2(!kFaultsCounted || faults < 100, qPrintable(QString::number(faults)));

    // Every buffer has room past its size for vector code.
    ZKFrameRing::Entry *e = ring.acquireWriteSlot(kLen);
    QVERIFY(e);
    QCOMPARE(e->size, kLen);
    QVERIFY(e->allocatedBytes >= qint64(kLen) + ZKFrameRing::kSlackBytes);
    QCOMPARE(quintptr(e->data.get()) % 64, quintptr(0));
}

// One writer and one reader in two threads, with frequent resets and buffer
// size changes. Every entry the reader gets must be complete (its bytes match
// its header) and newer than the previous one, and must stay intact until the
// reader's next call. Run it under ThreadSanitizer too.
void TestZKFrameRing::stress()
{
    constexpr qint64 kEntries = 200000;
    ZKFrameRing ring(1, 16);
    std::atomic<bool> writerDone{false};
    std::atomic<qint64> dropped{0};
    std::atomic<qint64> resets{0};

    std::thread writer([&] {
        qint64 n = 0;
        while (n < kEntries) {
            const int len = 64 + int(n % 3) * 200;
            ZKFrameRing::Entry *e = ring.acquireWriteSlot(len);
            if (!e) {
                dropped.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::yield();
                continue;
            }
            e->pts = double(n);
            e->width = len;
            e->frames = int(n);
            std::memset(e->data.get(), int(n % 251), static_cast<size_t>(len));
            ring.publish();
            ++n;
            if (n % 97 == 0) {
                ring.reset();
                resets.fetch_add(1, std::memory_order_relaxed);
            }
        }
        writerDone.store(true, std::memory_order_release);
    });

    qint64 taken = 0;
    double lastPts = -1;
    int failures = 0;
    ZKFrameRing::Entry *held = nullptr;
    int heldByte = -1;
    double heldPts = 0;
    const double clock = std::numeric_limits<double>::infinity();
    while (true) {
        const bool done = writerDone.load(std::memory_order_acquire);
        // The entry from the previous call must be intact still.
        if (held && (held->pts != heldPts || held->data[held->size - 1] != heldByte))
            ++failures;
        ZKFrameRing::Entry *e = ring.takeReadable(clock);
        held = nullptr;
        if (!e) {
            if (done)
                break;
            std::this_thread::yield();
            continue;
        }
        ++taken;
        const qint64 n = e->frames;
        const int expected = int(n % 251);
        if (e->pts != double(n) || e->size != e->width || e->pts <= lastPts)
            ++failures;
        for (int i = 0; i < e->size; i += 37)
            if (e->data[i] != expected) {
                ++failures;
                break;
            }
        lastPts = e->pts;
        held = e;
        heldByte = expected;
        heldPts = e->pts;
    }
    writer.join();
    QCOMPARE(failures, 0);
    QVERIFY(taken > 0);
    QVERIFY(resets.load() > 1000);
    qInfo() << "taken" << taken << "dropped attempts" << dropped.load() << "resets" << resets.load();
}

QTEST_APPLESS_MAIN(TestZKFrameRing)
#include "tst_zkframering.moc"
