/*
 * Drives ZKVideoUploader, which uploads on its own thread, against ZKServiceStandIn: an announce
 * ("videoInitUpload"), a request for the upload URL, and then one PUT per part of kPartSize bytes
 * with "Expect: 100-continue". The answer checks use the reply ETag, and parts already counted by
 * the service are skipped on resume. runUpload starts a run, waits for uploadFinished and for the
 * thread, and collects every progress report into m_reports. A message handler gathers all log
 * output into g_log, which init clears along with a fresh request mark. The tests check the log
 * text, the requests the server saw and the assembled file it reports. Static helpers for part
 * offsets, URL parsing and reply parsing are tested directly.
 */
#include "zknetinterface.h"
#include "zksession.h"
#include "zkservicestandin.h"
#include "zkstandinsession.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkvideouploader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Every message of the run, for the checks on the log.
QMutex g_logMutex;
// Guarded by g_logMutex because the upload thread logs while the test thread reads and clears the
// list.
QStringList g_log;
// The handler installed before collectMessages; restored in cleanupTestCase.
QtMessageHandler g_previousHandler = nullptr;

// The lock is released before forwarding, so the earlier handler never runs under g_logMutex.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&g_logMutex);
        g_log << message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QString logText()
{
    QMutexLocker locker(&g_logMutex);
    return g_log.join(QLatin1Char('\n'));
}

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A real (probeable) video padded with a byte pattern to exactly `size` bytes;
// an empty file for size 0. Every file made differs from the ones before, so
// that the service does not take it for an earlier upload.
QString makeVideo(const QString &name, qint64 size)
{
    // A run counter plus the low 16 bits of the process id, so two files made in one run, or in
    // runs of different processes, differ in their padding.
    static int made = 0;
    const int salt = ++made + int(QCoreApplication::applicationPid() & 0xFFFF);
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile::remove(path);
    // Size 0 makes an empty file without calling ffmpeg, so the "empty" case of partSizes can have
    // no parts.
    if (size == 0) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }
    // A two-second 160x120 lossless test clip gives the file a real, probeable duration; an ffmpeg
    // failure returns an empty path, which the callers check.
    if (!ZKTest::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                            "-c:v", "ffv1", path}))
        return QString();
    QFile file(path);
    // The encoded clip must fit the wanted size, since the padding can only add bytes.
    if (!file.open(QIODevice::ReadWrite) || file.size() > size)
        return QString();
    QByteArray pad(size - file.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < pad.size(); ++i)
        pad[i] = char((i * 131) ^ (i >> 9) ^ (i >> 17) ^ salt);
    // The salt also in the first pad bytes, for pads shorter than its period.
    for (int i = 0; i < 4 && i < pad.size(); ++i)
        pad[i] = char(salt >> (8 * i));
    // The pad goes after the clip, so the clip stays readable and the total is exactly size bytes.
    file.seek(file.size());
    file.write(pad);
    return path;
}

} // namespace

class TestZKVideoUploader : public QObject
{
    Q_OBJECT

private:
    // One progress emission: its fraction and its text.
    struct Report
    {
        double fraction = 0.0;
        QString text;
    };

    std::unique_ptr<ZKSession> session();
    // Uploads the file and waits for the end of the run.
    bool runUpload(ZKVideoUploader &uploader, const QString &path);
    QList<ZKServiceStandIn::Request> putsSinceMark();
    QJsonObject videoOnService(int videoId);

    ZKServiceStandIn m_standIn;
    // Request count taken in init; putsSinceMark and the per-test checks only look at requests
    // after it.
    int m_mark = 0;
    // Filled by runUpload, or by stopDuringAPart's own handler; cleared at the start of each run.
    QList<Report> m_reports;

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void partSizes_data();
    void partSizes();
    void resumption_data();
    void resumption();
    void offsetsBeyondTwoGigabytes();
    void faults_data();
    void faults();
    void storageFailures_data();
    void storageFailures();
    void stopDuringAPart();
    void stopDuringTheAnnounce();
    void stopRightAfterTheStart();
    void unreadableFile();
    void corruptFileEndsTheRun();
    void startRefusals_data();
    void startRefusals();
    void urlTakenApart_data();
    void urlTakenApart();
    void replyHeads_data();
    void replyHeads();
};

