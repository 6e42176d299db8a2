// The FTP folder storage against a real FTP server over TLS on 127.0.0.1
// (tests/online/ftpsserver.py, pyftpdlib), with a certificate authority made
// at test time.

#include "zkftpfolderstorage.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zktimeline.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <vector>

using ZKProject::Id;
using ZKProject::Project;
using ZKProject::Timeline;

namespace {

const QString kUser = QStringLiteral("kelvane");
// A distinctive password, so verifyNoPasswordLogged can search every captured log line for it.
const QString kPassword = QStringLiteral("Pw-s3cret:42");

// Every message the program logs while the test runs.
QMutex g_logMutex;
// Guarded by g_logMutex because messages can come from transfer worker threads as well as the test
// thread.
QStringList g_logLines;
QtMessageHandler g_previousHandler = nullptr;

// The line is stored under the lock, which is released before forwarding, so earlier handlers
// still print it.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&g_logMutex);
        g_logLines << message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The FTP server of one test, stopped with it.
class FtpsServer
{
public:
    // Asks the server process to stop and kills it if it has not ended within 10 seconds.
    ~FtpsServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start(const QStringList &options = {})
    {
        // A new UUID folder per start, so servers started by different tests never share files.
        m_workDir = ZKTest::scratchDir() + QStringLiteral("/ftps-") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(m_workDir);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(ZKTest::pythonProgram(),
                        QStringList{ZKTest::sourceDir() + QStringLiteral("/tests/online/ftpsserver.py"),
                                    QStringLiteral("--workdir"), m_workDir, QStringLiteral("--user"), kUser,
                                    QStringLiteral("--password"), kPassword}
                            + options);
        // Startup and the first line each get 60 seconds; a server that exits first makes start
        // fail.
        if (!m_process.waitForStarted(60000))
            return false;
        const QDeadlineTimer deadline(60000);
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running || deadline.hasExpired())
                return false;
            // Short waits let the loop recheck the process state and the deadline.
            m_process.waitForReadyRead(1000);
        }
        // The server's first line is a JSON object with its port, CA bundle path, home folder, log
        // path and a ready flag.
        const QJsonObject ready = QJsonDocument::fromJson(m_process.readLine()).object();
        m_port = ready.value(QStringLiteral("port")).toInt();
        m_ca = ready.value(QStringLiteral("ca")).toString();
        m_home = ready.value(QStringLiteral("home")).toString();
        m_log = ready.value(QStringLiteral("log")).toString();
        // Fails unless the server reported ready and a usable port.
        return ready.value(QStringLiteral("ready")).toBool() && m_port > 0;
    }

    // Fills in every setting a connection needs, with the CA bundle from this server, so tests can
    // then empty or change one.
    void configure(ZKFtpFolderStorage &storage, const QString &folder = QStringLiteral("studies/p1")) const
    {
        storage.setFolder(folder);
        storage.setHost(QStringLiteral("127.0.0.1"));
        storage.setPort(m_port);
        storage.setUser(kUser);
        storage.setPassword(kPassword);
        storage.setCaBundlePath(m_ca);
    }

    QString home() const { return m_home; }
    QStringList logLines() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Reads the log again on every call, so it sees commands logged since; an unreadable log
        // gives an empty list.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Truncates the log, so later checks see only the commands sent after this point.
    void clearLog() const
    {
        QFile file(m_log);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    // Substring match: for "RETR" it keeps every line containing "cmd RETR".
    QStringList commands(const QString &name) const { return logLines().filter(QStringLiteral("cmd ") + name); }

private:
    QProcess m_process;
    QString m_workDir;
    QString m_ca;
    QString m_home;
    QString m_log;
    int m_port = 0;
};

// Adds a label with one segment lasting 2.5 from startS.
void addSegment(Timeline *timeline, const QString &labelName, double startS)
{
    ZKProject::Label *label = timeline->addLabel(ZKProject::createId());
    label->setName(labelName);
    ZKProject::Segment *segment = label->addSegment(ZKProject::createId());
    segment->setStart(startS, false);
    segment->setEnd(startS + 2.5, false);
}

