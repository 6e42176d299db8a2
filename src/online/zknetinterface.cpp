/*
 * Sends each request as one JSON POST over a new TCP or TLS socket and keeps its state in a
 * ZKNetRequestInfo record found by its id. sendRequest() connects in a nested event loop, writes
 * the request and registers the socket; readyRead and disconnection feed the bytes to that
 * socket's ZKHttpReplyReader. finishReply(), failReply() or endConnection() then finishes the
 * record and emits requestFinished. A request with a cache key may be answered from the cache
 * without a connection, and waitForRequest() runs an event loop until its record is finished or
 * time runs out.
 */
#include "zknetinterface.h"

#include "zkhttpreplyreader.h"
#include "zkinflater.h"
#include "zklogstream.h"
#include "zknetmonitor.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace {

// Shared by every instance; ids start at 1, so 0 is never a request's id, and sendRequest()
// returns 0 when the interface was destroyed while connecting.
std::atomic<int> gLastRequestId{0};
// Process-wide times in milliseconds, atomic so that any thread can set them.
std::atomic<int> gWaitTimeoutMs{30000};
std::atomic<int> gConnectTimeoutMs{20000};

// The monitor list: read by every sending thread for the whole of its calls,
// so that removing a monitor waits until no thread is inside it. A monitor
// call may lead to another request in the same thread: that thread holds the
// read lock already (depth above 0) and does not take it again.
std::shared_mutex gMonitorMutex;
QList<ZKNetMonitor *> gMonitors;
thread_local int tMonitorCallDepth = 0;

enum class MonitorCall { Started, Info };

// A monitor must not call addMonitor() or removeMonitor() from inside its call: the exclusive lock
// would wait for this thread's own read lock.
void callMonitors(MonitorCall call, const ZKNetRequestInfo &info)
{
    std::shared_lock lock(gMonitorMutex, std::defer_lock);
    if (tMonitorCallDepth == 0)
        lock.lock();
    // The depth counts even when the lock was not taken, so a nested call never locks; declared
    // after the lock, it drops before the lock is released.
    struct Depth
    {
        Depth() { ++tMonitorCallDepth; }
        ~Depth() { --tMonitorCallDepth; }
    } depth;
    for (ZKNetMonitor *monitor : std::as_const(gMonitors)) {
        if (call == MonitorCall::Started)
            monitor->onRequestStarted(info);
        else
            monitor->onRequestInfo(info);
    }
}

QByteArray timeText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd hh:mm:ss.zzz")).toLatin1();
}

bool isDefaultPort(const QUrl &url, bool secure)
{
    // No port, or the scheme's standard one, lets the Host field go without a port.
    return url.port() == -1 || url.port() == (secure ? 443 : 80);
}

} // namespace

struct ZKNetInterface::Connection
{
    int requestId = 0;
    ZKHttpReplyReader reply;
};

ZKNetInterface::RequestInfoEvent::RequestInfoEvent(const ZKNetRequestInfo &info)
    : QEvent(eventType()), m_info(info)
{
    // The socket belongs to the request's thread.
    m_info.socket.clear();
}