std::unique_ptr<ZKSession> TestZKVideoUploader::session()
{
    return ZKStandInSession::make(m_standIn, QStringLiteral("ann"));
}

bool TestZKVideoUploader::runUpload(ZKVideoUploader &uploader, const QString &path)
{
    // Cleared and reconnected per run; the disconnect at the end keeps a second run on the same
    // uploader from reporting twice.
    m_reports.clear();
    connect(&uploader, &ZKVideoUploader::progress, this,
            [this](double fraction, const QString &text) { m_reports.append({fraction, text}); });
    // The spy is made before the start, so a signal emitted at once is not missed.
    QSignalSpy finished(&uploader, &ZKVideoUploader::uploadFinished);
    // The session lives until this function returns, which is after the thread has been waited
    // for.
    std::unique_ptr<ZKSession> owner = session();
    if (!uploader.startUpload(path, owner.get()))
        return false;
    // wait() is false when the signal came before it was called, so a non-empty spy still counts
    // as finished.
    if (!finished.wait(120000) && finished.isEmpty())
        return false;
    uploader.wait(20000);
    // Delivers progress reports queued from the upload thread before the slot is disconnected.
    QCoreApplication::processEvents();
    disconnect(&uploader, &ZKVideoUploader::progress, this, nullptr);
    return true;
}

QList<ZKServiceStandIn::Request> TestZKVideoUploader::putsSinceMark()
{
    QList<ZKServiceStandIn::Request> puts;
    // Only PUT requests count: each one carries one part.
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(m_mark))
        if (request.method == QLatin1String("PUT"))
            puts << request;
    return puts;
}

QJsonObject TestZKVideoUploader::videoOnService(int videoId)
{
    // Looks the video up by id in the server's state; an empty object comes back when none
    // matches, so value() then gives empty strings and zeros.
    for (const QJsonValue &video : m_standIn.state().value(QStringLiteral("videos")).toArray())
        if (video.toObject().value(QStringLiteral("id")).toInt() == videoId)
            return video.toObject();
    return {};
}

void TestZKVideoUploader::initTestCase()
{
    // Installed before anything runs, so messages from the start-up are collected as well.
    g_previousHandler = qInstallMessageHandler(collectMessages);
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    QVERIFY(m_standIn.seed(parse(R"({"users": [{"name": "Ann", "password": "a", "time_left": 100000}]})"))
                .value(QStringLiteral("ok"))
                .toBool());
    // 30 seconds for network waits; the delayed faults below stay under it, apart from the
    // one-minute announce delay that stopDuringTheAnnounce cuts short.
    ZKNetInterface::setWaitTimeoutMs(30000);
}

void TestZKVideoUploader::init()
{
    QVERIFY(m_standIn.clearFaults());
    // faults and storageFailures shorten these waits, so each test starts from the defaults again.
    ZKVideoUploader::setContinueWaitMs(30000);
    ZKVideoUploader::setRepeatPauseMs(ZKVideoUploader::kRepeatPauseMs);
    m_mark = m_standIn.requestCount();
    QMutexLocker locker(&g_logMutex);
    g_log.clear();
}

void TestZKVideoUploader::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

// ---- parts

void TestZKVideoUploader::partSizes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("partSizes");
    // 5242880 bytes is one part: a file of that size is one part, one byte more gives a second
    // part of 1 byte, and an empty file gives none.
    QTest::newRow("empty") << qint64(0) << QList<qint64>{};
    QTest::newRow("one part") << qint64(5242880) << QList<qint64>{5242880};
    QTest::newRow("one byte more") << qint64(5242881) << QList<qint64>{5242880, 1};
}

