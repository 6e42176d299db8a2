/*
 * Tests the crash-reporting functions: installing into a folder, finding the newest pending
 * report, removing folder trees and emptying the crash folder. Before each test, init wipes the
 * scratch crash folder and installs reporting there, so findPendingCrashReport and
 * resetCrashFolder see only what that test creates. Report folders are built by hand with chosen
 * names and modification times. Real crashes come from a forked child and from a helper program
 * started as a separate process.
 */
#include <QtTest>

#include "zkcrashreport.h"
#include "zktestutils.h"

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Crash callback calls, counted in memory shared with forked children.
int *gSharedCallbackCalls = nullptr;

// Passed as the crash callback. It counts into the shared word only while a test has mapped it;
// with the pointer null, a call does nothing.
void countCallback()
{
    if (gSharedCallbackCalls)
        ++*gSharedCallbackCalls;
}

// Sets the access and modification times (times[0] and times[1]) to the same whole second. A
// failing QVERIFY in a helper returns only from the helper, but the calling test is still marked
// failed.
void setModificationTime(const QString &path, qint64 secondsSinceEpoch)
{
    struct timespec times[2];
    times[0].tv_sec = secondsSinceEpoch;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// The default content is the single byte "x".
void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives the permission bits of the path itself, set-id and sticky bits included, or -1 when it
// cannot be read. lstat does not follow a link, and the mask drops the file-type bits, so a folder
// made owner-only gives 0700.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Reduces paths to their sorted file names, so comparisons ignore both the folders and the order
// in which findPendingCrashReport lists its files.
QStringList names(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result << QFileInfo(path).fileName();
    result.sort();
    return result;
}

} // namespace

class TestZKCrashReport : public QObject
{
    Q_OBJECT

private:
    // The crash folder installed by init; tests compare crashFolder() against it.
    QString m_folder;

private slots:
    // Runs before every test. The folder is removed first so that an earlier test's leftovers
    // cannot appear as pending reports, and installCrashReporting must then create it again.
    void init()
    {
        m_folder = ZKTest::scratchDir() + QStringLiteral("/crashrpt");
        QDir(m_folder).removeRecursively();
        QVERIFY(installCrashReporting(m_folder, nullptr));
        QVERIFY(QFileInfo(m_folder).isDir());
        QCOMPARE(crashFolder(), m_folder);
    }

    // A folder name of 260 characters is refused. The error text must be non-empty and at most 511
    // characters long, and nothing may be created on disk.
    void tooLongFolderFailsWithReason()
    {
        const QString longFolder = ZKTest::scratchDir() + QLatin1Char('/') + QString(260, QLatin1Char('a'));
        QVERIFY(!installCrashReporting(longFolder, nullptr));
        QVERIFY(!crashReportingLastError().isEmpty());
        QVERIFY(crashReportingLastError().size() <= 511);
        QVERIFY(!QFileInfo::exists(longFolder));
        // The earlier folder stays in use.
        QCOMPARE(crashFolder(), m_folder);
    }

    // With only the empty folder that init made, no report is pending.
    void emptyFolderHasNoReport()
    {
        QVERIFY(findPendingCrashReport().isEmpty());
    }

    // Report folders have names with four dashes; from a report, only its .dmp and .xml files are
    // returned and notes.txt is left out.
    void newestReportByModificationTime()
    {
        // Names ordered the other way round than their times.
        const QString older = m_folder + QStringLiteral("/ffffffff-0000-0000-0000-000000000001");
        const QString newer = m_folder + QStringLiteral("/00000000-0000-0000-0000-000000000002");
        QVERIFY(QDir().mkpath(older));
        QVERIFY(QDir().mkpath(newer));
        writeFile(older + QStringLiteral("/old.dmp"));
        writeFile(older + QStringLiteral("/old.xml"));
        writeFile(newer + QStringLiteral("/crashdump.dmp"));
        writeFile(newer + QStringLiteral("/crashrpt.xml"));
        writeFile(newer + QStringLiteral("/notes.txt"));
        // At first, older has the later time and wins, although its name sorts after newer's.
        // After newer is moved past it, newer wins.
        setModificationTime(older, 2000000000);
        setModificationTime(newer, 1900000000);
        QCOMPARE(names(findPendingCrashReport()), QStringList({"old.dmp", "old.xml"}));
        setModificationTime(newer, 2100000000);
        const QStringList files = findPendingCrashReport();
        QCOMPARE(names(files), QStringList({"crashdump.dmp", "crashrpt.xml"}));
        // Each returned path must be absolute and lie directly inside the chosen report folder.
        for (const QString &file : files) {
            QVERIFY(QFileInfo(file).isAbsolute());
            QVERIFY(file.startsWith(QDir(newer).absolutePath() + QLatin1Char('/')));
        }
    }

    // a-b-c-d has only three dashes, so it is not a report, even with a .dmp file inside.
    void foldersWithoutFourDashesAreIgnored()
    {
        const QString notReport = m_folder + QStringLiteral("/a-b-c-d");
        QVERIFY(QDir().mkpath(notReport));
        writeFile(notReport + QStringLiteral("/x.dmp"));
        QVERIFY(findPendingCrashReport().isEmpty());
    }

    // A five-part folder holding no .dmp or .xml file gives an empty list, just as if there were
    // no report.
    void reportWithOtherFilesOnlyGivesEmptyList()
    {
        const QString report = m_folder + QStringLiteral("/a-b-c-d-e");
        QVERIFY(QDir().mkpath(report));
        writeFile(report + QStringLiteral("/x.txt"));
        QVERIFY(findPendingCrashReport().isEmpty());
    }

