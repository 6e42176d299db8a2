#include "zksingleinstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr char kAck = 0x06;
constexpr int kHeaderBytes = 4;
constexpr int kClientTimeoutMs = 5000;

QString userKey()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return QString::fromLatin1(
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Md5).toHex().left(12));
#endif
}

QString baseFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
}

} // namespace

ZKSingleInstance::ZKSingleInstance(const QString &appId, QObject *parent) : QObject(parent), m_id(appId)
{
    const QString base = baseFolder() + QLatin1Char('/') + appId + QLatin1Char('-') + userKey();
    m_serverPath = base + QStringLiteral(".sock");
    m_lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // Held for the whole run; a lock of a process that no longer runs is stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Held by another instance; on any other failure this one runs alone.
        m_running = m_lock->error() == QLockFile::LockFailedError;
        return;
    }

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverPath); // left by a crash
    if (m_server->listen(m_serverPath))
        connect(m_server, &QLocalServer::newConnection, this, &ZKSingleInstance::onNewConnection);
}

ZKSingleInstance::~ZKSingleInstance()
{
    if (m_server)
        m_server->close();
}

bool ZKSingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    if (!m_running)
        return false;
    const QByteArray payload = message.toUtf8();
    if (payload.size() > MaxMessageBytes)
        return false;

    QElapsedTimer timer;
    timer.start();
    auto remaining = [&] { return qMax(0, timeoutMs - int(timer.elapsed())); };

    // The running instance may still be starting its server: retry.
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverPath);
        if (socket.waitForConnected(qMax(1, remaining())))
            break;
        socket.abort();
        if (remaining() <= 0)
            return false;
        QThread::msleep(qMin(50, remaining()));
    }

    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << quint32(payload.size());
    data += payload;
    socket.write(data);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(qMax(1, remaining())) || remaining() <= 0)
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(qMax(1, remaining())) || (remaining() <= 0 && socket.bytesAvailable() < 1))
            return false;
    }
    char ack = 0;
    socket.getChar(&ack);
    socket.disconnectFromServer();
    return ack == kAck;
}

void ZKSingleInstance::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
}

QWidget *ZKSingleInstance::activationWindow() const
{
    return m_activationWindow;
}

void ZKSingleInstance::activateWindow()
{
    QWidget *window = m_activationWindow;
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void ZKSingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // A peer that never completes its message is dropped.
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void ZKSingleInstance::readMessage(QLocalSocket *socket)
{
    if (socket->property("zkDone").toBool() || socket->bytesAvailable() < kHeaderBytes)
        return;
    QByteArray header = socket->peek(kHeaderBytes);
    const quint32 length = (quint32(quint8(header[0])) << 24) | (quint32(quint8(header[1])) << 16)
                           | (quint32(quint8(header[2])) << 8) | quint32(quint8(header[3]));
    if (length > quint32(MaxMessageBytes)) {
        socket->setProperty("zkDone", true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->read(kHeaderBytes);
    const QString message = QString::fromUtf8(socket->read(length));
    socket->setProperty("zkDone", true);
    // Confirm before handling: the sender ends at once, whatever the handling takes.
    socket->putChar(kAck);
    socket->flush();
    socket->disconnectFromServer();

    if (m_activateOnMessage)
        activateWindow();
    emit messageReceived(message);
}