void TestZKVideoUploader::partSizes()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, partSizes);
    const QString path = makeVideo(QStringLiteral("parts%1.mkv").arg(size), size);
    QVERIFY(!path.isEmpty());

    ZKVideoUploader uploader;
    QVERIFY(runUpload(uploader, path));
    QVERIFY2(uploader.lastError().isOk(), qPrintable(uploader.lastError().toString()));
    QVERIFY(!uploader.videoId().isEmpty());
    QCOMPARE(uploader.videoId(), uploader.lastVideoId());
    QVERIFY(!uploader.uploadId().isEmpty());
    QCOMPARE(uploader.bytesUploaded(), size);

    // The announce names the part count; the parts go up in order.
    QJsonObject announce;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(m_mark))
        if (request.action == QLatin1String("videoInitUpload"))
            announce = request.json();
    // part_count and file_size are sent as strings, and file_type is "video/mp4" even for this
    // .mkv file.
    QCOMPARE(announce.value(QStringLiteral("part_count")).toString(), QString::number(partSizes.size()));
    QCOMPARE(announce.value(QStringLiteral("file_size")).toString(), QString::number(size));
    QCOMPARE(announce.value(QStringLiteral("file_type")).toString(), QStringLiteral("video/mp4"));
    QCOMPARE(announce.value(QStringLiteral("file_extension")).toString(), QStringLiteral("mkv"));
    QCOMPARE(announce.value(QStringLiteral("md5")).toString(), fileMd5Hex(path));
    const QList<ZKServiceStandIn::Request> puts = putsSinceMark();
    QCOMPARE(puts.size(), partSizes.size());
    // Parts are numbered from 1 in the path /upload/<videoId>/<part>, and each PUT carries its
    // part's exact size.
    for (int i = 0; i < puts.size(); ++i) {
        QCOMPARE(puts.at(i).path, QStringLiteral("/upload/%1/%2").arg(uploader.videoId()).arg(i + 1));
        QCOMPARE(puts.at(i).bodySize, partSizes.at(i));
        QVERIFY(puts.at(i).head.contains("Expect: 100-continue\r\n"));
        // Each PUT sent the header and got the server's 100 Continue before its body.
        QVERIFY(puts.at(i).continueSent);
    }

    const QJsonObject video = videoOnService(uploader.videoId().toInt());
    QCOMPARE(video.value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(path));
    QCOMPARE(qint64(video.value(QStringLiteral("assembled_size")).toDouble()), size);

    QVERIFY(!m_reports.isEmpty());
    // Only the final report reaches 1.0 with "Upload completed"; all earlier ones stay at or below
    // 0.99.
    QCOMPARE(m_reports.last().fraction, 1.0);
    QCOMPARE(m_reports.last().text, QStringLiteral("Upload completed"));
    for (int i = 0; i + 1 < m_reports.size(); ++i)
        QVERIFY(m_reports.at(i).fraction <= 0.99);
    // The signed query never reaches the log.
    QVERIFY(!logText().contains(QStringLiteral("signature")));
}

// ---- resumption

void TestZKVideoUploader::resumption_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("firstPart");
    // firstPart is the first part expected in a PUT; 0 means the service already has the whole
    // file and no PUT follows.
    QTest::newRow("three parts counted") << "counted3" << 3;
    QTest::newRow("none counted") << "counted0" << 1;
    QTest::newRow("count missing") << "missing" << 1;
    QTest::newRow("already complete") << "complete" << 0;
}

