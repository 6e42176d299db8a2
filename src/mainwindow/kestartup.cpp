#include "kestartup.h"

#include "kemainwindow.h"
#include "pwlog.h"
#include "zkappinfo.h"
#include "zkapplication.h"
#include "zkcrashreport.h"
#include "zklanguage.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zknetinterface.h"
#include "zksignalsafe.h"
#include "zktempfiles.h"
#include "zkterminationwatcher.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kLogSizeLimitBytes = 5242880;
constexpr int kInitialLogLevel = 2;
constexpr int kHandOverTimeoutMs = 5000;
// How long a restart waits at most for the crashed process to end.
constexpr int kRestartWaitForEndMs = 20000;
constexpr int kRestartDelayMs = 1000;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// What the crash callback and the restart need, prepared before crash
// reporting is installed, so that they allocate nothing.
struct CrashRecovery
{
    char executable[PATH_MAX] = {};
    char tempFolder[PATH_MAX] = {};
    int logFd = -1;
    long utcOffsetSeconds = 0;
};

CrashRecovery gRecovery;

void copyPath(char *target, size_t size, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (static_cast<size_t>(bytes.size()) + 1 > size) {
        target[0] = 0;
        return;
    }
    std::memcpy(target, bytes.constData(), static_cast<size_t>(bytes.size()));
    target[bytes.size()] = 0;
}

void prepareCrashRecovery()
{
    copyPath(gRecovery.executable, sizeof(gRecovery.executable), QCoreApplication::applicationFilePath());
    copyPath(gRecovery.tempFolder, sizeof(gRecovery.tempFolder), tempDir());
    if (gRecovery.logFd >= 0)
        ::close(gRecovery.logFd);
    gRecovery.logFd = ::open(QFile::encodeName(logFilePath(QStringLiteral("main"))).constData(),
                             O_WRONLY | O_APPEND | O_CLOEXEC);
    gRecovery.utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
}

void sleepSignalSafe(int milliseconds)
{
    struct timespec delay = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

pid_t forkProcess()
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    return ::_Fork(); // no fork handlers: usable inside a signal handler
#else
    return ::fork();
#endif
}

void closeDescriptorsFrom(int first)
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(first), ~0U, 0U) == 0)
        return;
#endif
    for (int fd = first; fd < 4096; ++fd)
        ::close(fd);
}

