#include "pwlog.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimer>

#include "pwdebugthreadhelper.h"
#include "zkthreadchecker.h"
#include "zklogstream.h"
#include "zksignalsafe.h"
#include "zkutils.h"

namespace {

std::atomic<int> g_level{9};
QFile *g_file = nullptr;
bool g_handlerInstalled = false;

// Written lines wait in a fixed buffer and reach the file in one go: when the
// buffer is full, at most a second after the first of them, on a flush and
// from the crash handler. The buffer and the descriptor are plain memory so
// that a signal handler can write them with write(2). Only the interface
// thread appends; the used size is published after the bytes are in place.
constexpr size_t kPendingBytes = 64 * 1024;
constexpr int kPendingDelayMs = 1000;
char g_pending[kPendingBytes];
std::atomic<size_t> g_pendingUsed{0};
std::atomic<int> g_fileDescriptor{-1};
bool g_pendingTimerStarted = false;

void writePending()
{
    const size_t used = g_pendingUsed.load(std::memory_order_acquire);
    const int fd = g_fileDescriptor.load(std::memory_order_acquire);
    if (used > 0 && fd >= 0)
        ZKSignalSafe::writeAll(fd, g_pending, used);
    g_pendingUsed.store(0, std::memory_order_release);
}

// Both are made on first use in the interface thread (by init and
// addReceiver) and kept for the whole run.
PWDebugThreadHelper *writer()
{
    static PWDebugThreadHelper *helper = new PWDebugThreadHelper;
    return helper;
}

PWLog::PWLogReceiversList *receiverList()
{
    static PWLog::PWLogReceiversList *list = new PWLog::PWLogReceiversList;
    return list;
}

// The level digit of a message, or -1 when it has no level prefix.
int messageLevel(const QString &message)
{
    if (message.size() < 2 || message.at(1) != QLatin1Char('|'))
        return -1;
    const int level = message.at(0).unicode() - '0';
    return level >= 0 && level <= 9 ? level : -1;
}

bool passes(const QString &message)
{
    const int level = messageLevel(message);
    return level >= 0 && level <= g_level.load(std::memory_order_relaxed);
}

void closeFile()
{
    if (!g_file)
        return;
    writePending();
    g_fileDescriptor.store(-1, std::memory_order_release);
    g_file->close();
    delete g_file;
    g_file = nullptr;
}

} // namespace

