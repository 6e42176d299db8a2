/*
 * Tests ZKAwsStorage's service calls against ZKServiceStandIn. Every operation is run against
 * refused connections, HTML pages, HTTP 503, API error 26 and a missing session; the remaining
 * tests cover normal use and the parsing of credit, join, update and video replies. The fixture
 * keeps a mark in the service's request log, so tests inspect only the requests sent after mark().
 * initTestCase starts and seeds the service once, and init resets faults, timeout and cache and
 * sets the mark before each test. One test reruns the program as a child with --simulateUpdate;
 * main hides that switch from QTest, and in that run initTestCase and init do nothing.
 */
#include "tst_zkawsstorage_fixture.h"

#include "zkjsonserializer.h"
#include "zknetinterface.h"
#include "zkproject.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zktimeline.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <cstring>
#include <vector>

using ZKNet::KLID;

namespace {

// The same switch is read by simulatingUpdate, passed to the child process, and filtered out in
// main, which compares the same literal.
const QString kSimulateSwitch = QStringLiteral("--simulateUpdate");

bool simulatingUpdate()
{
    // This reads QCoreApplication's arguments, which still hold the switch although main leaves it
    // out of QTest's list.
    return QCoreApplication::arguments().contains(kSimulateSwitch);
}

// Builds the message expected for a service error. For example, format(26, "Top up first") gives
// "Server error: " + apiErrorText(26) + "(26) - Top up first", and an empty desc leaves off the "
// - " part.
QString format(int code, const QString &desc)
{
    QString text = QStringLiteral("Server error: %1(%2)").arg(apiErrorText(code)).arg(code);
    if (!desc.isEmpty())
        text += QStringLiteral(" - ") + desc;
    return text;
}

// Runs the operation of that name with fixed arguments.
ZK::Error runOperation(ZKAwsStorage &storage, const QString &name)
{
    // One fixed project id serves every operation. In these runs the results come from faults,
    // presets or missing sessions, not from a real project.
    const KLID klid(1, QStringLiteral("0123456789abcdef0123456789abcdef"));
    if (name == QLatin1String("userCreditInfo")) {
        int left = 5;
        int used = 5;
        return storage.userCreditInfo(left, used);
    }
    if (name == QLatin1String("prjSetVideo"))
        return storage.prjSetVideo(klid, 3);
    if (name == QLatin1String("prjUserfileSetActive"))
        return storage.prjUserfileSetActive(klid, true);
    if (name == QLatin1String("prjUserfileDisable"))
        return storage.prjUserfileDisable(klid);
    if (name == QLatin1String("prjUserFileSetFlags"))
        return storage.prjUserFileSetFlags(klid, 1);
    if (name == QLatin1String("prjUserfileRemove"))
        return storage.prjUserfileRemove(klid);
    if (name == QLatin1String("prjAddUserfile"))
        return storage.prjAddUserfile(klid, QStringLiteral("Bob"), 0);
    if (name == QLatin1String("prjListUserfiles")) {
        QList<ZKAwsStorage::UserFileInfo> files;
        return storage.prjListUserfiles(files);
    }
    if (name == QLatin1String("applog"))
        return storage.applog(QByteArrayLiteral("log"));
    if (name == QLatin1String("prjRemove"))
        return storage.prjRemove(klid);
    if (name == QLatin1String("videoRemove"))
        return storage.videoRemove(999);
    if (name == QLatin1String("passcodeList")) {
        QList<ZKAwsStorage::PasscodeInfo> passcodes;
        return storage.passcodeList(passcodes);
    }
    if (name == QLatin1String("passcodeRemove"))
        return storage.passcodeRemove(QStringLiteral("nope"));
    if (name == QLatin1String("passcodeCreate")) {
        QString passcode;
        // The expiry 4000000000 lies above INT_MAX, so the unsigned 64-bit parameter is exercised.
        return storage.passcodeCreate(klid, 0, 4000000000ULL, &passcode);
    }
    if (name == QLatin1String("prjAddUserfile2")) {
        KLID project;
        return storage.prjAddUserfile2(QStringLiteral("nope"), &project);
    }
    if (name == QLatin1String("videoCompleteUpload"))
        return storage.videoCompleteUpload(999, QStringLiteral("up"));
    if (name == QLatin1String("updateCheck")) {
        bool available = false;
        quint64 version = 0;
        int build = 0;
        QString description;
        return storage.updateCheck(1001000, 1, QStringLiteral("Win"), QStringLiteral("1"), available, version, build,
                                   description);
    }
    if (name == QLatin1String("prjList")) {
        QList<ZKAwsStorage::ProjectInfo> projects;
        return storage.prjList({}, projects);
    }
    if (name == QLatin1String("videoList")) {
        QList<ZKAwsStorage::VideoInfo> videos;
        return storage.videoList({}, videos);
    }
    if (name == QLatin1String("removeIncompleteVideos"))
        return storage.removeIncompleteVideos();
    if (name == QLatin1String("videoInfo")) {
        ZKAwsStorage::VideoInfo video;
        return storage.videoInfo(999, video);
    }
    // An unknown name aborts the whole program, so every name in kOperations needs a branch above.
    qFatal("unknown operation");
    return ZK::Error();
}

// Each operation, the action it sends first and its preset result.
struct OperationCase
{
    const char *name;
    // The first action the operation sends, which fault specs target. removeIncompleteVideos and
    // videoInfo both start with a videoList request.
    const char *action;
    // The message and code the operation returns when it gets no usable reply. These hold with no
    // session and with an unreachable service, and for most operations also for an HTML page or
    // HTTP 503.
    const char *presetMessage;
    int presetCode;
};

// Feeds both the fault table and the no-session test. Most operations preset -1 with an empty
// message; the others preset their own text, and code 1 or -1.
const OperationCase kOperations[] = {
    {"userCreditInfo", "userCreditInfo", "Unknown error", -1},
    {"prjSetVideo", "prjSetVideo", "Unknown error", -1},
    {"prjUserfileSetActive", "prjUserfileSetActive", "", -1},
    {"prjUserfileDisable", "prjUserfileDisable", "", -1},
    {"prjUserFileSetFlags", "prjUserFileSetFlags", "", -1},
    {"prjUserfileRemove", "prjUserfileRemove", "", -1},
    {"prjAddUserfile", "prjAddUserfile", "", -1},
    {"prjListUserfiles", "prjListUserfiles", "", -1},
    {"applog", "applog", "", -1},
    {"prjRemove", "prjRemove", "", -1},
    {"videoRemove", "videoRemove", "", -1},
    {"passcodeList", "passcodeList", "", -1},
    {"passcodeRemove", "passcodeRemove", "", -1},
    {"passcodeCreate", "passcodeCreate", "", -1},
    {"prjAddUserfile2", "prjAddUserfile2", "", -1},
    {"videoCompleteUpload", "videoCompleteUpload", "Invalid response", 1},
    {"updateCheck", "updateCheck", "Failed to connect to server", 1},
    {"prjList", "prjList", "Unknown error", -1},
    {"videoList", "videoList", "", -1},
    {"removeIncompleteVideos", "videoList", "", -1},
    {"videoInfo", "videoList", "", -1},
};

} // namespace

