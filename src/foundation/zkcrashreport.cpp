/*
 * Installs handlers for the fatal signals that write a crash report, and looks after the report
 * folder later on. installCrashReporting fills one static CrashState with everything the handler
 * needs: the encoded paths in fixed buffers, the head of the XML text, an alternate stack and the
 * id of the installing process. At crash time crashHandler uses only those buffers and plain
 * system calls. It lets one thread run the callback and writeReport, and then raiseDefault ends
 * the process with the signal's default action. crashFolder, findPendingCrashReport and
 * resetCrashFolder work on the folder stored by installCrashReporting and return or do nothing
 * before it has been called.
 */
#include "zkcrashreport.h"

#include "zksignalsafe.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A crash folder of this many characters or more is not accepted.
constexpr int kCrashFolderMaxChars = 260;
// With this stack the handler can still run when a thread's own stack is used up, as after a
// runaway recursion.
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr int kMaxFrames = 128;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler needs, prepared at installation so that the handler
// itself allocates nothing.
struct CrashState
{
    ZKCrashCallback callback = nullptr;
    QString folder;
    QString lastError;
    bool installed = false;
    // Byte paths stay ready in fixed arrays, so the handler never has to encode a QString or
    // allocate memory.
    char folderPath[PATH_MAX] = {};
    char reportPath[PATH_MAX] = {};
    char dumpPath[PATH_MAX] = {};
    char descriptionPath[PATH_MAX] = {};
    char descriptionHead[2048] = {};
    void *altStack = nullptr;
    // The process that installed the handler; a forked child inherits the
    // handler but is not the program.
    pid_t processId = 0;
    // Zero while no thread is handling a crash; otherwise it holds the kernel thread id of the
    // thread that claimed the handler first.
    std::atomic<long> handlingThread{0};
};

// A function-local static: it is built on its first call, which installCrashReporting makes before
// any handler can run.
CrashState &state()
{
    static CrashState s;
    return s;
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "UNKNOWN";
    }
}

// Copies the bytes with a terminating zero, or refuses when they do not fit. For example, a buffer
// of 10 bytes takes at most 9 path bytes.
bool copyPath(char *target, size_t size, const QByteArray &path)
{
    if (static_cast<size_t>(path.size()) + 1 > size)
        return false;
    std::memcpy(target, path.constData(), static_cast<size_t>(path.size()));
    target[path.size()] = 0;
    return true;
}

// ---- the handler ---------------------------------------------------------

void writeReport(int signalNumber, const siginfo_t *info)
{
    // The crash folder is made again here in case it was removed after installation; its result is
    // ignored because an existing folder is the normal case. Without the report folder nothing can
    // be written, so the handler gives up.
    CrashState &s = state();
    // A report shows the program's memory: its user's alone.
    ::mkdir(s.folderPath, 0700);
    if (::mkdir(s.reportPath, 0700) != 0 && errno != EEXIST)
        return;

    // The report folder's name was chosen at installation, so a second crash in the same run
    // truncates the files from the first one.
    int fd = ::open(s.dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ZKSignalSafe::Text head;
        head.add("Signal: ");
        head.addUnsigned(static_cast<unsigned>(signalNumber));
        head.add(" (");
        head.add(signalName(signalNumber));
        head.add(")\nCode: ");
        head.addSigned(info ? info->si_code : 0);
        head.add("\nAddress: ");
        head.addHex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
        head.add("\nProcess: ");
        head.addUnsigned(static_cast<unsigned>(::getpid()));
        head.add("\nThread: ");
        head.addSigned(::syscall(SYS_gettid));
        head.add("\nBacktrace:\n");
        ZKSignalSafe::writeAll(fd, head.data, head.used);
        void *frames[kMaxFrames];
        // backtrace_symbols_fd writes straight to the descriptor without allocating, unlike
        // backtrace_symbols.
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::fsync(fd);
        ::close(fd);
    }

    // The fixed head made at installation is followed by the fields known only at crash time.
    fd = ::open(s.descriptionPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ZKSignalSafe::Text body;
        body.add(s.descriptionHead);
        body.add("  <Signal>");
        body.addUnsigned(static_cast<unsigned>(signalNumber));
        body.add("</Signal>\n  <SignalName>");
        body.add(signalName(signalNumber));
        body.add("</SignalName>\n  <ProcessId>");
        body.addUnsigned(static_cast<unsigned>(::getpid()));
        body.add("</ProcessId>\n  <Time>");
        ZKSignalSafe::addUtcNow(body);
        body.add("</Time>\n</CrashReport>\n");
        ZKSignalSafe::writeAll(fd, body.data, body.used);
        ::fsync(fd);
        ::close(fd);
    }
}

// The signal is blocked while its handler runs, so it must be unblocked before raise can take
// effect. For SIGSEGV (11 on Linux) the fallback exit status is 128 + 11 = 139.
[[noreturn]] void raiseDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
    ::raise(signalNumber);
    // A fault signal that returns here is raised again by the faulting
    // instruction; for any other case end the process the hard way.
    ::_exit(128 + signalNumber);
}