Timeline *codedTimeline(const QString &owner, const QString &labelName, double startS)
{
    // Allocated with new and not freed here; callers hand it to makeProject or addTimeline.
    auto *timeline = new Timeline;
    timeline->setId(ZKProject::createId());
    timeline->setOwner(Id(owner));
    addSegment(timeline, labelName, startS);
    return timeline;
}

// Timeline ids are listed in the order given, which decides which timeline comes first in the
// project document.
void makeProject(Project &project, const QString &owner, const QString &activeUser,
                 const QList<Timeline *> &timelines)
{
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Field study"));
    project.setDescription(QStringLiteral("Coded on a server folder"));
    project.setOwner(Id(owner));
    project.state()->setActiveUser(activeUser);
    QList<Id> ids;
    for (Timeline *timeline : timelines) {
        ids << timeline->id();
        project.timelines()->addTimeline(timeline);
    }
    project.setTimelineIds(ids);
}

// Reads a compressed document as an independent reader would: "CMP0", the
// MD5 of the payload, a gzip payload of JSON. Prints the JSON's "id" or the
// failure.
const char *kReadDocument = R"(
import gzip, hashlib, json, sys
data = open(sys.argv[1], 'rb').read()
if data[:4] != b'CMP0':
    sys.exit('no CMP0 prefix')
digest, payload = data[4:20], data[20:]
if hashlib.md5(payload).digest() != digest:
    sys.exit('wrong digest')
document = json.loads(gzip.decompress(payload).decode('utf-8'))
print(document['id'])
)";

} // namespace

class TestZKFtpFolderStorage : public QObject
{
    Q_OBJECT

private:
    // One server, started in initTestCase, serves most tests; tests that need other server options
    // start their own.
    FtpsServer m_server;

    // Writes straight into the server's home on local disk, bypassing FTP, to plant or damage
    // documents. A failing QVERIFY here returns only from this helper.
    void writeServerFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_server.home() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void verifyNoPasswordLogged()
    {
        QMutexLocker locker(&g_logMutex);
        for (const QString &line : std::as_const(g_logLines))
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
    }

private slots:
    void initTestCase()
    {
        // Installed before the server starts, so every message from then on is captured.
        g_previousHandler = qInstallMessageHandler(captureMessage);
        QVERIFY(m_server.start());
    }

    // Runs after every test function, so each one is checked for a logged password.
    void cleanup() { verifyNoPasswordLogged(); }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
        // The transfers' worker threads end here, while the TLS library is
        // still set up. A worker that outlives the library's clean-up at exit
        // keeps its per-thread state (random generator, error queue) for
        // good, which the leak checker reports.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    }