// ---- fixture

QJsonObject TestZKAwsStorage::parse(const QByteArray &json)
{
    // Returns an empty object when the text is not valid JSON or holds an array at the top level.
    return QJsonDocument::fromJson(json).object();
}

ZKNetResponse TestZKAwsStorage::reply(const QByteArray &json)
{
    ZKNetResponse response;
    ZKNetInterface::parseJsonResponse(QString::fromUtf8(json), response);
    return response;
}

// Each call gives a new session for the user, owned by the caller. The tests pass lower-case names
// for users seeded with capitals.
std::unique_ptr<ZKSession> TestZKAwsStorage::sessionOf(const QString &user)
{
    return ZKStandInSession::make(m_standIn, user);
}

void TestZKAwsStorage::mark()
{
    // Records the current log length, so requests(m_mark) later yields only the requests that
    // follow.
    m_mark = m_standIn.requestCount();
}

QStringList TestZKAwsStorage::actionsSinceMark()
{
    QStringList actions;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(m_mark))
        actions << request.action;
    return actions;
}

QList<ZKServiceStandIn::Request> TestZKAwsStorage::requestsSinceMark(const QString &action)
{
    QList<ZKServiceStandIn::Request> result;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(m_mark)) {
        if (request.action == action)
            result << request;
    }
    return result;
}

