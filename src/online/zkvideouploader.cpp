/*
 * Uploads one file in 5 MiB parts on its own thread. run() repeats attempts: initUpload()
 * announces the file and sets the resume point from the reply, and uploadParts() sends each
 * remaining part through putPart() as an HTTP PUT on a fresh TLS socket. Every wait in the upload
 * thread goes through waitUntil(), which runs the thread's event loop. Socket signals, a
 * one-second timer and wake() from stop() end that loop so its condition is checked again. Results
 * sit under m_resultMutex, byte counters are atomics, and m_loopMutex guards the loop and client
 * pointers that stop() and wake() reach from other threads.
 */
#include "zkvideouploader.h"

#include "zklogstream.h"
#include "zknetinterface.h"
#include "zknetrequest.h"
#include "zknetrequestinfo.h"
#include "zksession.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Shared by every uploader; the default is 300 × 100 = 30000 ms.
std::atomic<int> g_continueWaitMs{ZKVideoUploader::kContinueWaitSteps * ZKVideoUploader::kContinueWaitStepMs};
std::atomic<int> g_repeatPauseMs{ZKVideoUploader::kRepeatPauseMs};

const ZK::Error kStopped(QStringLiteral("Stopped by user"), 1);

} // namespace

ZKVideoUploader::ZKVideoUploader(QObject *parent) : QThread(parent)
{
    // Required before a SocketError argument can be carried by a queued signal connection.
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}

ZKVideoUploader::~ZKVideoUploader()
{
    // The stop ends the current wait, so the wait() that follows returns once run() has done its
    // teardown.
    stop();
    wait();
}

void ZKVideoUploader::setContinueWaitMs(int milliseconds)
{
    // A negative value counts as 0, which means no wait.
    g_continueWaitMs = std::max(0, milliseconds);
}

void ZKVideoUploader::setRepeatPauseMs(int milliseconds)
{
    g_repeatPauseMs = std::max(0, milliseconds);
}

// ---- results

ZK::Error ZKVideoUploader::lastError() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_lastError;
}

QString ZKVideoUploader::uploadId() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_uploadId;
}

QString ZKVideoUploader::videoId() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_videoId;
}

QString ZKVideoUploader::lastVideoId() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_lastVideoId;
}

bool ZKVideoUploader::uploadCompleted() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_uploadCompleted;
}

void ZKVideoUploader::setLastError(const ZK::Error &error)
{
    QMutexLocker locker(&m_resultMutex);
    m_lastError = error;
}

// ---- sizes

qint64 ZKVideoUploader::partCount(qint64 fileSize)
{
    // Rounds up: a 12582912-byte file gives (12582912 + 5242879) / 5242880 = 3 parts, 5242880
    // bytes gives 1, and 0 bytes gives 0.
    return fileSize <= 0 ? 0 : (fileSize + kPartSize - 1) / kPartSize;
}

qint64 ZKVideoUploader::partOffset(qint64 partNumber)
{
    // Part 3 starts at 2 × 5242880 = 10485760; part 1, and any number below it, starts at 0.
    return partNumber <= 1 ? 0 : (partNumber - 1) * kPartSize;
}

qint64 ZKVideoUploader::resumeOffset(qint64 uploadedPartCount)
{
    // Three counted parts give 10485760, so part 3 is sent again; 0 counted parts give 0.
    return uploadedPartCount > 0 ? (uploadedPartCount - 1) * kPartSize : 0;
}

// ---- starting and stopping