void TestZKVideoUploader::resumption()
{
    QFETCH(QString, mode);
    QFETCH(int, firstPart);
    // Four parts: three full ones and a last one of 1000 bytes.
    const qint64 size = 3 * ZKVideoUploader::kPartSize + 1000;
    const QString path = makeVideo(QStringLiteral("resume-%1.mkv").arg(mode), size);
    QVERIFY(!path.isEmpty());
    const QString md5 = fileMd5Hex(path);

    // The md5 and the size equal those of the new file, so the announce finds this seeded video
    // instead of making a new one.
    QJsonObject video{{"owner", "Ann"},          {"md5", md5},          {"orig_size", double(size)},
                      {"upl_size", 0},           {"conv_state", 0},     {"duration", 2.0},
                      {"completed", mode == QLatin1String("complete")}, {"upload_id", "up-" + mode}};
    // The seeded video already holds parts 1 to 3, cut from this same file, so only part 4 must go
    // up.
    if (mode == QLatin1String("counted3")) {
        video.insert(QStringLiteral("parts_from"), path);
        video.insert(QStringLiteral("parts"), QJsonArray{1, 2, 3});
    }
    const QJsonObject seeded = m_standIn.seed(QJsonObject{{"videos", QJsonArray{video}}});
    const int videoId = seeded.value(QStringLiteral("videos")).toArray().at(0).toInt();
    QVERIFY(videoId > 0);
    // The answer to the announce is replaced by one without a part count, so the upload starts
    // again from part 1.
    if (mode == QLatin1String("missing")) {
        const QString body = QStringLiteral(R"({"action":"videoInitUpload","error":0,"upload_id":"up-missing","video_id":%1,"upload_completed":0})")
                                 .arg(videoId);
        QVERIFY(m_standIn.addFault(QJsonObject{{"action", "videoInitUpload"}, {"body", body}}));
    }

    ZKVideoUploader uploader;
    QVERIFY(runUpload(uploader, path));
    QVERIFY2(uploader.lastError().isOk(), qPrintable(uploader.lastError().toString()));
    QCOMPARE(uploader.videoId(), QString::number(videoId));
    QCOMPARE(uploader.uploadCompleted(), mode == QLatin1String("complete"));
    const QList<ZKServiceStandIn::Request> puts = putsSinceMark();
    if (firstPart == 0) {
        QVERIFY(puts.isEmpty());
        return;
    }
    QVERIFY(!puts.isEmpty());
    QCOMPARE(puts.first().path, QStringLiteral("/upload/%1/%2").arg(videoId).arg(firstPart));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(ZKVideoUploader::partOffset(firstPart)));
    // At part 4 the read returns only the last 1000 bytes, so the checked hash is that of the
    // short last part.
    QCOMPARE(puts.first().bodyMd5, md5Hex(file.read(ZKVideoUploader::kPartSize)));
    // Expects parts firstPart to 4: one PUT when three parts were counted, four when none were.
    QCOMPARE(puts.size(), 4 - firstPart + 1);
    QCOMPARE(videoOnService(videoId).value(QStringLiteral("assembled_md5")).toString(), md5);
}

void TestZKVideoUploader::offsetsBeyondTwoGigabytes()
{
    // partOffset(n) is (n - 1) * 5242880, so part 3 starts at 10485760.
    QCOMPARE(ZKVideoUploader::partOffset(3), qint64(10485760));
    QCOMPARE(ZKVideoUploader::partOffset(410), qint64(409) * 5242880);
    // 410 * 5242880 = 2149580800, which is larger than a signed 32-bit int can hold, so offsets
    // must stay 64-bit.
    QCOMPARE(ZKVideoUploader::partOffset(411), Q_INT64_C(2149580800));
    // Part 410 starts below 2147483648 (2^31) and ends above it.
    QVERIFY(ZKVideoUploader::partOffset(410) + ZKVideoUploader::kPartSize > Q_INT64_C(2147483648));
    QCOMPARE(ZKVideoUploader::resumeOffset(411), Q_INT64_C(2149580800));
    QCOMPARE(ZKVideoUploader::resumeOffset(0), qint64(0));
    // 2149580801 bytes are 410 full parts plus 1 byte, so 411 parts.
    QCOMPARE(ZKVideoUploader::partCount(Q_INT64_C(2149580801)), qint64(411));
}

// ---- faults

void TestZKVideoUploader::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("putCount");
    QTest::addColumn<QString>("logged");
    // An ETag in upper case and in quotes still matches, so one PUT is enough and nothing is
    // logged.
    QTest::newRow("upper-case quoted ETag") << R"({"path": "/upload/", "etag": "upper"})" << 1 << QString();
    // A missing or wrong ETag on the first part makes it go up again, and "MD5 missmatch" is
    // logged.
    QTest::newRow("ETag missing once") << R"({"path": "/upload/", "etag": "missing"})" << 2
                                       << QStringLiteral("MD5 missmatch");
    QTest::newRow("ETag wrong once") << R"({"path": "/upload/", "etag": "wrong"})" << 2
                                     << QStringLiteral("MD5 missmatch");
    // The announce and the URL request each take a connection first.
    QTest::newRow("first TLS connection dropped") << R"({"connection": true, "drop": true, "skip": 2})" << 1
                                                  << QStringLiteral("Failed to connect to the server:");
    // With no 100 Continue the part still goes up once; faults() shortens the continue wait to
    // 1500 ms.
    QTest::newRow("no 100 Continue") << R"({"path": "/upload/", "no_continue": true})" << 1 << QString();
    // A failed URL request is logged and repeated before any PUT, so one PUT suffices.
    QTest::newRow("URL request fails once") << R"({"action": "videoGetUploadUrl", "api_error": 3})" << 1
                                            << QStringLiteral("Failed to connect to server:");
}