void TestZKAwsStorage::initTestCase()
{
    // The child run starts no service. It reaches the parent's service through the URL passed in
    // the environment.
    if (simulatingUpdate())
        return;
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    // Ann's credit figures feed userCreditInfo. init never reseeds, so these users last for the
    // whole run, and later seeds add to them.
    QVERIFY(m_standIn.seed(parse(R"({"users": [
        {"name": "Ann", "password": "a", "time_left": 1200, "time_used": 30},
        {"name": "Bob", "password": "b"},
        {"name": "Carl", "password": "c"}]})"))
                .value(QStringLiteral("ok"))
                .toBool());
}

void TestZKAwsStorage::init()
{
    if (simulatingUpdate())
        return;
    QVERIFY(m_standIn.clearFaults());
    // Restores the 30 s wait, which updateCheckSlowerThanTheDeadline lowers to 300 ms, and clears
    // the cache directory setting.
    ZKNetInterface::setWaitTimeoutMs(30000);
    ZKNetInterface::setCacheDir(QString());
    mark();
}

// ---- operations

void TestZKAwsStorage::operationsAgainstFaults_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    for (const OperationCase &operation : kOperations) {
        const QString name = QString::fromLatin1(operation.name);
        const QString action = QString::fromLatin1(operation.action);
        // "refused" is not a fault spec. The test function instead points the session at a URL
        // that refuses connections.
        QTest::addRow("%s unreachable", operation.name)
            << name << QStringLiteral("refused") << QString::fromLatin1(operation.presetMessage)
            << operation.presetCode;

        // Not a reply: an HTML page, or an error status.
        QString message = QString::fromLatin1(operation.presetMessage);
        // updateCheck reports transport failures with its own texts and code 1; every other
        // operation falls back to its preset.
        if (name == QLatin1String("updateCheck"))
            message = QStringLiteral("Failed to parse response received from server\nHTTP Status: 200 (OK)");
        QTest::addRow("%s HTML page", operation.name)
            << name << QStringLiteral(R"({"action": "%1", "html": true})").arg(action) << message
            << (name == QLatin1String("updateCheck") ? 1 : operation.presetCode);
        message = QString::fromLatin1(operation.presetMessage);
        if (name == QLatin1String("updateCheck"))
            message = QStringLiteral("HTTP Error: 503 (Service Unavailable)");
        QTest::addRow("%s HTTP 503", operation.name)
            << name << QStringLiteral(R"({"action": "%1", "status": 503})").arg(action) << message
            << (name == QLatin1String("updateCheck") ? 1 : operation.presetCode);

        // The service's error 26 with a description.
        const QString error = format(26, QStringLiteral("Top up first"));
        // The body is a JSON string holding the reply JSON, so its quotes are escaped one level
        // deeper than the spec's own.
        const QString body = QStringLiteral(
            R"({"action": "%1", "body": "{\"action\":\"%1\",\"error\":26,\"errorDesc\":\"Top up first\"}"})")
                                 .arg(action);
        if (name == QLatin1String("prjList"))
            QTest::addRow("%s error 26", operation.name)
                << name << body << QStringLiteral("Failed to fetch projects\n26 (%1)").arg(error) << 1;
        else if (name == QLatin1String("updateCheck"))
            QTest::addRow("%s error 26", operation.name) << name << body << QStringLiteral("26 (%1)").arg(error) << 1;
        else
            QTest::addRow("%s error 26", operation.name) << name << body << error << 26;
    }
    // An XML body is not JSON, so videoCompleteUpload returns its preset "Invalid response".
    QTest::newRow("videoCompleteUpload not JSON")
        << QStringLiteral("videoCompleteUpload")
        << QStringLiteral(R"({"action": "videoCompleteUpload", "body": "<?xml version=\"1.0\"?><ok/>"})")
        << QStringLiteral("Invalid response") << 1;
    // Error 3 with no errorDesc formats without the " - " part, and the code is 3.
    QTest::newRow("prjSetVideo error without description")
        << QStringLiteral("prjSetVideo") << QStringLiteral(R"({"action": "prjSetVideo", "api_error": 3,
           "body": "{\"action\":\"prjSetVideo\",\"error\":3}"})")
        << format(3, QString()) << 3;
}

