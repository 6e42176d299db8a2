/*
 * Drives ZKUploader, a thread that works through a queue of Video and Project entries, against the
 * local service m_standIn with a session logged in as Ann. Helpers make padded ffv1 videos with
 * ffmpeg and local project files with two timelines. The tests check the tab-separated list file:
 * its exact bytes, how it is read back, and that it follows the queue at each step. They also
 * check what uploads and project saves reach the service's state, and what happens on removing,
 * cancelling, stopping and resuming at various moments. A Monitor hook is asked before an upload
 * and can allow it, refuse it or hold the queue thread.
 */
#include "zkawsstorage.h"
#include "zklocalfilestorage.h"
#include "zknetinterface.h"
#include "zkproject.h"
#include "zksession.h"
#include "zkservicestandin.h"
#include "zkstandinsession.h"
#include "zktempfiles.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkuploader.h"
#include "zkutils.h"
#include "zkwritelimit.h"
#include "zkvideodecoderbase.h"
#include "zkvideouploader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using ZKProject::Id;
using ZKProject::Project;
using ZKProject::Timeline;

namespace {

// QJsonDocument gives an empty object for invalid JSON or for a top level that is not an object,
// so a bad literal shows up as a failed comparison rather than a crash.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// A real video of the duration, padded to at least `size` bytes with bytes
// that differ for every file made.
QString makeVideo(const QString &name, double seconds, qint64 size = 0)
{
    // Counts every video made in this process, across tests, so each file gets its own salt. Its
    // padding then differs and its MD5 is unique, and the service cannot match one test's upload
    // to another's.
    static int made = 0;
    const int salt = ++made;
    const QString path = scratch(name);
    QFile::remove(path);
    // Encodes the test pattern at 160x120, 25 frames per second, as ffv1 with a keyframe group of
    // 25 frames; an empty path is returned if ffmpeg fails or the file cannot be reopened.
    if (!ZKTest::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds), "-c:v",
                            "ffv1", "-g", "25", path}))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return QString();
    // At least 8 bytes are always appended. For a 30000-byte encode asked to reach 40000 the pad
    // is 10000 bytes; with size 0 it is 8 bytes.
    QByteArray pad(std::max<qint64>(8, size - file.size()), Qt::Uninitialized);
    for (qsizetype i = 0; i < pad.size(); ++i)
        pad[i] = char((i * 167) ^ (i >> 10) ^ salt);
    // The first two pad bytes hold the salt's low bytes, so even the minimal 8-byte pad differs
    // between files.
    pad[0] = char(salt);
    pad[1] = char(salt >> 8);
    // Seeking to the old end makes the write an append, keeping the encoded video intact ahead of
    // the padding.
    file.seek(file.size());
    file.write(pad);
    return path;
}

// A local project file with two timelines (one without owner) and the video.
QString makeProjectFile(const QString &name, const QString &videoPath, int videoId = -1, QString *uuid = nullptr)
{
    // The project gets a fresh id, the given video path and video id (-1 meaning none online), and
    // two timelines whose ids are listed in order, one owned by "bob" and one with an empty owner.
    Project project;
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Queued ") + name);
    project.setDescription(QStringLiteral("from the queue"));
    project.setVideoPath(videoPath, false);
    project.setVideoId(videoId, false);
    QList<Id> ids;
    for (const QString &owner : {QStringLiteral("bob"), QString()}) {
        auto *timeline = new Timeline;
        timeline->setId(ZKProject::createId());
        timeline->setOwner(Id(owner));
        ids << timeline->id();
        project.timelines()->addTimeline(timeline);
    }
    project.setTimelineIds(ids);
    const QString path = scratch(name + QStringLiteral(".klpr"));
    ZKLocalFileStorage storage(path);
    // On a failed save the empty path is returned and *uuid is left untouched, so callers check
    // the path before using the uuid.
    if (!storage.save(&project, false))
        return QString();
    if (uuid)
        *uuid = project.id().text();
    return path;
}

QByteArray fileBytes(const QString &path)
{
    // A missing or unreadable file yields a marker rather than empty bytes, so a check that the
    // list file is empty fails if the file is absent.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A monitor that refuses, or waits for the queue's stop.
class TestMonitor : public ZKUploader::Monitor
{
public:
    // Allow and Refuse answer at once. WaitForStop marks itself waiting, then polls every 10 ms
    // until the queue reports a stop request, and then refuses. The question is asked on the queue
    // thread, so the counters are atomics read from the test thread.
    enum Mode { Allow, Refuse, WaitForStop };
    explicit TestMonitor(Mode mode) : m_mode(mode) {}
    bool shouldProceedWithUpload(const ZKUploader::Entry &entry, ZKUploader *queue) override
    {
        // asked counts every question, which lets tests prove how many entries reached the upload
        // step.
        Q_UNUSED(entry)
        ++asked;
        if (m_mode == WaitForStop) {
            waiting = true;
            while (!queue->isStopRequested())
                QThread::msleep(10);
            return false;
        }
        return m_mode == Allow;
    }
    std::atomic<int> asked{0};
    std::atomic<bool> waiting{false};

private:
    Mode m_mode;
};

} // namespace

class TestZKUploader : public QObject
{
    Q_OBJECT

private:
    // A fresh session for user "ann" bound to m_standIn; init replaces m_session with one before
    // each test.
    std::unique_ptr<ZKSession> session();
    QJsonObject videoOnService(int videoId);
    QJsonObject projectOnService(const QString &uuid);
    static QList<int> states(const ZKUploader &queue);

    ZKServiceStandIn m_standIn;
    std::unique_ptr<ZKSession> m_session;

private slots:
    void initTestCase();
    void init();

    void entryForms_data();
    void entryForms();
    void listFileBytes();
    void listFileReading_data();
    void listFileReading();
    void finishedEntriesAreNotSaved();
    void resumeFields_data();
    void resumeFields();
    void projectGoesOnline();
    void listFileFollowsTheQueue();
    void listFileIsNeverBehindTheQueue();
    void listFileOnAFullDisk_data();
    void listFileOnAFullDisk();
    void projectAlreadySavedIsNotSavedAgain();
    void queueingRefusals_data();
    void queueingRefusals();
    void trimVideo();
    void vanishedVideoIsTakenFromTheProject();
    void cutBeforeTheUpload();
    void removingTheVideoBeingUploaded();
    void removingTheProjectBeingProcessed();
    void removingAWaitingEntry();
    void failedPublishIsKept_data();
    void failedPublishIsKept();
    void cancelAll();
    void monitorRefuses();
    void stopWhileTheMonitorWaits();
    void stopRightAfterTheStart();
    void savedMidwayAndLoaded();
    void addRemoveStress();
};

std::unique_ptr<ZKSession> TestZKUploader::session()
{
    return ZKStandInSession::make(m_standIn, QStringLiteral("ann"));
}

// Scans the service's current "videos" list by id. An empty object means no record, which tests
// use to show that a removal made the service drop the upload.
QJsonObject TestZKUploader::videoOnService(int videoId)
{
    for (const QJsonValue &video : m_standIn.state().value(QStringLiteral("videos")).toArray())
        if (video.toObject().value(QStringLiteral("id")).toInt() == videoId)
            return video.toObject();
    return {};
}

