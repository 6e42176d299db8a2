/*
 * Tests ZKAwsStorage's save, load and refresh of whole projects against the service, with per-user
 * sessions from sessionOf. The fixture helpers at the top build coded timelines and local
 * projects, or seed a project with its user files straight into the service and return its KLID.
 * Each test then checks the project objects, the error codes and messages, and the service actions
 * recorded since mark(). Some tests shape the service's replies through addFault (errors, delays,
 * cut connections, HTML) and shorten ZKNetInterface's wait timeout, so that a delay counts as no
 * answer. Timeline checksums by id are the measure of whether a failed operation left a project as
 * it was.
 */
#include "tst_zkawsstorage_fixture.h"

#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zkutils.h"
#include "zkpackagefile.h"
#include "zklocalfilestorage.h"
#include "zkfilecache.h"
#include "zknetinterface.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksession.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zktimeline.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <QUuid>

#include <memory>
#include <vector>

using ZKNet::KLID;
using ZKProject::Id;
using ZKProject::Project;
using ZKProject::Timeline;

namespace {

// Used where requests may run at once, so their order is not fixed.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Checksums of every timeline by id: what a failed operation must leave.
QMap<QString, QString> timelineChecksums(const Project &project)
{
    // Keyed by id text: comparing two maps ignores the order of the timelines in each project.
    QMap<QString, QString> sums;
    for (const Timeline *timeline : project.timelines()->timelines())
        sums.insert(timeline->id().text(), timeline->checksum(true));
    return sums;
}

void addSegment(Timeline *timeline, const QString &labelName, double startS)
{
    ZKProject::Label *label = timeline->addLabel(ZKProject::createId());
    label->setName(labelName);
    ZKProject::Segment *segment = label->addSegment(ZKProject::createId());
    segment->setStart(startS, false);
    segment->setEnd(startS + 2.5, false);
}

} // namespace

// ---- fixture helpers

Timeline *TestZKAwsStorage::codedTimeline(const QString &owner, const QString &labelName, double startS)
{
    // The caller owns the new timeline: a project takes it through makeLocalProject or
    // addTimeline, or the test deletes it after seedProject.
    auto *timeline = new Timeline;
    timeline->setId(ZKProject::createId());
    timeline->setOwner(Id(owner));
    addSegment(timeline, labelName, startS);
    return timeline;
}

QString TestZKAwsStorage::documentBase64(const Timeline *timeline)
{
    // Compressed mode, then Base64 as Latin-1 text: the form seedProject stores in a user file's
    // "data" and storedUserFileBytes reads back.
    QByteArray document;
    ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(timeline, document);
    return QString::fromLatin1(document.toBase64());
}

// The title and description set here are what twoUsersShareAProject expects in the prjAdd request
// and after Bob's load. The project takes the timelines, and timelineIds follows the order of the
// list.
void TestZKAwsStorage::makeLocalProject(Project &project, const QString &owner, const QList<Timeline *> &timelines)
{
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Field study"));
    project.setDescription(QStringLiteral("Two coders, one video"));
    project.state()->setActiveUser(owner);
    QList<Id> ids;
    for (Timeline *timeline : timelines) {
        ids << timeline->id();
        project.timelines()->addTimeline(timeline);
    }
    project.setTimelineIds(ids);
}

// Each timeline becomes one user file with the timeline's owner, its id as fileuuid, its document
// and a flag; flags.value(i, 0) gives 0 when the list is shorter or empty. The extra object is the
// base of the project element, but owner is always overwritten with Ann and title gets "Seeded"
// only when extra has none, the title failedRefreshKeepsTheProject checks.
KLID TestZKAwsStorage::seedProject(const QList<const Timeline *> &timelines, const QList<int> &flags,
                                   const QJsonObject &extra)
{
    QJsonArray files;
    for (qsizetype i = 0; i < timelines.size(); ++i) {
        files.append(QJsonObject{{QStringLiteral("owner"), timelines.at(i)->owner().text()},
                                 {QStringLiteral("fileuuid"), timelines.at(i)->id().text()},
                                 {QStringLiteral("data"), documentBase64(timelines.at(i))},
                                 {QStringLiteral("flags"), flags.value(i, 0)}});
    }
    QJsonObject project = extra;
    project.insert(QStringLiteral("owner"), QStringLiteral("Ann"));
    if (!project.contains(QStringLiteral("title")))
        project.insert(QStringLiteral("title"), QStringLiteral("Seeded"));
    project.insert(QStringLiteral("userfiles"), files);
    // The seed reply lists the records it made; the first project's id and uuid form the KLID,
    // with -1 as the id if none came back.
    const QJsonObject made =
        m_standIn.seed(QJsonObject{{QStringLiteral("projects"), QJsonArray{project}}})
            .value(QStringLiteral("projects"))
            .toArray()
            .at(0)
            .toObject();
    return KLID(made.value(QStringLiteral("id")).toInteger(-1), made.value(QStringLiteral("uuid")).toString());
}

QJsonObject TestZKAwsStorage::userFileOnService(const QString &fileUuid)
{
    // Scans the service's whole state; with no match the empty object returned makes later value()
    // lookups give empty strings.
    for (const QJsonValue &value : m_standIn.state().value(QStringLiteral("userfiles")).toArray()) {
        if (value[QStringLiteral("fileuuid")].toString() == fileUuid)
            return value.toObject();
    }
    return QJsonObject();
}

// ---- save, load and refresh