bool ZKVideoUploader::startUpload(const QString &filePath, ZKSession *session)
{
    if (!session) {
        setLastError(ZK::Error(QStringLiteral("Session object is NULL"), 1));
        return false;
    }
    if (isRunning()) {
        setLastError(ZK::Error(QStringLiteral("Upload already running"), 1));
        return false;
    }
    // The path and session are stored before the checks below, so a run that fails a check still
    // leaves them set.
    m_bytesUploaded = 0;
    {
        // A run that fails before its announce must not name the video of
        // the run before.
        QMutexLocker locker(&m_resultMutex);
        m_videoId.clear();
        m_lastVideoId.clear();
    }
    m_filePath = filePath;
    m_session = session;
    m_serverUrl = session->serviceUrl();
    if (!QFile::exists(filePath)) {
        setLastError(ZK::Error(tr("File does not exists"), 1));
        return false;
    }
    if (session->sessionId().isEmpty()) {
        setLastError(ZK::Error(QStringLiteral("SessId is empty"), 1));
        return false;
    }
    // A leftover error would make run() skip every attempt, because it only tries while
    // lastError() is OK.
    setLastError(ZK::Error());
    // Cleared here rather than in the run: a stop that comes between this
    // call and the start of the thread must not be lost.
    m_stopRequested = false;
    start(QThread::InheritPriority);
    return true;
}

void ZKVideoUploader::stop()
{
    // The flag is set before the wake, so the loop that quits sees it when it checks the condition
    // again.
    m_stopRequested = true;
    wake();
    // A request to the service being awaited is cut, so that the stop does
    // not wait for its reply.
    QMutexLocker locker(&m_loopMutex);
    if (m_client) {
        ZKNetInterface *client = m_client;
        QMetaObject::invokeMethod(
            client,
            [this, client] {
                // The id is read when the queued call runs in the client's thread; 0 means no
                // request is pending, and nothing is aborted.
                if (const int requestId = m_currentRequestId.load())
                    client->abortRequest(requestId);
            },
            Qt::QueuedConnection);
    }
}

void ZKVideoUploader::wake()
{
    // quit is queued so that it runs in the loop's own thread; when no run holds a loop, nothing
    // is posted.
    QMutexLocker locker(&m_loopMutex);
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
}

template <typename Done>
bool ZKVideoUploader::waitUntil(Done done, int timeoutMs, bool stopEnds)
{
    // A negative timeout waits without a deadline, so only done(), a stop or a wake can end it.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    QTimer timer;
    timer.setSingleShot(true);
    // The timer makes sure the conditions are checked at least once a second, even when no socket
    // signal comes.
    connect(&timer, &QTimer::timeout, m_loop, &QEventLoop::quit);
    while (!done()) {
        if (stopEnds && m_stopRequested)
            return false;
        if (deadline.hasExpired())
            return false;
        // A wake that came before the loop ran is a queued call: exec()
        // handles it at once, and the conditions are checked again.
        timer.start(int(std::min<qint64>(deadline.remainingTime() < 0 ? 1000 : deadline.remainingTime(), 1000)));
        m_loop->exec();
    }
    return true;
}

// ---- the run