// Same scan over "projects", matched by the local project's uuid text; empty when the project was
// never saved online.
QJsonObject TestZKUploader::projectOnService(const QString &uuid)
{
    for (const QJsonValue &project : m_standIn.state().value(QStringLiteral("projects")).toArray())
        if (project.toObject().value(QStringLiteral("uuid")).toString() == uuid)
            return project.toObject();
    return {};
}

// The states in queue order, as plain ints, so QTRY comparisons can poll the whole queue at once.
QList<int> TestZKUploader::states(const ZKUploader &queue)
{
    QList<int> result;
    for (const ZKUploader::Entry &entry : queue.entries())
        result << entry.state;
    return result;
}

void TestZKUploader::initTestCase()
{
    // The service is started once for the whole run; videos and projects from earlier tests stay
    // in its state, which is why tests look their records up by id or uuid.
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    QVERIFY(m_standIn.seed(parse(R"({"users": [{"name": "Ann", "password": "a", "time_left": 1000000},
                                        {"name": "Bob", "password": "b"}]})"))
                .value(QStringLiteral("ok"))
                .toBool());
    // Long network and continue waits keep slow machines from failing the delayed-reply tests on a
    // timeout.
    ZKNetInterface::setWaitTimeoutMs(30000);
    ZKVideoUploader::setContinueWaitMs(30000);
}

void TestZKUploader::init()
{
    // Faults added by the previous test are dropped first, so each test sees only the faults it
    // adds itself.
    QVERIFY(m_standIn.clearFaults());
    m_session = session();
}

// ---- the list file

void TestZKUploader::entryForms_data()
{
    QTest::addColumn<double>("maxDuration");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0.0 << "0";
    QTest::newRow("half an hour") << 1800.0 << "1800";
    QTest::newRow("fraction") << 65.5 << "65.5";
    QTest::newRow("long") << 1234567.0 << "1.23457e+06";
}

void TestZKUploader::entryForms()
{
    QFETCH(double, maxDuration);
    QFETCH(QString, text);
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeVideo;
    entry.state = ZKUploader::Processing;
    entry.videoPath = QStringLiteral("/v/ä.mp4");
    entry.projectPath = QStringLiteral("/p/x.klpr");
    entry.key = QStringLiteral("k");
    entry.reserved = QStringLiteral("r");
    entry.maxDuration = maxDuration;
    // Seven fields joined by "\t||\t": type, state, video path, project path, key, reserved and
    // max duration. Here TypeVideo is written 1 and Processing is written 1.
    QCOMPARE(entry.toString(), QStringLiteral("1\t||\t1\t||\t/v/ä.mp4\t||\t/p/x.klpr\t||\tk\t||\tr\t||\t") + text);
    const ZKUploader::Entry back = ZKUploader::Entry::fromString(entry.toString());
    QCOMPARE(back.type, 1);
    QCOMPARE(back.videoPath, entry.videoPath);
    QCOMPARE(back.reserved, entry.reserved);
    QCOMPARE(back.maxDuration, text.toDouble());
}

void TestZKUploader::listFileBytes()
{
    ZKUploader queue;
    queue.setSession(m_session.get());
    const QString video = makeVideo(QStringLiteral("list.mkv"), 1);
    const QString project = scratch(QStringLiteral("list.klpr"));
    // A Video entry with a 1800-second limit goes in through addVideo, which computes its key; the
    // Project entry goes in through addEntry with only a path and a reserved text.
    QVERIFY(queue.addVideo(video, project, 1800).isOk());
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = project;
    entry.reserved = QStringLiteral("kept");
    queue.addEntry(entry);
    const QString listPath = scratch(QStringLiteral("uploads_ann.lst"));
    QVERIFY(queue.savePending(listPath));

    // The expected bytes, keys made by Python's hashlib.
    const QByteArray expected = ZKTest::pythonOutput(QStringLiteral(R"(
import hashlib, sys
video, project = sys.argv[1], sys.argv[2]
key = lambda t, p, v: hashlib.md5(("%d,%s%s" % (t, p, v)).encode("utf-8")).hexdigest()
e1 = "\t||\t".join(["1", "0", video, project, key(1, project, video), "", "1800"])
e2 = "\t||\t".join(["0", "0", "", project, key(0, project, ""), "kept", "0"])
sys.stdout.buffer.write("\t|:|\t".join([e1, e2]).encode("utf-8"))
)"),
                                                             {video, project});
    QCOMPARE(fileBytes(listPath), expected);
}

void TestZKUploader::listFileReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("videoPaths");
    QTest::addColumn<QList<double>>("durations");
    // Rows: six fields drop the entry; extra fields are ignored; Processing (1) and failed (3)
    // entries come back Pending; non-numbers read as 0; empty pieces and an empty file give no
    // entries.
    QTest::newRow("six fields skipped") << QByteArray("1\t||\t0\t||\t/a.mp4\t||\t/a.klpr\t||\tk\t||\tr")
                                        << QStringList{} << QList<double>{};
    QTest::newRow("eight fields read from seven")
        << QByteArray("1\t||\t0\t||\t/a.mp4\t||\t/a.klpr\t||\tk\t||\tr\t||\t12.5\t||\textra") << QStringList{"/a.mp4"}
        << QList<double>{12.5};
    QTest::newRow("processing comes back pending")
        << QByteArray("1\t||\t1\t||\t/b.mp4\t||\t/b.klpr\t||\told\t||\t\t||\t65.5\t|:|\t"
                      "0\t||\t1\t||\t\t||\t/b.klpr\t||\told\t||\t\t||\t0")
        << QStringList{"/b.mp4", ""} << QList<double>{65.5, 0.0};
    QTest::newRow("failed comes back pending")
        << QByteArray("1\t||\t3\t||\t/d.mp4\t||\t/d.klpr\t||\told\t||\t\t||\t0\t||\t12\t||\t\t||\t-1\t|:|\t"
                      "0\t||\t3\t||\t\t||\t/d.klpr\t||\told\t||\t\t||\t0")
        << QStringList{"/d.mp4", ""} << QList<double>{0.0, 0.0};
    QTest::newRow("not numbers") << QByteArray("x\t||\ty\t||\t/c.mp4\t||\t/c.klpr\t||\t\t||\t\t||\tlong")
                                 << QStringList{"/c.mp4"} << QList<double>{0.0};
    QTest::newRow("empty pieces skipped") << QByteArray("\t|:|\t\t|:|\t") << QStringList{} << QList<double>{};
    QTest::newRow("empty file") << QByteArray() << QStringList{} << QList<double>{};
}

void TestZKUploader::listFileReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, videoPaths);
    QFETCH(QList<double>, durations);
    const QString listPath = scratch(QStringLiteral("read.lst"));
    QFile file(listPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ZKUploader queue;
    QVERIFY(queue.loadPending(listPath));
    const QList<ZKUploader::Entry> entries = queue.entries();
    // Every loaded entry must be Pending, and its key is recomputed from type and paths, replacing
    // the stored "old" or empty key.
    QCOMPARE(entries.size(), videoPaths.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).videoPath, videoPaths.at(i));
        QCOMPARE(entries.at(i).maxDuration, durations.at(i));
        QCOMPARE(entries.at(i).state, int(ZKUploader::Pending));
        QCOMPARE(entries.at(i).key,
                 ZKUploader::Entry::makeKey(entries.at(i).type, entries.at(i).projectPath, entries.at(i).videoPath));
    }
    // A failed load on a missing file also leaves the queue empty, dropping the entries of the
    // load just before it.
    QVERIFY(!queue.loadPending(scratch(QStringLiteral("missing.lst"))));
    QVERIFY(queue.entries().isEmpty());
}