void TestZKVideoUploader::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, putCount);
    QFETCH(QString, logged);
    // Short continue wait for the "no 100 Continue" row; init restores the default for other
    // tests.
    ZKVideoUploader::setContinueWaitMs(1500);
    const QString path = makeVideo(QStringLiteral("fault.mkv"), 200000);
    QVERIFY(!path.isEmpty());
    QVERIFY(m_standIn.addFault(parse(fault.toUtf8())));

    ZKVideoUploader uploader;
    QVERIFY(runUpload(uploader, path));
    QVERIFY2(uploader.lastError().isOk(), qPrintable(uploader.lastError().toString()));
    QCOMPARE(putsSinceMark().size(), putCount);
    if (!logged.isEmpty()) {
        QVERIFY2(logText().contains(logged), qPrintable(logText()));
        // A logged fault either caused a repeat that logged "Video upload failed:", or it came
        // before the single PUT.
        QVERIFY(logText().contains(QStringLiteral("Video upload failed:")) || putCount == 1);
    }
    QCOMPARE(videoOnService(uploader.videoId().toInt()).value(QStringLiteral("assembled_md5")).toString(),
             fileMd5Hex(path));
    QCOMPARE(m_reports.last().fraction, 1.0);
    QCOMPARE(m_reports.last().text, QStringLiteral("Upload completed"));
    QVERIFY(!logText().contains(QStringLiteral("signature")));
}

// The storage answers a part with an error status (its ETag matching the
// bytes): the part counts as not stored, the attempt is repeated a bounded
// number of times, and a persistent failure ends the run with the status.
void TestZKVideoUploader::storageFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("failures"); // -1: every time
    QTest::addColumn<QString>("error"); // empty: the upload succeeds
    // Failures of tries - 2 leave room to finish within kMaxFailedAttempts; -1 fails every
    // attempt.
    const int tries = ZKVideoUploader::kMaxFailedAttempts;
    QTest::newRow("500 with matching ETag, always")
        << 500 << -1 << QStringLiteral("Storage replied 500 Internal Server Error");
    QTest::newRow("503 always") << 503 << -1 << QStringLiteral("Storage replied 503 Service Unavailable");
    QTest::newRow("503 a few times") << 503 << tries - 2 << QString();
    QTest::newRow("500 once") << 500 << 1 << QString();
}

void TestZKVideoUploader::storageFailures()
{
    QFETCH(int, status);
    QFETCH(int, failures);
    QFETCH(QString, error);
    // Repeats wait only 20 ms here, so several failed attempts fit in the test's time.
    ZKVideoUploader::setRepeatPauseMs(20);
    // Two parts: a full one and one of 300000 bytes, so a successful run makes two PUTs plus one
    // per failure; one 500 gives three PUTs.
    const qint64 size = ZKVideoUploader::kPartSize + 300000;
    const QString path = makeVideo(QStringLiteral("storage.mkv"), size);
    QVERIFY(!path.isEmpty());
    QJsonObject fault{{"path", "/upload/"}, {"status", status}, {"count", failures}};
    QVERIFY(m_standIn.addFault(fault));

    ZKVideoUploader uploader;
    QVERIFY(runUpload(uploader, path));
    const QList<ZKServiceStandIn::Request> puts = putsSinceMark();
    qint64 sent = 0;
    for (const ZKServiceStandIn::Request &put : puts)
        sent += put.bodySize;
    // lastVideoId is used because videoId stays empty when the run fails.
    const QJsonObject video = videoOnService(uploader.lastVideoId().toInt());
    if (error.isEmpty()) {
        QVERIFY2(uploader.lastError().isOk(), qPrintable(uploader.lastError().toString()));
        QCOMPARE(puts.size(), 2 + failures);
        QCOMPARE(video.value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(path));
    } else {
        QCOMPARE(uploader.lastError().message, error);
        QVERIFY(uploader.videoId().isEmpty());
        // Each attempt sends the first part once, and then gives up.
        QCOMPARE(puts.size(), ZKVideoUploader::kMaxFailedAttempts);
        QVERIFY(sent <= ZKVideoUploader::kMaxFailedAttempts * ZKVideoUploader::kPartSize);
        // Nothing was stored, whatever the ETag said.
        QCOMPARE(video.value(QStringLiteral("assembled_size")).toInt(), 0);
        QVERIFY2(logText().contains(error), qPrintable(logText()));
        // The ETag matched the bytes, so the failure is put down to the status and not to a hash
        // mismatch.
        QVERIFY(!logText().contains(QStringLiteral("MD5 missmatch")));
    }
    // Even a failed run ends with the 1.0 "Upload completed" report.
    QCOMPARE(m_reports.last().fraction, 1.0);
    QCOMPARE(m_reports.last().text, QStringLiteral("Upload completed"));
}