void TestZKAwsStorage::twoUsersShareAProject()
{
    // Ann publishes a local project with her timeline and one for Bob.
    Project annProject;
    // Bob's timeline is left without labels, so only Ann's carries a segment at first.
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("Run"), 1.0);
    auto *bobTimeline = new Timeline;
    bobTimeline->setId(ZKProject::createId());
    bobTimeline->setOwner(Id(QStringLiteral("bob")));
    makeLocalProject(annProject, QStringLiteral("ann"), {annTimeline, bobTimeline});
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage annSave(ann.get());
    // With false, save publishes the whole project: the action list below starts with prjAdd.
    QVERIFY2(annSave.save(&annProject, false), qPrintable(annSave.lastError().message));
    QCOMPARE(annSave.lastError().code, 0);
    const qint64 onlineId = annSave.savedOnlineId();
    QVERIFY(onlineId > 0);
    // One prjAddUserfile per timeline, in the project's timeline order, so index 1 in the checks
    // below is Bob's file.
    QCOMPARE(actionsSinceMark(), QStringList({"prjAdd", "prjSetVideo", "prjListUserfiles", "prjAddUserfile",
                                              "prjAddUserfile"}));
    const QJsonObject added = requestsSinceMark(QStringLiteral("prjAdd")).first().json();
    QCOMPARE(added.value(QStringLiteral("uuid")).toString(), annProject.id().text());
    QCOMPARE(added.value(QStringLiteral("title")).toString(), QStringLiteral("Field study"));
    QCOMPARE(added.value(QStringLiteral("desc")).toString(), QStringLiteral("Two coders, one video"));
    // Parameters go as strings: overwrite "1", flags "0".
    QCOMPARE(added.value(QStringLiteral("overwrite")).toString(), QStringLiteral("1"));
    const QJsonObject bobFile = requestsSinceMark(QStringLiteral("prjAddUserfile")).at(1).json();
    QCOMPARE(bobFile.value(QStringLiteral("fileuuid")).toString(), bobTimeline->id().text());
    QCOMPARE(bobFile.value(QStringLiteral("owner")).toString(), QStringLiteral("bob"));
    QCOMPARE(bobFile.value(QStringLiteral("flags")).toString(), QStringLiteral("0"));
    // The user file points to the project through an id object holding the online id from the
    // prjAdd reply and the local project uuid.
    QCOMPARE(bobFile.value(QStringLiteral("prjid")).toObject(),
             QJsonObject({{"id", onlineId}, {"uuid", annProject.id().text()}}));
    // What the main window does with a published project.
    annProject.setOnlineId(onlineId);
    annProject.setOwner(Id(QStringLiteral("Ann")));

    // Bob loads it whole.
    Project bobProject;
    std::unique_ptr<ZKSession> bob = sessionOf(QStringLiteral("bob"));
    ZKAwsStorage bobLoad(bob.get(), onlineId, annProject.id().text());
    // Marked just before the load so the action list holds the load's requests only.
    mark();
    QVERIFY2(bobLoad.loadProject(&bobProject), qPrintable(bobLoad.lastError().message));
    // Sorted because the downloads may overlap the other requests; one prjList, one listing and
    // one download per timeline are expected.
    QCOMPARE(sorted(actionsSinceMark()), QStringList({"prjGetUserfileContent", "prjGetUserfileContent", "prjList",
                                                      "prjListUserfiles"}));
    QCOMPARE(bobProject.title(), QStringLiteral("Field study"));
    QCOMPARE(bobProject.description(), QStringLiteral("Two coders, one video"));
    QCOMPARE(bobProject.owner().text(), QStringLiteral("Ann"));
    QCOMPARE(bobProject.id().text(), annProject.id().text());
    QCOMPARE(bobProject.onlineId(), onlineId);
    // No video was set, so the loaded project keeps the video id -1.
    QCOMPARE(bobProject.videoId(), -1);
    QCOMPARE(bobProject.state()->onlineMode(), 1);
    QVERIFY(!bobProject.state()->isBusy());
    QCOMPARE(bobProject.timelines()->timelineCount(), 2);
    QCOMPARE(bobProject.timelineIds().size(), 2);
    // The loaded timelines carry the same content as Ann's local ones.
    QCOMPARE(timelineChecksums(bobProject), timelineChecksums(annProject));
    const QJsonObject annFileOnService = userFileOnService(annTimeline->id().text());
    const Timeline *annInBob = bobProject.timelines()->timeline(annTimeline->id());
    // Each loaded timeline records its user file's fileid and md5 from the service.
    QCOMPARE(annInBob->onlineFileId(), annFileOnService.value(QStringLiteral("fileid")).toInteger());
    QCOMPARE(annInBob->onlineContentChecksum(), annFileOnService.value(QStringLiteral("md5")).toString());
    // Loading also leaves the project in the online-project cache under its uuid.
    QVERIFY(cachedOnlineProject(annProject.id().text()).has_value());

    // Bob codes on his own timeline and stores only that, no project data.
    bobProject.state()->setActiveUser(QStringLiteral("bob"));
    Timeline *bobInBob = bobProject.timelines()->timeline(bobTimeline->id());
    addSegment(bobInBob, QStringLiteral("Walk"), 4.0);
    ZKAwsStorage bobSave(bob.get());
    mark();
    // With true and the active user set to bob, only the project data is skipped: savedOnlineId
    // stays -1 as no prjAdd is sent.
    QVERIFY2(bobSave.save(&bobProject, true), qPrintable(bobSave.lastError().message));
    QCOMPARE(bobSave.savedOnlineId(), qint64(-1));
    // Bob's existing file is written with prjSetUserfileContent, not added again, and Ann's
    // timeline is not sent.
    QCOMPARE(actionsSinceMark(), QStringList({"prjListUserfiles", "prjSetUserfileContent"}));
    const QJsonObject stored = requestsSinceMark(QStringLiteral("prjSetUserfileContent")).first().json();
    // The write names the file by a ufid object whose uuid is the timeline id.
    QCOMPARE(stored.value(QStringLiteral("ufid")).toObject().value(QStringLiteral("uuid")).toString(),
             bobTimeline->id().text());
    QCOMPARE(stored.value(QStringLiteral("owner")).toString(), QStringLiteral("bob"));

    // Ann pulls Bob's work into the timeline object she holds; her own file
    // and the project data are not read again.
    Timeline *bobInAnn = annProject.timelines()->timeline(bobTimeline->id());
    ZKAwsStorage annRefresh(ann.get());
    mark();
    // Refreshes with the project's own ids: annRefresh was built from the session alone.
    QVERIFY2(annRefresh.refreshProject(&annProject), qPrintable(annRefresh.lastError().message));
    QCOMPARE(actionsSinceMark(), QStringList({"prjListUserfiles", "prjGetUserfileContent"}));
    QCOMPARE(requestsSinceMark(QStringLiteral("prjGetUserfileContent"))
                 .first()
                 .json()
                 .value(QStringLiteral("ufid"))
                 .toObject()
                 .value(QStringLiteral("uuid"))
                 .toString(),
             bobTimeline->id().text());
    // The same object as before the refresh: the new content goes into the timeline Ann holds, so
    // her pointers to it stay valid.
    QCOMPARE(annProject.timelines()->timeline(bobTimeline->id()), bobInAnn);
    QCOMPARE(bobInAnn->checksum(true), bobInBob->checksum(true));
    // The refreshed timeline takes the md5 the service now holds for Bob's file.
    QCOMPARE(bobInAnn->onlineContentChecksum(),
             userFileOnService(bobTimeline->id().text()).value(QStringLiteral("md5")).toString());
    // Ann's own timeline object is left in place.
    QCOMPARE(annProject.timelines()->timeline(annTimeline->id()), annTimeline);
    QCOMPARE(annProject.title(), QStringLiteral("Field study"));

    // A timeline whose user file was removed on the service goes.
    QCOMPARE(ZKAwsStorage(ann.get())
                 .prjUserfileRemove(KLID(bobInAnn->onlineFileId(), bobTimeline->id().text()))
                 .code,
             0);
    // The same storage object refreshes again; the removed file's timeline goes both from the
    // timelines and from timelineIds.
    QVERIFY(annRefresh.refreshProject(&annProject));
    QCOMPARE(annProject.timelines()->timelineCount(), 1);
    QCOMPARE(annProject.timelineIds(), QList<Id>({annTimeline->id()}));
}