    void roundTrip()
    {
        Project project;
        makeProject(project, QStringLiteral("Ann"), QStringLiteral("ann"),
                    {codedTimeline(QStringLiteral("Ann"), QStringLiteral("Laughter"), 1.0),
                     codedTimeline(QStringLiteral("bob"), QStringLiteral("Gesture"), 4.0),
                     codedTimeline(QStringLiteral("Ann"), QStringLiteral("Pause"), 9.5)});
        ZKFtpFolderStorage storage;
        m_server.configure(storage, QStringLiteral("studies/round trip"));
        // Before any load the newest time is the epoch, 0 seconds.
        QCOMPARE(storage.newestModified().toSecsSinceEpoch(), 0);
        QVERIFY2(storage.save(&project, false), qPrintable(storage.lastError().message));

        const QString folder = m_server.home() + QStringLiteral("/studies/round trip");
        // The project document and each timeline document are checked with the Python reader, not
        // by the code under test.
        QCOMPARE(ZKTest::pythonOutput(QString::fromLatin1(kReadDocument), {folder + QStringLiteral("/project.json")})
                     .trimmed(),
                 project.id().text().toUtf8());
        for (const Id &id : project.timelineIds()) {
            const QString path = folder + QStringLiteral("/timelines/") + id.text() + QStringLiteral(".json");
            QCOMPARE(ZKTest::pythonOutput(QString::fromLatin1(kReadDocument), {path}).trimmed(), id.text().toUtf8());
        }
        // Exactly one file per timeline, and nothing else, in the timelines folder.
        QCOMPARE(QDir(folder + QStringLiteral("/timelines")).entryList(QDir::Files).size(), 3);

        Project loaded;
        loaded.state()->setActiveUser(QStringLiteral("ann"));
        // From the root: the server's root is the login folder here.
        ZKFtpFolderStorage reader;
        // Leading and trailing slashes still name the same folder.
        m_server.configure(reader, QStringLiteral("/studies/round trip/"));
        QVERIFY2(reader.loadProject(&loaded), qPrintable(reader.lastError().message));
        QCOMPARE(loaded.timelines()->timelineCount(), 3);
        // The loaded project matches the saved one by checksum, with all three timelines.
        QCOMPARE(loaded.checksum(true), project.checksum(true));
        QVERIFY(!loaded.state()->isBusy());

        // The newest "modify" fact of the listing: the files' times in whole
        // seconds, UTC.
        const QByteArray newest = ZKTest::pythonOutput(
            QStringLiteral("import os, sys\nprint(max(int(os.stat(os.path.join(sys.argv[1], n)).st_mtime)"
                           " for n in os.listdir(sys.argv[1])))"),
            {folder + QStringLiteral("/timelines")});
        // Equals the largest file time in whole seconds in the timelines folder, given in UTC.
        QCOMPARE(reader.newestModified().toSecsSinceEpoch(), newest.trimmed().toLongLong());
        QCOMPARE(reader.newestModified().timeSpec(), Qt::UTC);
    }

    // Only a load takes the newest time of the timelines folder; the listing
    // a save makes leaves it alone.
    void onlyLoadsTakeTheNewestTime()
    {
        Project project;
        makeProject(project, QStringLiteral("Ann"), QStringLiteral("Ann"),
                    {codedTimeline(QStringLiteral("Ann"), QStringLiteral("Laughter"), 1.0),
                     codedTimeline(QStringLiteral("Bob"), QStringLiteral("Gesture"), 4.0)});
        ZKFtpFolderStorage storage;
        m_server.configure(storage, QStringLiteral("times"));
        QVERIFY2(storage.save(&project, false), qPrintable(storage.lastError().message));
        // The second save lists the files the first one wrote.
        QVERIFY2(storage.save(&project, false), qPrintable(storage.lastError().message));
        // Two saves, the second one listing files, still leave the newest time at 0.
        QCOMPARE(storage.newestModified().toSecsSinceEpoch(), 0);

        // A known time on the server; a load takes it.
        const QString timelines = m_server.home() + QStringLiteral("/times/timelines");
        const qint64 stamp = 1700000000;
        // Sets every timeline file's access and modify times to stamp.
        ZKTest::pythonOutput(QStringLiteral("import os, sys\n"
                                            "for n in os.listdir(sys.argv[1]):\n"
                                            "    os.utime(os.path.join(sys.argv[1], n), (int(sys.argv[2]), int(sys.argv[2])))"),
                             {timelines, QString::number(stamp)});
        Project loaded;
        loaded.state()->setActiveUser(QStringLiteral("Ann"));
        QVERIFY2(storage.load(&loaded, false), qPrintable(storage.lastError().message));
        QCOMPARE(storage.newestModified().toSecsSinceEpoch(), stamp);

        // A save after that keeps the time of the load, though the files on
        // the server are newer now.
        ZKTest::pythonOutput(QStringLiteral("import os, sys\n"
                                            "for n in os.listdir(sys.argv[1]):\n"
                                            "    os.utime(os.path.join(sys.argv[1], n), (int(sys.argv[2]), int(sys.argv[2])))"),
                             {timelines, QString::number(stamp + 3600)});
        QVERIFY2(storage.save(&loaded, false), qPrintable(storage.lastError().message));
        // The files now carry stamp + 3600, but the save keeps the time the load took.
        QCOMPARE(storage.newestModified().toSecsSinceEpoch(), stamp);
    }