// The detached process of a restart: waits until the writing end of the pipe
// is closed (the old process has ended), then one second, then runs the
// program without arguments.
[[noreturn]] void runRestarter(int waitFd)
{
    for (int signalNumber : kFatalSignals)
        ::signal(signalNumber, SIG_DFL);
    // Inherited from the crashed process: the handlers of the orderly end
    // would keep this process alive on a termination request.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();

    // Keep nothing of the crashed process while waiting (its instance lock,
    // its local socket, its files): only the wait pipe, moved to descriptor
    // 3, and the standard channels on /dev/null.
    if (waitFd != 3)
        waitFd = ::dup2(waitFd, 3) == 3 ? 3 : -1;
    const int nullFd = ::open("/dev/null", O_RDWR);
    if (nullFd >= 0) {
        ::dup2(nullFd, 0);
        ::dup2(nullFd, 1);
        ::dup2(nullFd, 2);
    }
    closeDescriptorsFrom(4);
    if (waitFd < 0) // without the pipe: wait the longest time
        sleepSignalSafe(kRestartWaitForEndMs);

    struct timespec start = {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (waitFd >= 0) {
        struct timespec now = {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs >= kRestartWaitForEndMs)
            break;
        struct pollfd waitFor = {waitFd, POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, int(kRestartWaitForEndMs - elapsedMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte = 0;
        const ssize_t count = ::read(waitFd, &byte, 1);
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
            break;
    }
    if (waitFd >= 0)
        ::close(waitFd);
    sleepSignalSafe(kRestartDelayMs);

    char *const arguments[] = {gRecovery.executable, nullptr};
    ::execv(gRecovery.executable, arguments);
    ::_exit(127);
}

} // namespace

int kelvaneMain(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(appDisplayName());
    QCoreApplication::setApplicationVersion(appVersionText());

    auto app = std::make_unique<ZKApplication>(argc, argv, QStringLiteral("KELVANE"));
    app->setActivationWindow(nullptr, false);
    if (app->isRunning()) {
        app->sendMessage(handOverMessage(QCoreApplication::arguments()), kHandOverTimeoutMs);
        app.reset();
        return 1;
    }
    ZKTerminationWatcher::install();

    PWLog::init(logFilePath(QStringLiteral("main")), kLogSizeLimitBytes);
    PWLog::setLevel(kInitialLogLevel);
    ZKLOG(0) << "Application started   Version:" << appVersionText().toUtf8().constData() << "  Build_number:"
             << buildNumber() << "  Revision:" << revisionId().toUtf8().constData();
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    ZKLOG(0) << "Cmd line:" << commandLine.join(QLatin1Char(' '));
    initTranslationsDir();

    const int result = runApplication(*app, argc, argv);

    ZKLOG(0) << "Application finished";
    cleanTempDir();
    PWLog::shutdown();
    resetCrashFolder();
    app.reset();
    return result;
}

int runApplication(ZKApplication &app, int argc, char *argv[])
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    applyCommLogSwitches(QCoreApplication::arguments());
    ZKLOG(0) << "Application file: " << QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    ZKLOG(0) << "OS Info:\n" << osInfoString();

    prepareCrashRecovery();
    if (!installCrashReporting(dataDir() + QStringLiteral("/crashrpt"), &onApplicationCrash)) {
        showMessage(QCoreApplication::translate("KEStartup", "Failed to init crash reporting\nReason:\n\t")
                        + crashReportingLastError(),
                    QString(), 1);
    }
    const QStringList pendingReport = findPendingCrashReport();

    auto window = std::make_unique<KEMainWindow>();
    if (!pendingReport.isEmpty()) {
        window->showMaximized();
        const int answer = askQuestion(
            QCoreApplication::translate(
                "KEStartup", "Application has recovered from crash.\nDo you want to send the report to our support team?"),
            QString(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            window->showSendReportDialog(pendingReport);
    }

    QObject::connect(&app, &ZKApplication::openFile, window.get(), &KEMainWindow::openFile);
    QObject::connect(&app, &ZKApplication::messageReceived, window.get(), &KEMainWindow::onSingleInstanceMessage);
    if (!app.startupFile().isEmpty())
        window->openFile(app.startupFile());

    window->showMaximized();
    // A termination signal that came before the loop ends the run at once.
    const int result = ZKTerminationWatcher::terminationRequested() ? 0 : app.exec();
    window.reset();
    return result;
}

QString handOverMessage(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return QString();
    const QString &first = arguments.at(1);
    // The running instance has a working folder of its own: a file named
    // relative to this one's goes over as an absolute path.
    const QFileInfo file(first);
    if (!first.startsWith(QLatin1Char('-')) && file.isRelative() && file.isFile())
        return file.absoluteFilePath();
    return first;
}

void applyCommLogSwitches(const QStringList &arguments)
{
    const QString prefix = QStringLiteral("--commlog=");
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        QString path = argument;
        path.remove(prefix, Qt::CaseInsensitive);
        // An empty path means no log, not the current folder.
        ZKNetInterface::setCommLogPath(path.isEmpty() ? QString() : QDir::current().absoluteFilePath(path));
    }
}

void onApplicationCrash()
{
    // Lines the interface thread has written so far reach the file first.
    PWLog::flushFromSignalHandler();
    if (gRecovery.logFd >= 0) {
        ZKSignalSafe::Text line;
        ZKSignalSafe::addLogLine(line, "Application crashed ", gRecovery.utcOffsetSeconds);
        ZKSignalSafe::writeAll(gRecovery.logFd, line.data, line.used);
    }
    ZKSignalSafe::emptyAndRemoveFolder(gRecovery.tempFolder);
    if (gRecovery.logFd >= 0) {
        ::fsync(gRecovery.logFd);
        ::close(gRecovery.logFd);
        gRecovery.logFd = -1;
    }
    restartApplication();
}

void initTranslationsDir()
{
    setTranslationsDir(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QStringLiteral("/qms"));
}

void restartApplication()
{
    if (!gRecovery.executable[0])
        copyPath(gRecovery.executable, sizeof(gRecovery.executable), QCoreApplication::applicationFilePath());
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t child = forkProcess();
    if (child == 0) {
        // Detach: the intermediate child ends at once, its child restarts.
        const pid_t restarter = forkProcess();
        if (restarter == 0) {
            ::close(fds[1]);
            runRestarter(fds[0]);
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    if (child < 0) {
        ::close(fds[1]);
        return;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // fds[1] stays open until this process ends; that end starts the wait.
}

QString osInfoString()
{
    return QStringLiteral("%1  Kernel: %2 %3  Arch: %4")
               .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                    QSysInfo::currentCpuArchitecture());
}