void ZKVideoUploader::run()
{
    {
        QMutexLocker locker(&m_resultMutex);
        m_uploadCompleted = false;
    }
    // The loop and the client live on this thread's stack. They are published under m_loopMutex so
    // that stop() and wake() reach them only while the run is alive.
    QEventLoop loop;
    {
        QMutexLocker locker(&m_loopMutex);
        m_loop = &loop;
    }
    ZKNetInterface client;
    client.setServerUrl(m_serverUrl);
    {
        QMutexLocker locker(&m_loopMutex);
        m_client = &client;
    }
    QFile file(m_filePath);
    m_file = &file;
    bool openFailed = false;
    // When the open fails, the error recorded here stops the first attempt, and openFailed then
    // ends the run.
    if (file.open(QIODevice::ReadOnly)) {
        m_bytesTotal = file.size();
    } else {
        m_bytesTotal = 0;
        setLastError(ZK::Error(tr("Failed to open file"), 1));
        openFailed = true;
    }
    {
        QMutexLocker locker(&m_speedMutex);
        m_speedSamples.clear();
    }

    // Attempts in a row that confirmed no part beyond the furthest point an
    // earlier attempt reached.
    int failedInARow = 0;
    // With progress, the counter restarts: an attempt that moves the confirmed point from 0 to
    // 10485760 counts as 1, and four more attempts without progress reach 5 and end the run.
    qint64 furthestConfirmed = 0;
    for (int repeats = 0;; ++repeats) {
        bool finalFailure = openFailed;
        if (lastError().isOk()) {
            bool repeatUseless = false;
            ZK::Error result = initUpload(&repeatUseless);
            // A file that cannot be probed ends the run at once, without a repeat.
            finalFailure = repeatUseless;
            // Parts are skipped when the announce already accounts for every byte, for example a
            // completed upload or an empty file (0 >= 0).
            if (result.isOk() && m_bytesUploaded < m_bytesTotal)
                result = uploadParts();
            setLastError(result);
        }
        const ZK::Error error = lastError();
        if ((error.isOk() && m_bytesUploaded >= m_bytesTotal) || m_stopRequested || finalFailure)
            break;
        if (error.isOk()) // the parts step ended without sending everything
            setLastError(ZK::Error(tr("Upload incomplete"), 1));
        if (m_confirmedBytes > furthestConfirmed) {
            furthestConfirmed = m_confirmedBytes;
            failedInARow = 0;
        }
        if (++failedInARow >= kMaxFailedAttempts) {
            ZKLOG(0) << "Video upload failed:" << lastError().toString() << "  giving up after" << failedInARow
                     << "attempts";
            break;
        }
        // The pause is the base shifted by failedInARow − 1. With a 1000 ms base this gives 1000,
        // 2000, 4000 and 8000 ms. The cap is the larger of 30000 and the base, so a base set above
        // 30000 is used as it is.
        const int pauseMs = int(std::min<qint64>(qint64(g_repeatPauseMs.load()) << (failedInARow - 1),
                                                 std::max(kMaxRepeatPauseMs, g_repeatPauseMs.load())));
        ZKLOG(0) << "Video upload failed:" << lastError().toString() << "  repeating it #" << repeats << " in"
                 << pauseMs << "ms";
        // The condition never holds, so this is a pause that only the deadline or a stop ends.
        waitUntil([] { return false; }, pauseMs, true);
        if (m_stopRequested)
            break;
        // Cleared so that the next turn of the loop makes a new attempt.
        setLastError(ZK::Error());
    }
    // A stop that cut the run before any error was recorded is reported as a stop.
    if (m_stopRequested && lastError().isOk() && m_bytesUploaded < m_bytesTotal)
        setLastError(kStopped);

    file.close();
    m_file = nullptr;
    {
        // The client pointer is cleared before the client goes out of scope, so a later stop()
        // posts nothing to it.
        QMutexLocker locker(&m_loopMutex);
        m_client = nullptr;
    }
    {
        QMutexLocker locker(&m_resultMutex);
        // A failed run leaves videoId() empty; m_lastVideoId keeps the announced id.
        if (m_lastError.isError())
            m_videoId.clear();
    }
    {
        QMutexLocker locker(&m_loopMutex);
        m_loop = nullptr;
    }
    // Sent on every run, successful or not, just before uploadFinished().
    emitProgress(1.0, tr("Upload completed"));
    emit uploadFinished();
}

void ZKVideoUploader::emitProgress(double fraction, const QString &text)
{
    emit progress(fraction, text);
}