// The label name holds non-ASCII letters and the timeline 3000 bytes of binary data, so the check
// covers UTF-8 text and larger content.
void TestZKAwsStorage::storedUserFileBytes()
{
    Project project;
    Timeline *timeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("Zeigen – äöü"), 12.25);
    timeline->setBinaryData(QStringLiteral("drawing"), QByteArray(3000, 'd'));
    makeLocalProject(project, QStringLiteral("ann"), {timeline});
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage storage(ann.get());
    QVERIFY(storage.save(&project, true));

    const QString data = userFileOnService(timeline->id().text()).value(QStringLiteral("data")).toString();
    // The script requires the "CMP0" tag in the first 4 bytes, checks that the next 16 bytes are
    // the MD5 digest of the rest, then writes the gunzipped rest to stdout.
    const char *script = R"PY(
import base64, gzip, hashlib, sys
raw = base64.b64decode(sys.argv[1], validate=True)
if raw[:4] != b"CMP0":
    sys.exit("no CMP0 prefix")
digest, payload = raw[4:20], raw[20:]
if hashlib.md5(payload).digest() != digest:
    sys.exit("digest differs")
sys.stdout.buffer.write(gzip.decompress(payload))
)PY";
    // The stored Base64 text goes to the script as sys.argv[1]; decoded is what the script writes.
    const QByteArray decoded = ZKTest::pythonOutput(QString::fromLatin1(script), {data});

    QByteArray plain;
    QVERIFY(ZKJsonSerializer(ZKJsonSerializer::PlainMode).serializeTimeline(timeline, plain));
    // The decoded bytes must equal the plain-mode serialization of the same timeline.
    QCOMPARE(decoded, plain);
}

void TestZKAwsStorage::saveRefusals_data()
{
    // "none" leaves the session null, "logged out" clears the session id of Ann's session, and
    // "ann" keeps it logged in; an empty message expects the save to succeed.
    QTest::addColumn<QString>("sessionKind");
    QTest::addColumn<QString>("offlineUser");
    QTest::addColumn<QString>("message");
    QTest::newRow("no session") << QStringLiteral("none") << QString() << QStringLiteral("Sessid empty");
    QTest::newRow("no session id") << QStringLiteral("logged out") << QString() << QStringLiteral("Sessid empty");
    QTest::newRow("another offline user")
        << QStringLiteral("ann") << QStringLiteral("carl")
        << QStringLiteral("Active user is not the same as project's offline user");
    // The offline user is compared without regard to letter case: "ANN" against ann does not
    // refuse the save.
    QTest::newRow("offline user in other letter case") << QStringLiteral("ann") << QStringLiteral("ANN") << QString();
}

void TestZKAwsStorage::saveRefusals()
{
    QFETCH(QString, sessionKind);
    QFETCH(QString, offlineUser);
    QFETCH(QString, message);
    std::unique_ptr<ZKSession> session;
    if (sessionKind == QLatin1String("ann")) {
        session = sessionOf(QStringLiteral("ann"));
    } else if (sessionKind == QLatin1String("logged out")) {
        session = sessionOf(QStringLiteral("ann"));
        // Keeps the session object but without an id, which gives the same refusal as no session
        // at all.
        session->clearSessid();
    }
    Project project;
    makeLocalProject(project, QStringLiteral("ann"), {codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1)});
    // Empty for the first two rows, so only the session decides them.
    project.setOfflineUser(offlineUser);
    ZKAwsStorage storage(session.get());
    const bool saved = storage.save(&project, true);
    QCOMPARE(saved, message.isEmpty());
    QCOMPARE(storage.lastError().message, message);
    // A refusal reports code 1, a success 0.
    QCOMPARE(storage.lastError().code, message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        // A refused save sends nothing since the last mark and reports no online id.
        QCOMPARE(m_standIn.requestCount(), m_mark);
        QCOMPARE(storage.savedOnlineId(), qint64(-1));
    }
}

