/*
 * Tests ZKonlineFileSocket, which opens a remote video into a local cache file plus a ".seg" index
 * of downloaded byte ranges and serves reads from that cache, against the HTTPS service in
 * m_standIn whose media replies can be given faults. Most tests seed a synthetic video of a chosen
 * size, may add faults that start after the probe, open a reader and then check the cache bytes,
 * lastError() and the Range lines of the logged media requests. init() resets the service before
 * every slot, and each test takes a mark from requestCount() before opening so that
 * mediaRequests(mark) sees only its own traffic. The static helpers buildRequest, displayUrl and
 * seekTargetFor are checked directly without network, and benchmark compares the reader with curl
 * only when an environment variable is set.
 */
#include <QtTest>

#include "zkonlinefilesocket.h"
#include "zkservicestandin.h"
#include "zktestutils.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

// Registers the range list type so QFETCH can carry it through seekRule's data table.
Q_DECLARE_METATYPE(QList<ZKByteRange>)

namespace {

// Returns the whole content of the file, or an empty array when it cannot be opened, so a missing
// cache compares unequal to any non-empty expected bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a path under the scratch directory and deletes both the file and its ".seg" index, so a
// reader opening it starts with no cached ranges from an earlier test or run.
QString freshCachePath(const QString &name)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".seg"));
    return path;
}

// The Range line of a logged request, "" without one.
double median(QList<double> values)
{
    // Sorts the by-value copy, then takes the middle element for an odd count or the mean of the
    // two middle ones for an even count, and gives 0 for an empty list; for example {3,1,2,4}
    // sorts to {1,2,3,4}, n is 4, and the result is (2+3)/2 = 2.5.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2);
}

QString rangeOf(const ZKServiceStandIn::Request &request)
{
    // The head is split on '\n' only, so each line keeps its trailing '\r', which trimmed()
    // removes along with the space after the colon; the name is matched case-insensitively, mid(6)
    // skips "range:", and the first such line wins.
    for (const QByteArray &line : request.head.split('\n')) {
        if (line.toLower().startsWith("range:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    // An empty result never equals any "bytes=" text the tests compare against.
    return QString();
}

} // namespace

// QtTest runs the private slots in declaration order, feeding each slot ending in _data as the row
// table of the slot with the same name.
class TestZKOnlineFileSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void requestText();
    void downloadsTheWholeFile();
    void completeCacheOpensWithoutNetwork();
    void errorStatusThenRecovers();
    void wrongRepliesWriteNothing_data();
    void wrongRepliesWriteNothing();
    void openIsTheProbesAnswer_data();
    void openIsTheProbesAnswer();
    void inconsistentRangeIsAnError_data();
    void inconsistentRangeIsAnError();
    void stallResumesWhereTheDataStopped();
    void readFarBeyond4GiB();
    void openFailsWithoutTheQuery();
    void cancelWaitEndsAWaitingRead();
    void seekRule_data();
    void seekRule();
    void farReadMovesTheDownload_data();
    void farReadMovesTheDownload();
    void benchmark();

private:
    // curl's figures for the URL: with a range (from, to) unless from is -1,
    // into the file; false when curl failed.
    bool runCurl(const QString &url, const QString &outPath, qint64 from, qint64 to, double *totalS,
                 double *startTransferS);

    // A synthetic video of the size; its media URL.
    QString seedVideo(qint64 sizeBytes);
    // Makes the next media request (the probe) pass, then applies the fault
    // to the one after it.
    void faultAfterProbe(const QJsonObject &fault);
    // Returns the requests logged from index since onwards whose path starts with "/media", in log
    // order, so other traffic is dropped and at(0) is the reader's probe.
    QList<ZKServiceStandIn::Request> mediaRequests(int since);

    // One service serves the whole run: it is started once in initTestCase and reset before each
    // slot.
    ZKServiceStandIn m_standIn;
};

void TestZKOnlineFileSocket::initTestCase()
{
    // A failure here fails initTestCase, so QtTest runs none of the test slots, and the service's
    // own error text is the message.
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
}

void TestZKOnlineFileSocket::init()
{
    // A failed reset fails the slot about to run instead of letting it see faults or requests left
    // by the previous one.
    QVERIFY(m_standIn.reset());
}

QString TestZKOnlineFileSocket::seedVideo(qint64 sizeBytes)
{
    // The size goes in as a JSON double, which holds integers exactly up to 2^53, far beyond the 5
    // GiB used in readFarBeyond4GiB; the id is read from the first entry of the reply's "videos"
    // array.
    QJsonObject video{{"owner", "Ann"}, {"media", QJsonObject{{"synthetic", double(sizeBytes)}}}};
    const QJsonObject reply = m_standIn.seed(QJsonObject{{"videos", QJsonArray{video}}});
    const int videoId = reply.value(QStringLiteral("videos")).toArray().first().toInt();
    return m_standIn.mediaUrl(videoId, 1, 1800, ZKServiceStandIn::Scheme::Https);
}

void TestZKOnlineFileSocket::faultAfterProbe(const QJsonObject &fault)
{
    QVERIFY(m_standIn.addFault({{"path", "/media"}, {"count", 1}, {"headers", QJsonObject{}}}));
    // Works on a copy so the caller's object is untouched: the path is forced to "/media", and
    // count defaults to 1 unless the caller set one, as cancelWaitEndsAWaitingRead does with -1.
    QJsonObject second = fault;
    second.insert(QStringLiteral("path"), QStringLiteral("/media"));
    if (!second.contains(QStringLiteral("count")))
        second.insert(QStringLiteral("count"), 1);
    QVERIFY(m_standIn.addFault(second));
}

QList<ZKServiceStandIn::Request> TestZKOnlineFileSocket::mediaRequests(int since)
{
    QList<ZKServiceStandIn::Request> result;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since)) {
        if (request.path.startsWith(QStringLiteral("/media")))
            result << request;
    }
    return result;
}

