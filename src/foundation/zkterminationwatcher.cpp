/*
 * Turns SIGTERM and SIGINT into a quit of the application's event loops through a self-pipe. The
 * handler only sets a flag and writes the signal number as one byte into a non-blocking pipe. A
 * socket notifier on the read end belongs to a watcher parented to the application; it drains the
 * pipe inside the event loop and asks the application to exit. install needs an existing
 * application object, and a static flag makes later calls return at once.
 */
#include "zkterminationwatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int gWriteFd = -1;
volatile sig_atomic_t gRequested = 0;

void terminationHandler(int signalNumber)
{
    // write() can change errno; restoring it leaves the interrupted code's errno as it was.
    const int savedErrno = errno;
    gRequested = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (gWriteFd >= 0) {
        const ssize_t written = ::write(gWriteFd, &byte, 1);
        (void)written; // a full pipe already holds a pending request
    }
    errno = savedErrno;
}

} // namespace

bool ZKTerminationWatcher::install()
{
    static bool installed = false;
    if (installed)
        return true;
    if (!QCoreApplication::instance())
        return false;
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The write end is stored before the handlers are installed, so a signal arriving after
    // sigaction succeeds always finds the pipe.
    gWriteFd = fds[1];
    new ZKTerminationWatcher(fds[0], QCoreApplication::instance());

    struct sigaction action = {};
    action.sa_handler = terminationHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return false;
    installed = true;
    return true;
}

bool ZKTerminationWatcher::terminationRequested()
{
    return gRequested != 0;
}

ZKTerminationWatcher::ZKTerminationWatcher(int readFd, QObject *parent)
    : QObject(parent), m_readFd(readFd)
{
    m_notifier = new QSocketNotifier(readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ZKTerminationWatcher::onSignalPipeReadable);
}

void ZKTerminationWatcher::onSignalPipeReadable()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    int lastSignal = 0;
    // Reads until the non-blocking pipe is empty, so several signals give one exit; the last byte
    // read decides which signal is reported.
    while ((count = ::read(m_readFd, bytes, sizeof(bytes))) > 0)
        lastSignal = bytes[count - 1];
    if (lastSignal == 0)
        return;
    emit terminationSignalReceived(lastSignal);
    // exit() ends nested loops (a modal box) as well as the main one.
    QCoreApplication::exit(0);
}