void TestZKAwsStorage::saveStopsAfterAFailedPrjAdd_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("actions");
    // Despite the test's name, the last two rows fail steps after a successful prjAdd.
    const QStringList prjAddOnly({"prjAdd"});
    // The service error number becomes the code, and its text ends up in the message.
    QTest::newRow("service error")
        << QStringLiteral(R"({"action": "prjAdd", "api_error": 14})")
        << QStringLiteral("Server error: Invalid Permissions(14) - Injected error") << 14 << prjAddOnly;
    // The 3000 ms delay exceeds the 1000 ms wait the test sets, so the save reports a timeout with
    // code 1.
    QTest::newRow("no answer in time") << QStringLiteral(R"({"action": "prjAdd", "delay_ms": 3000})")
                                       << QStringLiteral("Request timed out") << 1 << prjAddOnly;
    // An HTTP error status gives code 3, unlike service errors and timeouts.
    QTest::newRow("HTTP 500") << QStringLiteral(R"({"action": "prjAdd", "status": 500})")
                              << QStringLiteral("HTTP Error: 500 (Internal Server Error)") << 3 << prjAddOnly;
    // A reply with error 0 but no project id is taken as invalid, and nothing further is sent.
    QTest::newRow("reply without id")
        << QStringLiteral(R"({"action": "prjAdd", "body": "{\"action\":\"prjAdd\",\"error\":0}"})")
        << QStringLiteral("Invalid response") << 1 << prjAddOnly;
    // The listing fails after the project was added and its video set, so an online id exists
    // though the save fails.
    QTest::newRow("listing error")
        << QStringLiteral(R"({"action": "prjListUserfiles", "api_error": 14})")
        << QStringLiteral("Server error: Invalid Permissions(14) - Injected error") << 14
        << QStringList({"prjAdd", "prjSetVideo", "prjListUserfiles"});
    // Only the first prjAddUserfile gets error 10; the second timeline is still sent, yet the save
    // returns false with that error.
    QTest::newRow("first timeline fails, second stored")
        << QStringLiteral(R"({"action": "prjAddUserfile", "api_error": 10})")
        << QStringLiteral("Server error: DB Error(10) - Injected error") << 10
        << QStringList({"prjAdd", "prjSetVideo", "prjListUserfiles", "prjAddUserfile", "prjAddUserfile"});
}

void TestZKAwsStorage::saveStopsAfterAFailedPrjAdd()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QStringList, actions);
    QVERIFY(m_standIn.addFault(parse(fault.toUtf8())));
    // Shorter than the 3000 ms delay of the timeout row.
    ZKNetInterface::setWaitTimeoutMs(1000);
    Project project;
    makeLocalProject(project, QStringLiteral("ann"),
                     {codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1),
                      codedTimeline(QStringLiteral("bob"), QStringLiteral("B"), 2)});
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage storage(ann.get());
    QVERIFY(!storage.save(&project, false));
    QCOMPARE(storage.lastError().message, message);
    QCOMPARE(storage.lastError().code, code);
    QCOMPARE(actionsSinceMark(), actions);
    // An online id exists exactly when prjAdd went through, that is when more actions followed it.
    if (actions.size() > 1)
        QVERIFY(storage.savedOnlineId() > 0);
    else
        QCOMPARE(storage.savedOnlineId(), qint64(-1));
}

void TestZKAwsStorage::loadFailures_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    // Code 2 only for a project the user cannot get; service errors keep their number, all other
    // failures give 1.
    QTest::newRow("no session id") << QStringLiteral("no session id") << QStringLiteral("Sessid empty") << 1;
    QTest::newRow("klid not set") << QStringLiteral("klid not set") << QStringLiteral("Project klid not set") << 1;
    // Carl owns no user file of the seeded project.
    QTest::newRow("not reachable for the user")
        << QStringLiteral("carl") << QStringLiteral("Failed to get project details") << 2;
    // With no user files seeded, even Ann, the project's owner, gets the permission message.
    QTest::newRow("no user files")
        << QStringLiteral("no user files")
        << QStringLiteral("You don't have sufficient permissions for this project") << 1;
    QTest::newRow("listing error") << QStringLiteral("listing error")
                                   << QStringLiteral("Server error: Invalid Permissions(14) - Injected error") << 14;
    QTest::newRow("listing without answer") << QStringLiteral("listing late") << QStringLiteral("Request timed out")
                                            << 1;
    QTest::newRow("listing connection cut")
        << QStringLiteral("listing cut") << QStringLiteral("Connection aborted") << 1;
    // Download failures are wrapped under "Failed to fetch files" followed by the error's code and
    // message.
    QTest::newRow("download error")
        << QStringLiteral("download error")
        << QStringLiteral("Failed to fetch files\n14 (Server error: Invalid Permissions(14) - Injected error)") << 1;
    QTest::newRow("download not JSON")
        << QStringLiteral("download html")
        << QStringLiteral("Failed to fetch files\nFailed to parse response received from server\nHTTP Status: 200 (OK)")
        << 1;
    // The only refresh row; the message names the active user and the offline user, the latter in
    // lower case though set as "Carl".
    QTest::newRow("refresh by another user than the offline user")
        << QStringLiteral("offline user")
        << QStringLiteral("Active user is not the same as project's offline user\nActive user: ann\nOffline user: carl")
        << 1;
}

