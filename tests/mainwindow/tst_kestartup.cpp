/*
 * Starts the real kelvane binary as a child process and checks its start-up behaviour from
 * outside, through its log file, its data folders and the Linux /proc entries of its processes.
 * Free helpers read /proc to find the open files, arguments, caught signals and parent of a
 * process, and to end and reap processes this test adopts as a child subreaper. The test class
 * starts each binary through startKelvane, which records it in m_processes. init wipes the log,
 * crash folder and temp folder before each test, and cleanup kills whatever is still running
 * afterwards, including orphans that were re-parented to the test. The remaining slots call the
 * start-up functions directly to check command-line switch parsing, the hand-over message and the
 * OS info line.
 */
#include <QtTest>

#include "kestartup.h"
#include "zkcrashreport.h"
#include "zknetinterface.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString kelvaneBinary()
{
    // The environment variable overrides the build's binary folder, so the same test can run
    // against a binary placed elsewhere.
    const QString dir = qEnvironmentVariable("KELVANE_BINARY_DIR", ZKTest::binaryDir());
    return dir + QStringLiteral("/kelvane");
}

QString logPath()
{
    return logFilePath(QStringLiteral("main"));
}

QString crashDir()
{
    return dataDir() + QStringLiteral("/crashrpt");
}

// The temporary folder a run started now uses.
QString currentTempFolder()
{
    // The seconds value is formatted with six significant digits before hashing, so for example
    // 123456789 becomes "1.23457e+08". Times that agree in those digits give the same folder name,
    // which lets the test and the program arrive at the same name when they compute it moments
    // apart.
    return dataDir() + QStringLiteral("/tmp/") + md5Hex(QString::number(nowSeconds(), 'g', 6));
}

QStringList logLines()
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped, so the last entry is the last line that has text; a missing log
    // gives an empty list.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int countLinesContaining(const QStringList &lines, const QString &text)
{
    int count = 0;
    for (const QString &line : lines)
        count += line.contains(text) ? 1 : 0;
    return count;
}

bool hasFileOpen(qint64 pid, const QString &path)
{
    // Each entry under /proc/<pid>/fd is a symbolic link to whatever the descriptor refers to.
    // Comparing its target with an absolute path therefore tells whether that file is open.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (QFileInfo(fds.absoluteFilePath(entry)).symLinkTarget() == path)
            return true;
    }
    return false;
}

// The process has opened its log: it is past the single-instance check and
// handles termination signals.
bool waitForLogOpen(qint64 pid, int timeoutMs = 20000)
{
    // Made absolute because the fd links resolve to absolute paths, and a relative log path would
    // never compare equal.
    const QString path = QFileInfo(logPath()).absoluteFilePath();
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms until the log shows up among the open files or the timeout runs out; the
    // default is 20 s.
    while (timer.elapsed() < timeoutMs) {
        if (hasFileOpen(pid, path))
            return true;
        QThread::msleep(20);
    }
    return false;
}

QStringList processArguments(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // The cmdline file ends each argument with a NUL; without the chop, split would add a trailing
    // empty argument. An empty file still yields one empty string, which never matches a real
    // argument list.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    for (const QByteArray &part : bytes.split('\0'))
        arguments << QString::fromLocal8Bit(part);
    return arguments;
}

QList<int> openDescriptors(qint64 pid)
{
    QList<int> fds;
    const QStringList entries =
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        fds << entry.toInt();
    // Sorted so that the last element is the highest descriptor number the process has open.
    std::sort(fds.begin(), fds.end());
    return fds;
}

// The mask of signals the process handles itself.
quint64 caughtSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

// Children of this process (orphans are adopted: the test is a subreaper).
QList<qint64> childProcesses()
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name in parentheses may itself contain ')' or spaces, so fields are taken
        // only after the last ')'.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        // Skipping ") " leaves the state as field 0 and the parent pid as field 1; a process is a
        // child when that parent is this test process.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == ::getpid())
            children << pid;
    }
    return children;
}