ZK::Error ZKVideoUploader::initUpload(bool *repeatUseless)
{
    emitProgress(0.0, tr("Initializing upload"));
    {
        QMutexLocker locker(&m_resultMutex);
        m_uploadCompleted = false;
    }
    const QFileInfo info(m_filePath);
    // The size is the one run() read when it opened the file.
    const qint64 size = m_bytesTotal;
    // An empty file has nothing to probe; it is announced with no parts.
    double durationS = 0.0;
    if (size > 0) {
        durationS = ZKVideoDecoderBase::probeDuration(info.absoluteFilePath());
        if (durationS < 0) {
            // The file itself is at fault: repeating would change nothing.
            *repeatUseless = true;
            const ZK::Error error(tr("Failed to get video duration, possible corrupted video file"), 1);
            ZKLOG(0) << "Init upload returning:" << error.code << " " << error.message;
            return error;
        }
    }
    QString sessionId = m_session ? m_session->sessionId() : QString();

    ZKNetRequest request;
    request.action = QStringLiteral("videoInitUpload");
    const QString fileName = info.fileName();
    // The text after the last dot: "clip.tar.MP4" gives "MP4", and a name without a dot gives an
    // empty extension.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    request.params.insert(QStringLiteral("file_extension"), dot >= 0 ? fileName.mid(dot + 1) : QString());
    request.params.insert(QStringLiteral("path"), info.absoluteFilePath());
    request.params.insert(QStringLiteral("file_size"), QString::number(size));
    request.params.insert(QStringLiteral("file_type"), QStringLiteral("video/mp4"));
    request.params.insert(QStringLiteral("md5"), fileMd5Hex(m_filePath));
    request.params.insert(QStringLiteral("duration"), QString::number(durationS, 'f', 2));
    request.params.insert(QStringLiteral("sessid"), sessionId);
    request.params.insert(QStringLiteral("part_count"), QString::number(partCount(size)));

    // After a stop, or when no reply arrives, the reply is empty, so the id check below fails.
    const ZKNetResponse reply = callService(request);
    const QString uploadId = reply.values.value(QStringLiteral("upload_id"));
    const QString videoId = reply.values.value(QStringLiteral("video_id"));
    bool numeric = false;
    const qint64 completed = reply.values.value(QStringLiteral("upload_completed")).toLongLong(&numeric);
    {
        QMutexLocker locker(&m_resultMutex);
        m_uploadId = uploadId;
        m_videoId = videoId;
        m_lastVideoId = videoId;
        m_uploadCompleted = numeric && completed != 0;
    }
    // When the service has no complete upload, the resume point is capped at the file size. For a
    // 12582912-byte file, 3 counted parts give 10485760, but 10 counted parts give 12582912.
    if (numeric && completed != 0) {
        m_confirmedBytes = size;
    } else {
        const qint64 counted = reply.values.value(QStringLiteral("uploaded_part_count")).toLongLong();
        m_confirmedBytes = std::min(resumeOffset(counted), size);
    }
    m_bytesUploaded = m_confirmedBytes;

    ZK::Error result;
    // Both ids are needed, because every part request names them.
    if (uploadId.isEmpty() || videoId.isEmpty())
        result = ZK::Error(tr("Failed to retrieve upload and video ids") + QStringLiteral("\nDetails:")
                               + reply.errorText(),
                           1);
    ZKLOG(0) << "Init upload returning:" << result.code << " " << result.message;
    return result;
}

ZKNetResponse ZKVideoUploader::callService(const ZKNetRequest &request)
{
    // Once a stop is requested, no new request is sent.
    if (m_stopRequested)
        return ZKNetResponse();
    const int requestId = m_client->sendRequest(request);
    // Published so that the queued call from stop() can abort this request.
    m_currentRequestId = requestId;
    // A stop that came before the id was known cuts the request here.
    if (m_stopRequested)
        m_client->abortRequest(requestId);
    m_client->waitForRequest(requestId);
    // Cleared so that a stop arriving later finds nothing to abort.
    m_currentRequestId = 0;
    ZKNetResponse reply;
    // The reply comes from the client's record of the request; without a record it stays empty.
    if (const ZKNetRequestInfo *record = m_client->requestInfo(requestId))
        reply = record->response;
    return reply;
}