void TestZKAwsStorage::loadFailures()
{
    QFETCH(QString, scenario);
    QFETCH(QString, message);
    QFETCH(int, code);
    const Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    const Timeline *bobTimeline = codedTimeline(QStringLiteral("bob"), QStringLiteral("B"), 2);
    // Only the "no user files" scenario seeds a project without files.
    const KLID seeded = scenario == QLatin1String("no user files")
                            ? seedProject({})
                            : seedProject({annTimeline, bobTimeline});
    // seedProject only reads the timelines, so they are deleted right after.
    delete annTimeline;
    delete bobTimeline;
    mark();
    std::unique_ptr<ZKSession> session = sessionOf(scenario == QLatin1String("carl") ? QStringLiteral("carl")
                                                                                      : QStringLiteral("ann"));
    // 1500 ms is below the 4000 ms delay of the "listing late" row.
    ZKNetInterface::setWaitTimeoutMs(1500);
    bool refresh = false;
    KLID klid = seeded;
    if (scenario == QLatin1String("no session id"))
        session->clearSessid();
    else if (scenario == QLatin1String("klid not set"))
        klid = KLID(seeded.id, QString());
    else if (scenario == QLatin1String("listing error"))
        QVERIFY(m_standIn.addFault(parse(R"({"action": "prjListUserfiles", "api_error": 14})")));
    else if (scenario == QLatin1String("listing late"))
        QVERIFY(m_standIn.addFault(parse(R"({"action": "prjListUserfiles", "delay_ms": 4000})")));
    else if (scenario == QLatin1String("listing cut"))
        QVERIFY(m_standIn.addFault(parse(R"({"action": "prjListUserfiles", "close_after": 10})")));
    else if (scenario == QLatin1String("download error"))
        QVERIFY(m_standIn.addFault(parse(R"({"action": "prjGetUserfileContent", "api_error": 14})")));
    else if (scenario == QLatin1String("download html"))
        QVERIFY(m_standIn.addFault(parse(R"({"action": "prjGetUserfileContent", "html": true})")));

    // The project is filled beforehand so the test can tell whether a failure clears it or leaves
    // it as it was.
    Project project;
    project.setTitle(QStringLiteral("Open before"));
    project.timelines()->addTimeline(codedTimeline(QStringLiteral("ann"), QStringLiteral("Kept"), 3));
    // The refresh works from the project's own id and online id; the storage gets an empty KLID.
    if (scenario == QLatin1String("offline user")) {
        refresh = true;
        project.setId(Id(seeded.uuid));
        project.setOnlineId(seeded.id);
        // "Carl" differs from the active user ann even when case is ignored.
        project.setOfflineUser(QStringLiteral("Carl"));
        klid = KLID();
    }
    const QMap<QString, QString> before = timelineChecksums(project);
    ZKAwsStorage storage(session.get(), klid.id, klid.uuid);
    const bool loaded = refresh ? storage.refreshProject(&project) : storage.loadProject(&project);
    QVERIFY(!loaded);
    QCOMPARE(storage.lastError().message, message);
    QCOMPARE(storage.lastError().code, code);
    // A refusal for lack of a session id and every failed refresh leave the project as it was;
    // every other failed load leaves it empty with online id -1.
    if (scenario == QLatin1String("no session id") || refresh) {
        // Left as it was.
        QCOMPARE(project.title(), QStringLiteral("Open before"));
        QCOMPARE(timelineChecksums(project), before);
        if (scenario == QLatin1String("no session id"))
            QCOMPARE(m_standIn.requestCount(), m_mark);
    } else {
        // A full load that fails leaves an empty project.
        QCOMPARE(project.title(), QString());
        QCOMPARE(project.timelines()->timelineCount(), 0);
        QCOMPARE(project.onlineId(), qint64(-1));
    }
    // These two scenarios fail before any request is sent.
    if (scenario == QLatin1String("klid not set") || scenario == QLatin1String("offline user"))
        QCOMPARE(m_standIn.requestCount(), m_mark);
}

void TestZKAwsStorage::blindFlagComesFromTheService()
{
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    Timeline *bobTimeline = codedTimeline(QStringLiteral("bob"), QStringLiteral("B"), 2);
    // Ann's document says blind but her flag is 0, while Bob's document is not blind and his flag
    // is 1.
    annTimeline->setBlind(true); // the document says blind, the service does not
    const KLID seeded = seedProject({annTimeline, bobTimeline}, {0, 1});

    Project bobProject;
    std::unique_ptr<ZKSession> bob = sessionOf(QStringLiteral("bob"));
    ZKAwsStorage bobLoad(bob.get(), seeded.id, seeded.uuid);
    QVERIFY2(bobLoad.loadProject(&bobProject), qPrintable(bobLoad.lastError().message));
    // A blind user is listed only his own file.
    QCOMPARE(bobProject.timelines()->timelineCount(), 1);
    // Bob's timeline counts as blind from the service flag alone.
    QVERIFY(bobProject.timelines()->timeline(bobTimeline->id())->isBlind());

    Project annProject;
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage annLoad(ann.get(), seeded.id, seeded.uuid);
    QVERIFY(annLoad.loadProject(&annProject));
    QCOMPARE(annProject.timelines()->timelineCount(), 2);
    QVERIFY(annProject.timelines()->timeline(bobTimeline->id())->isBlind());
    // Ann's document said blind, yet the loaded timeline is not, because the service flag 0 wins.
    QVERIFY(!annProject.timelines()->timeline(annTimeline->id())->isBlind());
    delete annTimeline;
    delete bobTimeline;
}

void TestZKAwsStorage::garbageUserFileIsSkipped()
{
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    const KLID seeded = seedProject({annTimeline});
    // Bob's file holds no timeline; Carl's holds one with an id other than
    // its file's uuid (it would take the place of Ann's).
    Timeline impostor;
    // The same id as Ann's timeline under another owner and, below, a fresh file uuid.
    impostor.setId(annTimeline->id());
    impostor.setOwner(Id(QStringLiteral("carl")));
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    const QList<QPair<QString, QString>> extraFiles{
        {QStringLiteral("bob"), QString::fromLatin1(QByteArrayLiteral("garbage, not a document").toBase64())},
        {QStringLiteral("carl"), documentBase64(&impostor)}};
    // Both files are added with Ann's session id but name bob and carl as owners.
    for (const auto &[user, data] : extraFiles) {
        // Stored through the service as the owner would.
        ZKNetInterface client;
        client.setServerUrl(m_standIn.url());
        ZKNetRequest request;
        request.action = QStringLiteral("prjAddUserfile");
        request.params.insert(QStringLiteral("sessid"), ann->sessionId());
        request.params.insert(QStringLiteral("owner"), user);
        request.params.insert(QStringLiteral("fileuuid"), ZKProject::createId().text());
        request.params.insert(QStringLiteral("flags"), QStringLiteral("0"));
        request.params.insert(QStringLiteral("data"), data);
        // The project id goes in idParams, apart from the plain string parameters.
        request.idParams.insert(QStringLiteral("prjid"), seeded);
        const ZKNetRequestInfo *record = client.sendRequestAndWait(request);
        // Each upload must be accepted, or the load below would not see the extra files at all.
        QVERIFY(record && record->response.valid && record->response.error == 0);
    }

    Project project;
    ZKAwsStorage load(ann.get(), seeded.id, seeded.uuid);
    mark();
    QVERIFY2(load.loadProject(&project), qPrintable(load.lastError().message));
    // All three files are downloaded; the bad ones are dropped only after their download.
    QCOMPARE(requestsSinceMark(QStringLiteral("prjGetUserfileContent")).size(), 3);
    QCOMPARE(project.timelines()->timelineCount(), 1);
    QCOMPARE(project.timelines()->timeline(annTimeline->id())->checksum(true), annTimeline->checksum(true));
    // The owner is still ann, so Carl's document did not replace Ann's timeline.
    QCOMPARE(project.timelines()->timeline(annTimeline->id())->owner().text(), QStringLiteral("ann"));
    delete annTimeline;
}

