/*
 * Tests ZKProjectPublisher against the local service m_standIn, which is started once and seeded
 * with the users Ann and Bob. Each test builds a project with two timelines and, where needed, an
 * ffv1 video padded to a chosen size. It gives the publisher a session for "ann" and runs it
 * either directly (startPublishing, cancelPublishing, wait) or through ZKProjectPublishDlg by way
 * of runThroughDialog. Results are read back from the service's state JSON (projects, videos,
 * userfiles), from its request log, and from the stateChanged reports recorded as (step, progress,
 * ok). Faults added to the service shape single runs and are cleared in init before each test.
 */
#include "zklogindialog.h"
#include "zkmodalanswer.h"
#include "zknetinterface.h"
#include "zkprogresswidget.h"
#include "zkproject.h"
#include "zkprojectpublishdlg.h"
#include "zkprojectpublisher.h"
#include "zksession.h"
#include "zkservicestandin.h"
#include "zkstandinsession.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkutils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using ZKProject::Id;
using ZKProject::Project;
using ZKProject::Timeline;

namespace {

QJsonObject parse(const QByteArray &json)
{
    // An invalid or non-object reply gives an empty object, so a failed seed or fault call shows
    // up as missing keys in the checks.
    return QJsonDocument::fromJson(json).object();
}

// Encodes a two-second 160x120 ffv1 test video with ffmpeg into the scratch directory, then
// appends padBytes + 8 bytes, so the caller sets the upload length; for example padBytes 6000000
// appends 6000008 bytes. Returns an empty string if ffmpeg or the append fails.
QString makeVideo(const QString &name, qint64 padBytes)
{
    // Counts calls over the whole run: the first call gets salt 1, the next salt 2, and so on.
    static int made = 0;
    const int salt = ++made;
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    if (!ZKTest::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                            "-c:v", "ffv1", path}))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return QString();
    // The pattern mixes the index with the salt, and the first byte is the salt itself, so videos
    // made by different calls end in different bytes and do not share an MD5 sum.
    QByteArray pad(padBytes + 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < pad.size(); ++i)
        pad[i] = char((i * 151) ^ (i >> 11) ^ salt);
    pad[0] = char(salt);
    file.write(pad);
    return path;
}

// A local project with two timelines, the second without owner.
void makeProject(Project &project, const QString &videoPath, int videoId = -1)
{
    // A fresh id per call means each test publishes a project the service has not stored yet,
    // which projectOnService finds by uuid.
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Published"));
    project.setVideoPath(videoPath, false);
    project.setVideoId(videoId, false);
    project.setOfflineUser(QStringLiteral("ann"));
    project.state()->setActiveUser(QStringLiteral("ann"));
    QList<Id> ids;
    // The first timeline is owned by "bob" and the second has an empty owner;
    // publishesProjectAndVideo expects the owner-less one to be stored under the session's user.
    for (const QString &owner : {QStringLiteral("bob"), QString()}) {
        auto *timeline = new Timeline;
        timeline->setId(ZKProject::createId());
        timeline->setOwner(Id(owner));
        ids << timeline->id();
        project.timelines()->addTimeline(timeline);
    }
    // The ids keep creation order, so timelineIds().at(1) is the owner-less timeline.
    project.setTimelineIds(ids);
}

} // namespace

class TestZKProjectPublisher : public QObject
{
    Q_OBJECT

private:
    // loggedIn false leaves the login to the publisher or to the test.
    std::unique_ptr<ZKSession> session(bool loggedIn = true);
    // Linear search of the service's state; an empty object means no project with that uuid was
    // published.
    QJsonObject projectOnService(const QString &uuid);
    QJsonObject videoOnService(int videoId);
    // Runs the publisher through the dialog until it ends; the rows' states
    // at the end, and the dialog's picture under the name.
    QList<int> runThroughDialog(ZKProjectPublisher &publisher, const QString &grabName,
                                const std::function<void(ZKProjectPublishDlg &)> &duringRun = {});
    // Counts the PUT requests logged from index since onward; tests take since from requestCount()
    // before the run, and zero means no video bytes were sent.
    int putCount(int since);

    // One service for all tests; its stored projects and videos pile up across tests, which is why
    // every lookup goes by a fresh uuid or id.
    ZKServiceStandIn m_standIn;

private slots:
    void initTestCase();
    void init();

    void publishesProjectAndVideo();
    void cancelDuringTheUpload();
    void cancelRightAfterTheStart();
    void videoAlreadyOnline();
    void failedSaveEndsTheRun();
    void loginComesFirst();
    void refusedLoginLeavesItIdle();
    void projectEditedWhilePublishing();
    void dialogRows();
};

