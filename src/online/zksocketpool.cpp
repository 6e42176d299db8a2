/*
 * Keeps a small pool of TCP or TLS connections to one host, so a request can take an already open
 * connection. connectToUrl() records the host, port and security from the URL, opens the wanted
 * number of sockets, and waits in a nested event loop until the first one is ready, one fails, or
 * the time limit passes. takeSocket() hands a ready socket to the caller, who then owns it, and
 * opens a replacement. Sockets that disconnect are dropped and replaced; sockets that fail are
 * dropped without a replacement. A periodic check removes sockets found unconnected. m_sockets is
 * the list that every method edits.
 */
#include "zksocketpool.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Connected, and for TLS encrypted: a request may go out.
bool isReady(const QAbstractSocket *socket)
{
    // A plain socket is ready once connected; a TLS socket is ready only after its handshake.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const auto *ssl = qobject_cast<const QSslSocket *>(socket);
    return !ssl || ssl->isEncrypted();
}

} // namespace

ZKSocketPool::ZKSocketPool(QObject *parent) : QObject(parent)
{
    m_keepAliveTimer.setInterval(kKeepAliveIntervalMs);
    m_keepAliveTimer.setSingleShot(false);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &ZKSocketPool::sendKeepAlive);
}

ZKSocketPool::~ZKSocketPool()
{
    closeAll();
}

bool ZKSocketPool::connectToUrl(const QString &url, int count)
{
    // A pool connects only once while it holds sockets, and a count below one is refused.
    if (!m_sockets.isEmpty() || count < 1)
        return false;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (parsed.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    m_secure = scheme == QLatin1String("https");
    m_host = parsed.host();
    m_port = quint16(parsed.port(m_secure ? 443 : 80));
    m_wantedCount = count;

    QEventLoop loop;
    // Any socket's first success or first error ends the wait, so one early failure can return
    // false while other sockets are still connecting.
    connect(this, &ZKSocketPool::socketConnected, &loop, &QEventLoop::quit);
    connect(this, &ZKSocketPool::socketError, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    updateSockets();
    // A socket may fail at once, before the loop runs.
    if (connectedCount() == 0 && !m_sockets.isEmpty()) {
        // The loop runs only while some socket is still pending, with m_connectLimitMs as the
        // longest wait.
        limit.start(m_connectLimitMs);
        loop.exec();
    }
    const bool connected = connectedCount() > 0;
    if (connected)
        m_keepAliveTimer.start();
    return connected;
}

QAbstractSocket *ZKSocketPool::takeSocket()
{
    for (qsizetype i = 0; i < m_sockets.size(); ++i) {
        QAbstractSocket *socket = m_sockets.at(i);
        if (!isReady(socket))
            continue;
        // The taken socket leaves the pool's slots, so its later disconnection does not drop it,
        // and the caller owns it; updateSockets() opens a replacement.
        m_sockets.removeAt(i);
        socket->disconnect(this);
        updateSockets();
        return socket;
    }
    return nullptr;
}

int ZKSocketPool::connectedCount() const
{
    int count = 0;
    for (QAbstractSocket *socket : m_sockets) {
        if (isReady(socket))
            ++count;
    }
    return count;
}

void ZKSocketPool::closeAll()
{
    m_keepAliveTimer.stop();
    // The list is emptied before the aborts, so any handler that is still reached finds the socket
    // no longer in the pool.
    const QList<QAbstractSocket *> sockets = m_sockets;
    m_sockets.clear();
    for (QAbstractSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void ZKSocketPool::sendKeepAlive()
{
    const QList<QAbstractSocket *> sockets = m_sockets;
    bool dropped = false;
    for (QAbstractSocket *socket : sockets) {
        // Only sockets found unconnected are dropped; those still looking up or connecting stay in
        // the pool.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            dropSocket(socket);
            dropped = true;
        }
    }
    if (dropped)
        updateSockets();
}

void ZKSocketPool::onEncrypted()
{
    emit socketConnected();
}

void ZKSocketPool::onConnected()
{
    emit socketConnected();
}

void ZKSocketPool::onDisconnected()
{
    auto *socket = qobject_cast<QAbstractSocket *>(sender());
    // A socket that takeSocket() handed out is not the pool's to drop.
    if (!socket || !m_sockets.contains(socket))
        return;
    dropSocket(socket);
    updateSockets();
}

void ZKSocketPool::onError(QAbstractSocket::SocketError error)
{
    auto *socket = qobject_cast<QAbstractSocket *>(sender());
    if (!socket || !m_sockets.contains(socket))
        return;
    // A ready socket the server closes reports the closing as an error and
    // then its disconnection, which replaces it. Closed before it was ready,
    // it failed: a server that drops every connection is not called again
    // and again.
    if (error == QAbstractSocket::RemoteHostClosedError && isReady(socket))
        return;
    dropSocket(socket);
    emit socketError(error);
}

void ZKSocketPool::updateSockets()
{
    // Counted first: a socket that fails at once leaves the list at once.
    const qsizetype missing = m_wantedCount - m_sockets.size();
    // E.g. three wanted with one left gives two new sockets.
    for (qsizetype i = 0; i < missing; ++i) {
        QAbstractSocket *socket = nullptr;
        if (m_secure) {
            // Sockets have no parent: the pool deletes them itself, or the caller owns them after
            // takeSocket().
            auto *ssl = new QSslSocket;
            connect(ssl, &QSslSocket::encrypted, this, &ZKSocketPool::onEncrypted);
            socket = ssl;
        } else {
            socket = new QTcpSocket;
            connect(socket, &QAbstractSocket::connected, this, &ZKSocketPool::onConnected);
        }
        // The option reaches only an existing native socket: set once the
        // TCP connection stands (before the TLS handshake).
        connect(socket, &QAbstractSocket::connected, socket,
                [socket] { socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1); });
        connect(socket, &QAbstractSocket::errorOccurred, this, &ZKSocketPool::onError);
        connect(socket, &QAbstractSocket::disconnected, this, &ZKSocketPool::onDisconnected);
        m_sockets.append(socket);
        // connectToHostEncrypted() performs TCP and then the handshake, and its encrypted() signal
        // marks the socket ready.
        if (auto *ssl = qobject_cast<QSslSocket *>(socket))
            ssl->connectToHostEncrypted(m_host, m_port, QIODevice::ReadWrite);
        else
            socket->connectToHost(m_host, m_port, QIODevice::ReadWrite);
    }
}

void ZKSocketPool::dropSocket(QAbstractSocket *socket)
{
    m_sockets.removeAll(socket);
    socket->disconnect(this);
    // deleteLater(), because this runs inside the socket's own signal handlers.
    socket->deleteLater();
}
