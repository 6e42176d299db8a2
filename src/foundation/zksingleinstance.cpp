#include "zksingleinstance.h"

#include "zkutils.h"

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
#include <cerrno>

#include <sys/stat.h>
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

#ifdef Q_OS_UNIX

// A folder of this user alone: a real folder, not a link to one, owned by this
// user, without any access for group or others. Whoever else could enter it
// could plant a lock and a socket there and receive the paths handed over.
bool isPrivateFolder(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Makes the folder owner-only when it is missing; true when it is private then.
// An existing folder is taken only as it stands, never changed.
bool makePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

// A lock or socket entry that is a link, belongs to someone else or may be
// written by others was not made by this program: it is removed unused.
void removeForeignEntry(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        ::unlink(name.constData());
}

#endif

// The folder of the lock and the socket; empty when there is no private one.
QString baseFolder(const QString &appId)
{
#ifdef Q_OS_UNIX
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    // A folder of this user in the temporary folder: it is local to this
    // machine, as the running instance is.
    const QString own = QDir::tempPath() + QLatin1Char('/') + appId + QLatin1Char('-') + userKey();
    if (makePrivateFolder(own))
        return own;
    // That name is taken by someone else: a folder inside the data folder.
    const QString data = dataDir();
    if (!data.isEmpty()) {
        const QString inData = data + QStringLiteral("/run");
        if (makePrivateFolder(inData))
            return inData;
    }
    return QString();
#else
    Q_UNUSED(appId);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder;
#endif
}

} // namespace

ZKSingleInstance::ZKSingleInstance(const QString &appId, QObject *parent) : QObject(parent), m_id(appId)
{
    const QString folder = baseFolder(appId);
    if (folder.isEmpty())
        return; // no folder that only this user can enter: this instance runs alone

    const QString base = folder + QLatin1Char('/') + appId + QLatin1Char('-') + userKey();
    m_serverPath = base + QStringLiteral(".sock");
#ifdef Q_OS_UNIX
    removeForeignEntry(base + QStringLiteral(".lock"));
    removeForeignEntry(m_serverPath);
#endif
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