std::unique_ptr<ZKSession> TestZKProjectPublisher::session(bool loggedIn)
{
    return ZKStandInSession::make(m_standIn, QStringLiteral("ann"), loggedIn);
}

QJsonObject TestZKProjectPublisher::projectOnService(const QString &uuid)
{
    for (const QJsonValue &project : m_standIn.state().value(QStringLiteral("projects")).toArray())
        if (project.toObject().value(QStringLiteral("uuid")).toString() == uuid)
            return project.toObject();
    return {};
}

QJsonObject TestZKProjectPublisher::videoOnService(int videoId)
{
    for (const QJsonValue &video : m_standIn.state().value(QStringLiteral("videos")).toArray())
        if (video.toObject().value(QStringLiteral("id")).toInt() == videoId)
            return video.toObject();
    return {};
}

int TestZKProjectPublisher::putCount(int since)
{
    int count = 0;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
        if (request.method == QLatin1String("PUT"))
            ++count;
    return count;
}

QList<int> TestZKProjectPublisher::runThroughDialog(ZKProjectPublisher &publisher, const QString &grabName,
                                                    const std::function<void(ZKProjectPublishDlg &)> &duringRun)
{
    ZKProjectPublishDlg dialog;
    QList<int> states;
    bool sawRunning = false;
    QTimer poll;
    // Polls every 20 ms while the dialog's own event loop runs.
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, &dialog, [&] {
        // Nothing is checked until the dialog has been shown.
        if (!dialog.isVisible())
            return;
        // duringRun is called on every tick while the thread runs, so a callback must guard itself
        // against acting twice.
        if (publisher.isRunning()) {
            sawRunning = true;
            if (duringRun)
                duringRun(dialog);
            return;
        }
        // Before the thread starts, isRunning and isFinished are both false; this keeps the poll
        // from closing the dialog ahead of the run.
        if (!sawRunning && !publisher.isFinished())
            return;
        // Let the queued reports arrive, then note the rows and close.
        QCoreApplication::processEvents();
        // Later ticks retry until the dialog enables pushButton, so rows are read only once the
        // dialog itself treats the run as ended.
        if (!dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->isEnabled())
            return;
        // Stays empty if the two-minute close fires first, which makes every caller's row
        // comparison fail.
        states = {dialog.row(1)->state(), dialog.row(2)->state(), dialog.row(3)->state()};
        dialog.grab().save(QStringLiteral("/tmp/uploader_grabs/%1.png").arg(grabName));
        dialog.close();
    });
    QDir().mkpath(QStringLiteral("/tmp/uploader_grabs"));
    poll.start();
    // Closes the dialog after 120 s so a stuck run ends the test instead of hanging it.
    QTimer::singleShot(120000, &dialog, &QDialog::close);
    dialog.runPublisher(&publisher);
    // Gives the publisher thread up to 20 s to end once the dialog is closed.
    publisher.wait(20000);
    return states;
}

void TestZKProjectPublisher::initTestCase()
{
    // The service's error text becomes the failure message.
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    // Only Ann gets time_left; the seed reply must report ok true, otherwise the whole case stops
    // here.
    QVERIFY(m_standIn
                .seed(parse(R"({"users": [{"name": "Ann", "password": "a", "time_left": 100000},
                                          {"name": "Bob", "password": "b"}]})"))
                .value(QStringLiteral("ok"))
                .toBool());
    // Every network wait in the run may last up to 30000 ms, leaving room for the delayed uploads
    // in cancelDuringTheUpload.
    ZKNetInterface::setWaitTimeoutMs(30000);
}

void TestZKProjectPublisher::init()
{
    // Faults added by one test, such as the upload delay or the prjAdd error, must not reach the
    // next.
    QVERIFY(m_standIn.clearFaults());
}