void TestZKAwsStorage::operationsAgainstFaults()
{
    QFETCH(QString, operation);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(int, code);
    std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("ann"));
    if (fault == QLatin1String("refused")) {
        // The saved session id is set again after the URL change. The session thus still has an
        // id, so the failure comes from the refused connection and not from the no-session path.
        const QString id = session->sessionId();
        session->setServiceUrl(m_standIn.refusedUrl());
        session->setSessid(id);
    } else {
        QJsonObject spec = parse(fault.toUtf8());
        // A count of -1 is set on every spec here, so the fault still matches operations that send
        // more than one request.
        spec.insert(QStringLiteral("count"), -1);
        QVERIFY(m_standIn.addFault(spec));
    }
    ZKAwsStorage storage(session.get());
    const ZK::Error result = runOperation(storage, operation);
    QCOMPARE(result.message, message);
    QCOMPARE(result.code, code);
}

void TestZKAwsStorage::operationsWithoutSessionSendNothing()
{
    // A default-constructed storage has no session. Each operation must return its preset without
    // sending anything, which the unchanged request count at the end shows.
    ZKAwsStorage storage;
    for (const OperationCase &operation : kOperations) {
        const ZK::Error result = runOperation(storage, QString::fromLatin1(operation.name));
        QCOMPARE(result.message, QString::fromLatin1(operation.presetMessage));
        QCOMPARE(result.code, operation.presetCode);
    }
    QCOMPARE(m_standIn.requestCount(), m_mark);
}

void TestZKAwsStorage::prjListSendsKlidsOnlyWhenGiven()
{
    std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage storage(session.get());
    QList<ZKAwsStorage::ProjectInfo> projects{ZKAwsStorage::ProjectInfo()};
    QCOMPARE(storage.prjList({}, projects).code, 0);
    // An empty id list sends only action and sessid. Given ids go as objects: id -1 becomes null
    // and an empty uuid is sent as "".
    QCOMPARE(storage.prjList({KLID(-1, QStringLiteral("u-1")), KLID(7, QString())}, projects).code, 0);
    const QList<ZKServiceStandIn::Request> requests = requestsSinceMark(QStringLiteral("prjList"));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).json().keys(), QStringList({"action", "sessid"}));
    QCOMPARE(QJsonDocument(requests.at(1).json().value(QStringLiteral("klids")).toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"id":null,"uuid":"u-1"},{"id":7,"uuid":""}])"));
    QCOMPARE(requests.at(1).json().value(QStringLiteral("sessid")).toString(), session->sessionId());
}

void TestZKAwsStorage::userCreditInfoLimits_data()
{
    QTest::addColumn<QString>("members");
    QTest::addColumn<int>("timeLeftS");
    QTest::addColumn<int>("timeUsedS");
    // 2147476200 is the largest time_left accepted, and one more gives -1. The value may come as a
    // number or a string. A missing, negative or non-numeric value gives -1, and the call still
    // succeeds with code 0.
    QTest::newRow("one above the limit") << QStringLiteral(R"(\"time_left\":2147476201,\"time_used\":0)") << -1 << 0;
    QTest::newRow("the limit") << QStringLiteral(R"(\"time_left\":\"2147476200\",\"time_used\":7)") << 2147476200
                               << 7;
    QTest::newRow("absent") << QString() << -1 << -1;
    QTest::newRow("negative and text") << QStringLiteral(R"(\"time_left\":-5,\"time_used\":\"lots\")") << -1 << -1;
}

void TestZKAwsStorage::userCreditInfoLimits()
{
    QFETCH(QString, members);
    QFETCH(int, timeLeftS);
    QFETCH(int, timeUsedS);
    // The body is escaped in advance because it is inserted into a JSON string inside the fault
    // spec.
    QString body = QStringLiteral(R"({\"action\":\"userCreditInfo\",\"error\":0)");
    if (!members.isEmpty())
        body += QLatin1Char(',') + members;
    body += QLatin1Char('}');
    QVERIFY(m_standIn.addFault(parse(QStringLiteral(R"({"action": "userCreditInfo", "body": "%1"})").arg(body).toUtf8())));
    std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage storage(session.get());
    int left = 0;
    int used = 0;
    const ZK::Error result = storage.userCreditInfo(left, used);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.message, QString());
    QCOMPARE(left, timeLeftS);
    QCOMPARE(used, timeUsedS);
}