ZK::Error ZKVideoUploader::uploadParts()
{
    if (!m_file || !m_file->isOpen())
        return ZK::Error(QStringLiteral("File is not opened"), 1);
    emitProgress(0.0, tr("Uploading file"));
    const qint64 size = m_bytesTotal;
    // Resumes at the start of the part that holds the confirmed point: 10485760 / 5242880 + 1 = 3,
    // which starts at 10485760.
    qint64 partNumber = m_confirmedBytes / kPartSize + 1;
    qint64 offset = partOffset(partNumber);
    // Bytes beyond the start of that part count as unconfirmed until it is stored again.
    m_confirmedBytes = offset;
    m_bytesUploaded = offset;
    QString uploadId;
    QString videoId;
    {
        QMutexLocker locker(&m_resultMutex);
        uploadId = m_uploadId;
        videoId = m_videoId;
    }
    while (offset < size) {
        if (m_stopRequested)
            return kStopped;
        QByteArray part;
        // The last part is shorter: 12582912 − 10485760 = 2097152 bytes. An empty read ends the
        // attempt with an error.
        if (!m_file->seek(offset) || (part = m_file->read(std::min(kPartSize, size - offset))).isEmpty())
            return ZK::Error(tr("Failed to read file"), 1);

        ZKNetRequest request;
        request.action = QStringLiteral("videoGetUploadUrl");
        request.params.insert(QStringLiteral("sessid"), m_session ? m_session->sessionId() : QString());
        request.params.insert(QStringLiteral("upload_id"), uploadId);
        request.params.insert(QStringLiteral("video_id"), videoId);
        request.params.insert(QStringLiteral("part_number"), QString::number(partNumber));
        request.params.insert(QStringLiteral("part_size"), QString::number(part.size()));
        request.params.insert(QStringLiteral("part_md5"), md5Hex(part));
        // Without a reply the URL is empty; putPart() then fails with "Invalid upload URL".
        const QString url = callService(request).values.value(QStringLiteral("upload_url"));
        ZKLOG(0) << "videoGetUploadUrl returned url:" << displayUrl(url);

        const ZK::Error result = putPart(url, part);
        if (result.isError()) {
            // Progress drops back to the confirmed point, because the bytes of the failed part
            // were not stored.
            m_bytesUploaded = m_confirmedBytes;
            return result;
        }
        // Confirmed only after putPart() has accepted the status and the ETag.
        m_confirmedBytes = offset + part.size();
        m_bytesUploaded = m_confirmedBytes;
        ++partNumber;
        // After the last, shorter part this moves past the size, which ends the loop.
        offset += kPartSize;
    }
    return ZK::Error();
}

// ---- one part

bool ZKVideoUploader::parseUploadUrl(const QString &url, PutTarget &target)
{
    const QString schemeText = QStringLiteral("https://");
    if (!url.startsWith(schemeText, Qt::CaseInsensitive))
        return false;
    const QString rest = url.mid(schemeText.size());
    qsizetype end = rest.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0)
            end = std::min(end, at);
    }
    QString authority = rest.left(end);
    QString path = rest.mid(end);
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        path.truncate(hash);
    // User information before the last '@' is dropped, which leaves "host:8443".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    // QUrl checks only the authority, in strict mode; the path is kept as the URL's own text and
    // is never re-encoded.
    const QUrl parsed(QStringLiteral("https://") + authority + QLatin1Char('/'), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    target.host = parsed.host();
    // Without a port in the URL, QUrl returns the default 443.
    target.port = quint16(parsed.port(kDefaultTlsPort));
    target.hostField = authority;
    // An empty path becomes "/", and a path that starts with a query ("?x=1") becomes "/?x=1".
    if (path.isEmpty())
        path = QStringLiteral("/");
    else if (path.startsWith(QLatin1Char('?')))
        path.prepend(QLatin1Char('/'));
    target.target = path.toUtf8();
    return true;
}

QString ZKVideoUploader::displayUrl(const QString &url)
{
    QUrl parsed(url);
    parsed.setQuery(QString());
    parsed.setFragment(QString());
    parsed.setUserInfo(QString());
    return parsed.toString();
}