void TestZKUploader::finishedEntriesAreNotSaved()
{
    ZKUploader queue;
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = QStringLiteral("/x.klpr");
    queue.addEntry(entry);
    // On a queue that was never started, cancelAll marks the waiting entry Canceled; a Canceled
    // entry is then left out of the saved list, giving an empty file.
    queue.cancelAll();
    QCOMPARE(states(queue), QList<int>{ZKUploader::Canceled});
    const QString listPath = scratch(QStringLiteral("finished.lst"));
    QVERIFY(queue.savePending(listPath));
    QCOMPARE(fileBytes(listPath), QByteArray());
    QVERIFY(queue.clear());
    QVERIFY(queue.entries().isEmpty());
}

void TestZKUploader::resumeFields_data()
{
    // What an earlier run confirmed: fields 8 to 10 (video id, open upload,
    // online project id), read only when all three are there.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("videoId");
    QTest::addColumn<QString>("uploadId");
    QTest::addColumn<int>("onlineProjectId");
    // A seven-field Project entry in state 1; rows append fields 8 to 10. Nine fields, a
    // non-number or a negative id leaves all three unset, and an eleventh field is ignored.
    const QByteArray head("0\t||\t1\t||\t\t||\t/p.klpr\t||\tk\t||\t\t||\t0");
    QTest::newRow("seven fields") << head << -1 << "" << -1;
    // An open upload with no online project yet is kept as "up-17" beside -1.
    QTest::newRow("video handed over") << head + "\t||\t17\t||\tup-17\t||\t-1" << 17 << "up-17" << -1;
    QTest::newRow("project saved") << head + "\t||\t17\t||\t\t||\t5" << 17 << "" << 5;
    QTest::newRow("nine fields") << head + "\t||\t17\t||\tup-17" << -1 << "" << -1;
    QTest::newRow("not numbers") << head + "\t||\tx\t||\tup\t||\ty" << -1 << "" << -1;
    QTest::newRow("negative") << head + "\t||\t-5\t||\tup\t||\t-9" << -1 << "" << -1;
    QTest::newRow("eleven fields") << head + "\t||\t3\t||\tu\t||\t4\t||\tmore" << 3 << "u" << 4;
}

void TestZKUploader::resumeFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, videoId);
    QFETCH(QString, uploadId);
    QFETCH(int, onlineProjectId);
    const QString listPath = scratch(QStringLiteral("resume.lst"));
    QFile file(listPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ZKUploader queue;
    QVERIFY(queue.loadPending(listPath));
    const QList<ZKUploader::Entry> entries = queue.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).projectPath, QStringLiteral("/p.klpr"));
    QCOMPARE(entries.at(0).videoId, videoId);
    QCOMPARE(entries.at(0).uploadId, uploadId);
    QCOMPARE(entries.at(0).onlineProjectId, onlineProjectId);
    // Written back: seven fields for a fresh entry, ten for a resumed one.
    const QString savedPath = scratch(QStringLiteral("resume-saved.lst"));
    QVERIFY(queue.savePending(savedPath));
    const QStringList fields = QString::fromUtf8(fileBytes(savedPath)).split(ZKUploader::kFieldSeparator);
    // An entry counts as resumed when either id is set. For "video handed over", 17 gives ten
    // fields ending "17", "up-17", "-1", while "seven fields" saves back to seven.
    const bool resumed = videoId != -1 || onlineProjectId != -1;
    QCOMPARE(fields.size(), resumed ? 10 : 7);
    if (resumed)
        QCOMPARE(fields.mid(7), (QStringList{QString::number(videoId), uploadId, QString::number(onlineProjectId)}));
}

// ---- the queue against the service

void TestZKUploader::projectGoesOnline()
{
    // A two-second video padded to 6000000 bytes, so the upload carries far more data than the
    // encode alone.
    const QString video = makeVideo(QStringLiteral("online.mkv"), 2, 6000000);
    QString uuid;
    const QString project = makeProjectFile(QStringLiteral("online"), video, -1, &uuid);
    QVERIFY(!project.isEmpty());
    ZKUploader queue;
    queue.setSession(m_session.get());
    QSignalSpy done(&queue, &ZKUploader::processingDone);
    QSignalSpy started(&queue, &ZKUploader::processingStarted);
    // With max duration 0, addProject queues the project's video as a Video entry ahead of the
    // Project entry; neither starts until start().
    const ZK::Error queued = queue.addProject(project, 0);
    QVERIFY2(queued.isOk(), qPrintable(queued.toString()));
    QCOMPARE(queue.entries().size(), 2);
    QCOMPARE(queue.entries().at(0).type, int(ZKUploader::TypeVideo));
    QCOMPARE(queue.entries().at(1).type, int(ZKUploader::TypeProject));
    QCOMPARE(queue.pendingCount(), 2);
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 120000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    const QList<ZKUploader::Entry> entries = queue.entries();
    QCOMPARE(entries.at(0).state, int(ZKUploader::Done));
    QCOMPARE(entries.at(1).state, int(ZKUploader::Done));
    QCOMPARE(started.size(), 2);

    // processingDone carries the finished Entry as its first argument; the second emission is the
    // Project entry, which holds the id the service gave the project.
    const ZKUploader::Entry projectEntry = done.at(1).at(0).value<ZKUploader::Entry>();
    QCOMPARE(projectEntry.type, int(ZKUploader::TypeProject));
    QVERIFY(projectEntry.onlineProjectId > 0);
    const QJsonObject onService = projectOnService(uuid);
    QCOMPARE(onService.value(QStringLiteral("id")).toInt(), projectEntry.onlineProjectId);
    const int videoId = onService.value(QStringLiteral("video_id")).toInt();
    QCOMPARE(videoId, entries.at(0).videoId);
    const QJsonObject videoRecord = videoOnService(videoId);
    QVERIFY(videoRecord.value(QStringLiteral("completed")).toBool());
    // The service assembles the uploaded parts; equal MD5s show every byte of the padded file
    // arrived in order.
    QCOMPARE(videoRecord.value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(video));
    // Both timelines went up, the owner-less one as the session's user's.
    QStringList owners;
    for (const QJsonValue &file : m_standIn.state().value(QStringLiteral("userfiles")).toArray())
        if (file.toObject().value(QStringLiteral("prjid")).toInt() == projectEntry.onlineProjectId)
            owners << file.toObject().value(QStringLiteral("owner")).toString().toLower();
    owners.sort();
    QCOMPARE(owners, (QStringList{"ann", "bob"}));
    QCOMPARE(queue.pendingCount(), 0);
}