// buildRequest returns the host without its port through the pointer while the Host header keeps
// the port, puts Range as bytes=from-to with inclusive ends, and keeps the query percent-encoded
// as given.
void TestZKOnlineFileSocket::requestText()
{
    QString host;
    const QByteArray text = ZKonlineFileSocket::buildRequest(
        QUrl(QStringLiteral("https://media.example:8443/v/1/1?sig=a%2Fb&e=9")), &host, 0, 1);
    QCOMPARE(host, QStringLiteral("media.example"));
    QCOMPARE(text, QByteArray("GET /v/1/1?sig=a%2Fb&e=9 HTTP/1.1\r\n"
                              "User-Agent: Mozilla/5.0\r\n"
                              "Host: media.example:8443\r\n"
                              "Connection: keep-alive\r\n"
                              "Range: bytes=0-1\r\n"
                              "Accept: */*\r\n\r\n"));
    // from and to of -1 leave out the Range header, a null host pointer is accepted, and an empty
    // path becomes "/".
    QCOMPARE(ZKonlineFileSocket::buildRequest(QUrl(QStringLiteral("http://h")), nullptr, -1, -1),
             QByteArray("GET / HTTP/1.1\r\nUser-Agent: Mozilla/5.0\r\nHost: h\r\nConnection: keep-alive\r\n"
                        "Accept: */*\r\n\r\n"));
    // displayUrl drops user info, query and fragment but keeps scheme, host, port and path.
    QCOMPARE(ZKonlineFileSocket::displayUrl(QUrl(QStringLiteral("https://u:p@h:1/a/b?sig=secret#x"))),
             QStringLiteral("https://h:1/a/b"));
}