    // Nested entries and dot-named entries are removed as well.
    void removeDirRecursivelyRemovesHiddenAndNested()
    {
        const QString root = ZKTest::scratchDir() + QStringLiteral("/tree");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b/.hidden")));
        writeFile(root + QStringLiteral("/a/b/.hidden/f"));
        writeFile(root + QStringLiteral("/.dot"));
        writeFile(root + QStringLiteral("/a/file"));
        QVERIFY(removeDirRecursively(root));
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(removeDirRecursively(root)); // missing counts as removed
    }

    // The link inside root is removed as a link: the folder it points to, and that folder's file,
    // survive.
    void removeDirRecursivelyDoesNotFollowLinks()
    {
        const QString outside = ZKTest::scratchDir() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside));
        writeFile(outside + QStringLiteral("/keep"));
        const QString root = ZKTest::scratchDir() + QStringLiteral("/linked");
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QFile::link(outside, root + QStringLiteral("/link")));
        QVERIFY(removeDirRecursively(root));
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep")));
    }

    // inner keeps read and search rights for its owner but loses write, so its file cannot be
    // unlinked. The call must return false and leave the file in place. The super-user is skipped
    // because those bits would not stop it. Write is given back afterwards so the second call can
    // clear the tree.
    void removeDirRecursivelyStopsAtFirstFailure()
    {
        if (::geteuid() == 0)
            QSKIP("File permissions do not bind the super-user");
        const QString root = ZKTest::scratchDir() + QStringLiteral("/locked");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/inner")));
        writeFile(root + QStringLiteral("/inner/file"));
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/inner"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(!removeDirRecursively(root));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/inner/file")));
        QFile::setPermissions(root + QStringLiteral("/inner"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(removeDirRecursively(root));
    }

    void forkedChildCrashIsNotTheProgramsCrash()
    {
        // An ordinary global would change only in the child's copy of memory. A shared anonymous
        // mapping lets the parent see any increment the child makes.
        void *shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        QVERIFY(shared != MAP_FAILED);
        gSharedCallbackCalls = static_cast<int *>(shared);
        *gSharedCallbackCalls = 0;
        // Installed before the fork, so the forked child carries the same crash handling.
        QVERIFY(installCrashReporting(m_folder, &countCallback));

        const pid_t child = ::fork();
        // The child raises SIGSEGV at once. _exit runs only if the signal returns, and it skips
        // the parent's exit handlers and buffered output.
        if (child == 0) {
            ::raise(SIGSEGV);
            ::_exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The child must have died of SIGSEGV, yet the callback may not have run and no report may
        // have been written.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGSEGV);
        // The count is read and the callback replaced before the pointer is cleared and the
        // mapping is unmapped. That order keeps countCallback from touching unmapped memory.
        const int calls = *gSharedCallbackCalls;
        installCrashReporting(m_folder, nullptr);
        gSharedCallbackCalls = nullptr;
        ::munmap(shared, sizeof(int));
        QCOMPARE(calls, 0);
        QVERIFY(QDir(m_folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // A report holds the program's memory: the crash folder, the report's
    // folder and its files are their user's alone, whatever the umask.
    void crashReportIsOwnerOnly()
    {
        // Runs the helper with --crash-log, a log path and the crash folder, and expects it to
        // crash. It should leave behind one report folder holding two files.
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/crashmodes/crashrpt");
        QDir(ZKTest::scratchDir() + QStringLiteral("/crashmodes")).removeRecursively();
        QVERIFY(QDir().mkpath(ZKTest::scratchDir() + QStringLiteral("/crashmodes")));
        const QString log = ZKTest::scratchDir() + QStringLiteral("/crashmodes/main.log");
        // The umask of 022 would allow group and other read. It is set only across start, so the
        // child inherits it, and then restored. Getting 0700 and 0600 therefore shows the code
        // narrows the modes itself.
        const mode_t oldMask = ::umask(022);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/helper_singleinstance"),
                      {QStringLiteral("--crash-log"), log, folder});
        ::umask(oldMask);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);

        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(log), 0600);
        const QFileInfoList reports = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(modeOf(reports.first().absoluteFilePath()), 0700);
        const QFileInfoList files = QDir(reports.first().absoluteFilePath())
                                        .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(files.size(), 2);
        for (const QFileInfo &file : files)
            QVERIFY2(modeOf(file.absoluteFilePath()) == 0600, qPrintable(file.fileName()));

        // Emptied after an orderly exit, the folder stays private.
        installCrashReporting(folder, nullptr);
        // Emptying the helper's folder must keep its mode at 0700.
        resetCrashFolder();
        QCOMPARE(modeOf(folder), 0700);
    }

    // resetCrashFolder removes report folders and their files but keeps the crash folder itself.
    void resetCrashFolderLeavesItEmpty()
    {
        const QString report = m_folder + QStringLiteral("/a-b-c-d-e");
        QVERIFY(QDir().mkpath(report));
        writeFile(report + QStringLiteral("/x.dmp"));
        resetCrashFolder();
        QVERIFY(QFileInfo(m_folder).isDir());
        QVERIFY(QDir(m_folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
};

// Runs the tests under a QCoreApplication; no widgets are needed.
QTEST_GUILESS_MAIN(TestZKCrashReport)
#include "tst_zkcrashreport.moc"