    void emptySettingSendsNothing_data()
    {
        QTest::addColumn<int>("emptied");
        QTest::newRow("folder") << 0;
        QTest::newRow("host") << 1;
        QTest::newRow("user") << 2;
        QTest::newRow("password") << 3;
    }

    void emptySettingSendsNothing()
    {
        QFETCH(int, emptied);
        Project project;
        makeProject(project, QStringLiteral("ann"), QStringLiteral("ann"),
                    {codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1.0)});
        ZKFtpFolderStorage storage;
        m_server.configure(storage);
        // Rows 0-3 empty the folder, host, user or password.
        switch (emptied) {
        case 0: storage.setFolder(QString()); break;
        case 1: storage.setHost(QString()); break;
        case 2: storage.setUser(QString()); break;
        default: storage.setPassword(QString()); break;
        }
        // The log is cleared so the check below sees only this save and load.
        m_server.clearLog();
        QVERIFY(!storage.save(&project, false));
        QVERIFY(storage.lastError().code != 0);
        Project other;
        QVERIFY(!storage.load(&other, false));
        // No "connect" line means the storage refused before any connection was made.
        QVERIFY(m_server.logLines().filter(QStringLiteral("connect")).isEmpty());
    }

    void activeUserOnlySaveByAnotherUser()
    {
        Timeline *bobTimeline = codedTimeline(QStringLiteral("Bob"), QStringLiteral("Gesture"), 2.0);
        Timeline *annTimeline = codedTimeline(QStringLiteral("ann"), QStringLiteral("Laughter"), 1.0);
        Project project;
        makeProject(project, QStringLiteral("ann"), QStringLiteral("bob"), {annTimeline, bobTimeline});
        ZKFtpFolderStorage storage;
        m_server.configure(storage, QStringLiteral("only-bob"));
        // The active user differs from the owner, and the second argument is true; only the active
        // user's timeline goes out, and no project document is written.
        QVERIFY2(storage.save(&project, true), qPrintable(storage.lastError().message));
        QVERIFY(!QFile::exists(m_server.home() + QStringLiteral("/only-bob/project.json")));
        // The owner "Bob" matches the active user "bob", so the match ignores case.
        QCOMPARE(QDir(m_server.home() + QStringLiteral("/only-bob/timelines")).entryList(QDir::Files),
                 QStringList{bobTimeline->id().text() + QStringLiteral(".json")});
    }

    void refreshes()
    {
        const QString folder = QStringLiteral("shared");
        Timeline *annTimeline = codedTimeline(QStringLiteral("Ann"), QStringLiteral("Laughter"), 1.0);
        Timeline *bobTimeline = codedTimeline(QStringLiteral("Bob"), QStringLiteral("Gesture"), 2.0);
        Project annProject;
        makeProject(annProject, QStringLiteral("Ann"), QStringLiteral("ann"), {annTimeline, bobTimeline});
        ZKFtpFolderStorage storage;
        m_server.configure(storage, folder);
        QVERIFY2(storage.save(&annProject, false), qPrintable(storage.lastError().message));

        // Bob loads the project, codes more and saves his timeline alone.
        Project bobProject;
        bobProject.state()->setActiveUser(QStringLiteral("bob"));
        QVERIFY2(storage.loadProject(&bobProject), qPrintable(storage.lastError().message));
        // Found by id, the second user's own timeline after loading.
        Timeline *bobsOwn = bobProject.timelines()->timeline(bobTimeline->id());
        QVERIFY(bobsOwn);
        addSegment(bobsOwn, QStringLiteral("Nod"), 12.0);
        QVERIFY2(storage.save(&bobProject, true), qPrintable(storage.lastError().message));

        // The owner's refresh keeps the local project data and updates Bob's
        // timeline in place.
        m_server.clearLog();
        const QString annChecksum = annTimeline->checksum(true);
        QVERIFY2(storage.refreshProject(&annProject), qPrintable(storage.lastError().message));
        // The owner's refresh fetches both timelines but not the project document.
        QVERIFY(m_server.commands(QStringLiteral("RETR")).filter(QStringLiteral("project.json")).isEmpty());
        QCOMPARE(m_server.commands(QStringLiteral("RETR")).size(), 2);
        // The same object stays in the project, updated in place to the second user's saved
        // content.
        QCOMPARE(annProject.timelines()->timeline(bobTimeline->id()), bobTimeline);
        QCOMPARE(bobTimeline->checksum(true), bobsOwn->checksum(true));
        // The owner's own timeline keeps its content.
        QCOMPARE(annTimeline->checksum(true), annChecksum);

        // Ann adds Carl's timeline; Bob's refresh reads the project and adds
        // it, and leaves his own timeline as it is locally.
        Timeline *carlTimeline = codedTimeline(QStringLiteral("carl"), QStringLiteral("Smile"), 3.0);
        annProject.timelines()->addTimeline(carlTimeline);
        // The id list is copied and extended, and the new timeline is saved with it.
        annProject.setTimelineIds(QList<Id>(annProject.timelineIds()) << carlTimeline->id());
        QVERIFY2(storage.save(&annProject, false), qPrintable(storage.lastError().message));
        // A local change the second user never saves.
        addSegment(bobsOwn, QStringLiteral("Unsaved"), 20.0);
        const QString bobUnsaved = bobsOwn->checksum(true);
        m_server.clearLog();
        QSignalSpy timelinesChanged(bobProject.timelines(), &ZKProject::TimelineGroup::timelinesChanged);
        QVERIFY2(storage.refreshProject(&bobProject), qPrintable(storage.lastError().message));
        // This refresh reads the project document once, which lists the new third timeline.
        QCOMPARE(m_server.commands(QStringLiteral("RETR")).filter(QStringLiteral("project.json")).size(), 1);
        QVERIFY(bobProject.timelines()->timeline(carlTimeline->id()));
        QCOMPARE(bobProject.timelines()->timeline(carlTimeline->id())->checksum(true), carlTimeline->checksum(true));
        QCOMPARE(bobProject.timelines()->timeline(bobTimeline->id()), bobsOwn);
        // The second user's own timeline keeps its unsaved change rather than the server copy.
        QCOMPARE(bobsOwn->checksum(true), bobUnsaved);
        QCOMPARE(bobProject.timelines()->timelineCount(), 3);

        // The owner's project still lists Carl's timeline after dropping it
        // locally: the owner's refresh adds it back.
        const Id carlId = carlTimeline->id();
        const QString carlChecksum = carlTimeline->checksum(true);
        // Deleting the timeline removes it from the group, while its id stays in the project's
        // list.
        delete carlTimeline;
        QVERIFY(!annProject.timelines()->timeline(carlId));
        QVERIFY(annProject.timelineIds().contains(carlId));
        QVERIFY2(storage.refreshProject(&annProject), qPrintable(storage.lastError().message));
        QVERIFY(annProject.timelines()->timeline(carlId));
        QCOMPARE(annProject.timelines()->timeline(carlId)->checksum(true), carlChecksum);
        // The spy is on the second user's group, which changed when that user's refresh added the
        // third timeline.
        QVERIFY(timelinesChanged.count() > 0);
    }

    void badDocumentFailsTheLoad_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("document without id") << QStringLiteral("no id");
        QTest::newRow("id with a slash") << QStringLiteral("slash");
        QTest::newRow("id of a parent folder") << QStringLiteral("dots");
        QTest::newRow("another timeline in the file") << QStringLiteral("other");
        QTest::newRow("missing file") << QStringLiteral("missing");
        QTest::newRow("not a document") << QStringLiteral("garbage");
        QTest::newRow("cut project document") << QStringLiteral("cut project");
        QTest::newRow("empty project document") << QStringLiteral("empty project");
        QTest::newRow("empty timeline document") << QStringLiteral("empty timeline");
    }

    void badDocumentFailsTheLoad()
    {
        QFETCH(QString, fault);
        // Each row gets its own server folder named from its tag, for example "bad-missing-file".
        const QString folder = QStringLiteral("bad-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        Timeline *good = codedTimeline(QStringLiteral("ann"), QStringLiteral("Laughter"), 1.0);
        Timeline *bad = codedTimeline(QStringLiteral("bob"), QStringLiteral("Gesture"), 2.0);
        Project project;
        // The bad timeline is listed first, so the load meets it before the good one.
        makeProject(project, QStringLiteral("ann"), QStringLiteral("ann"), {bad, good});
        ZKFtpFolderStorage storage;
        m_server.configure(storage, folder);
        QVERIFY2(storage.save(&project, false), qPrintable(storage.lastError().message));

        ZKJsonSerializer serializer;
        const QString badPath = folder + QStringLiteral("/timelines/") + bad->id().text() + QStringLiteral(".json");
        if (fault == QLatin1String("no id")) {
            Timeline noId;
            noId.setOwner(Id(QStringLiteral("bob")));
            QByteArray document;
            QVERIFY(serializer.serializeTimeline(&noId, document));
            writeServerFile(badPath, document);
        } else if (fault == QLatin1String("other")) {
            Timeline other;
            other.setId(ZKProject::createId());
            other.setOwner(Id(QStringLiteral("bob")));
            QByteArray document;
            QVERIFY(serializer.serializeTimeline(&other, document));
            writeServerFile(badPath, document);
        } else if (fault == QLatin1String("missing")) {
            QVERIFY(QFile::remove(m_server.home() + QLatin1Char('/') + badPath));
        } else if (fault == QLatin1String("garbage")) {
            // Starts with the document prefix but holds no valid document.
            writeServerFile(badPath, QByteArray("CMP0 not a document"));
        } else if (fault == QLatin1String("empty timeline")) {
            writeServerFile(badPath, QByteArray());
        } else if (fault.endsWith(QLatin1String("project"))) {
            QFile file(m_server.home() + QLatin1Char('/') + folder + QStringLiteral("/project.json"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray document = file.readAll();
            file.close();
            writeServerFile(folder + QStringLiteral("/project.json"),
                            fault.startsWith(QLatin1String("cut")) ? document.left(document.size() / 2) : QByteArray());
        } else {
            // The project document names an id that is no plain file name.
            const QString id = fault == QLatin1String("slash") ? QStringLiteral("../p1/x") : QStringLiteral("..");
            // The project names an unsafe id first; the good id follows.
            project.setTimelineIds({Id(id), good->id()});
            QByteArray document;
            QVERIFY(serializer.serializeProject(&project, document));
            writeServerFile(folder + QStringLiteral("/project.json"), document);
        }

        Project loaded;
        loaded.state()->setActiveUser(QStringLiteral("ann"));
        // Every fault fails the whole load with an error code.
        QVERIFY(!storage.loadProject(&loaded));
        QVERIFY(storage.lastError().code != 0);
        // A failed full load leaves an empty project.
        QCOMPARE(loaded.timelines()->timelineCount(), 0);
        // On failure nothing is kept: no timelines and no project id.
        QVERIFY(loaded.id().isEmpty());
    }

    void deniedUploadFailsTheSave()
    {
        FtpsServer server;
        Timeline *denied = codedTimeline(QStringLiteral("ann"), QStringLiteral("Laughter"), 1.0);
        Timeline *last = codedTimeline(QStringLiteral("bob"), QStringLiteral("Gesture"), 2.0);
        // This server refuses uploads to the denied timeline's path only.
        QVERIFY(server.start({QStringLiteral("--deny-write"),
                              QStringLiteral("p/timelines/") + denied->id().text() + QStringLiteral(".json")}));
        Project project;
        makeProject(project, QStringLiteral("ann"), QStringLiteral("ann"), {denied, last});
        ZKFtpFolderStorage storage;
        server.configure(storage, QStringLiteral("p"));
        // The save reports failure, yet it goes on to upload the later timeline.
        QVERIFY(!storage.save(&project, false));
        QVERIFY(storage.lastError().code != 0);
        // The later timeline still went out.
        QVERIFY(QFile::exists(server.home() + QStringLiteral("/p/timelines/") + last->id().text()
                              + QStringLiteral(".json")));
        QVERIFY(!QFile::exists(server.home() + QStringLiteral("/p/timelines/") + denied->id().text()
                               + QStringLiteral(".json")));
    }

    void refusedConnections_data()
    {
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<int>("code");
        QTest::newRow("untrusted certificate") << QStringList{QStringLiteral("--untrusted")} << false << 60;
        QTest::newRow("server without TLS") << QStringList{QStringLiteral("--plain")} << false << 64;
        // Each row expects its own error code from both save and load.
        QTest::newRow("wrong password") << QStringList() << true << 67;
    }

    void refusedConnections()
    {
        QFETCH(QStringList, serverOptions);
        QFETCH(bool, wrongPassword);
        QFETCH(int, code);
        FtpsServer server;
        QVERIFY(server.start(serverOptions));
        Project project;
        makeProject(project, QStringLiteral("ann"), QStringLiteral("ann"),
                    {codedTimeline(QStringLiteral("ann"), QStringLiteral("A"), 1.0)});
        ZKFtpFolderStorage storage;
        server.configure(storage, QStringLiteral("p"));
        if (wrongPassword)
            storage.setPassword(QStringLiteral("not-") + kPassword);
        QVERIFY(!storage.save(&project, false));
        QCOMPARE(storage.lastError().code, code);
        // Refused before any folder was made on the server.
        QVERIFY(!QDir(server.home() + QStringLiteral("/p")).exists());
        Project loaded;
        QVERIFY(!storage.load(&loaded, false));
        QCOMPARE(storage.lastError().code, code);
        // Without TLS no credential leaves the program.
        if (!wrongPassword)
            QVERIFY(server.commands(QStringLiteral("USER")).isEmpty());
        // A password reaches the server only in the wrong-password row.
        QVERIFY(server.commands(QStringLiteral("PASS")).isEmpty() || wrongPassword);
    }

    // While one operation waits, the interface thread goes on: other storages
    // work beside it, and the busy storage refuses a second call.
    void operationsDuringAWait()
    {
        constexpr int kProjects = 6;
        std::vector<std::unique_ptr<Project>> projects;
        std::vector<std::unique_ptr<ZKFtpFolderStorage>> storages;
        for (int i = 0; i < kProjects; ++i) {
            projects.push_back(std::make_unique<Project>());
            QList<Timeline *> timelines;
            for (int t = 0; t < 3; ++t)
                timelines << codedTimeline(QStringLiteral("user%1").arg(t), QStringLiteral("L%1").arg(i), t);
            makeProject(*projects.back(), QStringLiteral("user0"), QStringLiteral("user0"), timelines);
            storages.push_back(std::make_unique<ZKFtpFolderStorage>());
            m_server.configure(*storages.back(), QStringLiteral("parallel/%1").arg(i));
        }
        // Starts at 1 because storage 0 is saved directly below.
        int started = 1;
        int succeeded = 0;
        bool refusedWhileBusy = false;
        QTimer starter;
        starter.setInterval(5);
        // Every 5 ms, while storage 0's save is waiting, a second save on it should be refused as
        // busy; then the next storage starts a save of its own.
        connect(&starter, &QTimer::timeout, this, [&] {
            if (!refusedWhileBusy) {
                refusedWhileBusy = !storages[0]->save(projects[0].get(), false)
                    && storages[0]->lastError().message.contains(QStringLiteral("busy"));
            }
            if (started >= kProjects) {
                starter.stop();
                return;
            }
            const int index = started++;
            if (storages[index]->save(projects[index].get(), false))
                ++succeeded;
        });
        starter.start();
        // Blocks this call while the timer keeps firing, which shows events run during the wait.
        QVERIFY2(storages[0]->save(projects[0].get(), false), qPrintable(storages[0]->lastError().message));
        ++succeeded;
        // Waits with events running until every storage has started and succeeded.
        QTRY_COMPARE_WITH_TIMEOUT(started, kProjects, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(succeeded, kProjects, 60000);
        QVERIFY(refusedWhileBusy);

        // Each project reloads from its own folder with the same checksum, so the saves running
        // side by side did not mix.
        for (int i = 0; i < kProjects; ++i) {
            Project loaded;
            loaded.state()->setActiveUser(QStringLiteral("user0"));
            QVERIFY2(storages[i]->loadProject(&loaded), qPrintable(storages[i]->lastError().message));
            QCOMPARE(loaded.checksum(true), projects[i]->checksum(true));
        }
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("plain");
        QTest::newRow("guid") << QStringLiteral("0f8fad5bd9cb469fa16570867728950e") << true;
        // A blank and a percent sign are allowed; "%2F" is taken as three plain characters.
        QTest::newRow("blank and percent") << QStringLiteral("a b%2F") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dots") << QStringLiteral("..") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        // A carriage return and line feed make a name not plain.
        QTest::newRow("line break") << QStringLiteral("a\r\nDELE x") << false;
    }

    void plainNames()
    {
        QFETCH(QString, id);
        QFETCH(bool, plain);
        QCOMPARE(ZKFtpFolderStorage::isPlainName(id), plain);
    }

    void listingLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("time");
        // A listing line is "fact=value;" pairs, a space, then the file name; the "modify" fact
        // gives the time.
        QTest::newRow("file") << QByteArray("modify=20261214215158;perm=r;size=3;type=file; a.json")
                              << QStringLiteral("2026-12-14T21:51:58Z");
        // Fact names are matched without regard to case, and a fractional part is dropped to whole
        // seconds.
        QTest::newRow("fraction, upper case") << QByteArray("Type=file;Modify=20240101000102.123; b c.json")
                                              << QStringLiteral("2024-01-01T00:01:02Z");
        // Entries for the folder itself and its parent give no time.
        QTest::newRow("folder itself") << QByteArray("type=cdir;modify=20991214215158; .") << QString();
        QTest::newRow("parent") << QByteArray("type=pdir;modify=20991214215158; ..") << QString();
        QTest::newRow("no modify") << QByteArray("type=file;size=1; a.json") << QString();
        // A modify value too short or with an impossible month or day gives an invalid time.
        QTest::newRow("cut time") << QByteArray("modify=2026121421; a.json") << QString();
        QTest::newRow("not a time") << QByteArray("modify=20261399999999; a.json") << QString();
        QTest::newRow("no facts") << QByteArray("a.json") << QString();
    }

    void listingLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, time);
        const QDateTime modified = ZKFtpFolderStorage::modifyTimeOfListingLine(line);
        if (time.isEmpty()) {
            QVERIFY(!modified.isValid());
        } else {
            // ISO format with a trailing Z shows the time is read as UTC.
            QCOMPARE(modified.toString(Qt::ISODate), time);
        }
    }
};

QTEST_GUILESS_MAIN(TestZKFtpFolderStorage)
#include "tst_zkftpfolderstorage.moc"