void TestZKProjectPublisher::publishesProjectAndVideo()
{
    const QString video = makeVideo(QStringLiteral("publish.mkv"), 6000000);
    Project project;
    makeProject(project, video);
    std::unique_ptr<ZKSession> owner = session();
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    // Each recorded report is a list (step, progress, ok), read by the loop at the end.
    QSignalSpy states(&publisher, &ZKProjectPublisher::stateChanged);
    const QList<int> rows = runThroughDialog(publisher, QStringLiteral("publishdlg_done"));
    QCOMPARE(rows, (QList<int>{ZKProgressWidget::Done, ZKProgressWidget::Done, ZKProgressWidget::Done}));
    QVERIFY2(publisher.lastError().isOk(), qPrintable(publisher.lastError().toString()));

    const QJsonObject online = projectOnService(project.id().text());
    // The service's numeric id must equal projectKlid().id, and the uuid must be the local project
    // id.
    QCOMPARE(qint64(online.value(QStringLiteral("id")).toInt()), publisher.projectKlid().id);
    QCOMPARE(publisher.projectKlid().uuid, project.id().text());
    QCOMPARE(online.value(QStringLiteral("video_id")).toInt(), publisher.videoId());
    const QJsonObject videoRecord = videoOnService(publisher.videoId());
    QVERIFY(videoRecord.value(QStringLiteral("completed")).toBool());
    // The assembled video's MD5 must match the local file's, so frames and padding arrived
    // complete and in order.
    QCOMPARE(videoRecord.value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(video));
    // One user file per timeline; the owner-less one belongs to the session's user.
    QStringList owners;
    for (const QJsonValue &file : m_standIn.state().value(QStringLiteral("userfiles")).toArray())
        if (file.toObject().value(QStringLiteral("prjid")).toInt() == publisher.projectKlid().id)
            owners << file.toObject().value(QStringLiteral("owner")).toString().toLower();
    owners.sort();
    QCOMPARE(owners, (QStringList{"ann", "bob"}));
    // The project itself is untouched.
    QCOMPARE(project.videoId(), -1);
    QCOMPARE(project.offlineUser(), QStringLiteral("ann"));
    QVERIFY(project.timelines()->timeline(project.timelineIds().at(1))->owner().isEmpty());
    // Step 3 never reports 1.0 before the link.
    for (const QList<QVariant> &report : std::as_const(states))
        if (report.at(0).toInt() == 3 && report.at(1).toDouble() >= 1.0)
            QCOMPARE(report, states.last());
}

void TestZKProjectPublisher::cancelDuringTheUpload()
{
    // 3 * 5242880 = 15728640 bytes of padding, together with a 3000 ms delay on /upload/, keeps
    // step 3 running long enough for the poll to find the stop button.
    const QString video = makeVideo(QStringLiteral("cancel.mkv"), 3 * 5242880);
    Project project;
    makeProject(project, video);
    std::unique_ptr<ZKSession> owner = session();
    QVERIFY(m_standIn.addFault(parse(R"({"path": "/upload/", "delay_ms": 3000, "count": -1})")));
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    bool clicked = false;
    const QList<int> rows = runThroughDialog(publisher, QStringLiteral("publishdlg_cancelled"),
                                             [&](ZKProjectPublishDlg &dialog) {
                                                 ZKProgressWidget *row = dialog.row(3);
                                                 // Clicks at most once, and only while row 3 runs and
                                                 // its btn_stop is visible.
                                                 if (clicked || row->state() != ZKProgressWidget::Running)
                                                     return;
                                                 auto *stop = row->findChild<QWidget *>(QStringLiteral("btn_stop"));
                                                 if (!stop->isVisible())
                                                     return;
                                                 clicked = true;
                                                 QTest::mouseClick(stop, Qt::LeftButton);
                                             });
    QVERIFY(clicked);
    // The cancel fails only step 3; the metadata and timelines were already up.
    QCOMPARE(rows, (QList<int>{ZKProgressWidget::Done, ZKProgressWidget::Done, ZKProgressWidget::Failed}));
    QCOMPARE(publisher.videoId(), -1);
    const QJsonObject online = projectOnService(project.id().text());
    QVERIFY(!online.isEmpty());
    // The project record exists but links no video (-1).
    QCOMPARE(online.value(QStringLiteral("video_id")).toInt(), -1);
}

void TestZKProjectPublisher::cancelRightAfterTheStart()
{
    // The cancel comes before the thread has begun: no video goes up.
    const QString video = makeVideo(QStringLiteral("early.mkv"), 1000);
    Project project;
    makeProject(project, video);
    std::unique_ptr<ZKSession> owner = session();
    // Requests are counted from here, so putCount sees only this test's traffic.
    const int since = m_standIn.requestCount();
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    QSignalSpy states(&publisher, &ZKProjectPublisher::stateChanged);
    QVERIFY(publisher.startPublishing());
    // Called right after startPublishing returns, before the thread has had a chance to upload.
    publisher.cancelPublishing();
    QVERIFY(publisher.wait(60000));
    // Lets queued reports reach the spy before it is read.
    QCoreApplication::processEvents();
    QCOMPARE(putCount(since), 0);
    QCOMPARE(publisher.videoId(), -1);
    QVERIFY(publisher.lastError().isError());
    QVERIFY(!states.isEmpty());
    // The cancel shows up as step 3 ending with ok false.
    QCOMPARE(states.last().at(0).toInt(), 3);
    QCOMPARE(states.last().at(2).toBool(), false);
}