void TestZKVideoUploader::stopDuringAPart()
{
    const QString path = makeVideo(QStringLiteral("stop.mkv"), 3 * ZKVideoUploader::kPartSize);
    QVERIFY(!path.isEmpty());
    // The reply of the first part is late: the stop comes while the part is open.
    QVERIFY(m_standIn.addFault(parse(R"({"path": "/upload/", "delay_ms": 5000})")));
    ZKVideoUploader uploader;
    m_reports.clear();
    // The first report whose text holds "KB/s" calls stop(), while the delayed reply of the first
    // part is still pending.
    connect(&uploader, &ZKVideoUploader::progress, this, [&](double fraction, const QString &text) {
        m_reports.append({fraction, text});
        if (text.contains(QStringLiteral("KB/s")))
            uploader.stop();
    });
    QSignalSpy finished(&uploader, &ZKVideoUploader::uploadFinished);
    std::unique_ptr<ZKSession> owner = session();
    QVERIFY(uploader.startUpload(path, owner.get()));
    // Accepts a signal that came before wait() was called.
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    QVERIFY(uploader.wait(20000));
    QCoreApplication::processEvents();
    QCOMPARE(uploader.lastError().message, QStringLiteral("Stopped by user"));
    // A stop ends the run with code 1 and "Stopped by user"; videoId is cleared, but lastVideoId
    // keeps the announced id.
    QCOMPARE(uploader.lastError().code, 1);
    QVERIFY(uploader.videoId().isEmpty());
    QVERIFY(!uploader.lastVideoId().isEmpty());
    // A stop is never repeated.
    QVERIFY(!logText().contains(QStringLiteral("repeating it")));
    // Announced once; the part was cut off while it was written or answered.
    int announces = 0;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(m_mark))
        announces += request.action == QLatin1String("videoInitUpload") ? 1 : 0;
    QCOMPARE(announces, 1);
    QVERIFY(putsSinceMark().size() <= 1);
    QCOMPARE(m_reports.last().fraction, 1.0);
    QCOMPARE(m_reports.last().text, QStringLiteral("Upload completed"));
}

void TestZKVideoUploader::stopDuringTheAnnounce()
{
    // The service does not answer for a minute; the stop cuts the request.
    const QString path = makeVideo(QStringLiteral("announce.mkv"), 100000);
    QVERIFY(m_standIn.addFault(parse(R"({"action": "videoInitUpload", "delay_ms": 60000})")));
    ZKVideoUploader uploader;
    QSignalSpy finished(&uploader, &ZKVideoUploader::uploadFinished);
    std::unique_ptr<ZKSession> owner = session();
    QVERIFY(uploader.startUpload(path, owner.get()));
    // Waits until a request has reached the server, so the stop cuts an announce that is in
    // flight.
    QTRY_VERIFY_WITH_TIMEOUT(m_standIn.requestCount() > m_mark, 20000);
    uploader.stop();
    QVERIFY(uploader.wait(20000));
    // uploadFinished is emitted exactly once, even for a stopped run.
    QCOMPARE(finished.size(), 1);
    QVERIFY(uploader.lastError().isError());
    QVERIFY(putsSinceMark().isEmpty());
}

