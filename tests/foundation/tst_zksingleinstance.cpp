/*
 * Exercises ZKSingleInstance both inside this process and through a helper program started as
 * separate processes. The first helper prints "primary" and waits. A later start hands its
 * argument over, prints "sent 1" and exits with code 1, and the primary then prints "received:"
 * plus what it got. Other slots write raw length-prefixed frames to the server, or plant folders,
 * links, locks and sockets. These check that the lock and socket only ever live in a folder owned
 * by this user with mode 0700. Slots may change XDG_RUNTIME_DIR and gHelperEnvironment, and
 * cleanup() restores both after every slot.
 */
#include <QtTest>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zksingleinstance.h"

namespace {

QString helperProgram()
{
    // The helper binary is expected next to the test binary.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/helper_singleinstance");
}

// The environment of the helpers: the test's own, or without a runtime folder.
QProcessEnvironment gHelperEnvironment = QProcessEnvironment::systemEnvironment();

// Starts the helper and waits for its first line.
std::unique_ptr<QProcess> startHelper(const QStringList &arguments, QString *firstLine)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(gHelperEnvironment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(helperProgram(), arguments);
    // The process is returned even when it fails to start or prints nothing; firstLine is then
    // left unchanged, so the caller's comparison fails.
    if (!process->waitForStarted(10000))
        return process;
    QElapsedTimer timer;
    timer.start();
    // Polls in 200 ms steps for up to 20 s, stopping early if the helper exits without printing a
    // line.
    while (!process->canReadLine() && timer.elapsed() < 20000 && process->state() == QProcess::Running)
        process->waitForReadyRead(200);
    if (process->canReadLine())
        *firstLine = QString::fromUtf8(process->readLine()).trimmed();
    return process;
}

// Runs a later start to its end; returns its exit code and output.
int runSecond(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessEnvironment(gHelperEnvironment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helperProgram(), arguments);
    // On time-out the process is killed and -1 is returned; a crash gives -2, so neither can be
    // mistaken for the expected exit code 1.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Runs a later start with this process's current environment while this
// process's event loop goes on (it may hold the running instance itself);
// returns the later start's output.
QString sendFromLaterStart(const QString &argument)
{
    // No environment is set, so the helper inherits this process's environment at start, including
    // any qputenv changes made by the slot.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helperProgram(), {argument});
    if (!process.waitForStarted(10000))
        return QStringLiteral("not started");
    QElapsedTimer timer;
    timer.start();
    // QTest::qWait keeps this process's event loop running, so the ZKSingleInstance in this
    // process can accept and answer the helper. A blocking waitForFinished would stop that server
    // from serving the helper's connection.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 30000)
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString readRest(QProcess *process)
{
    // Gives the primary up to 20 s to exit after it has received the message.
    process->waitForFinished(20000);
    return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
}

// Builds a frame with a 4-byte big-endian length followed by the payload. The declared length may
// differ from the payload's real size, so malformed frames can be made; for example, "/a/b.klpr"
// with length 9 gives bytes 00 00 00 09.
QByteArray frame(const QByteArray &payload, quint32 declaredLength)
{
    QByteArray data(4, '\0');
    data[0] = char(declaredLength >> 24);
    data[1] = char(declaredLength >> 16);
    data[2] = char(declaredLength >> 8);
    data[3] = char(declaredLength);
    return data + payload;
}

QString userKey()
{
    // The numeric user id is the part of the predictable names that tells users apart.
    return QString::number(::getuid());
}

// Whether only this user can enter the folder: a real folder (not a link),
// owned by this user, mode 0700.
bool isOwnerOnlyFolder(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // lstat keeps a link from passing as its target. Masking with 0777 and requiring exactly 0700
    // fails any group or other bit, so 0750 and 1777 are both refused.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A server that another local user started in a shared folder under the
// name a careless program would use; it records what it is sent.
class PlantedServer
{
public:
    explicit PlantedServer(const QString &path)
    {
        // Clears a leftover socket file so that listen() can bind the name. WorldAccessOption lets
        // any local user connect, as a shared socket would.
        QLocalServer::removeServer(path);
        m_server.setSocketOptions(QLocalServer::WorldAccessOption);
        m_listening = m_server.listen(path);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                // Bytes from every connection are appended to one buffer, so any data reaching the
                // planted server shows up in received().
                QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] { m_received += socket->readAll(); });
                socket->write(QByteArray(1, '\x06')); // acknowledges anything, as the real one would
            }
        });
    }
    bool isListening() const { return m_listening; }
    int connections() const { return m_connections; }
    QByteArray received() const { return m_received; }