void TestZKAwsStorage::prjAddUserfile2_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("filled"); // the id of the seeded project
    QTest::addColumn<QString>("otherId"); // the out otherwise: "id/uuid"
    QTest::newRow("new member") << QStringLiteral("bob") << QString() << 0 << true << QString();
    // Service error 17 still counts as success. Here Ann, already in the project, gets a prjid
    // that fills out; in the "no prjid" row, out keeps 5/kept.
    QTest::newRow("17 with prjid") << QStringLiteral("ann") << QString() << 0 << true << QString();
    // A non-numeric id still replaces out, with -1 and an empty uuid, although the reply's uuid is
    // "u".
    QTest::newRow("id not a number")
        << QStringLiteral("bob")
        << QStringLiteral(R"({\"action\":\"prjAddUserfile2\",\"error\":0,\"prjid\":{\"id\":\"x7\",\"uuid\":\"u\"}})")
        << 0 << false << QStringLiteral("-1/");
    QTest::newRow("no prjid") << QStringLiteral("bob")
                              << QStringLiteral(R"({\"action\":\"prjAddUserfile2\",\"error\":17})") << 0 << false
                              << QStringLiteral("5/kept");
    // An unknown passcode gives service error 25 and leaves out untouched.
    QTest::newRow("invalid passcode") << QStringLiteral("bob") << QStringLiteral("wrong") << 25 << false
                                      << QStringLiteral("5/kept");
}