namespace PWLog {

void PWLogReceiversList::add(QObject *receiver)
{
    m_receivers.append(receiver);
    connect(receiver, &QObject::destroyed, this, &PWLogReceiversList::onObjectDestroyed);
}

void PWLogReceiversList::onObjectDestroyed()
{
    m_receivers.removeAll(sender());
}

bool init(const QString &filePath, qint64 sizeLimitBytes)
{
    writer()->setLineWriter(&writeLine);
    closeFile();

    if (!filePath.isEmpty()) {
        g_file = new QFile(filePath);
        if (!openPrivateFile(*g_file, QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
            closeFile();
            return false;
        }
        const qint64 oldSize = g_file->size();
        if (sizeLimitBytes >= 0 && oldSize > sizeLimitBytes) {
            g_file->close();
            QByteArray kept;
            bool readOk = false;
            if (g_file->open(QIODevice::ReadOnly)) {
                // Keep the last bytes; the cut may fall inside a line.
                readOk = g_file->seek(oldSize - sizeLimitBytes);
                kept = g_file->readAll();
                readOk = readOk && kept.size() == sizeLimitBytes;
                g_file->close();
            }
            // A file that cannot be read back is kept whole rather than emptied.
            if (readOk) {
                ZKLOG(0) << "Trimmed size:" << oldSize << sizeLimitBytes;
                ZKLOG(0) << "Trimmed size:" << qint64(kept.size());
                if (!g_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    closeFile();
                    return false;
                }
                g_file->write(kept);
                g_file->close();
            }
            if (!openPrivateFile(*g_file, QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
                closeFile();
                return false;
            }
        }
        g_fileDescriptor.store(g_file->handle(), std::memory_order_release);
    }

    if (!g_handlerInstalled) {
        qInstallMessageHandler(&messageHandler);
        g_handlerInstalled = true;
    }
    return true;
}

void setLevel(int level)
{
    g_level.store(level >= 10 ? 9 : level, std::memory_order_relaxed);
}

int level()
{
    return g_level.load(std::memory_order_relaxed);
}

void shutdown()
{
    if (g_file) {
        std::fflush(stderr);
        // Lines already posted get written first; only possible in the
        // writer's own thread.
        if (QThread::currentThread() == writer()->thread())
            QCoreApplication::sendPostedEvents(writer(), DebugEvent::EventType);
    }
    closeFile();
}

void flushFile()
{
    if (!g_file)
        return;
    // Lines already posted are written first, so that the file holds
    // everything logged before the call.
    if (QThread::currentThread() == writer()->thread())
        QCoreApplication::sendPostedEvents(writer(), DebugEvent::EventType);
    writePending();
}

void flushFromSignalHandler()
{
    // Only what is in the buffer: lines still posted to the interface thread
    // cannot be formatted here. A flush that the interface thread is doing at
    // this moment may leave some lines written twice, never lost.
    const size_t used = g_pendingUsed.load(std::memory_order_acquire);
    const int fd = g_fileDescriptor.load(std::memory_order_acquire);
    if (used > 0 && fd >= 0)
        ZKSignalSafe::writeAll(fd, g_pending, used);
}

void addReceiver(QObject *receiver)
{
    if (receiver)
        receiverList()->add(receiver);
}

QList<QObject *> receivers()
{
    return receiverList()->receivers();
}

int messageTypeNumber(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg: return 1;
    case QtCriticalMsg: return 2;
    case QtFatalMsg: return 3;
    case QtDebugMsg:
    case QtInfoMsg: break;
    }
    return 0;
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (!passes(message))
        return;
    const int typeNumber = messageTypeNumber(type);
    if (type == QtFatalMsg && QThread::currentThread() == writer()->thread()) {
        // The process aborts when the handler returns: write what is pending
        // and this line now.
        QCoreApplication::sendPostedEvents(writer(), DebugEvent::EventType);
        writeLine(typeNumber, message);
        flushFile();
        return;
    }
    postDebugEvent(typeNumber, message);
}

void postDebugEvent(int type, const QString &message)
{
    auto *event = new DebugEvent(type, message);
    zkHandedOver(event);
    QCoreApplication::postEvent(writer(), event);
}

void writeLine(int type, const QString &message)
{
    if (!passes(message))
        return;

    QString line;
    line.reserve(message.size() + 40);
    line += QLatin1Char('[');
    line += QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy hh:mm:ss.zzz"));
    line += QLatin1String("] ");
    switch (type) {
    case 1: line += QLatin1String("Warning: "); break;
    case 2: line += QLatin1String("Critical: "); break;
    case 3: line += QLatin1String("Fatal: "); break;
    default: break;
    }
    line += QStringView(message).mid(2);
    line += QLatin1Char('\n');

    if (g_file) {
        const QByteArray bytes = line.toUtf8();
        const size_t size = static_cast<size_t>(bytes.size());
        if (g_pendingUsed.load(std::memory_order_relaxed) + size > kPendingBytes)
            writePending();
        const int fd = g_fileDescriptor.load(std::memory_order_relaxed);
        if (size > kPendingBytes) {
            if (fd >= 0)
                ZKSignalSafe::writeAll(fd, bytes.constData(), size);
        } else {
            const size_t used = g_pendingUsed.load(std::memory_order_relaxed);
            std::memcpy(g_pending + used, bytes.constData(), size);
            g_pendingUsed.store(used + size, std::memory_order_release);
            if (!QCoreApplication::instance()) {
                writePending();
            } else if (!g_pendingTimerStarted) {
                g_pendingTimerStarted = true;
                QTimer::singleShot(kPendingDelayMs, Qt::PreciseTimer, writer(), [] {
                    g_pendingTimerStarted = false;
                    writePending();
                });
            }
        }
    }

    if (QCoreApplication::instance()) {
        const int level = messageLevel(message);
        const QList<QObject *> targets = receiverList()->receivers();
        for (QObject *target : targets) {
            auto *event = new LogEvent(level, line);
            zkHandedOver(event);
            QCoreApplication::postEvent(target, event);
        }
    }
}

} // namespace PWLog
