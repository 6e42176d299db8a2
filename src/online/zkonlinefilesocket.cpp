/*
 * Streams a file from a web server through a local cache. open() starts a worker thread (run())
 * and spins a local event loop until the worker emits openDone. The worker first learns the size
 * from a two-byte range request, then repeatedly asks the cache for the next missing range from
 * m_downloadPos and fetches it with download() over a pooled socket, backing off when nothing
 * arrives. read() runs on the caller's thread: it serves bytes from the cache, may post a seek
 * through m_seekTarget and m_seekRequested, and waits for dataRetrieved or a timer. Flags and
 * positions used by both threads are atomics, and the error is guarded by m_errorMutex.
 */
#include "zkonlinefilesocket.h"

#include "zkhttpresponseheader.h"
#include "zklogstream.h"
#include "zksocketpool.h"
#include "zkvideodecoderbase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Number of attempts to take a pooled socket, with up to 50 ms of event processing after each
// failed one.
constexpr int kTakeTries = 5;
// The wait in download() stops gathering once more than this many bytes (128 KiB) are buffered.
constexpr qint64 kWriteChunkBytes = 131072;
// Each wait in download() lasts up to 100 ms; after 50 waits, about 5 s, whatever is buffered is
// taken.
constexpr int kDataWaitMs = 100;
constexpr int kDataWaits = 50;
// After its first read, the probe waits up to 10 more times 500 ms, about 5 s, for the blank line
// that ends the reply head.
constexpr int kHeadWaitMs = 500;
constexpr int kHeadWaits = 10;
// A head longer than this is no HTTP head.
constexpr qsizetype kMaxHeadBytes = 65536;
// read() wakes at least this often to check the cache and the stop and cancel flags again, even
// without dataRetrieved.
constexpr int kReadWakeMs = 500;

} // namespace

ZKonlineFileSocket::ZKonlineFileSocket() = default;

ZKonlineFileSocket::~ZKonlineFileSocket()
{
    // The stop flag comes first so run(), pause() and takeSocket() return; wait() then joins the
    // thread before members such as m_cache are destroyed.
    m_stopRequested = true;
    wait();
}

int ZKonlineFileSocket::type()
{
    return OnlineFile;
}

ZK::Error ZKonlineFileSocket::lastError() const
{
    QMutexLocker locker(&m_errorMutex);
    return m_lastError;
}

void ZKonlineFileSocket::setLastError(const QString &message, int code)
{
    QMutexLocker locker(&m_errorMutex);
    m_lastError = ZK::Error(message, code);
}

bool ZKonlineFileSocket::open(const ZKVideoSource &source, const QString &cachePath)
{
    // A second open while the worker runs is refused; the state below is reset only for a fresh
    // run.
    if (isRunning())
        return false;
    m_seekRequested = false;
    m_stopRequested = false;
    m_openSucceeded = false;
    setLastError(QString(), 0);
    m_source = source;
    m_url = source.url;
    setCachePath(cachePath);
    // The cache is opened before the thread starts, so run() can test isComplete() at once.
    if (!m_cache.open(cachePath, QStringLiteral("seg")))
        return false;

    // The connections are made before start(), so an openDone emitted at once is not missed;
    // finished also quits the loop if the thread ends without it.
    QEventLoop loop;
    connect(this, &ZKonlineFileSocket::openDone, &loop, &QEventLoop::quit);
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    start();
    loop.exec();
    // Read only after the loop; the worker stores it before emitting openDone.
    return m_openSucceeded;
}

bool ZKonlineFileSocket::isOpen()
{
    return isRunning();
}

bool ZKonlineFileSocket::close()
{
    // Only raises the flag: the thread ends after its current wait, and isOpen() stays true until
    // then.
    m_stopRequested = true;
    return true;
}

qint64 ZKonlineFileSocket::size()
{
    return m_sizeBytes;
}

void ZKonlineFileSocket::cancelWait()
{
    m_cancelWait = true;
}

QList<ZKByteRange> ZKonlineFileSocket::segments()
{
    return m_cache.ranges();
}

ZKByteRange ZKonlineFileSocket::nextMissingRange(qint64 pos) const
{
    return m_cache.nextMissingRange(pos);
}

bool ZKonlineFileSocket::isCompletelyCached() const
{
    return m_cache.isComplete();
}