QEvent::Type ZKNetInterface::RequestInfoEvent::eventType()
{
    // Registered once on first use; every event of this class then carries the same type.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

ZKNetInterface::ZKNetInterface(QObject *parent) : QObject(parent) {}

ZKNetInterface::~ZKNetInterface()
{
    // The map is emptied and each socket's signals are cut before the abort, so no handler of this
    // object runs for them; running requests are not marked finished and no requestFinished is
    // emitted.
    const QList<QAbstractSocket *> sockets = m_connections.keys();
    m_connections.clear();
    for (QAbstractSocket *socket : sockets) {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
}

void ZKNetInterface::addMonitor(ZKNetMonitor *monitor)
{
    std::unique_lock lock(gMonitorMutex);
    if (monitor && !gMonitors.contains(monitor))
        gMonitors.append(monitor);
}

void ZKNetInterface::removeMonitor(ZKNetMonitor *monitor)
{
    std::unique_lock lock(gMonitorMutex);
    // The exclusive lock waits until no other thread is inside a monitor call, so after the return
    // this monitor is not called again unless added anew.
    gMonitors.removeAll(monitor);
}

void ZKNetInterface::setWaitTimeoutMs(int milliseconds)
{
    gWaitTimeoutMs = milliseconds;
}

int ZKNetInterface::waitTimeoutMs()
{
    return gWaitTimeoutMs;
}

void ZKNetInterface::setConnectTimeoutMs(int milliseconds)
{
    gConnectTimeoutMs = milliseconds;
}

int ZKNetInterface::connectTimeoutMs()
{
    return gConnectTimeoutMs;
}

ZKNetRequestInfo *ZKNetInterface::findRecord(int requestId) const
{
    const auto it = m_records.find(requestId);
    // Null for an unknown id or one whose record was dropped; the order of use is not changed
    // here.
    return it == m_records.end() ? nullptr : it->second.get();
}

void ZKNetInterface::touchRecord(int requestId)
{
    // The end of the order is the most recently used; eviction starts at the front.
    m_recordOrder.removeOne(requestId);
    m_recordOrder.append(requestId);
}

ZKNetRequestInfo *ZKNetInterface::storeRecord(const ZKNetRequest &request)
{
    auto record = std::make_unique<ZKNetRequestInfo>();
    record->id = ++gLastRequestId;
    record->url = m_serverUrl;
    record->request = request;
    ZKNetRequestInfo *stored = record.get();
    m_records[stored->id] = std::move(record);
    m_recordOrder.append(stored->id);
    // Drop the least recently used records beyond the limit; a request that
    // still runs keeps its record.
    for (qsizetype i = 0; qsizetype(m_records.size()) > kRecordLimit && i < m_recordOrder.size();) {
        const int id = m_recordOrder.at(i);
        if (id != stored->id && findRecord(id)->finished) {
            m_records.erase(id);
            m_recordOrder.removeAt(i);
        } else {
            ++i;
        }
    }
    return stored;
}

ZKNetRequestInfo *ZKNetInterface::requestInfo(int requestId)
{
    ZKNetRequestInfo *record = findRecord(requestId);
    // Reading a record marks it as used. The pointer stays owned here and is valid until a later
    // storeRecord() drops the record, which happens only once it is finished.
    if (record)
        touchRecord(requestId);
    return record;
}

QAbstractSocket *ZKNetInterface::connectToServer(const QUrl &url, int &status)
{
    // Every early return below reports ConnectFailed unless it sets another status.
    status = ZKNetRequestInfo::ConnectFailed;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        ZKLOG(0) << "Cannot connect: the service URL is not http or https:" << urlForLog(url.toString());
        return nullptr;
    }
    if (url.host().isEmpty()) {
        ZKLOG(0) << "Cannot connect: the service URL has no host:" << urlForLog(url.toString());
        return nullptr;
    }
    // The login sends the password's hash and every request the session id:
    // never in the clear over a network.
    if (!isSchemeAllowed(url)) {
        ZKLOG(0) << "Cannot connect: plain http is used only for this computer:" << urlForLog(url.toString());
        status = ZKNetRequestInfo::InsecureUrl;
        return nullptr;
    }
    const bool secure = scheme == QLatin1String("https");
    const quint16 port = quint16(url.port(secure ? 443 : 80));

    QAbstractSocket *socket = nullptr;
    QSslSocket *sslSocket = nullptr;
    QEventLoop loop;
    if (secure) {
        sslSocket = new QSslSocket();
        socket = sslSocket;
        // For https the wait ends after the handshake, not at the TCP connection.
        connect(sslSocket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    } else {
        socket = new QTcpSocket();
        connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    }
    connect(socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
    connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    if (secure)
        sslSocket->connectToHostEncrypted(url.host(), port);
    else
        socket->connectToHost(url.host(), port);
    const auto done = [&] {
        return secure ? sslSocket->isEncrypted() : socket->state() == QAbstractSocket::ConnectedState;
    };
    // A failure can be reported before the call returns: then there is nothing to wait for.
    if (!done() && socket->state() != QAbstractSocket::UnconnectedState) {
        timer.start(connectTimeoutMs());
        loop.exec();
    }
    // The loop is local, so its connections are cut before it goes out of scope.
    socket->disconnect(&loop);

    if (!done()) {
        if (secure) {
            // Only a failed handshake, for example a certificate that does not verify, is reported
            // as CertificateInvalid.
            status = socket->error() == QAbstractSocket::SslHandshakeFailedError
                         ? ZKNetRequestInfo::CertificateInvalid
                         : ZKNetRequestInfo::ConnectFailed;
            QStringList certificateErrors;
            for (const QSslError &error : sslSocket->sslHandshakeErrors())
                certificateErrors << error.errorString();
            ZKLOG(0) << "SSL Socket connect failed:" << socket->error() << " " << socket->errorString()
                     << "  Certificate errors:" << certificateErrors;
        } else {
            ZKLOG(0) << "TCP Socket connect failed:" << socket->error() << " " << socket->errorString();
        }
        socket->abort();
        // The socket has no parent, so it is deleted here; on success the caller owns it.
        delete socket;
        return nullptr;
    }
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    status = ZKNetRequestInfo::NoError;
    return socket;
}

QByteArray ZKNetInterface::buildRequestHeader(const QUrl &url, qsizetype bodyLength) const
{
    // The target is the URL's text after the authority: path and query.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment).trimmed();
    if (target.isEmpty())
        target = "/";
    else if (!target.startsWith('/'))
        target.prepend('/');

    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address such as ::1 is written [::1] in the Host field.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (!isDefaultPort(url, secure))
        host += ':' + QByteArray::number(url.port());

    QByteArray head = "POST " + target + " HTTP/1.1\r\n";
    head += "User-Agent: Kelvane\r\n";
    head += "Host: " + host + "\r\n";
    head += "Connection: keep-alive\r\n";
    head += "Accept-Encoding: gzip\r\n";
    head += "Content-Type: application/json\r\n";
    if (bodyLength > 0)
        head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\n";
    head += "Accept: */*\r\n";
    head += "\r\n";
    return head;
}

int ZKNetInterface::sendRequest(const ZKNetRequest &request, const QByteArray &extraBytes)
{
    // A cached reply that parses is answered at once: the record is finished with 200 OK, only the
    // Info call reaches the monitors, and requestFinished is emitted before the id returns, so a
    // slot connected afterwards misses it.
    if (!request.cacheKey.isEmpty()) {
        const QByteArray cached = readCache(request.cacheKey);
        ZKNetResponse response;
        if (!cached.isEmpty() && parseJsonResponse(QString::fromUtf8(cached), response)) {
            ZKNetRequestInfo *record = storeRecord(request);
            record->response = response;
            record->finished = true;
            record->httpStatus = 200;
            record->httpStatusText = QStringLiteral("OK");
            record->status = ZKNetRequestInfo::NoError;
            const int id = record->id;
            callMonitors(MonitorCall::Info, *record);
            emit requestFinished(id);
            return id;
        }
    }

    const QUrl url(m_serverUrl);
    int connectStatus = 0;
    // connectToServer() runs an event loop, during which this object may be destroyed.
    QPointer<ZKNetInterface> self(this);
    QAbstractSocket *socket = connectToServer(url, connectStatus);
    if (!self) {
        // Destroyed by an event handled while connecting.
        delete socket;
        return 0;
    }
    if (!socket) {
        // Here requestFinished is not emitted; the record is already finished, so waitForRequest()
        // returns at once.
        ZKNetRequestInfo *record = storeRecord(request);
        record->finished = true;
        record->status = connectStatus;
        callMonitors(MonitorCall::Started, *record);
        callMonitors(MonitorCall::Info, *record);
        return record->id;
    }

    QString json;
    writeJsonRequest(request, json);
    // extraBytes follow the JSON unchanged and count in the Content-Length.
    const QByteArray body = json.toUtf8() + extraBytes;
    const QByteArray head = buildRequestHeader(url, body.size());
    const QByteArray message = head + body;
    ZKLOG(0) << "Server url:" << urlForLog(m_serverUrl) << "  Json length:" << json.size() << "  Json data:\n"
             << QString::fromUtf8(maskSecrets(json.toUtf8())).left(1024);

    socket->write(message);
    socket->flush();

    ZKNetRequestInfo *record = storeRecord(request);
    const int id = record->id;
    if (!commLogPath().isEmpty()) {
        // In the log the head is masked with the request's session id and the body by
        // maskSecrets().
        appendCommLog("=== [ " + timeText() + " ] - Request id: " + QByteArray::number(id)
                      + "   URL: " + urlForLog(m_serverUrl).toLatin1() + "\n"
                      + maskHeaderSecrets(head, {request.params.value(QStringLiteral("sessid"))})
                      + maskSecrets(body)
                      + "\n\n");
    }
    record->socket = socket;
    auto connection = std::make_shared<Connection>();
    connection->requestId = id;
    m_connections.insert(socket, connection);
    connect(socket, &QIODevice::readyRead, this, &ZKNetInterface::onReadyRead);
    // The end of the read channel runs the same handler, so the last bytes are taken too.
    connect(socket, &QIODevice::readChannelFinished, this, &ZKNetInterface::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &ZKNetInterface::onDisconnected);
    callMonitors(MonitorCall::Started, *record);
    // Bytes may have come while the monitors ran or before the connections.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, [this, socket] {
            // By then the reply may have ended and the socket left the map, so a removed socket is
            // not read; with this object as context, the call is dropped if it was destroyed.
            if (m_connections.contains(socket))
                processSocketData(socket);
        }, Qt::QueuedConnection);
    return id;
}

bool ZKNetInterface::waitForRequest(int requestId)
{
    const ZKNetRequestInfo *record = findRecord(requestId);
    // An unknown id, such as 0 or an evicted one, gives false at once.
    if (!record)
        return false;
    if (record->finished)
        return true;

    QPointer<ZKNetInterface> self(this);
    // One deadline covers every turn of the loop: 30 s unless setWaitTimeoutMs() changed it.
    const QDeadlineTimer deadline(waitTimeoutMs());
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Any request's end wakes the loop, so the record is looked up again on each turn; a request
    // sent meanwhile may even have dropped it.
    connect(this, &ZKNetInterface::requestFinished, &loop, &QEventLoop::quit);
    for (;;) {
        record = findRecord(requestId);
        if (!record)
            return false;
        if (record->finished)
            return true;
        // On timeout the request keeps running; it is not aborted.
        if (deadline.hasExpired())
            return false;
        timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
        loop.exec();
        if (!self)
            return false;
    }
}

ZKNetRequestInfo *ZKNetInterface::sendRequestAndWait(const ZKNetRequest &request, const QByteArray &extraBytes)
{
    const int id = sendRequest(request, extraBytes);
    // The wait's result is not used: the caller checks the record's finished flag, and gets null
    // for id 0 or a record already dropped.
    waitForRequest(id);
    return requestInfo(id);
}

bool ZKNetInterface::abortRequest(int requestId)
{
    ZKNetRequestInfo *record = findRecord(requestId);
    if (!record)
        return false;
    QAbstractSocket *socket = record->socket.data();
    if (socket) {
        // Slots run by abort() may destroy this object.
        QPointer<ZKNetInterface> self(this);
        socket->abort();
        // abort() reports the disconnection at once; end the request here
        // when it did not.
        if (self && m_connections.contains(socket))
            endConnection(socket);
    }
    // True for any known record, even one that had already finished.
    return true;
}

void ZKNetInterface::onReadyRead()
{
    auto *socket = qobject_cast<QAbstractSocket *>(sender());
    if (socket)
        processSocketData(socket);
}

void ZKNetInterface::processSocketData(QAbstractSocket *socket)
{
    const auto it = m_connections.constFind(socket);
    if (it == m_connections.constEnd())
        return;
    // A copy, because finishing the reply removes the connection from the map while it is still in
    // use.
    const std::shared_ptr<Connection> connection = it.value();
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    switch (connection->reply.feed(bytes)) {
    case ZKHttpReplyReader::State::Complete: finishReply(socket, *connection); break;
    case ZKHttpReplyReader::State::Failed:
        failReply(socket, *connection, ZKNetRequestInfo::ParseFailed, connection->reply.failure());
        break;
    default: break;
    }
}

void ZKNetInterface::onDisconnected()
{
    auto *socket = qobject_cast<QAbstractSocket *>(sender());
    if (!socket)
        return;
    QPointer<ZKNetInterface> self(this);
    // The last bytes are read first, since they may complete the reply; that may emit
    // requestFinished, whose slots may destroy this object.
    processSocketData(socket);
    if (!self)
        return;
    // Still listed means the bytes did not complete the reply.
    if (m_connections.contains(socket))
        endConnection(socket);
}

void ZKNetInterface::endConnection(QAbstractSocket *socket)
{
    const std::shared_ptr<Connection> connection = m_connections.value(socket);
    if (!connection)
        return;
    // A reply that ends at the server's close is complete now and is finished normally.
    if (connection->reply.closed() == ZKHttpReplyReader::State::Complete) {
        finishReply(socket, *connection);
        return;
    }
    m_connections.remove(socket);
    socket->disconnect(this);
    // deleteLater, because this may run inside one of the socket's own signals.
    socket->deleteLater();
    ZKNetRequestInfo *record = findRecord(connection->requestId);
    // Only the first end of a request counts; a record finished earlier stays as it is.
    if (record && !record->finished) {
        record->finished = true;
        record->status = ZKNetRequestInfo::ConnectionAborted;
        if (connection->reply.hasHeader()) {
            record->httpStatus = connection->reply.header().statusCode();
            record->httpStatusText = connection->reply.header().statusText();
        }
        emit requestFinished(connection->requestId);
    }
}

void ZKNetInterface::failReply(QAbstractSocket *socket, Connection &connection, qint32 status, const QString &reason)
{
    m_connections.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    ZKNetRequestInfo *record = findRecord(connection.requestId);
    if (!record || record->finished)
        return;
    ZKLOG(0) << "Reply of request " << record->id << " refused:" << reason;
    record->finished = true;
    record->status = status;
    if (connection.reply.hasHeader()) {
        record->httpStatus = connection.reply.header().statusCode();
        record->httpStatusText = connection.reply.header().statusText();
    }
    callMonitors(MonitorCall::Info, *record);
    emit requestFinished(record->id);
}

void ZKNetInterface::finishReply(QAbstractSocket *socket, Connection &connection)
{
    // The connection stays alive after its removal from the map, since each caller holds its own
    // shared_ptr copy.
    const ZKHttpResponseHeader &header = connection.reply.header();
    QByteArray body = connection.reply.body();
    if (connection.reply.isGzip()) {
        QByteArray inflated;
        // The inflated body is bounded by the same limit as the received one; a Truncated stream
        // keeps what was inflated.
        if (ZKInflater::inflate(body, ZKHttpReplyReader::kMaxBodyBytes, inflated) == ZKInflater::Result::TooLarge) {
            failReply(socket, connection, ZKNetRequestInfo::ParseFailed,
                      QStringLiteral("the body inflates beyond %1 bytes").arg(ZKHttpReplyReader::kMaxBodyBytes));
            return;
        }
        body = inflated; // empty when it does not inflate
    }

    m_connections.remove(socket);
    socket->disconnect(this);
    socket->deleteLater();
    ZKNetRequestInfo *record = findRecord(connection.requestId);
    if (!record || record->finished)
        return;

    if (!commLogPath().isEmpty()) {
        // The session id may come back in a header field too (a cookie).
        ZKNetResponse sent;
        // The reply may carry a new session id, which is parsed here only so that it is masked
        // too.
        parseJsonResponse(QString::fromUtf8(body), sent);
        const QStringList sessionIds = {record->request.params.value(QStringLiteral("sessid")),
                                        sent.values.value(QStringLiteral("sessid"))};
        appendCommLog("=== [ " + timeText() + " ] - Response id: " + QByteArray::number(record->id)
                      + "\n== Headers:\n" + maskHeaderSecrets(header.headerData(), sessionIds) + "\n\n== Response:\n" + maskSecrets(body) + "\n\n");
    }
    const bool parsed = parseJsonResponse(QString::fromUtf8(body), record->response);
    record->finished = true;
    record->httpStatus = header.statusCode();
    record->httpStatusText = header.statusText();
    // Example: a body that parses with status 500 is HttpError; a body that does not parse is
    // ParseFailed whatever the status; only 200 with a parsed body is NoError.
    record->status = !parsed                       ? ZKNetRequestInfo::ParseFailed
                     : header.statusCode() == 200 ? ZKNetRequestInfo::NoError
                                                  : ZKNetRequestInfo::HttpError;
    callMonitors(MonitorCall::Info, *record);
    // Only a successful reply without a service error is cached, and it is the inflated body that
    // is stored, the form sendRequest() parses back.
    if (!record->request.cacheKey.isEmpty() && record->status == ZKNetRequestInfo::NoError
        && record->response.error == 0)
        writeCache(record->request.cacheKey, body);
    emit requestFinished(record->id);
}