QByteArray ZKVideoUploader::requestHead(const PutTarget &target, qint64 contentLength)
{
    QByteArray head;
    head += "PUT " + target.target + " HTTP/1.1\r\n";
    head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += "Connection: Keep-Alive\r\n";
    head += "Accept-Language: en-US,*\r\n";
    head += "User-Agent: Mozilla/5.0\r\n";
    // The server may answer "100 Continue" before the body; putPart() waits for that after the
    // first slice.
    head += "Expect: 100-continue\r\n";
    head += "Host: " + target.hostField.toUtf8() + "\r\n";
    // The blank line ends the head; the part's bytes follow right after it in the same buffer.
    head += "\r\n";
    return head;
}

ZKVideoUploader::PartReply ZKVideoUploader::parsePartReply(const QByteArray &bytes)
{
    PartReply reply;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Blank lines between heads are skipped.
        while (pos < bytes.size() && (bytes.at(pos) == '\r' || bytes.at(pos) == '\n'))
            ++pos;
        // A head ends at whichever comes first, "\r\n\r\n" or a bare "\n\n".
        qsizetype end = bytes.indexOf("\r\n\r\n", pos);
        qsizetype endLength = 4;
        const qsizetype bareEnd = bytes.indexOf("\n\n", pos);
        if (bareEnd >= 0 && (end < 0 || bareEnd < end)) {
            end = bareEnd;
            endLength = 2;
        }
        // A head that is not yet complete leaves complete false, so the caller keeps reading.
        if (end < 0)
            return reply;
        // The lines still hold their '\r'; trimmed() removes it below.
        const QList<QByteArray> lines = bytes.mid(pos, end - pos).split('\n');
        pos = end + endLength;
        if (lines.isEmpty())
            continue;
        const QList<QByteArray> statusParts = lines.first().trimmed().split(' ');
        // Bytes that do not start with a status line end the parse as incomplete.
        if (statusParts.size() < 2 || !statusParts.first().startsWith("HTTP/"))
            return reply;
        bool ok = false;
        const int status = statusParts.at(1).toInt(&ok);
        if (!ok)
            return reply;
        // Interim 1xx heads are skipped, so the reply is the first head after them.
        if (status >= 100 && status < 200) {
            if (status == 100)
                reply.continued = true;
            continue;
        }
        reply.status = status;
        const QByteArray statusLine = lines.first().trimmed();
        // The reason phrase starts after the second space: "HTTP/1.1 404 Not Found" gives "Not
        // Found".
        const qsizetype reasonStart = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
        if (reasonStart > 0)
            reply.reason = QString::fromLatin1(statusLine.mid(reasonStart + 1)).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // The header name is compared case-insensitively; other headers are ignored.
            if (colon <= 0 || line.left(colon).trimmed().toLower() != "etag")
                continue;
            QString value = QString::fromLatin1(line.mid(colon + 1));
            // A weak tag W/"ab12" becomes W/ab12 once the quotes are removed, and then "ab12".
            // Only the first non-empty ETag is kept.
            value.remove(QLatin1Char('"'));
            value = value.trimmed();
            if (value.startsWith(QLatin1String("W/")))
                value = value.mid(2).trimmed();
            if (!value.isEmpty() && reply.etag.isEmpty())
                reply.etag = value;
        }
        // Any body after the final head is not read.
        reply.complete = true;
        return reply;
    }
    return reply;
}