void crashHandler(int signalNumber, siginfo_t *info, void *)
{
    // errno is saved here and restored before the re-raise, so the report's system calls do not
    // change what the default action sees.
    const int savedErrno = errno;
    CrashState &s = state();
    if (::getpid() != s.processId)
        raiseDefault(signalNumber);
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    // Only the first thread to swap 0 for its own id writes the report.
    if (!s.handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            raiseDefault(signalNumber); // crashed inside the handler itself
        // Another thread is writing the report; the process ends with it.
        for (;;)
            ::pause();
    }
    // The callback runs before the report is written; a crash inside it re-enters this handler on
    // the same thread and ends the process at once.
    if (s.callback)
        s.callback();
    writeReport(signalNumber, info);
    errno = savedErrno;
    raiseDefault(signalNumber);
}

} // namespace

// The callback is stored even when installation fails later. The folder is also stored once it
// passes the length check, even if it cannot be created.
bool installCrashReporting(const QString &folder, ZKCrashCallback callback)
{
    CrashState &s = state();
    s.callback = callback;
    if (folder.size() >= kCrashFolderMaxChars) {
        s.lastError = QStringLiteral("The crash folder path is too long: %1").arg(folder);
        return false;
    }
    s.folder = folder;
    if (!makePrivateDir(folder)) {
        s.lastError = QStringLiteral("Cannot create the crash folder %1").arg(folder);
        return false;
    }

    const QString absoluteFolder = QDir(folder).absolutePath();
    // QUuid without braces gives five groups joined by dashes, which is what the "*-*-*-*-*"
    // pattern in findPendingCrashReport matches.
    const QString reportFolder = absoluteFolder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!copyPath(s.folderPath, sizeof(s.folderPath), QFile::encodeName(absoluteFolder))
        || !copyPath(s.reportPath, sizeof(s.reportPath), QFile::encodeName(reportFolder))
        || !copyPath(s.dumpPath, sizeof(s.dumpPath), QFile::encodeName(reportFolder + QStringLiteral("/crashdump.dmp")))
        || !copyPath(s.descriptionPath, sizeof(s.descriptionPath),
                     QFile::encodeName(reportFolder + QStringLiteral("/crashrpt.xml")))) {
        s.lastError = QStringLiteral("The crash folder path is too long: %1").arg(folder);
        return false;
    }

    // The application name and version are escaped for XML. The text is cut to 1500 characters so
    // that, once encoded, it fits the 2048-byte head in the usual case.
    const QByteArray head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CrashReport>\n"
                                           "  <Application>%1</Application>\n"
                                           "  <Version>%2</Version>\n"
                                           "  <StartTime>%3</StartTime>\n")
                                .arg(QCoreApplication::applicationName().toHtmlEscaped(),
                                     QCoreApplication::applicationVersion().toHtmlEscaped(),
                                     QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                                .left(1500)
                                .toUtf8();
    copyPath(s.descriptionHead, sizeof(s.descriptionHead), head);

    // Load what backtrace() needs now rather than inside the handler.
    void *frames[2];
    ::backtrace(frames, 2);

    // The stack is allocated only once and kept when installation is repeated.
    if (!s.altStack)
        s.altStack = std::malloc(kAltStackBytes);
    if (s.altStack) {
        stack_t stack = {};
        stack.ss_sp = s.altStack;
        stack.ss_size = kAltStackBytes;
        // sigaltstack applies only to the calling thread; a fatal signal on any other thread runs
        // the handler on that thread's normal stack.
        if (::sigaltstack(&stack, nullptr) != 0) {
            s.lastError = QStringLiteral("Cannot set the signal stack: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }

    // The process id is set before the handlers go in, so the check in crashHandler never sees a
    // stale value.
    s.processId = ::getpid();
    for (int signalNumber : kFatalSignals) {
        struct sigaction action = {};
        action.sa_sigaction = crashHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // Every fatal signal is blocked while the handler runs, so a second fault on the same
        // thread waits rather than interrupting the report.
        for (int other : kFatalSignals)
            sigaddset(&action.sa_mask, other);
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            s.lastError = QStringLiteral("Cannot install the handler for signal %1: %2")
                              .arg(signalNumber)
                              .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    s.installed = true;
    s.lastError.clear();
    return true;
}

QString crashReportingLastError()
{
    return state().lastError.left(511);
}

QString crashFolder()
{
    return state().folder;
}

QStringList findPendingCrashReport()
{
    const QString folder = state().folder;
    if (folder.isEmpty())
        return {};
    // QDir::Time sorts the newest entry first, so only the most recent report folder is looked at.
    const QFileInfoList reports = QDir(folder).entryInfoList({QStringLiteral("*-*-*-*-*")},
                                                            QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    if (reports.isEmpty())
        return {};
    QStringList files;
    const QFileInfoList entries = QDir(reports.first().absoluteFilePath())
                                      .entryInfoList({QStringLiteral("*.dmp"), QStringLiteral("*.xml")},
                                                     QDir::Files, QDir::Unsorted);
    for (const QFileInfo &entry : entries)
        files << entry.absoluteFilePath();
    return files;
}

// Hidden and system entries are included, so a dot file cannot leave the folder non-empty and make
// rmdir fail.
bool removeDirRecursively(const QString &folder)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo &entry : entries) {
        // A link is removed itself, never followed.
        const bool ok = (entry.isDir() && !entry.isSymLink()) ? removeDirRecursively(entry.absoluteFilePath())
                                                                : QFile::remove(entry.absoluteFilePath());
        if (!ok)
            return false;
    }
    return dir.rmdir(dir.absolutePath());
}

void resetCrashFolder()
{
    const QString folder = state().folder;
    if (folder.isEmpty())
        return;
    removeDirRecursively(folder);
    // The folder is recreated readable, writable and searchable by its owner alone, matching the
    // permissions used for report folders.
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