void TestZKOnlineFileSocket::downloadsTheWholeFile()
{
    // 3 MiB plus 12345 bytes is 3158073, which is not a multiple of a MiB, so the download ends on
    // a partial chunk.
    constexpr qint64 kSize = 3 * 1024 * 1024 + 12345;
    const QString url = seedVideo(kSize);
    const QString cachePath = freshCachePath(QStringLiteral("whole.bin"));
    const int mark = m_standIn.requestCount();
    ZKonlineFileSocket reader;
    QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
    QVERIFY2(reader.open(ZKVideoSource(QUrl(url), 7), cachePath), qPrintable(reader.lastError().message));
    QCOMPARE(reader.type(), 10);
    QCOMPARE(reader.size(), kSize);
    QCOMPARE(reader.cachePath(), cachePath);
    // The cache file has the full remote size straight after open, before the download has
    // finished.
    QCOMPARE(QFileInfo(cachePath).size(), kSize);
    // A read in the middle waits for its bytes.
    QByteArray out;
    // Both ends of read are inclusive, so 2000000 to 2000999 is 1000 bytes, and the call blocks
    // until the download has written them.
    QVERIFY(reader.read(2000000, 2000999, &out));
    QCOMPARE(out, ZKServiceStandIn::syntheticBytes(2000000, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(complete.first().first().toString(), cachePath);
    // After emitting completelyCached the reader closes itself; the test only waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isOpen(), 30000);
    QVERIFY(reader.isCompletelyCached());
    QCOMPARE(fileBytes(cachePath), ZKServiceStandIn::syntheticBytes(0, kSize));
    // The index then holds one inclusive range per line, here the single line "0,3158072\n".
    QCOMPARE(fileBytes(cachePath + QStringLiteral(".seg")), QByteArray("0,") + QByteArray::number(kSize - 1) + '\n');
    const QList<ZKServiceStandIn::Request> requests = mediaRequests(mark);
    QVERIFY(requests.size() >= 2);
    // The probe asks for bytes 0-1 and the download asks for the whole file from 0 to the last
    // byte, 3158072.
    QCOMPARE(rangeOf(requests.at(0)), QStringLiteral("bytes=0-1"));
    QCOMPARE(rangeOf(requests.at(1)), QStringLiteral("bytes=0-%1").arg(kSize - 1));
    // The end of the file is cut to the last byte; beyond it nothing.
    QVERIFY(reader.read(kSize - 10, kSize + 100, &out));
    QCOMPARE(out, ZKServiceStandIn::syntheticBytes(kSize - 10, 10));
    // A read starting at kSize has no byte to return and fails.
    QVERIFY(!reader.read(kSize, kSize + 10, &out));
}

void TestZKOnlineFileSocket::completeCacheOpensWithoutNetwork()
{
    constexpr qint64 kSize = 300000;
    const QString url = seedVideo(kSize);
    const QString cachePath = freshCachePath(QStringLiteral("complete.bin"));
    {
        ZKonlineFileSocket reader;
        QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
        QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    }
    const int mark = m_standIn.requestCount();
    const int connections = m_standIn.connectionCount();
    ZKonlineFileSocket reader;
    QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    QCOMPARE(reader.size(), kSize);
    // completelyCached is still emitted when the cache was already full at open.
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 30000);
    QCOMPARE(complete.first().first().toString(), cachePath);
    QByteArray out;
    QVERIFY(reader.read(0, kSize - 1, &out));
    QCOMPARE(out, ZKServiceStandIn::syntheticBytes(0, kSize));
    // Neither a request nor a connection was made, so the size came from the cache and no probe
    // was sent.
    QCOMPARE(m_standIn.requestCount(), mark);
    QCOMPARE(m_standIn.connectionCount(), connections);
}

void TestZKOnlineFileSocket::errorStatusThenRecovers()
{
    constexpr qint64 kSize = 500000;
    const QString url = seedVideo(kSize);
    // The probe passes and the download's first request gets 404; the test then expects the reader
    // to retry until the whole file is cached.
    faultAfterProbe({{"status", 404}});
    const QString cachePath = freshCachePath(QStringLiteral("status.bin"));
    ZKonlineFileSocket reader;
    QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    // The 404 stays recorded in lastError() after the retry has succeeded, with code 1.
    QCOMPARE(reader.lastError().message, QStringLiteral("HTTP Status:404"));
    QCOMPARE(reader.lastError().code, 1);
    QCOMPARE(fileBytes(cachePath), ZKServiceStandIn::syntheticBytes(0, kSize));
}

void TestZKOnlineFileSocket::wrongRepliesWriteNothing_data()
{
    // In one row the service ignores the Range and answers 200 with the whole file; in the other
    // it answers with a range one byte off.
    QTest::addColumn<QString>("fault");
    QTest::newRow("whole file with 200") << QStringLiteral("ignore_range");
    QTest::newRow("range one byte off") << QStringLiteral("wrong_range");
}

void TestZKOnlineFileSocket::wrongRepliesWriteNothing()
{
    QFETCH(QString, fault);
    constexpr qint64 kSize = 400000;
    const QString url = seedVideo(kSize);
    faultAfterProbe({{fault, true}});
    const QString cachePath = freshCachePath(QStringLiteral("wrong.bin"));
    ZKonlineFileSocket reader;
    QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(reader.lastError().code, 1);
    // Bytes of the wrong reply never reached the cache.
    QCOMPARE(fileBytes(cachePath), ZKServiceStandIn::syntheticBytes(0, kSize));
}

// open() answers with the probe's outcome, also when the thread that opens
// gets to look at it only after the download's first request has failed (a
// busy machine): that error belongs to the download, which retries.
void TestZKOnlineFileSocket::openIsTheProbesAnswer_data()
{
    // Rows give the fault for the download's first request: a 200 ignoring the range, or a 404.
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("whole file with 200") << QJsonObject{{"ignore_range", true}};
    QTest::newRow("status 404") << QJsonObject{{"status", 404}};
}

void TestZKOnlineFileSocket::openIsTheProbesAnswer()
{
    QFETCH(QJsonObject, fault);
    constexpr qint64 kSize = 400000;
    const QString url = seedVideo(kSize);
    // Only the request after the probe is faulted, so open's own answer comes from a probe that
    // succeeds.
    faultAfterProbe(fault);
    const QString cachePath = freshCachePath(QStringLiteral("late.bin"));
    ZKonlineFileSocket reader;
    QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
    // The opening thread is busy in long stretches while it waits, as when
    // other work shares its processor: the probe's news reaches it late.
    std::atomic<bool> faultSeen{false};
    QTimer busy;
    // The timer can fire only while open lets the thread's events run, so a true faultSeen later
    // also shows that open runs the event loop while it waits.
    connect(&busy, &QTimer::timeout, this, [&] {
        QElapsedTimer spell;
        spell.start();
        // Each spell blocks the opening thread for up to 3 s, polling lastError(), and ends early
        // once the download has recorded its error.
        while (spell.elapsed() < 3000 && reader.lastError().code == 0)
            QThread::msleep(5);
        // Atomic because the flag is written inside the lambda and read after open returns.
        faultSeen = reader.lastError().code != 0;
    });
    busy.start(0);
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    // Stopped straight after open so later waits in this test are not blocked.
    busy.stop();
    // The download's error was recorded before open returned, yet open still returned true and the
    // size is known.
    QVERIFY(faultSeen.load());
    QCOMPARE(reader.size(), kSize);
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(fileBytes(cachePath), ZKServiceStandIn::syntheticBytes(0, kSize));
}

// A reply whose Content-Range does not lie within the range asked for is an
// error before any arithmetic on its positions: nothing of it is written, and
// the range is asked for again.
void TestZKOnlineFileSocket::inconsistentRangeIsAnError_data()
{
    QTest::addColumn<QString>("contentRange");
    // An empty contentLength means the row sets no content_length override.
    QTest::addColumn<QString>("contentLength");

    constexpr qint64 kSize = 1000;
    // An end of 9223372036854775807, the largest qint64, overflows as soon as 1 is added to it to
    // get a length; the reply must be rejected before that sum.
    QTest::newRow("end at the largest position")
        << QStringLiteral("bytes 0-9223372036854775807/%1").arg(kSize) << QString();
    // A length that agrees with the range: only the range tells it is wrong.
    QTest::newRow("end beyond the file") << QStringLiteral("bytes 0-%1/%1").arg(kSize)
                                         << QString::number(kSize + 1);
    // An end of 4294967295 with a length of 4294967296 both wrap in 32 bits, to 0xFFFFFFFF and 0,
    // so only 64-bit checks against the 1000-byte file catch them.
    QTest::newRow("end far beyond the file") << QStringLiteral("bytes 0-4294967295/%1").arg(kSize)
                                             << QStringLiteral("4294967296");
}

void TestZKOnlineFileSocket::inconsistentRangeIsAnError()
{
    QFETCH(QString, contentRange);
    QFETCH(QString, contentLength);
    constexpr qint64 kSize = 1000;
    const QString url = seedVideo(kSize);
    // The fault changes only the Content-Range header, plus the length when the row gives one.
    QJsonObject fault{{"headers", QJsonObject{{"Content-Range", contentRange}}}};
    if (!contentLength.isEmpty())
        fault.insert(QStringLiteral("content_length"), contentLength);
    faultAfterProbe(fault);
    const QString cachePath = freshCachePath(QStringLiteral("range.bin"));
    const int mark = m_standIn.requestCount();
    ZKonlineFileSocket reader;
    QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    QCOMPARE(reader.size(), kSize);
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    // The message quotes the Content-Range text exactly as the reply sent it.
    QCOMPARE(reader.lastError().message, QStringLiteral("Unexpected Content-Range:") + contentRange);
    QCOMPARE(reader.lastError().code, 1);
    QCOMPARE(fileBytes(cachePath), ZKServiceStandIn::syntheticBytes(0, kSize));
    // The faulty reply was dropped and the same range asked for again.
    const QList<ZKServiceStandIn::Request> requests = mediaRequests(mark);
    // The logged requests must include the probe, the faulty reply and the repeat.
    QVERIFY(requests.size() >= 3);
    QCOMPARE(rangeOf(requests.at(1)), QStringLiteral("bytes=0-%1").arg(kSize - 1));
    QCOMPARE(rangeOf(requests.at(2)), QStringLiteral("bytes=0-%1").arg(kSize - 1));
}

void TestZKOnlineFileSocket::stallResumesWhereTheDataStopped()
{
    constexpr qint64 kSize = 1000000;
    const QString url = seedVideo(kSize);
    // The reply stops after its head and 200000 body bytes, longer than the
    // reader waits.
    faultAfterProbe({{"stall_at", 200000}, {"stall_ms", 9000}});
    const QString cachePath = freshCachePath(QStringLiteral("stall.bin"));
    const int mark = m_standIn.requestCount();
    ZKonlineFileSocket reader;
    QSignalSpy complete(&reader, &ZKonlineFileSocket::completelyCached);
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(fileBytes(cachePath), ZKServiceStandIn::syntheticBytes(0, kSize));
    const QList<ZKServiceStandIn::Request> requests = mediaRequests(mark);
    // The logged requests must include the probe, the stalled request and the resumed one.
    QVERIFY(requests.size() >= 3);
    // The third asks for the rest, from where the data stopped.
    const QString resumed = rangeOf(requests.at(2));
    // A start other than 0 shows that the 200000 bytes already received were kept rather than
    // fetched again, and the end must be the last byte, 999999.
    QVERIFY2(resumed.startsWith(QStringLiteral("bytes=")) && !resumed.startsWith(QStringLiteral("bytes=0-")),
             qPrintable(resumed));
    QVERIFY2(resumed.endsWith(QStringLiteral("-%1").arg(kSize - 1)), qPrintable(resumed));
}

void TestZKOnlineFileSocket::readFarBeyond4GiB()
{
    // 5 GiB is 5368709120 bytes, so positions need more than 32 bits.
    const qint64 size = qint64(5) << 30;
    const QString url = seedVideo(size);
    const QString cachePath = freshCachePath(QStringLiteral("big.bin"));
    ZKonlineFileSocket reader;
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    QCOMPARE(reader.size(), size);
    // 9 << 29 is 4831838208, plus 12345 gives 4831850553.
    const qint64 pos = (qint64(9) << 29) + 12345; // 4.5 GiB and a bit
    QByteArray out;
    // The inclusive range pos to pos+65535 is 65536 bytes.
    QVERIFY(reader.read(pos, pos + 65535, &out));
    QCOMPARE(out, ZKServiceStandIn::syntheticBytes(pos, 65536));
    // The download moved to 512 KiB before the read.
    QCOMPARE(reader.segments().last().start, pos - ZKonlineFileSocket::kSeekBackBytes);
    reader.close();
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isOpen(), 30000);
    // Removed here because the cache file has the full 5 GiB size.
    QFile::remove(cachePath);
}