void TestZKProjectPublisher::videoAlreadyOnline()
{
    // seed returns the new ids; the seeded video is synthetic media owned by Ann, with no local
    // file.
    const QJsonObject seeded = m_standIn.seed(parse(R"({"videos": [{"owner": "Ann", "media": {"synthetic": 1000}}]})"));
    const int videoId = seeded.value(QStringLiteral("videos")).toArray().at(0).toInt();
    Project project;
    // An empty video path with the seeded id: the publisher must link the video instead of
    // uploading it.
    makeProject(project, QString(), videoId);
    std::unique_ptr<ZKSession> owner = session();
    const int since = m_standIn.requestCount();
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    QSignalSpy states(&publisher, &ZKProjectPublisher::stateChanged);
    const QList<int> rows = runThroughDialog(publisher, QStringLiteral("publishdlg_videoonline"));
    QCOMPARE(rows, (QList<int>{ZKProgressWidget::Done, ZKProgressWidget::Done, ZKProgressWidget::Done}));
    QCOMPARE(putCount(since), 0);
    QCOMPARE(publisher.videoId(), videoId);
    QCOMPARE(projectOnService(project.id().text()).value(QStringLiteral("video_id")).toInt(), videoId);
    // Step 3 goes from 0 to done at once.
    QList<double> step3;
    for (const QList<QVariant> &report : std::as_const(states))
        if (report.at(0).toInt() == 3)
            step3 << report.at(1).toDouble();
    // Exactly two step-3 reports, 0.0 then 1.0, since nothing is uploaded in between.
    QCOMPARE(step3, (QList<double>{0.0, 1.0}));
}

void TestZKProjectPublisher::failedSaveEndsTheRun()
{
    const QString video = makeVideo(QStringLiteral("nosave.mkv"), 1000);
    Project project;
    makeProject(project, video);
    std::unique_ptr<ZKSession> owner = session();
    // prjAdd answers with API error 3, so the project save in step 1 fails.
    QVERIFY(m_standIn.addFault(parse(R"({"action": "prjAdd", "api_error": 3})")));
    const int since = m_standIn.requestCount();
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    const QList<int> rows = runThroughDialog(publisher, QStringLiteral("publishdlg_savefailed"));
    // Step 1 fails and steps 2 and 3 never leave Pending.
    QCOMPARE(rows, (QList<int>{ZKProgressWidget::Failed, ZKProgressWidget::Pending, ZKProgressWidget::Pending}));
    QCOMPARE(publisher.lastError().code, 3);
    QCOMPARE(publisher.projectKlid().id, qint64(-1));
    // After a failed save no upload may begin: neither videoInitUpload nor any PUT.
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
        QVERIFY2(request.action != QLatin1String("videoInitUpload") && request.method != QLatin1String("PUT"),
                 qPrintable(request.action));
}

void TestZKProjectPublisher::loginComesFirst()
{
    const QJsonObject seeded = m_standIn.seed(parse(R"({"videos": [{"owner": "Ann", "media": {"synthetic": 10}}]})"));
    Project project;
    makeProject(project, QString(), seeded.value(QStringLiteral("videos")).toArray().at(0).toInt());
    // Not logged in, but with Ann's correct password "a".
    std::unique_ptr<ZKSession> owner = session(false);
    owner->setPassword(QStringLiteral("a"));
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    QVERIFY(publisher.startPublishing());
    // Checked right after startPublishing returns, so the login happens before that call returns
    // rather than in the thread.
    QVERIFY(owner->isLoggedIn());
    QVERIFY(publisher.wait(60000));
    QVERIFY2(publisher.lastError().isOk(), qPrintable(publisher.lastError().toString()));
    QVERIFY(!projectOnService(project.id().text()).isEmpty());
}

