#pragma once

#include "zkerror.h"
#include "zknetresponse.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class QEventLoop;
class QFile;
class QSslSocket;
class ZKNetInterface;
class ZKSession;
struct ZKNetRequest;

// Uploads one local video file to the online service in parts of 5 MiB. The
// upload is announced ("videoInitUpload", whose reply also tells how far an
// earlier attempt got), every part gets a pre-signed URL ("videoGetUploadUrl")
// and goes there with its own HTTP/1.1 PUT over TLS ("Expect: 100-continue"),
// written in slices of 32768 bytes; a part counts only when the reply's ETag
// equals the part's MD5 and its status is a success (2xx). A failed attempt is
// repeated from the point the service reports, after a pause that doubles with
// every failure in a row (1 s, 2 s, 4 s, ...); after kMaxFailedAttempts
// attempts in a row that confirm no new part the run ends with the last
// failure. Every run ends with progress 1.0 and uploadFinished().
//
// The owner starts it from any thread and reads the result (lastError, the
// ids, the completed flag) after uploadFinished(). The run waits for its
// socket in an event loop of the upload thread; stop() wakes it from any
// thread.
class ZKVideoUploader : public QThread
{
    Q_OBJECT

public:
    static constexpr qint64 kPartSize = 5242880;
    static constexpr int kSliceSize = 32768;
    static constexpr quint16 kDefaultTlsPort = 443;
    static constexpr int kConnectAttempts = 5;
    static constexpr int kHandshakeTimeoutMs = 30000;
    static constexpr int kContinueWaitSteps = 300;
    static constexpr int kContinueWaitStepMs = 100;
    static constexpr int kReplyTimeoutMs = 30000;
    static constexpr int kProgressIntervalMs = 500;
    static constexpr int kRepeatPauseMs = 1000;
    static constexpr int kMaxRepeatPauseMs = 30000;
    static constexpr int kMaxFailedAttempts = 5;
    static constexpr double kSpeedWindowS = 10.0;
    static constexpr double kProgressShare = 0.99;

    explicit ZKVideoUploader(QObject *parent = nullptr);
    // Stops a run and waits for it.
    ~ZKVideoUploader() override;

    // Checks and starts a run; false with the reason in lastError().
    bool startUpload(const QString &filePath, ZKSession *session);
    // Requests a stop; the run ends at its next check. Does not wait. Any thread.
    void stop();
    bool isStopRequested() const { return m_stopRequested.load(); }

    // Read after uploadFinished().
    ZK::Error lastError() const;
    QString uploadId() const;
    // "video_id" of the last announce; empty after a failed run.
    QString videoId() const;
    // The same, kept after a failed run.
    QString lastVideoId() const;
    // The service said the upload was already complete.
    bool uploadCompleted() const;

    qint64 bytesUploaded() const { return m_bytesUploaded.load(); }
    qint64 bytesTotal() const { return m_bytesTotal.load(); }
    // Bytes per second over the last ten seconds.
    double speed();

    // The number of parts of a file of that size.
    static qint64 partCount(qint64 fileSize);
    // Where part number n (from 1) starts, in 64 bits.
    static qint64 partOffset(qint64 partNumber);
    // The byte count an announce reply sets: the last counted part is sent again.
    static qint64 resumeOffset(qint64 uploadedPartCount);

    // An upload URL taken apart for the PUT: https only; the port of the URL
    // (443 without one); the target is the URL text after the authority, byte
    // for byte. False when the URL cannot be used.
    struct PutTarget
    {
        QString host;
        quint16 port = kDefaultTlsPort;
        QString hostField; // the "Host" value: host, with ":port" when the URL gave one
        QByteArray target;
    };
    static bool parseUploadUrl(const QString &url, PutTarget &target);
    // The URL for the log: without user information, query and fragment.
    static QString displayUrl(const QString &url);
    // The request head of one part.
    static QByteArray requestHead(const PutTarget &target, qint64 contentLength);

    // A part's reply as received so far. complete: the final (non-1xx) head
    // has arrived; continued: a "100 Continue" came before it.
    struct PartReply
    {
        bool complete = false;
        bool continued = false;
        int status = 0;
        QString reason; // the reason phrase of the status line
        QString etag; // quotes removed, trimmed; empty when none
    };
    static PartReply parsePartReply(const QByteArray &bytes);

    // The pause of the continue wait, for the tests (300 steps of 100 ms).
    static void setContinueWaitMs(int milliseconds);
    // The first pause before a failed attempt is repeated, for the tests
    // (1000 ms); later pauses double it up to kMaxRepeatPauseMs.
    static void setRepeatPauseMs(int milliseconds);

signals:
    void progress(double fraction, const QString &text);
    void uploadFinished();

public slots:
    void emitProgressSignal();

private slots:
    // Called in the upload thread by its socket; each ends the socket wait
    // when its condition holds.
    void onBytesWritten(qint64 bytes);
    void onSslSocketDisconnected();
    void onSslSocketError(QAbstractSocket::SocketError error);

protected:
    void run() override;

private:
    // Sends the request with the run's client and waits; the reply, empty
    // when none arrived (or a stop cut it).
    ZKNetResponse callService(const ZKNetRequest &request);
    // *repeatUseless: the failure lies in the file, not the connection.
    ZK::Error initUpload(bool *repeatUseless);
    ZK::Error uploadParts();
    ZK::Error putPart(const QString &url, const QByteArray &part);
    // Ends the current wait of the upload thread (any thread).
    void wake();
    // Waits in the upload thread's loop until done() holds, the time is up
    // (timeoutMs < 0: never) or, with stopEnds, a stop is requested. Returns
    // whether done() holds.
    template <typename Done>
    bool waitUntil(Done done, int timeoutMs, bool stopEnds);
    void addSpeedSample(qint32 bytes);
    void setLastError(const ZK::Error &error);
    void emitProgress(double fraction, const QString &text);

    struct SpeedSample
    {
        qint32 bytes = 0;
        double timeS = 0.0;
    };

    QString m_filePath;
    ZKSession *m_session = nullptr;
    QString m_serverUrl;

    mutable QMutex m_resultMutex;
    ZK::Error m_lastError;
    QString m_uploadId;
    QString m_videoId;
    QString m_lastVideoId;
    bool m_uploadCompleted = false;

    std::atomic<qint64> m_bytesUploaded{0};
    std::atomic<qint64> m_bytesTotal{0};
    // Bytes of the parts the service confirmed (the resume point included).
    qint64 m_confirmedBytes = 0;
    std::atomic<bool> m_stopRequested{false};

    QMutex m_speedMutex;
    QList<SpeedSample> m_speedSamples;

    // Upload thread only, during a run.
    QFile *m_file = nullptr;
    ZKNetInterface *m_client = nullptr; // written under m_loopMutex
    std::atomic<int> m_currentRequestId{0};
    QSslSocket *m_socket = nullptr;
    // The loop of the upload thread's waits; guarded by m_loopMutex for wake().
    QMutex m_loopMutex;
    QEventLoop *m_loop = nullptr;
};