// Ends an adopted process by its id with the signal; returns its wait status.
int endAdopted(qint64 pid, int signalNumber, int timeoutMs = 20000)
{
    ::kill(pid_t(pid), signalNumber);
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    while (timer.elapsed() < timeoutMs) {
        // Only a child can be reaped, which is why the subreaper setting from initTestCase is
        // needed. The raw wait status is returned so callers can use WIFEXITED and WEXITSTATUS on
        // it.
        if (::waitpid(pid_t(pid), &status, WNOHANG) == pid)
            return status;
        QThread::msleep(20);
    }
    ::kill(pid_t(pid), SIGKILL);
    ::waitpid(pid_t(pid), &status, 0);
    // After the timeout the process is killed and reaped so that no zombie is left behind, and -1
    // tells the caller it did not end by the given signal.
    return -1;
}

} // namespace

class TestKEStartup : public QObject
{
    Q_OBJECT

private:
    // Every process started through startKelvane, so that cleanup can kill any that still run and
    // delete all of them.
    QList<QProcess *> m_processes;
    // Pids of adopted processes found during a test; cleanup clears the list after ending every
    // adopted child anyway.
    QList<qint64> m_adopted;

    QProcess *startKelvane(const QStringList &arguments,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        auto *process = new QProcess(this);
        process->setProcessEnvironment(environment);
        // The program's stdout and stderr go straight to the test's own output, so its diagnostics
        // show up in the test log.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(kelvaneBinary(), arguments);
        m_processes << process;
        return process;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(kelvaneBinary()).isExecutable());
        // Orphans (the restarted program) become our children, so they can
        // be found and ended by their id.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    }

    void init()
    {
        // Each test then reads only lines from its own runs, and counts such as "exactly one start
        // line" hold.
        QFile::remove(logPath());
        removeDirRecursively(crashDir());
        removeDirRecursively(dataDir() + QStringLiteral("/tmp"));
    }