void TestZKAwsStorage::secondLoadComesFromTheCache()
{
    // A new cache folder each run, so nothing from an earlier run serves the first load.
    ZKNetInterface::setCacheDir(ZKTest::scratchDir() + QStringLiteral("/netcache-")
                                + QUuid::createUuid().toString(QUuid::Id128));
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    Timeline *bobTimeline = codedTimeline(QStringLiteral("bob"), QStringLiteral("B"), 2);
    const KLID seeded = seedProject({annTimeline, bobTimeline});
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));

    Project first;
    QVERIFY(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).loadProject(&first));
    // No mark was set here, so this counts every download since the last mark, before this test's
    // first load.
    QCOMPARE(requestsSinceMark(QStringLiteral("prjGetUserfileContent")).size(), 2);

    mark();
    Project second;
    QVERIFY(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).loadProject(&second));
    // The second load downloads no user file; its timelines come from the cache.
    QCOMPARE(actionsSinceMark().count(QStringLiteral("prjGetUserfileContent")), 0);
    QCOMPARE(timelineChecksums(second), timelineChecksums(first));

    // A changed file is downloaded again, the other one still comes from the cache.
    std::unique_ptr<ZKSession> bob = sessionOf(QStringLiteral("bob"));
    // Bob changes only his own timeline and stores it with true, so only his file changes on the
    // service.
    second.state()->setActiveUser(QStringLiteral("bob"));
    addSegment(second.timelines()->timeline(bobTimeline->id()), QStringLiteral("More"), 9);
    QVERIFY(ZKAwsStorage(bob.get()).save(&second, true));
    mark();
    Project third;
    QVERIFY(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).loadProject(&third));
    const QList<ZKServiceStandIn::Request> downloads = requestsSinceMark(QStringLiteral("prjGetUserfileContent"));
    // Only the changed file is downloaded again, and it is Bob's.
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().json().value(QStringLiteral("ufid"))[QStringLiteral("uuid")].toString(),
             bobTimeline->id().text());
    QCOMPARE(timelineChecksums(third), timelineChecksums(second));
    delete annTimeline;
    delete bobTimeline;
}

void TestZKAwsStorage::stalledDownloadsFailTheLoad()
{
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    Timeline *bobTimeline = codedTimeline(QStringLiteral("bob"), QStringLiteral("B"), 2);
    const KLID seeded = seedProject({annTimeline, bobTimeline});
    delete annTimeline;
    delete bobTimeline;
    // Each download is held for 30 s, far beyond the 2000 ms wait set next.
    QVERIFY(m_standIn.addFault(parse(R"({"action": "prjGetUserfileContent", "delay_ms": 30000, "count": -1})")));
    ZKNetInterface::setWaitTimeoutMs(2000);
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    Project project;
    ZKAwsStorage storage(ann.get(), seeded.id, seeded.uuid);
    QVERIFY(!storage.loadProject(&project));
    // A stalled download gives this message with code 1 and leaves the project empty, like other
    // failed full loads.
    QCOMPARE(storage.lastError().message, QStringLiteral("Project not loaded (probably network issues)"));
    QCOMPARE(storage.lastError().code, 1);
    QCOMPARE(project.timelines()->timelineCount(), 0);
    QCOMPARE(project.title(), QString());
}

// A project of many user timelines whose downloads each take a while: every
// load gets all of them, with only a few downloads under way at a time.
void TestZKAwsStorage::manySlowDownloadsAllArrive_data()
{
    QTest::addColumn<int>("timelineCount");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("6 timelines, 300 ms each") << 6 << 300;
    QTest::newRow("8 timelines, 300 ms each") << 8 << 300;
    QTest::newRow("8 timelines, no delay") << 8 << 0;
}

void TestZKAwsStorage::manySlowDownloadsAllArrive()
{
    QFETCH(int, timelineCount);
    QFETCH(int, delayMs);
    QList<const Timeline *> timelines;
    // Owns the timelines for the whole test, since their checksums are compared after each load.
    std::vector<std::unique_ptr<Timeline>> owned;
    for (int i = 0; i < timelineCount; ++i) {
        // Each timeline gets its own owner, label and start, so each content differs.
        owned.emplace_back(codedTimeline(QStringLiteral("user%1").arg(i), QStringLiteral("L%1").arg(i), i + 1));
        timelines << owned.back().get();
    }
    const KLID seeded = seedProject(timelines);
    if (delayMs > 0)
        QVERIFY(m_standIn.addFault(QJsonObject{{"action", "prjGetUserfileContent"}, {"delay_ms", delayMs}, {"count", -1}}));
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    for (int repetition = 0; repetition < 3; ++repetition) {
        // Clears the log before each repetition so earlier requests stay out of that repetition's
        // counts.
        QVERIFY(m_standIn.clearLog());
        mark();
        Project project;
        ZKAwsStorage storage(ann.get(), seeded.id, seeded.uuid);
        QVERIFY2(storage.loadProject(&project), qPrintable(storage.lastError().message));
        QCOMPARE(project.timelines()->timelineCount(), timelineCount);
        for (const Timeline *timeline : std::as_const(timelines))
            QCOMPARE(project.timelines()->timeline(timeline->id())->checksum(true), timeline->checksum(true));
        QCOMPARE(requestsSinceMark(QStringLiteral("prjGetUserfileContent")).size(), timelineCount);
        // The highest number of downloads under way at once must stay between 1 and
        // kDownloadsInFlight, with or without the delay.
        const int inFlight = m_standIn.maxInFlight(QStringLiteral("prjGetUserfileContent"));
        QVERIFY2(inFlight >= 1 && inFlight <= ZKAwsStorage::kDownloadsInFlight, qPrintable(QStringLiteral("%1 at once, repetition %2").arg(inFlight).arg(repetition)));
    }
}