void TestZKVideoUploader::stopRightAfterTheStart()
{
    // The stop comes before the thread has begun its run: it still holds.
    const QString path = makeVideo(QStringLiteral("early.mkv"), 100000);
    QVERIFY(!path.isEmpty());
    ZKVideoUploader uploader;
    QSignalSpy finished(&uploader, &ZKVideoUploader::uploadFinished);
    std::unique_ptr<ZKSession> owner = session();
    QVERIFY(uploader.startUpload(path, owner.get()));
    // stop() comes straight after startUpload, before the thread can send anything, and no request
    // reaches the server.
    uploader.stop();
    QVERIFY(uploader.wait(20000));
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QVERIFY(uploader.lastError().isError());
    QVERIFY(m_standIn.requests(m_mark).isEmpty());
    // The next run starts afresh.
    QVERIFY(runUpload(uploader, path));
    QVERIFY2(uploader.lastError().isOk(), qPrintable(uploader.lastError().toString()));
}

void TestZKVideoUploader::unreadableFile()
{
    // A folder exists but cannot be opened as a file.
    const QString path = ZKTest::scratchDir() + QStringLiteral("/folder.mp4");
    // A folder with this name exists, so the file check at the start passes, but opening it as a
    // file fails during the run.
    QVERIFY(QDir().mkpath(path));
    ZKVideoUploader uploader;
    // startUpload accepts the path, so runUpload returns true and the failure shows only in
    // lastError.
    QVERIFY(runUpload(uploader, path));
    QCOMPARE(uploader.lastError().message, QStringLiteral("Failed to open file"));
    QCOMPARE(uploader.lastError().code, 1);
    QVERIFY(m_standIn.requests(m_mark).isEmpty());
    QCOMPARE(m_reports.last().fraction, 1.0);
    QCOMPARE(m_reports.last().text, QStringLiteral("Upload completed"));
}

void TestZKVideoUploader::corruptFileEndsTheRun()
{
    // Without a duration the service cannot take the file: no announce, no repeat.
    const QString path = ZKTest::scratchDir() + QStringLiteral("/garbage.mp4");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray bytes(100000, Qt::Uninitialized);
    // Bytes with no video structure, so the duration cannot be read.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 37 + 11) % 251);
    file.write(bytes);
    file.close();
    ZKVideoUploader uploader;
    QVERIFY(runUpload(uploader, path));
    QCOMPARE(uploader.lastError().message, QStringLiteral("Failed to get video duration, possible corrupted video file"));
    QCOMPARE(uploader.lastError().code, 1);
    // The duration is read before any request, so no request reaches the server.
    QVERIFY(m_standIn.requests(m_mark).isEmpty());
    QVERIFY(!logText().contains(QStringLiteral("repeating it")));
    QCOMPARE(m_reports.last().text, QStringLiteral("Upload completed"));
}

void TestZKVideoUploader::startRefusals_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    // Each row breaks one precondition: a null session, a path that does not exist, or a session
    // with no id.
    QTest::newRow("no session") << "session" << "Session object is NULL";
    QTest::newRow("no file") << "file" << "File does not exists";
    QTest::newRow("no session id") << "sessid" << "SessId is empty";
}

void TestZKVideoUploader::startRefusals()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    const QString path = makeVideo(QStringLiteral("refusal.mkv"), 100000);
    std::unique_ptr<ZKSession> owner = session();
    if (mode == QLatin1String("sessid"))
        owner->clearSessid();
    ZKVideoUploader uploader;
    // Only the "file" row adds ".gone" to the path, and only the "session" row passes nullptr.
    QVERIFY(!uploader.startUpload(mode == QLatin1String("file") ? path + QStringLiteral(".gone") : path,
                                  mode == QLatin1String("session") ? nullptr : owner.get()));
    QCOMPARE(uploader.lastError().message, message);
    QCOMPARE(uploader.lastError().code, 1);
    // A refused start returns false, sets code 1 and never starts the thread.
    QVERIFY(!uploader.isRunning());
}

// ---- URL and reply reading