void TestZKProjectPublisher::refusedLoginLeavesItIdle()
{
    Project project;
    makeProject(project, QString(), 5);
    std::unique_ptr<ZKSession> owner = session(false);
    owner->setPassword(QStringLiteral("wrong"));
    int dialogs = 0;
    // Rejects every login dialog that comes up as modal and counts them.
    ZKModalAnswer answer([&dialogs](QWidget *modal) {
        if (auto *dialog = qobject_cast<ZKLoginDialog *>(modal)) {
            ++dialogs;
            dialog->reject();
        }
    });
    const int since = m_standIn.requestCount();
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    // A refused login makes startPublishing return false without starting the thread.
    QVERIFY(!publisher.startPublishing());
    QCOMPARE(dialogs, 1);
    QVERIFY(!publisher.isRunning());
    QVERIFY(!publisher.isFinished());
    // The only requests after since are login attempts.
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
        QCOMPARE(request.action, QStringLiteral("login"));
}

void TestZKProjectPublisher::projectEditedWhilePublishing()
{
    // The interface thread edits the project while the run saves it.
    const QString video = makeVideo(QStringLiteral("edited.mkv"), 2 * 5242880);
    Project project;
    makeProject(project, video);
    std::unique_ptr<ZKSession> owner = session();
    ZKProjectPublisher publisher;
    publisher.setSession(owner.get());
    publisher.setProject(&project);
    QVERIFY(publisher.startPublishing());
    int edits = 0;
    // wait(5) returns false while the thread runs, so the project is edited about every 5 ms, at
    // most 20000 times; each edit changes the title and adds an owner-less timeline.
    while (!publisher.wait(5)) {
        project.setTitle(QStringLiteral("Edited %1").arg(++edits));
        auto *timeline = new Timeline;
        timeline->setId(ZKProject::createId());
        project.timelines()->addTimeline(timeline);
        QCoreApplication::processEvents();
        if (edits > 20000)
            break;
    }
    QVERIFY(publisher.wait(60000));
    QVERIFY2(publisher.lastError().isOk(), qPrintable(publisher.lastError().toString()));
    int userFiles = 0;
    for (const QJsonValue &file : m_standIn.state().value(QStringLiteral("userfiles")).toArray())
        if (file.toObject().value(QStringLiteral("prjid")).toInt() == publisher.projectKlid().id)
            ++userFiles;
    // Still two user files and the title "Published": the run publishes the project as it stood at
    // start, not the later edits.
    QCOMPARE(userFiles, 2);
    QCOMPARE(projectOnService(project.id().text()).value(QStringLiteral("title")).toString(),
             QStringLiteral("Published"));
}

void TestZKProjectPublisher::dialogRows()
{
    ZKProjectPublishDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Publish project"));
    // Row 1 is Running before any report arrives; rows 2 and 3 wait.
    QCOMPARE(dialog.row(1)->state(), int(ZKProgressWidget::Running));
    QCOMPARE(dialog.row(2)->state(), int(ZKProgressWidget::Pending));
    QCOMPARE(dialog.row(3)->state(), int(ZKProgressWidget::Pending));
    QCOMPARE(dialog.row(1)->findChild<QLabel *>(QStringLiteral("la_title"))->text(),
             QStringLiteral("Publishing project metadata"));
    QCOMPARE(dialog.row(2)->findChild<QLabel *>(QStringLiteral("la_title"))->text(),
             QStringLiteral("Publishing timelines and transcripts"));
    QCOMPARE(dialog.row(3)->findChild<QLabel *>(QStringLiteral("la_title"))->text(),
             QStringLiteral("Publishing video"));
    // Only three rows exist.
    QVERIFY(dialog.row(4) == nullptr);
    dialog.onStateChanged(3, 0.42, true);
    QCOMPARE(dialog.row(3)->state(), int(ZKProgressWidget::Running));
    // Progress is scaled by 10000: 0.42 gives 4200.
    QCOMPARE(dialog.row(3)->findChild<QProgressBar *>(QStringLiteral("pb_progress"))->value(), 4200);
    dialog.onStateChanged(3, 1.0, false);
    // ok false marks the row Failed even with progress 1.0.
    QCOMPARE(dialog.row(3)->state(), int(ZKProgressWidget::Failed));
    // Step 9 has no row; the call must not crash the dialog.
    dialog.onStateChanged(9, 0.5, true);
    // Row 2 gets a partial report before show, so the saved picture holds rows in three different
    // states.
    dialog.onStateChanged(2, 0.25, true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QDir().mkpath(QStringLiteral("/tmp/uploader_grabs"));
    dialog.grab().save(QStringLiteral("/tmp/uploader_grabs/publishdlg_rows.png"));
}

QTEST_MAIN(TestZKProjectPublisher)
#include "tst_zkprojectpublisher.moc"