void TestZKAwsStorage::failedRefreshKeepsTheProject()
{
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    Timeline *bobTimeline = codedTimeline(QStringLiteral("bob"), QStringLiteral("B"), 2);
    Timeline *carlTimeline = codedTimeline(QStringLiteral("carl"), QStringLiteral("C"), 3);
    const KLID seeded = seedProject({annTimeline, bobTimeline, carlTimeline});
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    Project project;
    QVERIFY(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).loadProject(&project));
    // Set so that Ann's timeline counts as her own in the refresh below.
    project.state()->setActiveUser(QStringLiteral("ann"));

    // Bob and Carl change their timelines; Carl's download then fails.
    for (const QString &user : {QStringLiteral("bob"), QStringLiteral("carl")}) {
        Project other;
        std::unique_ptr<ZKSession> session = sessionOf(user);
        QVERIFY(ZKAwsStorage(session.get(), seeded.id, seeded.uuid).loadProject(&other));
        other.state()->setActiveUser(user);
        // After setActiveUser, currentUserTimeline is the timeline of that user, so each one
        // changes only their own.
        addSegment(other.timelines()->currentUserTimeline(), QStringLiteral("New"), 20);
        QVERIFY(ZKAwsStorage(session.get()).save(&other, true));
    }
    // With count 1 just one download meets the error, so the second refresh can succeed.
    QVERIFY(m_standIn.addFault(QJsonObject{{QStringLiteral("action"), QStringLiteral("prjGetUserfileContent")},
                                          {QStringLiteral("api_error"), 14},
                                          {QStringLiteral("count"), 1}}));
    const QMap<QString, QString> before = timelineChecksums(project);
    const QList<Id> idsBefore = project.timelineIds();
    ZKAwsStorage refresh(ann.get());
    QVERIFY(!refresh.refreshProject(&project));
    // Only the prefix is checked; the rest carries the service error.
    QVERIFY(refresh.lastError().message.startsWith(QStringLiteral("Failed to fetch files\n")));
    // Whichever of the two downloads met the error, the failed refresh applied neither change;
    // title and timeline ids stay as well.
    QCOMPARE(timelineChecksums(project), before);
    QCOMPARE(project.timelineIds(), idsBefore);
    QCOMPARE(project.title(), QStringLiteral("Seeded"));

    // The next refresh brings both.
    QVERIFY(refresh.refreshProject(&project));
    // Both changes arrive in the second refresh, including any download that had succeeded the
    // first time.
    QVERIFY(timelineChecksums(project).value(bobTimeline->id().text()) != before.value(bobTimeline->id().text()));
    QVERIFY(timelineChecksums(project).value(carlTimeline->id().text()) != before.value(carlTimeline->id().text()));
    delete annTimeline;
    delete bobTimeline;
    delete carlTimeline;
}

void TestZKAwsStorage::refreshKeepsTheOwnTimeline()
{
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    Timeline *bobTimeline = codedTimeline(QStringLiteral("bob"), QStringLiteral("B"), 2);
    const KLID seeded = seedProject({annTimeline, bobTimeline});
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    Project project;
    QVERIFY(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).loadProject(&project));
    project.state()->setActiveUser(QStringLiteral("ann"));
    Timeline *own = project.timelines()->timeline(annTimeline->id());
    addSegment(own, QStringLiteral("Unsaved"), 30);
    // Counts the segments of the "Unsaved" label, or -1 when the label is gone.
    const auto unsavedSegments = [own] {
        for (const ZKProject::Label *label : own->labels()) {
            if (label->name() == QLatin1String("Unsaved"))
                return label->segmentCount();
        }
        return -1;
    };
    QCOMPARE(unsavedSegments(), 1);

    // Ann's file goes on the service; her timeline holds unsaved work.
    ZKAwsStorage owner(ann.get());
    // Removes Ann's own file through her loaded timeline's online file id and id.
    QCOMPARE(owner.prjUserfileRemove(KLID(own->onlineFileId(), own->id().text())).code, 0);
    QVERIFY2(owner.refreshProject(&project), qPrintable(owner.lastError().message));
    // Unlike a removed file of another user in twoUsersShareAProject, the own timeline stays: the
    // same object, unsaved segment and all.
    QCOMPARE(project.timelines()->timeline(annTimeline->id()), own);
    QCOMPARE(unsavedSegments(), 1);
    QCOMPARE(project.timelines()->timelineCount(), 2);
    delete annTimeline;
    delete bobTimeline;
}

void TestZKAwsStorage::videoPathOnlyForAMatchingFile_data()
{
    // The service's "local_path" names a file here; whether the program's own
    // cache holds the video is another matter.
    QTest::addColumn<QString>("servicePath"); // "copy": a file of the video's size; else the path
    QTest::addColumn<QString>("cache");       // "complete", "part", "link" to the listed file, "none"
    QTest::addColumn<bool>("taken");
    // Only a complete copy in the program's cache is taken; the service's path alone, a partial
    // cache, a link to the listed file, a system file or a relative path are not.
    QTest::newRow("downloaded into the cache") << "copy" << "complete" << true;
    // An empty servicePath lists no local_path; the complete cache alone still gives the path.
    QTest::newRow("cache without a listed path") << "" << "complete" << true;
    QTest::newRow("partly downloaded") << "copy" << "part" << false;
    QTest::newRow("a file of the same size elsewhere") << "copy" << "none" << false;
    QTest::newRow("a system file") << "/etc/passwd" << "none" << false;
    QTest::newRow("cache entry links to the listed file") << "copy" << "link" << false;
    QTest::newRow("relative") << "clip.mp4" << "none" << false;
}