void TestZKAwsStorage::prjAddUserfile2()
{
    QFETCH(QString, user);
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(bool, filled);
    QFETCH(QString, otherId);
    // Each row seeds a new project and a passcode for it; the seed reply gives back the generated
    // ids and the passcode.
    const QJsonObject seeded = m_standIn.seed(parse(R"({"projects": [{"owner": "Ann", "title": "Shared"}]})"));
    const QJsonObject project = seeded.value(QStringLiteral("projects")).toArray().at(0).toObject();
    const KLID seededId(project.value(QStringLiteral("id")).toInteger(), project.value(QStringLiteral("uuid")).toString());
    const QString passcode = m_standIn
                                 .seed(QJsonObject{{QStringLiteral("passcodes"),
                                                    QJsonArray{QJsonObject{{QStringLiteral("project"), seededId.uuid}}}}})
                                 .value(QStringLiteral("passcodes"))
                                 .toArray()
                                 .at(0)
                                 .toString();
    // "wrong" is a marker for sending an unknown passcode, not a fault spec.
    if (!fault.isEmpty() && fault != QLatin1String("wrong"))
        QVERIFY(m_standIn.addFault(parse(QStringLiteral(R"({"action": "prjAddUserfile2", "body": "%1"})").arg(fault).toUtf8())));
    // The mark is set after seeding, so only the storage's own request is counted below.
    mark();
    std::unique_ptr<ZKSession> session = sessionOf(user);
    ZKAwsStorage storage(session.get());
    KLID out(5, QStringLiteral("kept"));
    const ZK::Error result = storage.prjAddUserfile2(fault == QLatin1String("wrong") ? QStringLiteral("nope") : passcode, &out);
    QCOMPARE(result.code, code);
    if (code == 0)
        QCOMPARE(result.message, QString());
    if (filled)
        QCOMPARE(out, seededId);
    else
        QCOMPARE(QStringLiteral("%1/%2").arg(out.id).arg(out.uuid), otherId);

    // The request carries a new, empty timeline of the session's user.
    const QList<ZKServiceStandIn::Request> requests = requestsSinceMark(QStringLiteral("prjAddUserfile2"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject json = requests.first().json();
    QCOMPARE(json.value(QStringLiteral("sessid")).toString(), session->sessionId());
    ZKProject::Timeline timeline;
    QVERIFY(ZKJsonSerializer().parseTimeline(
        QByteArray::fromBase64(json.value(QStringLiteral("data")).toString().toLatin1()), &timeline));
    // The owner is the user name exactly as given to sessionOf, in lower case here.
    QCOMPARE(timeline.owner().text(), user);
    QCOMPARE(timeline.id().text(), json.value(QStringLiteral("fileuuid")).toString());
    QCOMPARE(timeline.id().text().size(), 32);
}

void TestZKAwsStorage::operationsReachTheService()
{
    const QJsonObject seeded = m_standIn.seed(parse(R"({
        "videos": [{"owner": "Ann", "media": {"synthetic": 1000}, "local_path": "/v/a.mp4"}],
        "projects": [{"owner": "Ann", "title": "Ops"}, {"owner": "Ann", "title": "Gone"}]})"));
    // The seed reply lists videos as plain ids and projects as objects with id and uuid.
    const int videoId = seeded.value(QStringLiteral("videos")).toArray().at(0).toInt();
    const QJsonArray projects = seeded.value(QStringLiteral("projects")).toArray();
    const KLID project(projects.at(0)[QStringLiteral("id")].toInteger(), projects.at(0)[QStringLiteral("uuid")].toString());
    const KLID gone(projects.at(1)[QStringLiteral("id")].toInteger(), projects.at(1)[QStringLiteral("uuid")].toString());
    std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("ann"));
    // The storage is bound to the project. prjListUserfiles takes no project argument, so it uses
    // this binding, as the prjid check at the end shows.
    ZKAwsStorage storage(session.get(), project.id, project.uuid);

    QCOMPARE(storage.prjSetVideo(project, videoId).code, 0);
    // Adds a timeline for Bob with flags 1; the project was seeded without user files, so his is
    // the only one listed.
    QCOMPARE(storage.prjAddUserfile(project, QStringLiteral("Bob"), 1).code, 0);
    QList<ZKAwsStorage::UserFileInfo> files;
    const ZK::Error listed = storage.prjListUserfiles(files);
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.message, QString());
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().owner, QStringLiteral("Bob"));
    QCOMPARE(files.first().flags, 1u);
    QCOMPARE(storage.prjUserFileSetFlags(files.first().fileId, 0).code, 0);
    QCOMPARE(storage.prjUserfileSetActive(files.first().fileId, false).code, 0);
    QCOMPARE(storage.prjListUserfiles(files).code, 0);
    QVERIFY(!files.first().active);
    QCOMPARE(files.first().flags, 0u);

    QString passcode;
    // The expiry is one hour after the service's own clock, read from its state, not after the
    // local clock.
    const quint64 expiryS = quint64(m_standIn.state().value(QStringLiteral("now")).toInteger() + 3600);
    const ZK::Error created = storage.passcodeCreate(project, 1, expiryS, &passcode);
    QCOMPARE(created.code, 0);
    // A successful passcodeCreate carries the formatted "no error" text, while prjListUserfiles
    // above returns an empty message.
    QCOMPARE(created.message, format(0, QString()));
    QVERIFY(passcode.size() > 32);
    // Ann's passcodes of this project.
    const auto ofProject = [&project](const QList<ZKAwsStorage::PasscodeInfo> &all) {
        QList<ZKAwsStorage::PasscodeInfo> found;
        for (const ZKAwsStorage::PasscodeInfo &info : all) {
            if (info.projectId == project)
                found << info;
        }
        return found;
    };
    QList<ZKAwsStorage::PasscodeInfo> passcodes;
    QCOMPARE(storage.passcodeList(passcodes).code, 0);
    QCOMPARE(ofProject(passcodes).size(), 1);
    QCOMPARE(ofProject(passcodes).first().passcode, passcode);
    QCOMPARE(ofProject(passcodes).first().flags, 1u);
    QCOMPARE(storage.passcodeRemove(passcode).code, 0);
    QCOMPARE(storage.passcodeList(passcodes).code, 0);
    QVERIFY(ofProject(passcodes).isEmpty());

    ZKAwsStorage::VideoInfo video;
    QCOMPARE(storage.videoInfo(videoId, video).code, 0);
    QCOMPARE(video.id, videoId);
    QCOMPARE(video.originalSize, 1000);
    QCOMPARE(video.localPath, QStringLiteral("/v/a.mp4"));
    // The project still uses the video, so removing it fails with service error 22.
    QCOMPARE(storage.videoRemove(videoId).code, 22); // in use by the project

    QCOMPARE(storage.prjUserfileDisable(files.first().fileId).code, 0);
    QCOMPARE(storage.prjUserfileRemove(files.first().fileId).code, 0);
    QCOMPARE(storage.applog(QByteArrayLiteral("line 1\n")).code, 0);

    // A removal that succeeds carries the formatted text of "no error".
    const ZK::Error removed = storage.prjRemove(gone);
    QCOMPARE(removed.code, 0);
    QCOMPARE(removed.message, QStringLiteral("Server error: No Error(0)"));

    const QJsonObject state = m_standIn.state();
    // applog sends the log Base64-encoded, and the last stored entry comes from this call.
    QCOMPARE(state.value(QStringLiteral("applogs")).toArray().last()[QStringLiteral("log")].toString(),
             QStringLiteral("bGluZSAxCg=="));
    for (const QJsonValue &value : state.value(QStringLiteral("projects")).toArray())
        QVERIFY(value[QStringLiteral("uuid")].toString() != gone.uuid);

    // The user file's owner goes in lower case.
    QCOMPARE(requestsSinceMark(QStringLiteral("prjAddUserfile")).first().json().value(QStringLiteral("owner")).toString(),
             QStringLiteral("bob"));
    // The project id goes out as an object with the bound id and uuid.
    QCOMPARE(requestsSinceMark(QStringLiteral("prjListUserfiles")).first().json().value(QStringLiteral("prjid")).toObject(),
             QJsonObject({{"id", project.id}, {"uuid", project.uuid}}));
}