ZK::Error ZKVideoUploader::putPart(const QString &url, const QByteArray &part)
{
    if (m_stopRequested)
        return kStopped;

    PutTarget target;
    const bool usable = parseUploadUrl(url, target);
    // With an unusable URL the connect loop below never runs, and the error text is already set.
    const QByteArray head = usable ? requestHead(target, part.size()) : QByteArray();
    const QByteArray request = head + part;

    // Connecting.
    QSslSocket socket;
    // Published so that onBytesWritten() can check the socket's buffers.
    m_socket = &socket;
    // Both signals quit the loop, so the waits below check their conditions again.
    connect(&socket, &QSslSocket::encrypted, m_loop, &QEventLoop::quit);
    connect(&socket, &QSslSocket::readyRead, m_loop, &QEventLoop::quit);
    // The socket is the context object, so these run in the upload thread, and they stop when the
    // socket is destroyed.
    connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, [this](qint64 n) { onBytesWritten(n); });
    connect(&socket, &QSslSocket::bytesWritten, &socket, [this](qint64 n) { onBytesWritten(n); });
    connect(&socket, &QSslSocket::disconnected, &socket, [this] { onSslSocketDisconnected(); });
    connect(&socket, &QSslSocket::errorOccurred, &socket,
            [this](QAbstractSocket::SocketError error) { onSslSocketError(error); });
    bool connected = false;
    QString errorText = usable ? QString() : tr("Invalid upload URL");
    // Up to 5 tries, each allowed 30000 ms for the handshake; abort() clears whatever the previous
    // try left behind.
    for (int attempt = 0; usable && attempt < kConnectAttempts && !m_stopRequested; ++attempt) {
        socket.abort();
        socket.connectToHostEncrypted(target.host, target.port);
        waitUntil([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; },
                  kHandshakeTimeoutMs, true);
        if (socket.isEncrypted()) {
            connected = true;
            break;
        }
        errorText = socket.errorString();
        ZKLOG(0) << "Failed to connect to the server:" << target.host << "  error:" << errorText << "  Retry:"
                 << attempt << "/" << kConnectAttempts;
    }
    ZK::Error result;
    if (!connected) {
        m_socket = nullptr;
        if (m_stopRequested)
            return kStopped;
        return ZK::Error(tr("Failed to connect to server:") + errorText + QStringLiteral("  Server:")
                             + target.host,
                         1);
    }

    // Writing.
    QByteArray received;
    qint64 written = 0;
    // Progress leaves out the head's bytes. With a 300-byte head, 32768 written bytes add 32468 to
    // the confirmed point.
    const qint64 headSize = head.size();
    const qint64 total = request.size();
    bool firstSlice = true;
    while (written < total) {
        // A full part and its head fill 161 slices of 32768 bytes.
        const qint64 sliceSize = std::min<qint64>(kSliceSize, total - written);
        // The socket may accept fewer bytes than offered; only the accepted bytes advance the
        // write position.
        const qint64 accepted = socket.write(request.constData() + written, sliceSize);
        if (accepted > 0) {
            written += accepted;
            m_bytesUploaded = m_confirmedBytes + std::max<qint64>(0, written - headSize);
        }
        // Until everything is on the wire; a report every 500 ms meanwhile.
        QDeadlineTimer nextReport(kProgressIntervalMs);
        // The wait lasts until both buffers are empty or the connection has dropped. Each 500 ms
        // timeout sends a progress report and starts the wait again; a stop ends the waiting.
        while (!waitUntil(
            [&] {
                return (socket.bytesToWrite() == 0 && socket.encryptedBytesToWrite() == 0)
                       || socket.state() != QAbstractSocket::ConnectedState;
            },
            int(std::max<qint64>(1, nextReport.remainingTime())), true)) {
            if (m_stopRequested)
                break;
            emitProgressSignal();
            nextReport = QDeadlineTimer(kProgressIntervalMs);
        }
        // A failed write is recorded as 0 bytes, so the window keeps its timing.
        addSpeedSample(qint32(std::max<qint64>(0, accepted)));
        if (socket.state() != QAbstractSocket::ConnectedState || accepted < 0) {
            result = ZK::Error(tr("Write failed: ") + socket.errorString(), 1);
            break;
        }
        // The first slice carries the whole head, so the server can answer it before the rest of
        // the body is written.
        if (firstSlice) {
            firstSlice = false;
            // Waits up to g_continueWaitMs for any reply bytes, 30000 ms by default.
            waitUntil([&] { return socket.bytesAvailable() > 0; }, g_continueWaitMs, true);
            if (m_stopRequested) {
                result = kStopped;
                break;
            }
            received += socket.readAll();
            // The interim answer is optional: writing goes on either way and
            // the final reply decides.
            if (!parsePartReply(received).continued)
                ZKLOG(0) << "Didn't receive 'Continue' from remote server";
        }
        emitProgressSignal();
        if (written >= total) {
            ZKLOG(0) << "All data for this batch has been written " << written << "/" << total;
            break;
        }
        if (m_stopRequested) {
            result = kStopped;
            break;
        }
    }

    // The reply: until its final head is complete.
    if (result.isOk()) {
        received += socket.readAll();
        // Reads until the final head is complete or the connection closes, for at most 30000 ms.
        waitUntil(
            [&] {
                received += socket.readAll();
                return parsePartReply(received).complete || socket.state() == QAbstractSocket::UnconnectedState;
            },
            kReplyTimeoutMs, true);
        received += socket.readAll();
        const PartReply reply = parsePartReply(received);
        // A complete reply is judged even after a stop: a stored part still counts.
        if (m_stopRequested && !reply.complete) {
            result = kStopped;
        } else if (!reply.complete) {
            result = ZK::Error(
                tr("Connection problem: %1 (%2)").arg(socket.errorString()).arg(int(socket.error())), 2);
        } else if (reply.status < 200 || reply.status >= 300) {
            // Whatever its ETag says, a failure status means the part was not stored.
            result = ZK::Error(QStringLiteral("Storage replied %1 %2").arg(reply.status).arg(reply.reason).trimmed(), 2);
        } else if (reply.etag.compare(md5Hex(part), Qt::CaseInsensitive) != 0) {
            result = ZK::Error(QStringLiteral("MD5 missmatch"), 2);
        }
    }
    ZKLOG(0) << "TCP error:" << int(socket.error()) << " " << socket.errorString();
    ZKLOG(0) << "Upload data returned:" << result.code << " " << result.message;
    // With no arguments this cuts every signal connection, so abort() no longer wakes the loop or
    // calls the handlers. m_socket is cleared before the socket is destroyed.
    socket.disconnect();
    socket.abort();
    m_socket = nullptr;
    return result;
}