    void cleanup()
    {
        // SIGKILL ends a process left running by a failed check. The wait lets QProcess notice the
        // exit before the object is deleted.
        for (QProcess *process : std::as_const(m_processes)) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGKILL);
                process->waitForFinished(5000);
            }
            delete process;
        }
        m_processes.clear();
        // Whatever else became our child (a restart) is ended too.
        for (qint64 pid : childProcesses())
            endAdopted(pid, SIGKILL, 5000);
        m_adopted.clear();
    }

    void commLogSwitches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QString cwd = QDir::currentPath();
        // The rows expect the following. The switch matches case-insensitively, but only at the
        // start of an argument, and the first argument is scanned as well. A relative value is
        // resolved against the current folder. The last occurrence wins. Every embedded
        // "--commlog=" in the value is removed. An empty value clears the path.
        QTest::newRow("none") << QStringList{"kelvane", "a.klpr"} << QString();
        QTest::newRow("relative to the current folder") << QStringList{"kelvane", "--commlog=logs/c.log"}
                                                        << cwd + QStringLiteral("/logs/c.log");
        QTest::newRow("capitals") << QStringList{"kelvane", "--COMMLOG=/abs/c.log"} << QStringLiteral("/abs/c.log");
        QTest::newRow("last wins") << QStringList{"kelvane", "--commlog=/a.log", "x", "--commlog=/b.log"}
                                   << QStringLiteral("/b.log");
        QTest::newRow("every occurrence removed") << QStringList{"kelvane", "--commlog=/d--CommLog=x.log"}
                                                  << QStringLiteral("/dx.log");
        QTest::newRow("must begin the argument") << QStringList{"kelvane", "x--commlog=/a.log"} << QString();
        QTest::newRow("program name counts") << QStringList{"--commlog=/p.log"} << QStringLiteral("/p.log");
        QTest::newRow("empty means none") << QStringList{"kelvane", "--commlog=/a.log", "--commlog="} << QString();
    }

    void commLogSwitches()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        // The comm log path is static state, so it is reset here to keep an earlier row's result
        // from leaking into this one.
        ZKNetInterface::setCommLogPath(QString());
        applyCommLogSwitches(arguments);
        QCOMPARE(ZKNetInterface::commLogPath(), expected);
    }

    void handOverMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/handover");
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/p.klpr"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Switches the current folder to one holding p.klpr, so that a relative name can be
        // resolved against it. The change stays in effect for the rest of the run.
        QVERIFY(QDir::setCurrent(folder));
        QTest::newRow("none") << QStringList{"kelvane"} << QString();
        // The rows expect only the first argument after the program name to be used. An existing
        // relative file comes back as an absolute path, while a missing file, a switch, or a name
        // with a leading blank is passed through unchanged.
        QTest::newRow("relative existing file") << QStringList{"kelvane", "p.klpr", "x"}
                                                << folder + QStringLiteral("/p.klpr");
        QTest::newRow("absolute file") << QStringList{"kelvane", "/nowhere/q.klpr"} << QStringLiteral("/nowhere/q.klpr");
        QTest::newRow("relative missing file") << QStringList{"kelvane", "q.klpr"} << QStringLiteral("q.klpr");
        QTest::newRow("switch") << QStringList{"kelvane", "--devel"} << QStringLiteral("--devel");
        QTest::newRow("blanks kept") << QStringList{"kelvane", " p.klpr"} << QStringLiteral(" p.klpr");
    }

    void handOverMessage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(::handOverMessage(arguments), expected);
    }

    void osInfoIsOneLine()
    {
        const QString info = osInfoString();
        QVERIFY(!info.isEmpty());
        QVERIFY(!info.contains(QLatin1Char('\n')));
    }

    void secondStartHandsOverAndEnds_data()
    {
        QTest::addColumn<QStringList>("secondArguments");
        QTest::newRow("file") << QStringList{QStringLiteral("/nowhere/project.klpr")};
        QTest::newRow("no argument") << QStringList();
        QTest::newRow("switch") << QStringList{QStringLiteral("--devel"), QStringLiteral("more")};
    }

    void secondStartHandsOverAndEnds()
    {
        QFETCH(QStringList, secondArguments);
        QProcess *first = startKelvane({});
        QVERIFY(first->waitForStarted());
        // Waits until the first instance has its log open, so that the second start is sure to
        // find a running instance.
        QVERIFY(waitForLogOpen(first->processId()));

        // The second start finds the first through the runtime folder they
        // share; its data folder is one of its own, so that anything it
        // wrote would be seen there while the first goes on writing its log.
        const QString secondData = ZKTest::scratchDir() + QStringLiteral("/second-start-data");
        QDir(secondData).removeRecursively();
        QVERIFY(QDir().mkpath(secondData));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), secondData);
        QProcess *second = startKelvane(secondArguments, environment);
        // The second start is expected to end by itself with exit code 1 once it has handed over.
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        // The second start wrote nothing: no log, no settings, no folder.
        const QStringList written =
            QDir(secondData).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QStringLiteral(", "))));

        ::kill(pid_t(first->processId()), SIGTERM);
        QVERIFY(first->waitForFinished(20000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        const QStringList lines = logLines();
        // Exactly one start line and one command line means the second start wrote nothing into
        // the first instance's log.
        QCOMPARE(countLinesContaining(lines, QStringLiteral("] Application started   Version:1.1.0  Build_number:1  Revision:")), 1);
        QCOMPARE(countLinesContaining(lines, QStringLiteral("Cmd line:")), 1);
        QVERIFY(lines.last().endsWith(QStringLiteral("] Application finished ")));
    }

    void orderlyEndOnTermination()
    {
        // Leftovers the orderly end must remove.
        QVERIFY(QDir().mkpath(crashDir() + QStringLiteral("/a-b-c-d")));
        QFile stale(crashDir() + QStringLiteral("/a-b-c-d/stale.txt"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        // Computed before the start so the leftover lands in the folder that the run is expected
        // to use, and remove on its orderly end.
        const QString temp = currentTempFolder();
        QVERIFY(QDir().mkpath(temp));
        QFile leftover(temp + QStringLiteral("/leftover.tmp"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        QProcess *process = startKelvane({QStringLiteral("--commlog=comm.log"), QStringLiteral("extra arg")});
        QVERIFY(process->waitForStarted());
        QVERIFY(waitForLogOpen(process->processId()));
        ::kill(pid_t(process->processId()), SIGTERM);
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);

        const QStringList lines = logLines();
        // The log is expected to begin with the start, command line, application file and OS info
        // lines, and to end with the finish line.
        QVERIFY(lines.size() >= 6);
        QVERIFY(lines.at(0).contains(QStringLiteral("] Application started   Version:1.1.0  Build_number:1  Revision:")));
        // The start line ends with a revision of 40 lowercase hex digits followed by a blank.
        QVERIFY(QRegularExpression(QStringLiteral("Revision:[0-9a-f]{40} $")).match(lines.at(0)).hasMatch());
        QVERIFY(lines.at(1).endsWith(QStringLiteral("] Cmd line:\"") + kelvaneBinary()
                                     + QStringLiteral(" --commlog=comm.log extra arg\" ")));
        QVERIFY(lines.at(2).endsWith(QStringLiteral("] Application file: \"") + kelvaneBinary() + QStringLiteral("\" ")));
        QVERIFY(lines.at(3).endsWith(QStringLiteral("] OS Info:")));
        QVERIFY(lines.last().endsWith(QStringLiteral("] Application finished ")));
        // Every log line starts with a bracketed timestamp: six digits, then hh:mm:ss.mmm.
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d{6} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] ")).match(lines.last()).hasMatch());
        QVERIFY(!QFileInfo::exists(temp));
        // The orderly end empties the crash folder but keeps the folder itself, and it removes the
        // temp folder outright.
        QVERIFY(QFileInfo(crashDir()).isDir());
        QVERIFY(QDir(crashDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    void crashIsReportedAndRestarts()
    {
        // An argument, so that the restarted program (none) can be told apart.
        QProcess *crashing = startKelvane({QStringLiteral("--commlog=comm.log")});
        QVERIFY(crashing->waitForStarted());
        QVERIFY(waitForLogOpen(crashing->processId()));
        // Lines still queued for the log when the crash comes are lost; let
        // the program reach its event loop first.
        QTest::qWait(3000);
        const QString temp = currentTempFolder();
        QVERIFY(QFileInfo(temp).isDir()); // made by the program for its crash path
        QFile leftover(temp + QStringLiteral("/leftover.tmp"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        ::kill(pid_t(crashing->processId()), SIGSEGV);
        QVERIFY(crashing->waitForFinished(20000));
        QElapsedTimer sinceCrash;
        sinceCrash.start();
        // Started at the crash so the lower bound on the restart delay can be checked further
        // down.
        QCOMPARE(crashing->exitStatus(), QProcess::CrashExit);

        // The waiting restarter (a fork of the crashed process, with its
        // command line) holds nothing of it, so a start meanwhile is not taken
        // for a running instance, and a termination request ends it. A machine
        // slow enough to have let it start the program already leaves nothing
        // to check.
        const QStringList restarterArguments{kelvaneBinary(), QStringLiteral("--commlog=comm.log")};
        bool restarterSeen = false;
        for (qint64 pid : childProcesses()) {
            if (processArguments(pid) != restarterArguments)
                continue;
            const QList<int> descriptors = openDescriptors(pid);
            const quint64 caught = caughtSignals(pid);
            // The arguments are read a second time after the descriptors and the signal mask. If
            // the restarter has started the program in the meantime, the arguments no longer
            // match, and the readings are not taken as the restarter's.
            if (processArguments(pid) != restarterArguments)
                continue;
            restarterSeen = true;
            // At most its wait pipe (3) besides the standard channels.
            QVERIFY2(!descriptors.isEmpty() && descriptors.last() <= 3,
                     qPrintable(QStringLiteral("highest descriptor %1").arg(descriptors.value(descriptors.size() - 1))));
            // Bit SIGTERM-1 of the mask stands for SIGTERM (15 gives bit 14); a clear bit means
            // the default action ends the restarter.
            QVERIFY(!(caught & (quint64(1) << (SIGTERM - 1))));
            QVERIFY(!(caught & (quint64(1) << (SIGINT - 1))));
        }
        // Without a sighting, the test passes only once at least 800 ms have gone by, the earliest
        // point at which the program may have restarted.
        QVERIFY2(restarterSeen || sinceCrash.elapsed() >= 800, "no waiting restarter");

        QStringList lines = logLines();
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.last().endsWith(QStringLiteral("] Application crashed ")), qPrintable(lines.last()));
        QVERIFY2(countLinesContaining(lines, QStringLiteral("Application started")) == 1,
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(temp));

        const QFileInfoList reports = QDir(crashDir()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(reports.size(), 1);
        // The single report folder is named like a UUID: 8-4-4-4-12 lowercase hex digits.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(reports.first().fileName())
                    .hasMatch());
        const QDir report(reports.first().absoluteFilePath());
        QCOMPARE(report.entryList({QStringLiteral("*.dmp")}, QDir::Files).size(), 1);
        QCOMPARE(report.entryList({QStringLiteral("*.xml")}, QDir::Files).size(), 1);
        QFile xml(report.absoluteFilePath(report.entryList({QStringLiteral("*.xml")}).first()));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QByteArray description = xml.readAll();
        QVERIFY(description.contains("<Signal>11</Signal>"));
        QVERIFY(description.contains("<SignalName>SIGSEGV</SignalName>"));
        QVERIFY(description.contains("<Version>1.1.0</Version>"));
        QFile dump(report.absoluteFilePath(report.entryList({QStringLiteral("*.dmp")}).first()));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        QVERIFY(dump.readAll().startsWith("Signal: 11 (SIGSEGV)\n"));

        // The restarted program: an adopted child running without arguments.
        qint64 restarted = 0;
        QElapsedTimer timer;
        timer.start();
        // Polls every 20 ms for up to 20 s for an adopted child whose command line is only the
        // binary, which is how the restarted program is told apart from the restarter.
        while (!restarted && timer.elapsed() < 20000) {
            for (qint64 pid : childProcesses()) {
                if (processArguments(pid) == QStringList{kelvaneBinary()}) {
                    restarted = pid;
                    // Recorded so the pid is known while the restarted program runs; cleanup ends
                    // it in any case.
                    m_adopted << pid;
                    break;
                }
            }
            if (!restarted)
                QThread::msleep(20);
        }
        QVERIFY2(restarted, "the program did not start again");
        // The restart may not come sooner than 800 ms after the crash.
        QVERIFY2(sinceCrash.elapsed() >= 800, qPrintable(QString::number(sinceCrash.elapsed())));
        QVERIFY(waitForLogOpen(restarted));

        // It offers the report in a modal question; ending it answers nothing.
        const int status = endAdopted(restarted, SIGTERM);
        m_adopted.removeAll(restarted);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        lines = logLines();
        // The crash line has to come after at least one other line, so the index must be greater
        // than zero.
        const int crashedAt = lines.indexOf(QRegularExpression(QStringLiteral(".*\\] Application crashed $")));
        QVERIFY(crashedAt > 0);
        const QStringList after = lines.mid(crashedAt + 1);
        QVERIFY(after.first().contains(QStringLiteral("] Application started")));
        // A start line identical to the very first one would mean the earlier run's line was
        // counted again.
        QVERIFY(after.first() != lines.first());
        QCOMPARE(countLinesContaining(after, QStringLiteral("Cmd line:\"") + kelvaneBinary() + QStringLiteral("\" ")), 1);
        // The question line must not be the first line after the crash, but follow the restarted
        // run's start lines.
        const int questionAt = after.indexOf(QRegularExpression(QStringLiteral(".*\\] Displaying question:$")));
        QVERIFY(questionAt > 0);
        QVERIFY(after.join(QLatin1Char('\n')).contains(QStringLiteral("Application has recovered from crash.")));
        QVERIFY(after.last().endsWith(QStringLiteral("] Application finished ")));
        // The orderly end removed the report.
        QVERIFY(QDir(crashDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

QTEST_GUILESS_MAIN(TestKEStartup)
#include "tst_kestartup.moc"