void TestZKAwsStorage::updateCheckAnswers()
{
    // The version comes as a string and is parsed into a quint64. The description, with non-ASCII
    // text and HTML, must come back unchanged.
    m_standIn.seed(QJsonObject{{QStringLiteral("update"),
                                QJsonObject{{QStringLiteral("available"), 1},
                                            {QStringLiteral("version"), QStringLiteral("1002003")},
                                            {QStringLiteral("build_number"), 17},
                                            {QStringLiteral("desc"), QStringLiteral("Neue Version – <b>schnell</b>")}}}});
    std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage storage(session.get());
    bool available = false;
    quint64 version = 0;
    int build = 0;
    QString description;
    const ZK::Error result = storage.updateCheck(1001000, 1, QStringLiteral("Win"), QStringLiteral("1"), available,
                                                 version, build, description);
    QCOMPARE(result.code, 0);
    QVERIFY(available);
    QCOMPARE(version, 1002003ULL);
    QCOMPARE(build, 17);
    QCOMPARE(description, QStringLiteral("Neue Version – <b>schnell</b>"));
    const QJsonObject json = requestsSinceMark(QStringLiteral("updateCheck")).first().json();
    // updateCheck sends no session id, and its numbers are sent as strings.
    QVERIFY(!json.contains(QStringLiteral("sessid")));
    QCOMPARE(json.value(QStringLiteral("version")).toString(), QStringLiteral("1001000"));
    QCOMPARE(json.value(QStringLiteral("build_number")).toString(), QStringLiteral("1"));
    QCOMPARE(json.value(QStringLiteral("os")).toString(), QStringLiteral("Win"));
    QCOMPARE(json.value(QStringLiteral("product")).toString(), QStringLiteral("1"));

    // No update: the outs other than the flag stay.
    m_standIn.seed(QJsonObject{{QStringLiteral("update"), QJsonObject{{QStringLiteral("available"), 0}}}});
    version = 5;
    build = 6;
    QCOMPARE(storage.updateCheck(1001000, 1, QStringLiteral("Win"), QStringLiteral("1"), available, version, build,
                                 description)
                 .code,
             0);
    QVERIFY(!available);
    QCOMPARE(version, 5ULL);
    QCOMPARE(build, 6);
}

// The reply is held 3000 ms against a 300 ms wait. The call gives code 1 and "Request timed out",
// and sets available to false although it started as true.
void TestZKAwsStorage::updateCheckSlowerThanTheDeadline()
{
    QVERIFY(m_standIn.addFault(parse(R"({"action": "updateCheck", "delay_ms": 3000})")));
    ZKNetInterface::setWaitTimeoutMs(300);
    std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("ann"));
    ZKAwsStorage storage(session.get());
    bool available = true;
    quint64 version = 0;
    int build = 0;
    QString description;
    const ZK::Error result = storage.updateCheck(1001000, 1, QStringLiteral("Win"), QStringLiteral("1"), available,
                                                 version, build, description);
    QCOMPARE(result.code, 1);
    QCOMPARE(result.message, QStringLiteral("Request timed out"));
    QVERIFY(!available);
}