void TestZKUploader::listFileFollowsTheQueue()
{
    // The list file is written at every step that must not be lost or
    // repeated: the entries as queued, the project behind its uploaded video
    // (with the video and the upload still to complete), nothing at the end.
    const QString video = makeVideo(QStringLiteral("followed.mkv"), 1, 40000);
    QString uuid;
    const QString project = makeProjectFile(QStringLiteral("followed"), video, -1, &uuid);
    const QString listPath = scratch(QStringLiteral("uploads_followed.lst"));
    QFile::remove(listPath);
    ZKUploader queue;
    queue.setSession(m_session.get());
    queue.setListFile(listPath);
    QCOMPARE(queue.listFile(), listPath);
    QVERIFY(queue.addProject(project, 0).isOk());
    const QStringList queued = QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator);
    QCOMPARE(queued.size(), 2);
    QCOMPARE(ZKUploader::Entry::fromString(queued.at(0)).videoPath, video);
    QCOMPARE(ZKUploader::Entry::fromString(queued.at(1)).type, int(ZKUploader::TypeProject));

    // The project entry waits at its question while the file is read.
    struct HoldProject : ZKUploader::Monitor
    {
        // Runs on the queue thread and blocks only for a Project entry, holding the queue between
        // the finished video step and the project save while the test reads the file.
        bool shouldProceedWithUpload(const ZKUploader::Entry &entry, ZKUploader *) override
        {
            if (entry.type == ZKUploader::TypeProject) {
                held = true;
                while (!release)
                    QThread::msleep(10);
            }
            return true;
        }
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
    } monitor;
    queue.setMonitor(&monitor);
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(monitor.held.load(), 120000);
    const int videoId = queue.entries().at(0).videoId;
    QVERIFY(videoId > 0);
    // The whole file parses as one entry because the Done video entry is no longer listed; the
    // Project entry carries the video id and open upload but no online project yet.
    const ZKUploader::Entry waiting = ZKUploader::Entry::fromString(QString::fromUtf8(fileBytes(listPath)));
    QCOMPARE(waiting.type, int(ZKUploader::TypeProject));
    QCOMPARE(waiting.state, int(ZKUploader::Processing));
    QCOMPARE(waiting.videoId, videoId);
    QVERIFY(!waiting.uploadId.isEmpty());
    QCOMPARE(waiting.onlineProjectId, -1);
    // Once released, the project save completes the video's upload, so the service marks it
    // completed only after this point.
    monitor.release = true;
    QTRY_COMPARE_WITH_TIMEOUT(queue.pendingCount(), 0, 120000);
    QCOMPARE(states(queue), (QList<int>{ZKUploader::Done, ZKUploader::Done}));
    QCOMPARE(fileBytes(listPath), QByteArray());
    QVERIFY(videoOnService(videoId).value(QStringLiteral("completed")).toBool());
    queue.stop();
    QVERIFY(queue.wait(20000));
    // The monitor is a local of this function; the queue is detached from it only after the thread
    // has ended, so no question can reach it afterwards.
    queue.setMonitor(nullptr);

    // Removing and cancelling reach the file as well.
    queue.setListFile(listPath);
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = QStringLiteral("/waiting.klpr");
    queue.addEntry(entry);
    // The same entry twice gives two listed entries, so removing the last must leave exactly one;
    // cancelAll then empties the file.
    queue.addEntry(entry);
    QCOMPARE(QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator).size(), 2);
    queue.removeEntry(queue.entries().size() - 1);
    QCOMPARE(QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator).size(), 1);
    queue.cancelAll();
    QCOMPARE(fileBytes(listPath), QByteArray());
    // Without a list file nothing is written.
    queue.setListFile(QString());
    queue.addEntry(entry);
    QCOMPARE(fileBytes(listPath), QByteArray());
}

// A list that cannot be written on a full disk, saved at a logout or kept
// along with the queue: the earlier list stays as it was to the byte and no
// file is left beside it; a save says why.
void TestZKUploader::listFileOnAFullDisk_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("saved") << false;
    QTest::newRow("kept") << true;
}