private:
    QLocalServer m_server;
    bool m_listening = false;
    int m_connections = 0;
    QByteArray m_received;
};

} // namespace

class TestZKSingleInstance : public QObject
{
    Q_OBJECT

    QByteArray m_runtimeFolder;

private slots:
    // Saves the runtime folder variable once, so cleanup() can put it back after slots that unset
    // or redirect it.
    void initTestCase() { m_runtimeFolder = qgetenv("XDG_RUNTIME_DIR"); }
    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtimeFolder);
        // Resets the helper environment so a slot that removed XDG_RUNTIME_DIR from it does not
        // affect later slots.
        gHelperEnvironment = QProcessEnvironment::systemEnvironment();
    }

    void handOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("received");
        // The rows hand over a path with blanks, no argument (received as an empty string), text
        // that looks like a switch, and non-ASCII text, which must survive the UTF-8 round trip.
        QTest::newRow("file with blanks") << QStringList{"/data/my project.klpr"} << "/data/my project.klpr";
        QTest::newRow("no argument") << QStringList() << "";
        QTest::newRow("switch text") << QStringList{"--devel"} << "--devel";
        QTest::newRow("non-ascii") << QStringList{QString::fromUtf8("/d/Übung €.klpr")}
                                   << QString::fromUtf8("/d/Übung €.klpr");
    }
    void handOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, received);
        QString first;
        auto primary = startHelper({}, &first);
        QCOMPARE(first, QStringLiteral("primary"));
        QString output;
        // The later start must exit with 1 and report one message sent; the primary then prints
        // what it received and exits with 0.
        QCOMPARE(runSecond(arguments, &output), 1);
        QCOMPARE(output, QStringLiteral("sent 1"));
        QCOMPARE(readRest(primary.get()), QStringLiteral("received:") + received);
        QCOMPARE(primary->exitCode(), 0);
    }

    void staleSocketDoesNotBlock()
    {
        QString first;
        auto crashed = startHelper({}, &first);
        QCOMPARE(first, QStringLiteral("primary"));
        // Killing the helper skips its shutdown, so the socket file stays behind; the check below
        // confirms this before the next start.
        crashed->kill();
        QVERIFY(crashed->waitForFinished(10000));
        const QString socketPath = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                   + QStringLiteral("/KELVANE-%1.sock").arg(::getuid());
        QVERIFY2(QFileInfo::exists(socketPath), "the killed process should leave its socket behind");

        // The next start must treat the leftover socket as stale and become primary instead of
        // failing to connect to it.
        auto next = startHelper({}, &first);
        QCOMPARE(first, QStringLiteral("primary"));
        QString output;
        QCOMPARE(runSecond({QStringLiteral("after crash")}, &output), 1);
        QCOMPARE(output, QStringLiteral("sent 1"));
        QCOMPARE(readRest(next.get()), QStringLiteral("received:after crash"));
    }

    void noRunningInstance()
    {
        // Within one process, the first object for an id becomes primary, a second object with the
        // same id sees it running, and a different id is independent. The primary's own
        // sendMessage returns false within 200 ms.
        ZKSingleInstance alone(QStringLiteral("KELVANE_ALONE"));
        QVERIFY(!alone.isRunning());
        QVERIFY(!alone.sendMessage(QStringLiteral("x"), 200));
        ZKSingleInstance later(QStringLiteral("KELVANE_ALONE"));
        QVERIFY(later.isRunning());
        ZKSingleInstance other(QStringLiteral("KELVANE_OTHER"));
        QVERIFY(!other.isRunning());
    }

    void socketOwnerOnly()
    {
        ZKSingleInstance primary(QStringLiteral("KELVANE_PERM"));
        QVERIFY(!primary.isRunning());
        const QFileInfo info(primary.serverPath());
        QVERIFY(info.exists());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        // No group or other permission bit may be set on the socket, and its path must contain the
        // user id.
        QCOMPARE(info.permissions() & others, QFile::Permissions());
        QVERIFY(primary.serverPath().contains(QString::number(::getuid())));
    }

    void rawMessages_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<bool>("acknowledged");
        const QByteArray text = QByteArrayLiteral("/a/b.klpr");
        // The rows are a normal message, an empty one, one exactly at MaxMessageBytes, a declared
        // length one over the cap with only 1000 bytes after it, a length of 0xffffffff, and a
        // frame that declares 10 bytes but carries 3.
        QTest::newRow("whole message") << frame(text, text.size()) << QStringList{"/a/b.klpr"} << true;
        QTest::newRow("empty message") << frame({}, 0) << QStringList{""} << true;
        QTest::newRow("at the cap") << frame(QByteArray(ZKSingleInstance::MaxMessageBytes, 'a'),
                                             ZKSingleInstance::MaxMessageBytes)
                                    << QStringList{QString(ZKSingleInstance::MaxMessageBytes, QLatin1Char('a'))}
                                    << true;
        // The payload is shorter than the cap, so refusing this row shows the server checks the
        // declared length rather than the bytes received.
        QTest::newRow("over the cap") << frame(QByteArray(1000, 'a'), ZKSingleInstance::MaxMessageBytes + 1)
                                      << QStringList() << false;
        QTest::newRow("huge length") << frame("x", 0xffffffffu) << QStringList() << false;
        QTest::newRow("cut short") << frame("abc", 10) << QStringList() << false;
    }
    void rawMessages()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, received);
        QFETCH(bool, acknowledged);
        ZKSingleInstance primary(QStringLiteral("KELVANE_RAW"));
        QVERIFY(!primary.isRunning());
        QStringList messages;
        connect(&primary, &ZKSingleInstance::messageReceived, this, [&](const QString &m) { messages << m; });

        QLocalSocket client;
        // Every row ends with the server closing the connection, which the spy counts. The 10 s
        // limit covers the server's wait on the cut-short frame.
        QSignalSpy disconnected(&client, &QLocalSocket::disconnected);
        client.connectToServer(primary.serverPath());
        QVERIFY(client.waitForConnected(2000));
        client.write(data);
        // A cut message is dropped by the server after its time-out.
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 10000);
        QCOMPARE(messages, received);
        // The one-byte acknowledgement is sent only for frames that were accepted; refused frames
        // get nothing back.
        QCOMPARE(client.readAll(), acknowledged ? QByteArray(1, '\x06') : QByteArray());
    }

    // Without a runtime folder a later start still hands its file over, and
    // nothing of the two lands in the shared temporary folder.
    void handOverWithoutRuntimeFolder()
    {
        // The variable is removed from the helpers' environment only; this process keeps its own.
        gHelperEnvironment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QString first;
        auto primary = startHelper({}, &first);
        QCOMPARE(first, QStringLiteral("primary"));
        QString output;
        QCOMPARE(runSecond({QStringLiteral("/data/no runtime.klpr")}, &output), 1);
        QCOMPARE(output, QStringLiteral("sent 1"));
        QCOMPARE(readRest(primary.get()), QStringLiteral("received:/data/no runtime.klpr"));
        // Checks that neither a socket nor a lock was created in the shared temporary folder under
        // the predictable per-user name.
        const QString shared = QDir::tempPath() + QStringLiteral("/KELVANE-") + userKey();
        QVERIFY(!QFileInfo::exists(shared + QStringLiteral(".sock")));
        QVERIFY(!QFileInfo::exists(shared + QStringLiteral(".lock")));
    }

    // Folders that others can enter or that lead elsewhere are never used for
    // the lock and the socket; a lock and a socket planted in the shared
    // temporary folder under the predictable names receive nothing.
    void plantedFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("runtime"); // "unset", or the mode of the folder, or "link"
        QTest::addColumn<QString>("ownFolder"); // "none", or what sits at the per-user folder's name
        QTest::newRow("no runtime folder") << "unset" << "none";
        QTest::newRow("runtime folder open to all") << "0777" << "none";
        QTest::newRow("runtime folder readable by the group") << "0750" << "none";
        QTest::newRow("runtime folder sticky and shared") << "1777" << "none";
        QTest::newRow("runtime folder a link to a private one") << "link" << "none";
        QTest::newRow("per-user folder open to all") << "unset" << "0777";
        QTest::newRow("per-user folder a link") << "unset" << "link";
        QTest::newRow("per-user folder a file") << "unset" << "file";
    }
    void plantedFoldersAreRefused()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, ownFolder);
        // The id of the helper program, which sends as the later start.
        const QString id = QStringLiteral("KELVANE");
        // sharedBase is the predictable name in the shared temporary folder. Without a suffix the
        // same name is where a per-user folder would sit, and with ".lock" or ".sock" it names the
        // planted lock and socket.
        const QString sharedBase = QDir::tempPath() + QLatin1Char('/') + id + QLatin1Char('-') + userKey();
        const QString ownPath = sharedBase; // the name a per-user folder would have
        QFile::remove(ownPath);
        // Clears whatever an earlier run left at that name, whether a file, a link or a folder.
        QDir(ownPath).removeRecursively();

        QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/plant-XXXXXX"));
        QVERIFY(scratch.isValid());
        const QString privateTarget = scratch.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(privateTarget));
        // The private 0700 folder is what the planted links point at. A check that followed links
        // would therefore see an owner-only folder and accept it.
        QVERIFY(setMode(privateTarget, 0700));

        // The fallback of the framework's own runtime location is blocked, so
        // that a careless lookup ends in the shared temporary folder.
        const QString frameworkFallback = QDir::tempPath() + QStringLiteral("/runtime-")
                                          + QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
        // A regular file placed at the fallback path keeps a folder from being created there.
        QDir(frameworkFallback).removeRecursively();
        QFile blocker(frameworkFallback);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QString runtimePath;
        if (runtime == QLatin1String("unset")) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else if (runtime == QLatin1String("link")) {
            runtimePath = scratch.filePath(QStringLiteral("runtime-link"));
            QVERIFY(QFile::link(privateTarget, runtimePath));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimePath));
        } else {
            runtimePath = scratch.filePath(QStringLiteral("runtime"));
            QVERIFY(QDir().mkdir(runtimePath));
            // The row's mode is parsed as octal, so "0750" gives 0750 and "1777" includes the
            // sticky bit.
            QVERIFY(setMode(runtimePath, mode_t(runtime.toUInt(nullptr, 8))));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimePath));
        }

        if (ownFolder == QLatin1String("0777")) {
            QVERIFY(QDir().mkdir(ownPath));
            QVERIFY(setMode(ownPath, 0777));
        } else if (ownFolder == QLatin1String("link")) {
            QVERIFY(QFile::link(privateTarget, ownPath));
        } else if (ownFolder == QLatin1String("file")) {
            QFile file(ownPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // Another user's lock, held by a live process, and their socket.
        QLockFile plantedLock(sharedBase + QStringLiteral(".lock"));
        // tryLock(0) takes the lock at once or fails without waiting; the lock stays held by this
        // process while the primary starts.
        QVERIFY(plantedLock.tryLock(0));
        PlantedServer planted(sharedBase + QStringLiteral(".sock"));
        QVERIFY(planted.isListening());

        {
            // The inner block destroys the primary before the planted server's counters are read.
            ZKSingleInstance primary(id);
            QVERIFY(!primary.isRunning());
            const QString folder = QFileInfo(primary.serverPath()).path();
            // The chosen folder must be owner-only, outside the scratch tree, not under a refused
            // runtime folder, and not the link target reached by another path.
            QVERIFY2(isOwnerOnlyFolder(folder), qPrintable(folder));
            QVERIFY(!folder.startsWith(scratch.path()));
            QVERIFY(runtimePath.isEmpty() || !primary.serverPath().startsWith(runtimePath));
            QVERIFY(QDir(folder).canonicalPath() != QDir(privateTarget).canonicalPath());

            QStringList messages;
            connect(&primary, &ZKSingleInstance::messageReceived, this, [&](const QString &m) { messages << m; });
            // The later start runs in the same environment as this primary, so it must find this
            // primary rather than the planted socket.
            QCOMPARE(sendFromLaterStart(QStringLiteral("/home/victim/secret.klpr")), QStringLiteral("sent 1"));
            QTRY_COMPARE(messages, QStringList{QStringLiteral("/home/victim/secret.klpr")});
        }
        // Runs pending events so that a connection the planted server received would be counted
        // before it is checked against zero.
        QCoreApplication::processEvents();
        QCOMPARE(planted.connections(), 0);
        QCOMPARE(planted.received(), QByteArray());
        // Removes the blocker and the per-user entry so later slots and runs start clean.
        QFile::remove(frameworkFallback);
        QFile::remove(ownPath);
        QDir(ownPath).removeRecursively();
    }

    // A lock or socket entry in the folder that is a link was not made by the
    // program: it is replaced, never followed.
    void plantedEntriesAreReplaced_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("lock as a link") << ".lock";
        QTest::newRow("socket as a link") << ".sock";
    }
    void plantedEntriesAreReplaced()
    {
        QFETCH(QString, suffix);
        const QString id = QStringLiteral("KELVANE");
        QTemporaryDir elsewhere(QDir::tempPath() + QStringLiteral("/elsewhere-XXXXXX"));
        QVERIFY(elsewhere.isValid());
        // This runs with the real runtime folder, which cleanup() restored after the previous
        // slot.
        const QString base = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + QLatin1Char('/') + id
                             + QLatin1Char('-') + userKey();
        // The link points at a lock held by a live process or at a listening
        // socket; following it would make the start believe another instance
        // runs, or hand the path over to that socket.
        const QString target = elsewhere.filePath(QStringLiteral("target") + suffix);
        // The lock object is made for both rows but is only locked in the ".lock" row.
        QLockFile heldLock(target);
        std::unique_ptr<PlantedServer> server;
        if (suffix == QLatin1String(".lock")) {
            QVERIFY(heldLock.tryLock(0));
        } else {
            server = std::make_unique<PlantedServer>(target);
            QVERIFY(server->isListening());
        }
        // Any entry left at the name is removed first so that the link can be created.
        QFile::remove(base + suffix);
        QVERIFY(QFile::link(target, base + suffix));

        ZKSingleInstance primary(id);
        QVERIFY(!primary.isRunning());
        // After the primary starts, the entry at the name is no longer a link, which shows it was
        // replaced rather than used.
        QVERIFY(!QFileInfo(base + suffix).isSymLink());
        QStringList messages;
        connect(&primary, &ZKSingleInstance::messageReceived, this, [&](const QString &m) { messages << m; });
        QCOMPARE(sendFromLaterStart(QStringLiteral("/p.klpr")), QStringLiteral("sent 1"));
        QTRY_COMPARE(messages, QStringList{QStringLiteral("/p.klpr")});
        // In the socket row, the server behind the link must not have been contacted.
        if (server)
            QCOMPARE(server->connections(), 0);
    }
};

QTEST_GUILESS_MAIN(TestZKSingleInstance)
#include "tst_zksingleinstance.moc"
