// The change checker against the service stand-in: Ann has the project open,
// Bob and Carl work on it elsewhere.

#include "zkawschecker.h"
#include "zkawsstorage.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zktimeline.h"
#include "zkwatchingchecker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using ZKProject::Id;
using ZKProject::Project;
using ZKProject::Timeline;

namespace {

// Builds a timeline with the given id and owner and one label of that name, serializes it in
// ZKJsonSerializer's compressed mode, and returns it Base64-encoded, the form the service's data
// field takes.
QString documentBase64(const QString &owner, const QString &id, const QString &labelName)
{
    Timeline timeline;
    timeline.setId(Id(id));
    timeline.setOwner(Id(owner));
    timeline.addLabel(ZKProject::createId())->setName(labelName);
    QByteArray document;
    ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(&timeline, document);
    return QString::fromLatin1(document.toBase64());
}

} // namespace

// Drives ZKWatchingChecker against ZKServiceStandIn. Polls are triggered either by hand through
// onTimer, to count signals per poll, or by the checker's own timer. The service is reseeded
// before each test.
class TestZKAwsChecker : public QObject
{
    Q_OBJECT

private:
    // One service for the whole run, started in initTestCase; init resets and reseeds it before
    // each test.
    ZKServiceStandIn m_standIn;
    ZKSession m_session;
    // Id and uuid of the seeded project, read back from the seed reply in every init.
    ZKNet::KLID m_projectId;
    // Fixed 32-character file uuids, so tests can change or remove Ann's and Bob's timelines on
    // the service by uuid.
    const QString m_annFile = QStringLiteral("aaaa0000000000000000000000000001");
    const QString m_bobFile = QStringLiteral("bbbb0000000000000000000000000002");

    // Replaces a timeline's content on the service through the userfile command. On failure the
    // whole reply is printed as the failure message.
    void changeFile(const QString &fileUuid, const QString &owner, const QString &labelName)
    {
        const QJsonObject reply = m_standIn.command({{QStringLiteral("cmd"), QStringLiteral("userfile")},
                                                     {QStringLiteral("fileuuid"), fileUuid},
                                                     {QStringLiteral("data"), documentBase64(owner, fileUuid, labelName)}});
        QVERIFY2(reply.value(QStringLiteral("ok")).toBool(), QJsonDocument(reply).toJson().constData());
    }

    void removeFile(const QString &fileUuid)
    {
        QVERIFY(m_standIn
                    .command({{QStringLiteral("cmd"), QStringLiteral("userfile")},
                              {QStringLiteral("fileuuid"), fileUuid},
                              {QStringLiteral("remove"), true}})
                    .value(QStringLiteral("ok"))
                    .toBool());
    }

    // The project as the main window holds it after opening it online.
    void loadProject(Project &project)
    {
        project.state()->setActiveUser(QStringLiteral("aNN")); // the case of the name does not matter
        // The storage is bound to the seeded project's id and uuid. The load must record that id
        // as the project's online id, which is checked next.
        ZKAwsStorage storage(&m_session, m_projectId.id, m_projectId.uuid);
        QVERIFY2(storage.loadProject(&project), qPrintable(storage.lastError().message));
        QCOMPARE(project.onlineId(), m_projectId.id);
    }