void TestZKUploader::listFileOnAFullDisk()
{
    QFETCH(bool, kept);
    // A folder of its own, so the file listing afterwards can show that no temporary or hidden
    // file is left beside the list.
    const QString folder = scratch(QStringLiteral("full-list"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString listPath = folder + QStringLiteral("/uploads_ann.lst");
    ZKUploader queue;
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = QStringLiteral("/earlier.klpr");
    queue.addEntry(entry);
    QVERIFY(queue.savePending(listPath));
    const QByteArray earlier = fileBytes(listPath);
    QVERIFY(earlier.contains("/earlier.klpr"));
    if (kept)
        queue.setListFile(listPath);
    entry.projectPath = QStringLiteral("/later.klpr");
    bool saved = true;
    QString reason;
    {
        // While the limit is in scope, writes are refused; in the kept mode the addEntry itself
        // attempts the write, and its failure is not reported to the caller.
        ZKTest::WriteLimit limit(0);
        QVERIFY(limit.isActive());
        queue.addEntry(entry);
        if (!kept)
            saved = queue.savePending(listPath, &reason);
    }
    if (!kept) {
        QVERIFY(!saved);
        // The reason text for a refused write is "File too large".
        QCOMPARE(reason, QStringLiteral("File too large"));
    }
    QCOMPARE(fileBytes(listPath), earlier);
    // The listing includes hidden files, so a leftover temporary written during the refused save
    // would fail this check.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("uploads_ann.lst")});
    // Once the disk has room again the list follows the queue.
    QVERIFY(queue.savePending(listPath));
    QVERIFY(fileBytes(listPath).contains("/later.klpr"));
}

void TestZKUploader::listFileIsNeverBehindTheQueue()
{
    // Whoever sees a change of the queue (a count, a copy of the entries, a
    // signal) may end the program right then, by a kill or a crash: the list
    // file must already hold that change. A watcher thread takes a copy of
    // the entries, reads the file, and takes a copy again: an entry it saw
    // done or cancelled is not in the file, and one that was waiting, being
    // processed or failed (a failed publish is kept until it is removed) in
    // both copies is. Meanwhile the queue thread takes and ends entries
    // (projects whose files are missing end in an error at once) and entries
    // are added, removed and cancelled here.
    const QString listPath = scratch(QStringLiteral("uploads_watched.lst"));
    QFile::remove(listPath);
    ZKUploader queue;
    queue.setSession(m_session.get());
    queue.setListFile(listPath);

    // The three states that must stay listed; Done and Canceled entries must not be in the file.
    const auto keptInFile = [](int state) {
        return state == ZKUploader::Pending || state == ZKUploader::Processing || state == ZKUploader::Error;
    };
    std::atomic<bool> watching{true};
    std::atomic<int> looks{0};
    std::atomic<bool> faulted{false};
    QString fault; // the first one; written by the watcher only, read after it ended
    std::thread watcher([&] {
        while (watching.load() && !faulted.load()) {
            // Copy, read, copy: a change already visible in the first copy happened before the
            // read, so the file must hold it. An entry that changes between the copies is only
            // checked when both copies keep it listed.
            const QList<ZKUploader::Entry> before = queue.entries();
            QFile file(listPath);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            const QList<ZKUploader::Entry> after = queue.entries();
            QSet<QString> listed;
            const QStringList forms = QString::fromUtf8(bytes).split(ZKUploader::kEntrySeparator, Qt::SkipEmptyParts);
            for (const QString &form : forms)
                listed << ZKUploader::Entry::fromString(form).key;
            QHash<QString, int> stateAfter;
            for (const ZKUploader::Entry &entry : after)
                stateAfter.insert(entry.key, entry.state);
            for (const ZKUploader::Entry &entry : before) {
                if (!keptInFile(entry.state) && listed.contains(entry.key)) {
                    fault = QStringLiteral("%1 seen in state %2, still in the file")
                                .arg(entry.projectPath)
                                .arg(entry.state);
                    faulted = true;
                    break;
                }
                // A key missing from the second copy defaults to Undefined, which is not kept, so
                // an entry removed between the copies is excused.
                if (keptInFile(entry.state) && keptInFile(stateAfter.value(entry.key, ZKUploader::Undefined))
                    && !listed.contains(entry.key)) {
                    fault = QStringLiteral("%1 seen in state %2, not yet in the file")
                                .arg(entry.projectPath)
                                .arg(entry.state);
                    faulted = true;
                    break;
                }
            }
            ++looks;
        }
    });

    // A fixed seed replays the same sequence of removals and cancels on every run.
    QRandomGenerator random(68);
    queue.start();
    for (int round = 0; round < 150 && !faulted.load(); ++round) {
        for (int i = 0; i < 2; ++i) {
            ZKUploader::Entry entry;
            entry.type = ZKUploader::TypeProject;
            // Files under "missing/" do not exist, so each entry fails as soon as the queue thread
            // takes it, giving many quick state changes.
            entry.projectPath = scratch(QStringLiteral("missing/watched-%1-%2.klpr").arg(round).arg(i));
            queue.addEntry(entry);
        }
        // With bounded(6), one round in six removes a random entry, one cancels all and restarts
        // the thread, and four only add; each round adds two entries first, so the removal index
        // range is never empty.
        switch (random.bounded(6)) {
        case 0:
            queue.removeEntry(random.bounded(int(queue.entries().size())));
            break;
        case 1:
            queue.cancelAll();
            queue.start();
            break;
        default:
            break;
        }
        // A pause under 2 ms between rounds keeps the queue thread and the watcher racing the
        // changes.
        QThread::usleep(random.bounded(2000u));
    }
    QTRY_VERIFY_WITH_TIMEOUT(queue.pendingCount() == 0 || faulted.load(), 60000);
    watching = false;
    watcher.join();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(looks.load() > 0);
    // What stays listed is exactly the failed entries.
    QStringList failedForms;
    for (const ZKUploader::Entry &entry : queue.entries())
        if (entry.state == ZKUploader::Error)
            failedForms << entry.toString();
    const QStringList listedForms =
        QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator, Qt::SkipEmptyParts);
    QCOMPARE(listedForms.size(), failedForms.size());
    // At least one entry must have failed, otherwise the comparison above would pass on two empty
    // lists.
    QVERIFY(!failedForms.isEmpty());
    queue.stop();
    QVERIFY(queue.wait(20000));
}

void TestZKUploader::projectAlreadySavedIsNotSavedAgain()
{
    // A Project entry that an earlier run saved online (the program ended
    // before it noted that) finds the project on the service and does not
    // write over it; the video's upload is still completed.
    const QString video = makeVideo(QStringLiteral("saved-before.mkv"), 1, 40000);
    QString uuid;
    const QString project = makeProjectFile(QStringLiteral("saved-before"), video, -1, &uuid);
    ZKUploader queue;
    queue.setSession(m_session.get());
    // A lone Video entry uploads the file but leaves the upload open; completing it belongs to the
    // Project step, as the check below confirms.
    QVERIFY(queue.addVideo(video, project, 0).isOk());
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(states(queue), QList<int>{ZKUploader::Done}, 120000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    const int videoId = queue.entries().at(0).videoId;
    QVERIFY(!videoOnService(videoId).value(QStringLiteral("completed")).toBool());
    QVERIFY(queue.clear());

    // The earlier run's save: the project with a timeline that was changed
    // online since.
    const QJsonObject seeded =
        m_standIn.seed(QJsonObject{{"projects", QJsonArray{QJsonObject{
                                                   {"uuid", uuid},
                                                   {"title", "Changed online"},
                                                   {"owner", "Ann"},
                                                   {"video_id", videoId},
                                                   {"userfiles", QJsonArray{QJsonObject{
                                                                     {"owner", "ann"},
                                                                     {"data", QString::fromLatin1(
                                                                                  QByteArray("online").toBase64())}}}}}}}});
    QVERIFY(seeded.value(QStringLiteral("ok")).toBool());
    const QString listPath = scratch(QStringLiteral("uploads_saved_before.lst"));
    {
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A ten-field Project entry in state 1 with the video id and the service's open upload id,
        // and -1 for the online project, as a run that ended right after saving online would have
        // left it.
        file.write(QStringLiteral("0\t||\t1\t||\t\t||\t%1\t||\tk\t||\t\t||\t0\t||\t%2\t||\t%3\t||\t-1")
                       .arg(project)
                       .arg(videoId)
                       .arg(videoOnService(videoId).value(QStringLiteral("upload_id")).toString())
                       .toUtf8());
    }
    // Requests are counted from here on, so only the resumed run's calls are inspected for writes.
    const int since = m_standIn.requestCount();
    ZKUploader resumed;
    resumed.setSession(m_session.get());
    QVERIFY(resumed.loadPending(listPath));
    resumed.start();
    QTRY_COMPARE_WITH_TIMEOUT(states(resumed), QList<int>{ZKUploader::Done}, 120000);
    resumed.stop();
    QVERIFY(resumed.wait(20000));
    const QJsonObject onService = projectOnService(uuid);
    QCOMPARE(resumed.entries().at(0).onlineProjectId, onService.value(QStringLiteral("id")).toInt());
    QCOMPARE(onService.value(QStringLiteral("title")).toString(), QStringLiteral("Changed online"));
    int written = 0;
    // Any prjAdd action or a userfile content write would replace what was changed online; none
    // may appear.
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
        written += request.action.startsWith(QLatin1String("prjAdd")) || request.action == QLatin1String("prjSetUserfileContent")
                       ? 1
                       : 0;
    QCOMPARE(written, 0);
    QVERIFY(videoOnService(videoId).value(QStringLiteral("completed")).toBool());
}

void TestZKUploader::queueingRefusals_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("already online") << "online"
                                    << "This project already exists on our server, please remove online version "
                                       "first and try again";
    QTest::newRow("no video") << "novideo" << "Can't upload project without video.\nPlease add video to project and "
                                              "try again";
    // Messages are compared by prefix, so text after "Failed to load project - " or "Video file
    // does not exist - " may vary.
    QTest::newRow("not a project") << "missing" << "Failed to load project - ";
    QTest::newRow("video gone") << "videogone" << "Video file does not exist - ";
}

void TestZKUploader::queueingRefusals()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QString video = makeVideo(QStringLiteral("refused.mkv"), 1);
    // novideo saves the project with an empty video path; online seeds a service project with the
    // same uuid; missing points at a file never written; videogone deletes the video after the
    // project was saved.
    if (mode == QLatin1String("novideo"))
        video.clear();
    QString uuid;
    QString project = makeProjectFile(QStringLiteral("refused-") + mode, video, -1, &uuid);
    QVERIFY(!project.isEmpty());
    if (mode == QLatin1String("online"))
        QVERIFY(m_standIn.seed(QJsonObject{{"projects", QJsonArray{QJsonObject{{"uuid", uuid}, {"owner", "Ann"}}}}})
                    .value(QStringLiteral("ok"))
                    .toBool());
    if (mode == QLatin1String("missing"))
        project = scratch(QStringLiteral("nothing.klpr"));
    if (mode == QLatin1String("videogone"))
        QVERIFY(QFile::remove(video));
    ZKUploader queue;
    queue.setSession(m_session.get());
    const ZK::Error error = queue.addProject(project, 0);
    // Each refusal is code 1 and leaves nothing queued.
    QCOMPARE(error.code, 1);
    QVERIFY2(error.message.startsWith(message), qPrintable(error.message));
    QVERIFY(queue.entries().isEmpty());
}