void TestZKAwsStorage::updateCheckSimulated()
{
    if (simulatingUpdate()) {
        // The child run: a session whose service would log any request.
        ZKSession session;
        // The URL comes from the parent through the environment and uses plain HTTP.
        session.setServiceUrl(qEnvironmentVariable("KELVANE_TEST_SERVICE_URL"));
        ZKAwsStorage storage(&session);
        bool available = false;
        quint64 version = 0;
        int build = 77;
        QString description;
        const ZK::Error result = storage.updateCheck(1001000, 1, QStringLiteral("Win"), QStringLiteral("1"), available,
                                                     version, build, description);
        QCOMPARE(result.code, 0);
        QVERIFY(available);
        // The child gets a preset answer: version 1000001, a description with a link, and build
        // left at 77. The parent then checks that no request reached the service.
        QCOMPARE(version, 1000001ULL);
        QCOMPARE(build, 77);
        QVERIFY(description.contains(QStringLiteral("<a href=")));
        return;
    }
    // The switch is read from the program's arguments: run this function in
    // a child started with it.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KELVANE_TEST_SERVICE_URL"),
                       m_standIn.url(QStringLiteral("/api.php"), ZKServiceStandIn::Scheme::Http));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child runs only this function, with the switch that turns on the simulated answer.
    child.start(QCoreApplication::applicationFilePath(), {kSimulateSwitch, QStringLiteral("updateCheckSimulated")});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A zero exit code alone is not enough: the output must show that this very function passed in
    // the child.
    QVERIFY2(output.contains("PASS   : TestZKAwsStorage::updateCheckSimulated()"), output.constData());
    QCOMPARE(m_standIn.requestCount(), m_mark);
}

void TestZKAwsStorage::removeIncompleteVideos()
{
    // Dora is new to this test. The sizes above 32 bits check 64-bit comparison, and Ann's video
    // must not be touched by Dora's session.
    const QJsonObject seeded = m_standIn.seed(parse(R"({"users": [{"name": "Dora", "password": "d"}],
        "videos": [{"owner": "Dora", "orig_size": 6000000000, "upl_size": 6000000000},
                   {"owner": "Dora", "orig_size": 6000000000, "upl_size": 5999999999},
                   {"owner": "Dora", "orig_size": 100, "upl_size": 0},
                   {"owner": "Dora", "orig_size": 100, "upl_size": 150},
                   {"owner": "Ann", "orig_size": 100, "upl_size": 0}]})"));
    const QJsonArray ids = seeded.value(QStringLiteral("videos")).toArray();
    mark();
    std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("dora"));
    ZKAwsStorage storage(session.get());
    const ZK::Error result = storage.removeIncompleteVideos();
    QCOMPARE(result.code, 0);
    QCOMPARE(result.message, QString());
    QList<int> removed;
    for (const ZKServiceStandIn::Request &request : requestsSinceMark(QStringLiteral("videoRemove")))
        removed << request.json().value(QStringLiteral("video_id")).toString().toInt();
    // Only uploads smaller than the original are removed, here 5999999999 of 6000000000 and 0 of
    // 100, in listing order. Equal or larger uploads stay.
    QCOMPARE(removed, QList<int>({ids.at(1).toInt(), ids.at(2).toInt()}));
    QList<int> left;
    for (const QJsonValue &video : m_standIn.state().value(QStringLiteral("videos")).toArray())
        left << video[QStringLiteral("id")].toInt();
    QVERIFY(left.contains(ids.at(0).toInt()));
    QVERIFY(left.contains(ids.at(3).toInt()));
    QVERIFY(left.contains(ids.at(4).toInt()));
    QVERIFY(!left.contains(ids.at(1).toInt()));
    // The listing asked for all of the user's videos.
    QVERIFY(!requestsSinceMark(QStringLiteral("videoList")).first().json().contains(QStringLiteral("video_ids")));
}

int main(int argc, char *argv[])
{
    // The application keeps every argument (the update check reads
    // "--simulateUpdate" from them); the test runner gets the others.
    QCoreApplication app(argc, argv);
    // The switch is not a QTest option, so it is left out of the runner's arguments;
    // QCoreApplication keeps the full list.
    std::vector<char *> testArguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--simulateUpdate") != 0)
            testArguments.push_back(argv[i]);
    }
    TestZKAwsStorage test;
    return QTest::qExec(&test, int(testArguments.size()), testArguments.data());
}