bool ZKonlineFileSocket::read(qint64 pos, qint64 endPos, QByteArray *out)
{
    // Cleared on entry, so a cancelWait() made before this call has no effect; only one made
    // during the wait ends it.
    m_cancelWait = false;
    const qint64 cacheSize = m_cache.size();
    // The end is cut to the last byte, e.g. with a 1000-byte cache [990, 2000] becomes [990, 999];
    // a cache size of 0 makes endPos -1, so every read fails.
    endPos = std::min(endPos, cacheSize - 1);
    if (pos < 0 || pos > endPos) {
        if (out)
            out->clear();
        return false;
    }
    if (m_cache.read(pos, endPos, out))
        return true;

    // The worker's position is sampled once, so the decision and the overlap query use the same
    // value.
    const qint64 downloadPos = m_downloadPos;
    // The overlapping ranges are queried only when the read lies behind the download, the only
    // case that uses them.
    const qint64 target = seekTargetFor(
        pos, downloadPos, pos < downloadPos ? m_cache.rangesOverlapping(pos, downloadPos) : QList<ZKByteRange>());
    if (target >= 0) {
        m_seekTarget = target;
        m_seekRequested = true;
    }

    QEventLoop loop;
    // The worker emits dataRetrieved after each cache write; that or the timer ends each pass, and
    // each pass reads the whole range again.
    connect(this, &ZKFileInterface::dataRetrieved, &loop, &QEventLoop::quit);
    QTimer wake;
    wake.setSingleShot(true);
    connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A stop that is already requested returns before any waiting; the seek posted above stays
    // set.
    if (m_stopRequested)
        return false;
    while (!m_cancelWait) {
        wake.start(kReadWakeMs);
        loop.exec();
        if (m_cache.read(pos, endPos, out))
            return true;
        if (m_stopRequested)
            return false;
    }
    return false;
}

// Example: with the download at 10485760, a read at 20971520 is more than 3 MiB ahead and moves it
// to 20971520 - 524288 = 20447232. A read at 11534336 waits. A read at 5242880 waits if exactly
// one overlapping range starts at or before it; otherwise it moves. Any move from below 524288
// goes to 0.
qint64 ZKonlineFileSocket::seekTargetFor(qint64 pos, qint64 downloadPos, const QList<ZKByteRange> &overlapping)
{
    bool move = false;
    if (pos > downloadPos + kSeekAheadBytes) {
        move = true;
    } else if (pos < downloadPos) {
        // Inside the cached run that leads up to the download it only waits.
        move = !(overlapping.size() == 1 && overlapping.first().start <= pos);
    }
    return move ? std::max<qint64>(0, pos - kSeekBackBytes) : -1;
}