void ZKVideoUploader::onBytesWritten(qint64 bytes)
{
    Q_UNUSED(bytes)
    if (m_stopRequested || (m_socket && m_socket->encryptedBytesToWrite() == 0 && m_socket->bytesToWrite() == 0))
        wake();
}

void ZKVideoUploader::onSslSocketDisconnected()
{
    wake();
}

void ZKVideoUploader::onSslSocketError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    wake();
}

// ---- progress and speed

void ZKVideoUploader::addSpeedSample(qint32 bytes)
{
    QMutexLocker locker(&m_speedMutex);
    const double now = nowSeconds();
    // Samples older than 10 s are dropped before the new one is added.
    while (!m_speedSamples.isEmpty() && now - m_speedSamples.first().timeS > kSpeedWindowS)
        m_speedSamples.removeFirst();
    m_speedSamples.append({bytes, now});
}

double ZKVideoUploader::speed()
{
    QMutexLocker locker(&m_speedMutex);
    const double now = nowSeconds();
    while (!m_speedSamples.isEmpty() && now - m_speedSamples.first().timeS > kSpeedWindowS)
        m_speedSamples.removeFirst();
    double sum = 0.0;
    for (const SpeedSample &sample : std::as_const(m_speedSamples))
        sum += sample.bytes;
    // The sum is always divided by the full 10 s window. 3276800 bytes in the window give 327680
    // B/s, shown as 320 KB/s, even when the run began only 2 s ago.
    return sum / kSpeedWindowS;
}

void ZKVideoUploader::emitProgressSignal()
{
    const qint64 total = m_bytesTotal;
    // Scaled by 0.99, so the bar reaches 1.0 only when run() ends: 2621440 of 5242880 bytes shows
    // 0.495.
    const double fraction = total > 0 ? double(m_bytesUploaded) / double(total) * kProgressShare : 0.0;
    emit progress(fraction, tr("Uploading file") + QStringLiteral(" ( %1 KB/s )...").arg(qint64(speed() / 1024)));
}
