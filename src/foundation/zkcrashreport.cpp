#include "zkcrashreport.h"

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
    char folderPath[PATH_MAX] = {};
    char reportPath[PATH_MAX] = {};
    char dumpPath[PATH_MAX] = {};
    char descriptionPath[PATH_MAX] = {};
    char descriptionHead[2048] = {};
    void *altStack = nullptr;
    std::atomic<long> handlingThread{0};
};

CrashState &state()
{
    static CrashState s;
    return s;
}

// ---- async-signal-safe text helpers ------------------------------------

struct Buffer
{
    char data[4096];
    size_t used = 0;

    void add(const char *text)
    {
        while (*text && used + 1 < sizeof(data))
            data[used++] = *text++;
        data[used] = 0;
    }
    void addUnsigned(unsigned long long value, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value && count < 24);
        while (count < minDigits && count < 24)
            digits[count++] = '0';
        while (count > 0 && used + 1 < sizeof(data))
            data[used++] = digits[--count];
        data[used] = 0;
    }
    void addSigned(long long value)
    {
        if (value < 0) {
            add("-");
            addUnsigned(static_cast<unsigned long long>(-(value + 1)) + 1);
        } else {
            addUnsigned(static_cast<unsigned long long>(value));
        }
    }
    void addHex(uintptr_t value)
    {
        static const char hex[] = "0123456789abcdef";
        char digits[2 * sizeof(uintptr_t)];
        int count = 0;
        do {
            digits[count++] = hex[value & 0xf];
            value >>= 4;
        } while (value);
        add("0x");
        while (count > 0 && used + 1 < sizeof(data))
            data[used++] = digits[--count];
        data[used] = 0;
    }
};

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// UTC "yyyy-MM-ddThh:mm:ssZ" from seconds since 1970, by arithmetic only.
void addUtcTime(Buffer &out, long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.addSigned(year);
    out.add("-");
    out.addUnsigned(static_cast<unsigned long long>(month), 2);
    out.add("-");
    out.addUnsigned(static_cast<unsigned long long>(day), 2);
    out.add("T");
    out.addUnsigned(static_cast<unsigned long long>(rest / 3600), 2);
    out.add(":");
    out.addUnsigned(static_cast<unsigned long long>(rest / 60 % 60), 2);
    out.add(":");
    out.addUnsigned(static_cast<unsigned long long>(rest % 60), 2);
    out.add("Z");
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
    CrashState &s = state();
    ::mkdir(s.folderPath, 0755);
    if (::mkdir(s.reportPath, 0755) != 0 && errno != EEXIST)
        return;

    int fd = ::open(s.dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        Buffer head;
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
        writeAll(fd, head.data, head.used);
        void *frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::fsync(fd);
        ::close(fd);
    }

    fd = ::open(s.descriptionPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        struct timespec now = {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        Buffer body;
        body.add(s.descriptionHead);
        body.add("  <Signal>");
        body.addUnsigned(static_cast<unsigned>(signalNumber));
        body.add("</Signal>\n  <SignalName>");
        body.add(signalName(signalNumber));
        body.add("</SignalName>\n  <ProcessId>");
        body.addUnsigned(static_cast<unsigned>(::getpid()));
        body.add("</ProcessId>\n  <Time>");
        addUtcTime(body, static_cast<long long>(now.tv_sec));
        body.add("</Time>\n</CrashReport>\n");
        writeAll(fd, body.data, body.used);
        ::fsync(fd);
        ::close(fd);
    }
}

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
    const int savedErrno = errno;
    CrashState &s = state();
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    if (!s.handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            raiseDefault(signalNumber); // crashed inside the handler itself
        // Another thread is writing the report; the process ends with it.
        for (;;)
            ::pause();
    }
    if (s.callback)
        s.callback();
    writeReport(signalNumber, info);
    errno = savedErrno;
    raiseDefault(signalNumber);
}

} // namespace

bool installCrashReporting(const QString &folder, ZKCrashCallback callback)
{
    CrashState &s = state();
    s.callback = callback;
    if (folder.size() >= kCrashFolderMaxChars) {
        s.lastError = QStringLiteral("The crash folder path is too long: %1").arg(folder);
        return false;
    }
    s.folder = folder;
    if (!QDir().mkpath(folder)) {
        s.lastError = QStringLiteral("Cannot create the crash folder %1").arg(folder);
        return false;
    }

    const QString absoluteFolder = QDir(folder).absolutePath();
    const QString reportFolder = absoluteFolder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!copyPath(s.folderPath, sizeof(s.folderPath), QFile::encodeName(absoluteFolder))
        || !copyPath(s.reportPath, sizeof(s.reportPath), QFile::encodeName(reportFolder))
        || !copyPath(s.dumpPath, sizeof(s.dumpPath), QFile::encodeName(reportFolder + QStringLiteral("/crashdump.dmp")))
        || !copyPath(s.descriptionPath, sizeof(s.descriptionPath),
                     QFile::encodeName(reportFolder + QStringLiteral("/crashrpt.xml")))) {
        s.lastError = QStringLiteral("The crash folder path is too long: %1").arg(folder);
        return false;
    }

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

    if (!s.altStack)
        s.altStack = std::malloc(kAltStackBytes);
    if (s.altStack) {
        stack_t stack = {};
        stack.ss_sp = s.altStack;
        stack.ss_size = kAltStackBytes;
        if (::sigaltstack(&stack, nullptr) != 0) {
            s.lastError = QStringLiteral("Cannot set the signal stack: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }

    for (int signalNumber : kFatalSignals) {
        struct sigaction action = {};
        action.sa_sigaction = crashHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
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
    QDir().mkdir(folder);
}