void TestZKVideoUploader::urlTakenApart_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("target");
    // The target keeps the path and query exactly as given, percent escapes included; without a
    // port, 443 is used.
    QTest::newRow("port and signed query") << "https://127.0.0.1:8443/upload/1/2?a=%2F%3D&signature=x%20y" << true
                                           << "127.0.0.1" << 8443
                                           << QByteArray("/upload/1/2?a=%2F%3D&signature=x%20y");
    QTest::newRow("no port") << "https://bucket.example.com/k%2Fey?x=1" << true << "bucket.example.com" << 443
                             << QByteArray("/k%2Fey?x=1");
    // Host text repeated in the path stays in the target and does not change the parsed host.
    QTest::newRow("host text in the path") << "https://h.example/h.example/p" << true << "h.example" << 443
                                           << QByteArray("/h.example/p");
    // A URL with only a query gets "/" as its path in the target.
    QTest::newRow("query only") << "https://h.example?q=1" << true << "h.example" << 443 << QByteArray("/?q=1");
    // Only https URLs are usable: plain http and the empty string are refused.
    QTest::newRow("plain http") << "http://h.example/p" << false << "" << 0 << QByteArray();
    QTest::newRow("empty") << "" << false << "" << 0 << QByteArray();
}

void TestZKVideoUploader::urlTakenApart()
{
    QFETCH(QString, url);
    QFETCH(bool, usable);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, target);
    ZKVideoUploader::PutTarget parsed;
    QCOMPARE(ZKVideoUploader::parseUploadUrl(url, parsed), usable);
    if (!usable)
        return;
    QCOMPARE(parsed.host, host);
    QCOMPARE(int(parsed.port), port);
    QCOMPARE(parsed.target, target);
    const QByteArray head = ZKVideoUploader::requestHead(parsed, 12);
    QVERIFY(head.startsWith("PUT " + target + " HTTP/1.1\r\nContent-Length: 12\r\n"));
    QVERIFY(head.endsWith("Expect: 100-continue\r\nHost: " + QUrl(url).authority().toUtf8() + "\r\n\r\n"));
    // displayUrl drops the query, so the signed part of the URL never shows in what it returns.
    QVERIFY(!ZKVideoUploader::displayUrl(url).contains(QLatin1Char('?')));
}

void TestZKVideoUploader::replyHeads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // complete: a final head was read in full; continued: a 100 Continue came first; etag: the
    // value without quotes or surrounding spaces, with its case kept.
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("continued");
    QTest::addColumn<QString>("etag");
    QTest::newRow("continue then final") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nETag: \"AbC\"\r\n\r\n")
                                         << true << true << "AbC";
    QTest::newRow("continue only") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n") << false << true << "";
    QTest::newRow("final head cut") << QByteArray("HTTP/1.1 200 OK\r\nETag: \"ab") << false << false << "";
    // The header name matches in any case, and the spaces around the value are trimmed.
    QTest::newRow("lower-case name") << QByteArray("HTTP/1.1 200 OK\r\netag:  abc \r\nContent-Length: 0\r\n\r\n")
                                     << true << false << "abc";
    QTest::newRow("no ETag, error status") << QByteArray("HTTP/1.1 400 Bad\r\nContent-Length: 3\r\n\r\nbad") << true
                                           << false << "";
    // An error status still yields its ETag; storageFailures shows such a part is still counted as
    // not stored.
    QTest::newRow("error status with ETag")
        << QByteArray("HTTP/1.1 503 Slow Down\r\nETag: \"abc\"\r\n\r\n") << true << false << "abc";
    // Bytes that do not start with an HTTP status line give neither a complete head nor an ETag.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01 nonsense\r\n\r\n") << false << false << "";
}

void TestZKVideoUploader::replyHeads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(bool, continued);
    QFETCH(QString, etag);
    const ZKVideoUploader::PartReply reply = ZKVideoUploader::parsePartReply(bytes);
    QCOMPARE(reply.complete, complete);
    QCOMPARE(reply.continued, continued);
    QCOMPARE(reply.etag, etag);
}

QTEST_MAIN(TestZKVideoUploader)
#include "tst_zkvideouploader.moc"