QByteArray ZKonlineFileSocket::buildRequest(const QUrl &url, QString *host, qint64 from, qint64 to)
{
    // The Host header takes the encoded host (international names in ACE form), while *host
    // receives the decoded one.
    const QString hostName = url.host(QUrl::FullyEncoded);
    if (host)
        *host = url.host();
    QString target = url.path(QUrl::FullyEncoded);
    // A URL without a path still needs a request target, so "/" is sent.
    if (target.trimmed().isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    // A host containing a colon is an IPv6 literal and is bracketed, e.g. ::1 with port 8080 gives
    // "[::1]:8080".
    QString hostField = hostName.contains(QLatin1Char(':')) ? QLatin1Char('[') + hostName + QLatin1Char(']') : hostName;
    // A port is added only when the URL names one; port() is -1 otherwise.
    if (url.port() != -1)
        hostField += QLatin1Char(':') + QString::number(url.port());

    QString text = QStringLiteral("GET %1 HTTP/1.1\r\n").arg(target);
    text += QStringLiteral("User-Agent: Mozilla/5.0\r\n");
    text += QStringLiteral("Host: ") + hostField + QStringLiteral("\r\n");
    text += QStringLiteral("Connection: keep-alive\r\n");
    // The range end is inclusive: from 0 to 1 asks for two bytes, as probe() does.
    if (from != -1)
        text += QStringLiteral("Range: bytes=%1-%2\r\n").arg(from).arg(to);
    text += QStringLiteral("Accept: */*\r\n\r\n");
    // Latin-1 suffices because the target and host are fully encoded and therefore ASCII.
    return text.toLatin1();
}

QString ZKonlineFileSocket::displayUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

void ZKonlineFileSocket::registerWithDecoder()
{
    // The factory makes a new instance on each call.
    ZKVideoDecoderBase::setOnlineFileFactory([] { return new ZKonlineFileSocket; });
}

QAbstractSocket *ZKonlineFileSocket::takeSocket(ZKSocketPool &pool)
{
    // Between tries the worker's own events run for up to 50 ms, so the pool created in this
    // thread gets its events handled; a stop ends the tries early.
    for (int i = 0; i < kTakeTries; ++i) {
        if (QAbstractSocket *socket = pool.takeSocket())
            return socket;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (m_stopRequested)
            break;
    }
    return nullptr;
}

bool ZKonlineFileSocket::probe(ZKSocketPool &pool)
{
    // The socket is owned here and destroyed on every return, so each probe uses its own
    // connection.
    std::unique_ptr<QAbstractSocket> socket(takeSocket(pool));
    if (!socket)
        return false;
    // Only bytes 0 to 1 are asked for: the total size comes from the Content-Range of the 206
    // reply.
    socket->write(buildRequest(m_url, nullptr, 0, 1));
    if (!socket->waitForReadyRead(kProbeReplyLimitMs))
        return false;
    QByteArray received = socket->readAll();
    // The first read may hold only part of the head; more is gathered until the blank line that
    // ends it appears.
    for (int i = 0; i < kHeadWaits && !received.contains("\r\n\r\n") && !m_stopRequested; ++i) {
        socket->waitForReadyRead(kHeadWaitMs);
        received += socket->readAll();
    }
    ZKHttpResponseHeader head;
    // A 200 reply, from a server that ignores Range, is refused, because download() accepts only
    // 206 replies.
    if (!head.parse(received) || head.statusCode() != 206)
        return false;
    const qint64 total = head.contentRange().total;
    if (total <= 0)
        return false;
    // Ranges of another size belong to a file that has changed since.
    if (m_cache.size() != total && !m_cache.ranges().isEmpty()) {
        ZKLOG(0) << "Online file changed size, cache emptied:" << displayUrl(m_url);
        m_cache.clear();
    }
    // The size is read back afterwards; a cache that did not take it fails the probe.
    m_cache.setSize(total);
    if (m_cache.size() != total)
        return false;
    // Set only on success; download() checks each Content-Range total against it.
    m_sizeBytes = total;
    return true;
}

ZKonlineFileSocket::Received ZKonlineFileSocket::download(QAbstractSocket *socket, const ZKByteRange &missing)
{
    // The position is published before the request so read() sees where the download stands; each
    // write advances it.
    m_downloadPos = missing.start;
    socket->write(buildRequest(m_url, nullptr, missing.start, missing.end));
    qint64 receivedBytes = 0;
    qint64 expectedBytes = -1;
    QByteArray buffer;
    bool wroteData = false;
    while (!m_stopRequested) {
        // Waits in 100 ms steps until more than 128 KiB is buffered, data stops arriving with some
        // buffered, 50 waits pass, or a closed connection brings nothing new; a seek or a stop
        // ends it at once.
        for (int waits = 1; !m_stopRequested && !m_seekRequested; ++waits) {
            const bool newData = socket->waitForReadyRead(kDataWaitMs);
            const qint64 buffered = socket->bytesAvailable();
            if (buffered > kWriteChunkBytes || (buffered > 0 && !newData) || waits >= kDataWaits)
                break;
            // A closed connection brings nothing more.
            if (!newData && socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        // Nothing buffered means a silent or closed connection; on a pending seek the socket is
        // given up so run() can start again at the new position.
        if (socket->bytesAvailable() == 0 || m_seekRequested || m_stopRequested)
            break;
        // run() has no running event loop, so the worker's events are handled here between chunks.
        QCoreApplication::processEvents();
        buffer += socket->readAll();

        // Until the head parses, expectedBytes stays -1 and incoming bytes pile up in buffer.
        if (expectedBytes < 0) {
            ZKHttpResponseHeader head;
            if (!head.parse(buffer)) {
                // An incomplete head is waited for only while the buffer holds at most 64 KiB;
                // beyond that the reply is given up.
                if (buffer.size() > kMaxHeadBytes)
                    break;
                continue;
            }
            if (head.statusCode() != 206) {
                setLastError(QStringLiteral("HTTP Status:%1").arg(head.statusCode()), 1);
                break;
            }
            // Only the bytes asked for, of the file of the known size, go
            // into the cache. The positions are the server's: they are
            // checked against the request before any arithmetic on them.
            const ZKHttpContentRange range = head.contentRange();
            // E.g. for a request of 1000-1999 of a 5000-byte file, "1000-1499/5000" is accepted,
            // since a shorter reply is allowed, but start 1001, total 6000 or end 2000 are
            // refused.
            if (range.start != missing.start || range.total != m_sizeBytes || range.end < range.start
                || range.end > missing.end) {
                setLastError(QStringLiteral("Unexpected Content-Range:%1").arg(head.value(QStringLiteral("Content-Range"))),
                             1);
                break;
            }
            bool ok = false;
            const qint64 length = head.value(QStringLiteral("Content-Length")).trimmed().toLongLong(&ok);
            // The length must match the range: for 1000-1499 it must be exactly 500.
            if (!ok || length <= 0 || length != range.end - range.start + 1) {
                setLastError(QStringLiteral("Unexpected Content-Length:%1").arg(head.value(QStringLiteral("Content-Length"))),
                             1);
                break;
            }
            expectedBytes = length;
            // Only the body bytes after the head remain, so the head is never written to the
            // cache.
            buffer = head.remainingData();
        }
        if (buffer.isEmpty())
            continue;
        // Bytes past the declared length are cut off, e.g. 400 of 500 already received with 300
        // buffered keeps 100.
        if (receivedBytes + buffer.size() > expectedBytes)
            buffer.truncate(expectedBytes - receivedBytes);
        // The bytes are in the cache before dataRetrieved is emitted, so a woken read finds them;
        // m_downloadPos moves after that.
        const qint64 pos = m_downloadPos;
        if (!m_cache.write(pos, buffer)) {
            setLastError(QStringLiteral("Cache file not written"), 1);
            break;
        }
        wroteData = true;
        emit dataRetrieved();
        m_downloadPos = pos + buffer.size();
        receivedBytes += buffer.size();
        buffer.clear();
        // Complete once all declared bytes have arrived; after a shorter reply, a later pass of
        // run() asks for the rest of the gap.
        if (receivedBytes >= expectedBytes)
            return Received::Complete;
    }
    // Data or Nothing decides whether run() resets or doubles its back-off.
    return wroteData ? Received::Data : Received::Nothing;
}

void ZKonlineFileSocket::pause(int durationMs)
{
    // Sleeps in 20 ms slices and handles events between them, so a stop or a seek is noticed
    // within about 20 ms.
    for (int sleptMs = 0; sleptMs < durationMs && !m_stopRequested && !m_seekRequested; sleptMs += 20) {
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
}

void ZKonlineFileSocket::run()
{
    m_sizeBytes = 0;
    // A complete cache needs no network: the size comes from the cache, open succeeds and
    // completelyCached is emitted at once.
    if (m_cache.isComplete()) {
        m_sizeBytes = m_cache.size();
        m_openSucceeded = true;
        emit openDone();
        emit completelyCached(cachePath());
        return;
    }

    ZKSocketPool pool;
    // The probe runs only if the pool connected; both must succeed for open() to succeed.
    const bool probed = pool.connectToUrl(m_url.toString(QUrl::FullyEncoded), kPoolConnections) && probe(pool);
    QCoreApplication::processEvents();
    if (!probed) {
        setLastError(QStringLiteral("Open failed, url:") + displayUrl(m_url), 1);
        ZKLOG(0) << "Open failed, url:" << displayUrl(m_url);
    }
    // Stored before openDone, which open()'s event loop is waiting for.
    m_openSucceeded = probed;
    emit openDone();

    // The back-off runs 100, 200, 400, 800, 1600, 3200 ms and then stays at 5000 ms between
    // fruitless attempts; any data resets it to 100.
    int retryMs = kRetryFirstMs;
    while (!m_stopRequested) {
        // A seek posted by read() moves the position here, on the worker's thread, between two
        // downloads.
        if (m_seekRequested) {
            m_seekRequested = false;
            m_downloadPos = m_seekTarget.load();
        }
        const qint64 sizeBytes = m_sizeBytes;
        // Ends once the whole file is cached at the size the probe found.
        if (sizeBytes > 0 && m_cache.isComplete() && m_cache.size() == sizeBytes)
            break;
        const ZKByteRange missing = m_cache.nextMissingRange(m_downloadPos);
        // With no gap from here to the end, the search starts again from 0; if it finds nothing
        // from 0 either, the loop ends.
        if (!missing.isValid()) {
            // Gaps before the position are filled after the end.
            if (m_downloadPos == 0)
                break;
            m_downloadPos = 0;
            continue;
        }
        std::unique_ptr<QAbstractSocket> socket(takeSocket(pool));
        Received received = Received::Nothing;
        if (socket) {
            received = download(socket.get(), missing);
            // A connection serves one request; unread bytes go with it.
            socket.reset();
        } else {
            // Failed connections leave the pool; open new ones.
            pool.updateSockets();
        }
        // After a seek the next range is asked for without a pause, even when this request brought
        // nothing.
        if (received != Received::Nothing) {
            retryMs = kRetryFirstMs;
        } else if (!m_seekRequested) {
            pause(retryMs);
            retryMs = std::min(retryMs * 2, kRetryMaxMs);
        }
    }

    // The cache is flushed before completion is reported and the pool is closed.
    m_cache.flush();
    // completelyCached is also emitted here when this run finished the file, not only when open
    // found it complete.
    if (isCompletelyCached())
        emit completelyCached(cachePath());
    pool.closeAll();
}