void TestZKOnlineFileSocket::openFailsWithoutTheQuery()
{
    const QString url = m_standIn.refusedUrl(QStringLiteral("/media/1/1?sig=topsecret"));
    const QString cachePath = freshCachePath(QStringLiteral("refused.bin"));
    ZKonlineFileSocket reader;
    // open fails when the connection to this URL is refused.
    QVERIFY(!reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    QCOMPARE(reader.lastError().code, 1);
    QCOMPARE(reader.lastError().message,
             QStringLiteral("Open failed, url:") + QUrl(url).adjusted(QUrl::RemoveQuery).toString());
    QVERIFY(!reader.lastError().message.contains(QStringLiteral("topsecret")));
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isOpen(), 30000);
    // A failed open leaves the size at 0.
    QVERIFY(reader.size() == 0);
}

// A read whose bytes do not come returns false soon after cancelWait(); a
// cancel given before a read does not end that read.
void TestZKOnlineFileSocket::cancelWaitEndsAWaitingRead()
{
    constexpr qint64 kSize = 200000;
    const QString url = seedVideo(kSize);
    // After the probe, media replies are delayed 4000 ms, with count -1 passed through unchanged
    // instead of the default 1.
    faultAfterProbe({{"delay_ms", 4000}, {"count", -1}});
    const QString cachePath = freshCachePath(QStringLiteral("cancel.bin"));
    ZKonlineFileSocket reader;
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    // A cancel given before read starts must not end it; elapsedMs >= 300 below checks that.
    reader.cancelWait();
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // The timer has the reader as context and fires on this thread while read is waiting, so read
    // must let the thread's events run during its wait.
    QTimer::singleShot(300, &reader, [&reader] { reader.cancelWait(); });
    QVERIFY(!reader.read(1000, 1999, &out));
    const qint64 elapsedMs = clock.elapsed();
    qInfo("read returned %lld ms after it began, cancel at 300 ms", elapsedMs);
    QVERIFY(elapsedMs >= 300);
    // Generous for a loaded machine; the read wakes every 500 ms.
    QVERIFY2(elapsedMs < 3000, qPrintable(QString::number(elapsedMs)));
    QVERIFY(out.isEmpty());
    // Faults are cleared so that close and later tests do not meet delayed replies.
    QVERIFY(m_standIn.clearFaults());
    reader.close();
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isOpen(), 30000);
}