    // One poll; the signals it emitted.
    int poll(ZKAwsChecker &checker)
    {
        // The spy counts only signals emitted while onTimer runs. The tests rely on onTimer
        // finishing its request before it returns.
        QSignalSpy spy(&checker, &ZKAwsChecker::changeDetected);
        checker.onTimer();
        return int(spy.count());
    }

private slots:
    void initTestCase()
    {
        // Started once; a failure stops the whole run with the service's error text.
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    void init()
    {
        // The reset between tests keeps faults, logged requests and data from one test out of the
        // next.
        QVERIFY(m_standIn.reset());
        m_standIn.seed(QJsonObject{{QStringLiteral("users"),
                                    QJsonArray{QJsonObject{{"name", "Ann"}, {"password", "a"}},
                                               QJsonObject{{"name", "Bob"}, {"password", "b"}},
                                               QJsonObject{{"name", "Carl"}, {"password", "c"}}}}});
        const QJsonArray files{
            QJsonObject{{"owner", "Ann"}, {"fileuuid", m_annFile},
                        {"data", documentBase64(QStringLiteral("Ann"), m_annFile, QStringLiteral("Laughter"))}},
            QJsonObject{{"owner", "Bob"}, {"fileuuid", m_bobFile},
                        {"data", documentBase64(QStringLiteral("Bob"), m_bobFile, QStringLiteral("Gesture"))}}};
        const QJsonObject made =
            m_standIn
                .seed(QJsonObject{{QStringLiteral("projects"),
                                   QJsonArray{QJsonObject{{"owner", "Ann"}, {"title", "Watched"}, {"userfiles", files}}}}})
                .value(QStringLiteral("projects"))
                .toArray()
                .at(0)
                .toObject();
        m_projectId = ZKNet::KLID(made.value(QStringLiteral("id")).toInteger(-1), made.value(QStringLiteral("uuid")).toString());
        // m_session runs as Ann, the project's owner, in every test.
        ZKStandInSession::logIn(m_session, m_standIn, QStringLiteral("Ann"));
    }

    // A project with no online id must never reach the service. Neither timer polls every 20 ms
    // for 300 ms nor a direct onTimer may change the request count or emit a signal.
    void localProjectSendsNothing()
    {
        Project project;
        project.setId(ZKProject::createId());
        project.state()->setActiveUser(QStringLiteral("Ann"));
        ZKWatchingChecker checker(&m_session, &project);
        QSignalSpy spy(&checker, &ZKAwsChecker::changeDetected);
        const int before = m_standIn.requestCount();
        checker.start(20);
        QTest::qWait(300);
        checker.onTimer();
        checker.stop();
        QCOMPARE(m_standIn.requestCount(), before);
        QCOMPARE(spy.count(), 0);
    }

    // Each state of the service is reported at most once, and only when it
    // differs from what was loaded.
    void changesOfOtherUsers()
    {
        Project project;
        loadProject(project);
        ZKWatchingChecker checker(&m_session, &project);

        // The first poll takes the loaded state as its baseline, so it stores a fingerprint and
        // reports nothing.
        QCOMPARE(poll(checker), 0); // what was loaded
        QVERIFY(!checker.lastFingerprint().isEmpty());

        // Ann is the active user, so a change to her own file is not reported.
        changeFile(m_annFile, QStringLiteral("Ann"), QStringLiteral("Own work"));
        QCOMPARE(poll(checker), 0); // only the user's own file

        changeFile(m_bobFile, QStringLiteral("Bob"), QStringLiteral("Bob's new work"));
        // Bob's change is reported once; the next poll sees the same fingerprint and stays silent.
        QCOMPARE(poll(checker), 1);
        QCOMPARE(poll(checker), 0); // the same state again

        // A timeline of a new user.
        loadProject(project);
        QCOMPARE(poll(checker), 0);
        ZKAwsStorage owner(&m_session);
        // Ann, as owner, adds an empty timeline for Carl. The new file changes the listing and is
        // reported.
        QCOMPARE(owner.prjAddUserfile(m_projectId, QStringLiteral("Carl"), 0).code, 0);
        QCOMPARE(poll(checker), 1);

        // A timeline held locally is removed on the service.
        loadProject(project);
        // Three timelines, Ann's, Bob's and Carl's, so the removal below concerns one that is held
        // locally.
        QCOMPARE(project.timelines()->timelineCount(), 3);
        QCOMPARE(poll(checker), 0);
        removeFile(m_bobFile);
        QCOMPARE(poll(checker), 1);
        QCOMPARE(poll(checker), 0);
    }

    // A failed listing, whether API error 3 or an HTML page with status 500, emits nothing, keeps
    // the stored fingerprint and leaves the checker idle.
    void failedListingChangesNothing()
    {
        Project project;
        loadProject(project);
        ZKWatchingChecker checker(&m_session, &project);
        QCOMPARE(poll(checker), 0);
        const QString fingerprint = checker.lastFingerprint();

        QVERIFY(m_standIn.addFault({{QStringLiteral("action"), QStringLiteral("prjListUserfiles")},
                                    {QStringLiteral("api_error"), 3}}));
        // Each fault here covers one listing only: the third poll below gets a real answer.
        QCOMPARE(poll(checker), 0);
        QVERIFY(m_standIn.addFault({{QStringLiteral("action"), QStringLiteral("prjListUserfiles")},
                                    {QStringLiteral("status"), 500}, {QStringLiteral("html"), true}}));
        QCOMPARE(poll(checker), 0);
        QCOMPARE(checker.lastFingerprint(), fingerprint);
        QVERIFY(!checker.isBusy());
        // The next good poll compares against the last real state.
        QCOMPARE(poll(checker), 0);
        changeFile(m_bobFile, QStringLiteral("Bob"), QStringLiteral("Later work"));
        QCOMPARE(poll(checker), 1);
    }

    // The listing is held back 1500 ms, and the project's id changes 200 ms into the poll. The
    // checker must drop that result: no signal, the old fingerprint, not busy.
    void anotherProjectOpenedDuringThePoll()
    {
        Project project;
        loadProject(project);
        ZKWatchingChecker checker(&m_session, &project);
        QCOMPARE(poll(checker), 0);
        const QString fingerprint = checker.lastFingerprint();
        changeFile(m_bobFile, QStringLiteral("Bob"), QStringLiteral("Bob's new work"));

        QVERIFY(m_standIn.addFault({{QStringLiteral("action"), QStringLiteral("prjListUserfiles")},
                                    {QStringLiteral("delay_ms"), 1500}}));
        const Id openedId = project.id();
        // This timer fires inside poll(), because the checker keeps the event loop running while
        // it waits for the delayed reply.
        QTimer::singleShot(200, &project, [&project] { project.setId(ZKProject::createId()); });
        QCOMPARE(poll(checker), 0);
        QCOMPARE(checker.lastFingerprint(), fingerprint);
        QVERIFY(!checker.isBusy());
        // Back on the same project, the change is still news.
        project.setId(openedId);
        QCOMPARE(poll(checker), 1);
    }

    void timerPollsUntilStopped()
    {
        Project project;
        loadProject(project);
        ZKWatchingChecker checker(&m_session, &project);
        QSignalSpy spy(&checker, &ZKAwsChecker::changeDetected);
        // Clearing the log leaves only this test's polls in requests() below.
        QVERIFY(m_standIn.clearLog());
        checker.start(50);
        // Two requests show the timer keeps firing before any change is made.
        QTRY_VERIFY_WITH_TIMEOUT(m_standIn.requestCount() >= 2, 20000);
        changeFile(m_bobFile, QStringLiteral("Bob"), QStringLiteral("Bob's new work"));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        checker.stop();
        // stop() may leave a poll in flight. Waiting until the checker is idle makes the request
        // count stable before it is measured.
        QTRY_VERIFY_WITH_TIMEOUT(!checker.isBusy(), 20000);
        const int stoppedAt = m_standIn.requestCount();
        // At a 50 ms interval, 300 ms would allow several polls if the timer were still running.
        QTest::qWait(300);
        QCOMPARE(m_standIn.requestCount(), stoppedAt);
        QCOMPARE(spy.count(), 1);
        // Every poll asked for the open project with the session.
        for (const ZKServiceStandIn::Request &request : m_standIn.requests()) {
            QCOMPARE(request.action, QStringLiteral("prjListUserfiles"));
            QCOMPARE(request.json().value(QStringLiteral("sessid")).toString(), m_session.sessionId());
        }
    }

    // Hashing the concatenation means the split into files does not matter: "a" then "bc" gives
    // the same fingerprint as "abc". An empty list gives the hash of no bytes.
    void fingerprint_data()
    {
        QTest::addColumn<QStringList>("md5s");
        QTest::addColumn<QString>("expected");
        // Independent values: Python's hashlib.md5 of the concatenation.
        QTest::newRow("none") << QStringList() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("one") << QStringList{QStringLiteral("abc")} << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("in order") << QStringList{QStringLiteral("a"), QStringLiteral("bc")}
                                  << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    }

    void fingerprint()
    {
        QFETCH(QStringList, md5s);
        QFETCH(QString, expected);
        // Only md5 is set on each entry, so the fingerprint depends on nothing else.
        QList<ZKAwsStorage::UserFileInfo> files;
        for (const QString &md5 : md5s) {
            ZKAwsStorage::UserFileInfo file;
            file.md5 = md5;
            files << file;
        }
        QCOMPARE(ZKAwsChecker::filesFingerprint(files), expected);
    }
};

// QTEST_MAIN creates an application object, which the timers, QSignalSpy and network replies need.
QTEST_MAIN(TestZKAwsChecker)
#include "tst_zkawschecker.moc"