void TestZKAwsStorage::videoPathOnlyForAMatchingFile()
{
    QFETCH(QString, servicePath);
    QFETCH(QString, cache);
    QFETCH(bool, taken);
    // 4096 bytes: the size of the written copy, of the complete cache entry, and the listed size
    // unless a system file is named.
    const qint64 size = 4096;
    const QString folder = ZKTest::scratchDir() + QStringLiteral("/videos-") + QUuid::createUuid().toString(QUuid::Id128);
    QVERIFY(QDir().mkpath(folder));
    QString path = servicePath;
    qint64 listedSize = size;
    if (servicePath == QLatin1String("copy")) {
        path = folder + QStringLiteral("/clip.mp4");
        QFile video(path);
        QVERIFY(video.open(QIODevice::WriteOnly));
        video.write(QByteArray(size, 'v'));
    } else if (servicePath.startsWith(QLatin1Char('/'))) {
        // A system file is listed with its real size, so only its path differs from a matching
        // file.
        listedSize = QFileInfo(servicePath).size();
    }
    QJsonObject video{{QStringLiteral("owner"), QStringLiteral("Ann")}, {QStringLiteral("orig_size"), listedSize}};
    if (!path.isEmpty())
        video.insert(QStringLiteral("local_path"), path);
    // The seed reply lists the new videos' ids as integers.
    const int videoId = m_standIn.seed(QJsonObject{{QStringLiteral("videos"), QJsonArray{video}}})
                            .value(QStringLiteral("videos"))
                            .toArray()
                            .at(0)
                            .toInt();

    // The program's own cache of the video, as the online reader leaves it.
    const QString cacheFolder = dataDir() + QStringLiteral("/zkcache");
    QVERIFY(QDir().mkpath(cacheFolder));
    // The cache entry belongs to this video id in the program's cache folder.
    const QString cachePath = cacheFilePath(videoId, cacheFolder);
    if (cache == QLatin1String("link")) {
        QVERIFY(QFile::link(path, cachePath));
        QFile index(cachePath + QStringLiteral(".seg"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // A link in place of the cached file, plus a ".seg" index with one line covering bytes 0
        // to size-1, here 0,4095.
        index.write("0," + QByteArray::number(size - 1) + "\n");
    } else if (cache != QLatin1String("none")) {
        ZKFileCache file;
        QVERIFY(file.open(cachePath, QStringLiteral("seg")));
        file.setSize(size);
        // "complete" writes all 4096 bytes, "part" only the first 2048.
        QVERIFY(file.write(0, QByteArray(cache == QLatin1String("part") ? size / 2 : size, 'c')));
        QVERIFY(file.close());
    }

    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    // The project names the video through the extra members of its element.
    const KLID seeded = seedProject({annTimeline}, {}, QJsonObject{{QStringLiteral("video_id"), videoId}});
    delete annTimeline;
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    Project project;
    mark();
    QVERIFY(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).loadProject(&project));
    QCOMPARE(project.videoId(), videoId);
    // The load asks for exactly this video.
    QCOMPARE(requestsSinceMark(QStringLiteral("videoList")).first().json().value(QStringLiteral("video_ids")).toArray(),
             QJsonArray({videoId}));
    // videoPath is the cache file when taken, else empty; the service's path is never used as it
    // stands.
    QCOMPARE(project.videoPath(), taken ? cachePath : QString());
}

void TestZKAwsStorage::hostileTimelineIdsNotTaken_data()
{
    QTest::addColumn<QString>("id");
    // Ids with parent references, separators of either kind or a control character.
    QTest::newRow("parent folders") << QStringLiteral("../../../x");
    QTest::newRow("inside the timelines folder") << QStringLiteral("../timelines/x");
    QTest::newRow("sub-folder") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("..\\..\\x");
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("control character") << QStringLiteral("x\ny");
}

void TestZKAwsStorage::hostileTimelineIdsNotTaken()
{
    QFETCH(QString, id);
    // The service lists a user file whose id, and the id inside its document,
    // is not a plain name.
    Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1);
    Timeline *hostile = codedTimeline(QStringLiteral("ann"), QStringLiteral("H"), 2);
    // Both the file uuid and the document's own id carry the row's id, since seedProject uses the
    // timeline id as fileuuid.
    hostile->setId(Id(id));
    const KLID seeded = seedProject({annTimeline, hostile});
    const Id annId = annTimeline->id();
    delete annTimeline;
    delete hostile;
    std::unique_ptr<ZKSession> ann = sessionOf(QStringLiteral("ann"));
    Project project;
    QVERIFY2(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).loadProject(&project),
             qPrintable(ZKAwsStorage(ann.get(), seeded.id, seeded.uuid).lastError().message));
    // Only Ann's timeline is taken; the other is dropped and the load still succeeds.
    QCOMPARE(project.timelineIds(), QList<Id>{annId});
    QCOMPARE(project.timelines()->timelineCount(), 1);
    QVERIFY(project.timelines()->timeline(annId));

    // An offline copy holds entries of the timelines folder only.
    const QString file = ZKTest::scratchDir() + QStringLiteral("/hostile-") + QUuid::createUuid().toString(QUuid::Id128)
                         + QStringLiteral(".kel");
    // A local save of the loaded project, read back below as a package.
    QVERIFY(ZKLocalFileStorage(file).save(&project, false));
    ZKPackageFile package;
    QVERIFY(package.load(file));
    for (const QString &key : package.keys()) {
        // No entry holds "..", and each has at most one '/', so none reaches outside or deeper
        // than one folder.
        QVERIFY2(!key.contains(QLatin1String("..")), qPrintable(key));
        QVERIFY2(key.count(QLatin1Char('/')) <= 1, qPrintable(key));
    }
}