// Where a read that is not cached moves the download (-1: it waits).
void TestZKOnlineFileSocket::seekRule_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("downloadPos");
    QTest::addColumn<QList<ZKByteRange>>("overlapping");
    QTest::addColumn<qint64>("target");
    // The threshold is exactly 3 MiB ahead of the download: at 3145728 bytes ahead the read waits,
    // at one byte more it moves to pos minus 524288.
    constexpr qint64 kMiB = 1 << 20;
    const QList<ZKByteRange> none;
    QTest::newRow("4 MiB ahead moves to 512 KiB before") << 5 * kMiB << kMiB << none << 5 * kMiB - 524288;
    QTest::newRow("2 MiB ahead waits") << 3 * kMiB << kMiB << none << qint64(-1);
    QTest::newRow("3 MiB ahead waits") << kMiB + 3145728 << kMiB << none << qint64(-1);
    QTest::newRow("3 MiB and a byte ahead moves") << kMiB + 3145729 << kMiB << none << kMiB + 3145729 - 524288;
    QTest::newRow("at the download waits") << kMiB << kMiB << none << qint64(-1);
    // The only cached range starts at 8 MiB - 524288, so 100000 is not in a run reaching the
    // download; 100000 - 524288 is negative and the target is clamped to 0.
    QTest::newRow("position 100000 moves to 0")
        << qint64(100000) << 8 * kMiB << QList<ZKByteRange>{{8 * kMiB - 524288, 8 * kMiB - 1}} << qint64(0);
    // Position 100000 lies in a cached run that ends just before the download position, so the
    // download is not moved.
    QTest::newRow("in the run leading to the download waits")
        << qint64(100000) << 8 * kMiB << QList<ZKByteRange>{{0, 8 * kMiB - 1}} << qint64(-1);
    // The run holding 2 MiB stops at 2 MiB + 9 and the next begins at 3 MiB, so the download at 8
    // MiB would never fill the gap and it moves to 2 MiB - 524288.
    QTest::newRow("a gap before the download moves")
        << 2 * kMiB << 8 * kMiB << QList<ZKByteRange>{{0, 2 * kMiB + 9}, {3 * kMiB, 8 * kMiB - 1}}
        << 2 * kMiB - 524288;
    QTest::newRow("beyond 4 GiB moves") << (qint64(9) << 29) << kMiB << none << (qint64(9) << 29) - 524288;
}