void TestZKUploader::trimVideo()
{
    const QString source = makeVideo(QStringLiteral("ten seconds.mkv"), 10);
    QVERIFY(!source.isEmpty());
    const QString cut = scratch(QStringLiteral("cut.mkv"));
    QFile::remove(cut);
    // Cuts a ten-second source to 4.7 seconds; the probed length must fall between 3.5 and 4.6, so
    // the result may end somewhat before the asked time.
    const ZK::Error error = ZKUploader::trimVideo(source, cut, 4.7);
    QVERIFY2(error.isOk(), qPrintable(error.toString()));
    const double seconds = ZKVideoDecoderBase::probeDuration(cut);
    QVERIFY2(seconds > 3.5 && seconds < 4.6, qPrintable(QString::number(seconds)));

    const ZK::Error failed = ZKUploader::trimVideo(scratch(QStringLiteral("no such.mkv")), cut, 4);
    QVERIFY(failed.isError());
    // A failed cut names its own code at the end of the message, as "(Code: N)" with N equal to
    // error.code.
    QVERIFY(failed.message.endsWith(QStringLiteral("(Code: %1)").arg(failed.code)));
}

void TestZKUploader::vanishedVideoIsTakenFromTheProject()
{
    const QString video = makeVideo(QStringLiteral("kept.mkv"), 2);
    const QString project = makeProjectFile(QStringLiteral("vanished"), video);
    const QString temporary = scratch(QStringLiteral("temporary copy.mkv"));
    QFile::remove(temporary);
    // The entry is queued with a copy that is deleted before the thread starts; the queue falls
    // back to the project's video and uploads a temporary file with the same content.
    QVERIFY(QFile::copy(video, temporary));
    ZKUploader queue;
    queue.setSession(m_session.get());
    QVERIFY(queue.addVideo(temporary, project, 0).isOk());
    QVERIFY(QFile::remove(temporary));
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(states(queue), QList<int>{ZKUploader::Done}, 120000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    const ZKUploader::Entry entry = queue.entries().at(0);
    QVERIFY(entry.videoPath != temporary);
    QVERIFY(isTempFile(entry.videoPath));
    QCOMPARE(videoOnService(entry.videoId).value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(video));
}

void TestZKUploader::cutBeforeTheUpload()
{
    // A name without suffix: the cut copy is written as Matroska.
    const QString source = makeVideo(QStringLiteral("five seconds.mkv"), 5);
    const QString bare = scratch(QStringLiteral("bare video"));
    QFile::remove(bare);
    QVERIFY(QFile::copy(source, bare));
    ZKUploader queue;
    queue.setSession(m_session.get());
    // A limit of 2.5 seconds on a five-second source makes the queue cut a copy first; the
    // uploaded MD5 is that of the temporary cut file, not of the source.
    QVERIFY(queue.addVideo(bare, scratch(QStringLiteral("bare.klpr")), 2.5).isOk());
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(states(queue), QList<int>{ZKUploader::Done}, 120000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    const ZKUploader::Entry entry = queue.entries().at(0);
    QVERIFY2(entry.videoPath.endsWith(QStringLiteral(".mkv")), qPrintable(entry.videoPath));
    QVERIFY(isTempFile(entry.videoPath));
    const double seconds = ZKVideoDecoderBase::probeDuration(entry.videoPath);
    QVERIFY2(seconds > 1.5 && seconds < 2.6, qPrintable(QString::number(seconds)));
    QCOMPARE(videoOnService(entry.videoId).value(QStringLiteral("assembled_md5")).toString(),
             fileMd5Hex(entry.videoPath));
}

void TestZKUploader::removingTheVideoBeingUploaded()
{
    // Three times 5242880 bytes of padding, so the upload spans several parts while each reply
    // waits 3000 ms.
    const QString slow = makeVideo(QStringLiteral("slow.mkv"), 2, 3 * 5242880);
    const QString slowProject = makeProjectFile(QStringLiteral("slow"), slow);
    const QString next = makeVideo(QStringLiteral("next.mkv"), 1);
    // Every part's reply is late, so the upload is still open when it is removed.
    QVERIFY(m_standIn.addFault(parse(R"({"path": "/upload/", "delay_ms": 3000, "count": -1})")));
    ZKUploader queue;
    queue.setSession(m_session.get());
    QVERIFY(queue.addProject(slowProject, 0).isOk());
    QVERIFY(queue.addVideo(next, scratch(QStringLiteral("next.klpr")), 0).isOk());
    queue.start();
    // The upload has begun and is not nearly done, so the removal lands on an open upload.
    QTRY_VERIFY_WITH_TIMEOUT(!queue.entries().isEmpty() && queue.entries().at(0).progress > 0.0
                                 && queue.entries().at(0).progress < 0.99,
                             60000);
    // Removing the video entry also cancels the Project entry that depends on it; both stay in the
    // queue as Canceled, and the service drops the upload.
    queue.removeEntry(0);
    QVERIFY(m_standIn.clearFaults());
    QCOMPARE(queue.entries().at(0).state, int(ZKUploader::Canceled));
    QCOMPARE(queue.entries().at(1).state, int(ZKUploader::Canceled));
    const int removedVideo = queue.entries().at(0).videoId;
    QVERIFY(removedVideo > 0);
    QVERIFY(videoOnService(removedVideo).isEmpty());
    // The queue goes on with the rest.
    QTRY_COMPARE_WITH_TIMEOUT(queue.entries().at(2).state, int(ZKUploader::Done), 120000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    QCOMPARE(queue.entries().size(), 3);
}

void TestZKUploader::removingTheProjectBeingProcessed()
{
    const QString video = makeVideo(QStringLiteral("checked.mkv"), 1);
    QString uuid;
    const QString project = makeProjectFile(QStringLiteral("checked"), video, -1, &uuid);
    QVERIFY(!project.isEmpty());
    // The check of the uploaded video is late: the removal comes while the
    // Project entry is being processed, before anything is saved online.
    QVERIFY(m_standIn.addFault(parse(R"({"action": "videoList", "delay_ms": 3000})")));
    ZKUploader queue;
    queue.setSession(m_session.get());
    QVERIFY(queue.addProject(project, 0).isOk());
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(queue.entries().at(1).state == ZKUploader::Processing, 60000);
    queue.removeEntry(1);
    QCOMPARE(queue.entries().at(0).state, int(ZKUploader::Done));
    QCOMPARE(queue.entries().at(1).state, int(ZKUploader::Canceled));
    // A removal cancels with no error recorded, unlike a failed entry.
    QVERIFY(queue.entries().at(1).error.isOk());
    queue.stop();
    QVERIFY(queue.wait(20000));
    QVERIFY(projectOnService(uuid).isEmpty());
}

void TestZKUploader::removingAWaitingEntry()
{
    ZKUploader queue;
    for (const char *name : {"/a.klpr", "/b.klpr", "/c.klpr"}) {
        ZKUploader::Entry entry;
        entry.type = ZKUploader::TypeProject;
        entry.projectPath = QString::fromLatin1(name);
        queue.addEntry(entry);
    }
    QSignalSpy changed(&queue, &ZKUploader::changed);
    // On a queue that was never started, removing the middle entry shifts the last one down and
    // emits changed once; an index past the end is ignored.
    queue.removeEntry(1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(queue.entries().size(), 2);
    QCOMPARE(queue.entries().at(0).projectPath, QStringLiteral("/a.klpr"));
    QCOMPARE(queue.entries().at(1).projectPath, QStringLiteral("/c.klpr"));
    queue.removeEntry(7);
    QCOMPARE(queue.entries().size(), 2);
}

void TestZKUploader::failedPublishIsKept_data()
{
    // What follows a publish whose video the storage refuses: publishing
    // again, removing it, or the next session's list.
    QTest::addColumn<QString>("then");
    QTest::newRow("published again") << "publish";
    QTest::newRow("removed") << "remove";
    QTest::newRow("next session") << "load";
}

void TestZKUploader::failedPublishIsKept()
{
    QFETCH(QString, then);
    // Every part is answered 500; the uploader's repeats come quickly.
    ZKVideoUploader::setRepeatPauseMs(20);
    const auto restorePause = qScopeGuard([] { ZKVideoUploader::setRepeatPauseMs(ZKVideoUploader::kRepeatPauseMs); });
    QVERIFY(m_standIn.addFault(parse(R"({"path": "/upload/", "status": 500, "count": -1})")));
    const QString video = makeVideo(QStringLiteral("refused %1.mkv").arg(then), 1, 40000);
    QString uuid;
    const QString project = makeProjectFile(QStringLiteral("refused-") + then, video, -1, &uuid);
    QVERIFY(!project.isEmpty());
    const QString listPath = scratch(QStringLiteral("uploads_refused.lst"));
    QFile::remove(listPath);
    TestMonitor monitor(TestMonitor::Allow);
    // Held by pointer so the "next session" branch can replace the queue with a new one that loads
    // the list.
    auto queue = std::make_unique<ZKUploader>();
    queue->setSession(m_session.get());
    queue->setListFile(listPath);
    queue->setMonitor(&monitor);
    QVERIFY(queue->addProject(project, 0).isOk());
    const int since = m_standIn.requestCount();
    queue->start();
    QTRY_COMPARE_WITH_TIMEOUT(states(*queue), (QList<int>{ZKUploader::Error, ZKUploader::Error}), 120000);

    // The project names its video's failure, without asking the user or the service.
    const QList<ZKUploader::Entry> failed = queue->entries();
    // The video entry keeps the storage's reply; the project entry copies its text behind a prefix
    // and takes the same code.
    QCOMPARE(failed.at(0).error.message, QStringLiteral("Storage replied 500 Internal Server Error"));
    QCOMPARE(failed.at(1).error.message,
             QStringLiteral("Project video failed to upload: Storage replied 500 Internal Server Error"));
    QCOMPARE(failed.at(1).error.code, failed.at(0).error.code);
    // The project is failed from its video's result without a question to the monitor and, as the
    // loop checks, without any videoList or project request.
    QCOMPARE(monitor.asked.load(), 1); // the video's question only
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
        QVERIFY2(request.action != QLatin1String("videoList") && !request.action.startsWith(QLatin1String("prj")),
                 qPrintable(request.action));
    // The failed publish stays in the list; its video's upload stays open on
    // the service for the next attempt.
    const QStringList listed = QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator);
    QCOMPARE(listed.size(), 2);
    QCOMPARE(ZKUploader::Entry::fromString(listed.at(0)).type, int(ZKUploader::TypeVideo));
    QCOMPARE(ZKUploader::Entry::fromString(listed.at(0)).videoPath, video);
    QCOMPARE(ZKUploader::Entry::fromString(listed.at(1)).type, int(ZKUploader::TypeProject));
    const int videoId = failed.at(0).videoId;
    QVERIFY(videoId > 0);
    QVERIFY(!videoOnService(videoId).isEmpty());
    QVERIFY(!videoOnService(videoId).value(QStringLiteral("completed")).toBool());
    QVERIFY(m_standIn.clearFaults());

    if (then == QLatin1String("remove")) {
        // Either entry takes the whole publish, and the service forgets the upload.
        QSignalSpy changed(queue.get(), &ZKUploader::changed);
        // Removing the Project entry takes the failed video entry with it: the queue empties with
        // a single changed signal, the file is emptied and the open upload is dropped on the
        // service.
        queue->removeEntry(1);
        QVERIFY(queue->entries().isEmpty());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(fileBytes(listPath), QByteArray());
        QVERIFY(videoOnService(videoId).isEmpty());
        QVERIFY(projectOnService(uuid).isEmpty());
        queue->stop();
        QVERIFY(queue->wait(20000));
        return;
    }
    if (then == QLatin1String("publish")) {
        // Publishing again takes the failed entries' place.
        QVERIFY(queue->addProject(project, 0).isOk());
        QCOMPARE(queue->entries().size(), 2);
    } else {
        queue->stop();
        QVERIFY(queue->wait(20000));
        queue = std::make_unique<ZKUploader>();
        queue->setSession(m_session.get());
        QVERIFY(queue->loadPending(listPath));
        queue->setListFile(listPath);
        // Both failed entries load as Pending and, once started, continue with the upload already
        // open on the service.
        QCOMPARE(states(*queue), (QList<int>{ZKUploader::Pending, ZKUploader::Pending}));
        queue->start();
    }
    QTRY_COMPARE_WITH_TIMEOUT(states(*queue), (QList<int>{ZKUploader::Done, ZKUploader::Done}), 120000);
    queue->stop();
    QVERIFY(queue->wait(20000));
    QCOMPARE(fileBytes(listPath), QByteArray());
    // Published with the upload that was begun: no second video.
    const QJsonObject onService = projectOnService(uuid);
    // The project is published with the first run's video id, so the retry reused the open upload
    // rather than starting a new video.
    QCOMPARE(onService.value(QStringLiteral("video_id")).toInt(), videoId);
    QVERIFY(videoOnService(videoId).value(QStringLiteral("completed")).toBool());
    QCOMPARE(videoOnService(videoId).value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(video));
}

void TestZKUploader::cancelAll()
{
    // Two times 5242880 bytes with every part's reply delayed 3000 ms keeps the upload running
    // when cancelAll is called.
    const QString slow = makeVideo(QStringLiteral("cancelled.mkv"), 2, 2 * 5242880);
    const QString project = makeProjectFile(QStringLiteral("cancelled"), slow);
    QVERIFY(m_standIn.addFault(parse(R"({"path": "/upload/", "delay_ms": 3000, "count": -1})")));
    ZKUploader queue;
    queue.setSession(m_session.get());
    QVERIFY(queue.addProject(project, 0).isOk());
    queue.start();
    QTRY_VERIFY_WITH_TIMEOUT(queue.entries().at(0).progress > 0.0, 60000);
    queue.cancelAll();
    // cancelAll returns only after the thread has ended, with both entries Canceled and the open
    // upload dropped on the service.
    QVERIFY(!queue.isRunning());
    QCOMPARE(states(queue), (QList<int>{ZKUploader::Canceled, ZKUploader::Canceled}));
    const int videoId = queue.entries().at(0).videoId;
    QVERIFY(videoId > 0);
    QVERIFY(videoOnService(videoId).isEmpty());
    QCOMPARE(queue.pendingCount(), 0);
}

void TestZKUploader::monitorRefuses()
{
    TestMonitor monitor(TestMonitor::Refuse);
    ZKUploader queue;
    queue.setSession(m_session.get());
    queue.setMonitor(&monitor);
    QVERIFY(queue.addVideo(makeVideo(QStringLiteral("refused by monitor.mkv"), 1), QStringLiteral("/p.klpr"), 0)
                .isOk());
    const int before = m_standIn.requestCount();
    queue.start();
    // A refusal cancels the entry, and the monitor is asked before any request is sent: the
    // service's count is unchanged.
    QTRY_COMPARE_WITH_TIMEOUT(states(queue), QList<int>{ZKUploader::Canceled}, 30000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    QCOMPARE(monitor.asked.load(), 1);
    QCOMPARE(m_standIn.requestCount(), before);
}

void TestZKUploader::stopWhileTheMonitorWaits()
{
    TestMonitor monitor(TestMonitor::WaitForStop);
    ZKUploader queue;
    queue.setSession(m_session.get());
    queue.setMonitor(&monitor);
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = QStringLiteral("/waiting.klpr");
    queue.addEntry(entry);
    queue.start();
    // The entry's path does not exist, but the monitor is asked first and holds the thread; the
    // stop request is what releases it.
    QTRY_VERIFY_WITH_TIMEOUT(monitor.waiting.load(), 30000);
    QVERIFY(!queue.isStopRequested());
    queue.stop();
    QVERIFY(queue.wait(20000));
    QCOMPARE(states(queue), QList<int>{ZKUploader::Canceled});
}

void TestZKUploader::stopRightAfterTheStart()
{
    // A stop before the thread has begun its loop still ends it, also for
    // the restart after a removal and after loading a list.
    ZKUploader queue;
    queue.start();
    queue.stop();
    QVERIFY(queue.wait(20000));
    // A new start clears the earlier stop request, so the thread runs again.
    queue.start();
    QVERIFY(queue.isRunning());
    QVERIFY(!queue.isStopRequested());
    queue.stop();
    QVERIFY(queue.wait(20000));
    const QString list = scratch(QStringLiteral("restart.lst"));
    QVERIFY(queue.savePending(list));
    // Loading a list while the thread runs must not keep the following stop from ending it.
    queue.start();
    QVERIFY(queue.loadPending(list));
    queue.stop();
    QVERIFY(queue.wait(20000));
}

void TestZKUploader::savedMidwayAndLoaded()
{
    // Two times 5242880 bytes plus 10; only the first upload request is delayed 1500 ms, so the
    // list is saved while that upload is open.
    const QString video = makeVideo(QStringLiteral("midway.mkv"), 2, 2 * 5242880 + 10);
    QString uuid;
    const QString project = makeProjectFile(QStringLiteral("midway"), video, -1, &uuid);
    QVERIFY(m_standIn.addFault(parse(R"({"path": "/upload/", "delay_ms": 1500, "count": 1})")));
    const QString listPath = scratch(QStringLiteral("uploads_midway.lst"));
    {
        ZKUploader queue;
        queue.setSession(m_session.get());
        QVERIFY(queue.addProject(project, 0).isOk());
        queue.start();
        QTRY_VERIFY_WITH_TIMEOUT(queue.entries().at(0).progress > 0.0, 60000);
        QVERIFY(queue.savePending(listPath));
        queue.stop();
        QVERIFY(queue.wait(20000));
    }
    ZKUploader queue;
    queue.setSession(m_session.get());
    QVERIFY(queue.loadPending(listPath));
    // Saved midway, both entries come back Pending, and the new queue still finishes the same
    // project and video.
    QCOMPARE(states(queue), (QList<int>{ZKUploader::Pending, ZKUploader::Pending}));
    queue.start();
    QTRY_COMPARE_WITH_TIMEOUT(states(queue), (QList<int>{ZKUploader::Done, ZKUploader::Done}), 120000);
    queue.stop();
    QVERIFY(queue.wait(20000));
    const QJsonObject onService = projectOnService(uuid);
    QVERIFY(!onService.isEmpty());
    const QJsonObject videoRecord = videoOnService(onService.value(QStringLiteral("video_id")).toInt());
    QVERIFY(videoRecord.value(QStringLiteral("completed")).toBool());
    QCOMPARE(videoRecord.value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(video));
}

void TestZKUploader::addRemoveStress()
{
    // Entries added, removed, cancelled, saved and loaded while the thread
    // runs and is stopped at any moment; nothing may crash or hang, and every
    // entry ends in a known state.
    const QString video = makeVideo(QStringLiteral("stress.mkv"), 1, 40000);
    const QString listPath = scratch(QStringLiteral("stress.lst"));
    const QString keptPath = scratch(QStringLiteral("stress-kept.lst"));
    ZKUploader queue;
    queue.setSession(m_session.get());
    queue.setListFile(keptPath);
    QRandomGenerator random(42);
    for (int round = 0; round < 60; ++round) {
        // bounded(7) with seed 42: values 0 and 1 add a video entry, 2 removes one, 3 stops, 4
        // saves and reloads, 5 cancels all, 6 starts the thread if it is not running.
        switch (random.bounded(7)) {
        case 0:
        case 1:
            // The result is not checked; an add that is refused is part of the stress.
            queue.addVideo(video, scratch(QStringLiteral("stress%1.klpr").arg(round)), 0);
            break;
        case 2: {
            const int count = queue.entries().size();
            if (count > 0)
                queue.removeEntry(random.bounded(count));
            break;
        }
        case 3:
            queue.stop();
            break;
        case 4:
            queue.savePending(listPath);
            queue.loadPending(listPath);
            break;
        case 5:
            queue.cancelAll();
            break;
        default:
            if (!queue.isRunning())
                queue.start();
        }
        QTest::qWait(int(random.bounded(60)));
    }
    queue.stop();
    QVERIFY(queue.wait(30000));
    for (const ZKUploader::Entry &entry : queue.entries())
        QVERIFY(entry.state >= ZKUploader::Pending && entry.state <= ZKUploader::Canceled);
    // The kept list, written from both threads, ends as the queue ends.
    QVERIFY(queue.savePending(listPath));
    // The list kept by the queue must equal a save made now, after the thread has ended.
    QCOMPARE(fileBytes(keptPath), fileBytes(listPath));
}

// A standard test main; unlike the update checker's test, this file takes no switch of its own.
QTEST_MAIN(TestZKUploader)
#include "tst_zkuploader.moc"