void TestZKOnlineFileSocket::seekRule()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, downloadPos);
    QFETCH(QList<ZKByteRange>, overlapping);
    QFETCH(qint64, target);
    // seekTargetFor is static and needs no network; -1 means keep the download where it is and
    // wait.
    QCOMPARE(ZKonlineFileSocket::seekTargetFor(pos, downloadPos, overlapping), target);
}

void TestZKOnlineFileSocket::farReadMovesTheDownload_data()
{
    QTest::addColumn<qint64>("aheadBytes");
    QTest::addColumn<bool>("moves");
    QTest::newRow("4 MiB ahead moves") << qint64(4 << 20) << true;
    QTest::newRow("2 MiB ahead waits") << qint64(2 << 20) << false;
}

void TestZKOnlineFileSocket::farReadMovesTheDownload()
{
    QFETCH(qint64, aheadBytes);
    QFETCH(bool, moves);
    // 16 MiB is large enough for a read 4 MiB ahead to land far from the trickling download.
    constexpr qint64 kSize = 16 << 20;
    const QString url = seedVideo(kSize);
    // The first download trickles, so its position stays near the start.
    faultAfterProbe({{"drip", 16384}, {"drip_ms", 50}});
    const QString cachePath = freshCachePath(QStringLiteral("seek.bin"));
    const int mark = m_standIn.requestCount();
    ZKonlineFileSocket reader;
    QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
    // The offset is taken from the download position at the time open returns.
    const qint64 pos = reader.downloadPos() + aheadBytes;
    if (!moves)
        QTimer::singleShot(1500, &reader, [&reader] { reader.cancelWait(); });
    QByteArray out;
    QCOMPARE(reader.read(pos, pos + 999, &out), moves);
    const QList<ZKServiceStandIn::Request> requests = mediaRequests(mark);
    // A moved download asks from kSeekBackBytes before pos up to the last byte.
    const QString movedRange = QStringLiteral("bytes=%1-%2").arg(pos - ZKonlineFileSocket::kSeekBackBytes).arg(kSize - 1);
    bool moved = false;
    for (const ZKServiceStandIn::Request &request : requests)
        moved = moved || rangeOf(request) == movedRange;
    QCOMPARE(moved, moves);
    if (moves)
        QCOMPARE(out, ZKServiceStandIn::syntheticBytes(pos, 1000));
    else
        QCOMPARE(requests.size(), 2); // the probe and the trickling download
    reader.close();
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isOpen(), 30000);
}

bool TestZKOnlineFileSocket::runCurl(const QString &url, const QString &outPath, qint64 from, qint64 to,
                                     double *totalS, double *startTransferS)
{
    // curl writes the bytes to outPath and prints only the -w figures, total time and time to
    // first byte in seconds, on standard output.
    QStringList args{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--cacert"),
                     m_standIn.caCertificatePath(), QStringLiteral("-o"), outPath, QStringLiteral("-w"),
                     QStringLiteral("%{time_total} %{time_starttransfer}")};
    if (from >= 0)
        args << QStringLiteral("-r") << QStringLiteral("%1-%2").arg(from).arg(to);
    args << url;
    QProcess curl;
    curl.start(QStringLiteral("/usr/bin/curl"), args);
    // A 10-minute timeout, a crash or a non-zero exit all count as failure.
    if (!curl.waitForFinished(600000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
        qWarning("curl failed: %s", curl.readAllStandardError().constData());
        return false;
    }
    // The output must split into exactly two numbers, otherwise nothing is written to the
    // out-parameters.
    const QList<QByteArray> figures = curl.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return false;
    *totalS = figures.at(0).toDouble();
    *startTransferS = figures.at(1).toDouble();
    return true;
}

// Throughput and seek latency of the reader against curl on the same URL,
// measured in the same run. Prints the figures; asserts only correctness.
void TestZKOnlineFileSocket::benchmark()
{
    // Skipped unless the environment variable is set, so ordinary runs stay short.
    if (qEnvironmentVariableIsEmpty("KELVANE_ONLINE_BENCHMARK"))
        QSKIP("benchmark: set KELVANE_ONLINE_BENCHMARK=1 to run it");
    constexpr qint64 kSize = qint64(256) << 20;
    constexpr qint64 kCachedBytes = qint64(16) << 20;
    constexpr qint64 kSeekAhead = qint64(128) << 20;
    constexpr qint64 kReadBytes = 65536;
    constexpr int kSeeks = 10;
    // Rates are in decimal megabytes: 268435456 bytes is about 268.4 MB.
    const double mb = double(kSize) / 1e6;
    const QString url = seedVideo(kSize);
    const QString curlPath = freshCachePath(QStringLiteral("bench-curl.bin"));

    // Throughput: curl, the reader into a fresh cache, curl again.
    QList<double> curlRates;
    double readerRate = 0;
    // Rounds 0 and 2 run curl and round 1 runs the reader, so the reader's figure sits between two
    // curl figures.
    for (int round = 0; round < 3; ++round) {
        if (round == 1) {
            const QString cachePath = freshCachePath(QStringLiteral("bench-cache.bin"));
            QElapsedTimer clock;
            clock.start();
            ZKonlineFileSocket reader;
            QSignalSpy cached(&reader, &ZKonlineFileSocket::completelyCached);
            QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
            QTRY_VERIFY_WITH_TIMEOUT(cached.count() == 1, 600000);
            // The reader's time includes open and its probe as well as the transfer.
            const double seconds = clock.nsecsElapsed() / 1e9;
            readerRate = mb / seconds;
            QTRY_VERIFY_WITH_TIMEOUT(!reader.isOpen(), 30000);
            QFile cache(cachePath);
            QVERIFY(cache.open(QIODevice::ReadOnly));
            // The last 64 KiB are checked so a short or misplaced download cannot pass.
            QVERIFY(cache.seek(kSize - 65536));
            QCOMPARE(cache.read(65536), ZKServiceStandIn::syntheticBytes(kSize - 65536, 65536));
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        double totalS = 0;
        double startS = 0;
        QVERIFY(runCurl(url, curlPath, -1, -1, &totalS, &startS));
        const double seconds = clock.nsecsElapsed() / 1e9;
        QCOMPARE(QFileInfo(curlPath).size(), kSize);
        curlRates << mb / seconds;
        QFile::remove(curlPath);
    }
    // Only the two curl rounds are averaged; the reader's rate is compared to that mean.
    const double curlRate = (curlRates.at(0) + curlRates.at(1)) / 2;
    qInfo("throughput: reader %.1f MB/s; curl %.1f and %.1f MB/s (mean %.1f); ratio %.2f", readerRate,
          curlRates.at(0), curlRates.at(1), curlRate, readerRate / curlRate);

    // Seeks: the first 16 MiB cached, a 64 KiB read 128 MiB ahead in an
    // uncached region.
    const QString cachePath = freshCachePath(QStringLiteral("bench-seek.bin"));
    {
        QFile data(cachePath);
        QVERIFY(data.open(QIODevice::WriteOnly));
        // Only the first 16 MiB hold real data; resize then pads the file to the remote size.
        QCOMPARE(data.write(ZKServiceStandIn::syntheticBytes(0, kCachedBytes)), kCachedBytes);
        // The file's size is the remote size, or the probe takes it for a
        // changed file.
        QVERIFY(data.resize(kSize));
    }
    QList<double> readerMs;
    QList<double> curlMs;
    for (int i = 0; i < kSeeks; ++i) {
        {
            // The index is rewritten every round to claim only the first 16 MiB, so each open sees
            // the same cached state whatever the previous reader downloaded.
            QFile index(cachePath + QStringLiteral(".seg"));
            QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write(QByteArray::number(0) + ',' + QByteArray::number(kCachedBytes - 1) + '\n');
        }
        // pos is 144 MiB plus i * 6 MiB; for i = 9 it is 198 MiB, leaving room for the 64 KiB read
        // within the 256 MiB file.
        const qint64 pos = kCachedBytes + kSeekAhead + i * (qint64(6) << 20);
        ZKonlineFileSocket reader;
        QVERIFY(reader.open(ZKVideoSource(QUrl(url), 7), cachePath));
        // Checks that 2 MiB before pos is still uncached, so the timed read really has to fetch
        // from the network.
        QVERIFY(reader.nextMissingRange(pos - (2 << 20)).start <= pos - (2 << 20));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(reader.read(pos, pos + kReadBytes - 1, &out));
        // The time covers only the read, after open has returned.
        readerMs << clock.nsecsElapsed() / 1e6;
        QCOMPARE(out, ZKServiceStandIn::syntheticBytes(pos, kReadBytes));
        reader.close();
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isOpen(), 30000);

        double totalS = 0;
        double startS = 0;
        QVERIFY(runCurl(url, curlPath, pos, pos + kReadBytes - 1, &totalS, &startS));
        // curl's time to first byte is the figure compared, not its total time.
        curlMs << startS * 1000;
    }
    // Medians limit the effect of a single slow round on the ratio, with min and max printed
    // beside them.
    qInfo("seek, 64 KiB read 128 MiB ahead: reader median %.1f ms (min %.1f, max %.1f); "
          "curl time_starttransfer median %.1f ms; ratio %.2f",
          median(readerMs), *std::min_element(readerMs.begin(), readerMs.end()),
          *std::max_element(readerMs.begin(), readerMs.end()), median(curlMs), median(readerMs) / median(curlMs));
    QFile::remove(curlPath);
    QFile::remove(cachePath);
    QFile::remove(cachePath + QStringLiteral(".seg"));
}

// Runs the tests without a GUI application object, which is enough for the sockets, timers and
// event loop used here.
QTEST_GUILESS_MAIN(TestZKOnlineFileSocket)
#include "tst_zkonlinefilesocket.moc"
