#pragma once

#include "zkerror.h"
#include "zkfilecache.h"
#include "zkfileinterface.h"

#include <QMutex>
#include <QUrl>

#include <atomic>

class QAbstractSocket;
class ZKSocketPool;

// The byte source of a media file on a web server. A worker thread downloads
// the file from start to end with HTTP/1.1 range requests into a local cache
// file (with its ".seg" index); reads are served from the cache file and wait
// while their bytes are not there yet. A read far from the download position
// moves the download there. A cache that holds the whole file opens without
// any network access; a partial one continues where it stopped.
class ZKonlineFileSocket : public ZKFileInterface
{
    Q_OBJECT

public:
    // A read further than this beyond the download position moves it.
    static constexpr qint64 kSeekAheadBytes = 3145728;
    // A moved download starts this far before the read position.
    static constexpr qint64 kSeekBackBytes = 524288;
    static constexpr int kPoolConnections = 5;
    static constexpr int kProbeReplyLimitMs = 5000;
    // Back-off after a request that brought no data, doubling up to the
    // maximum; data resets it.
    static constexpr int kRetryFirstMs = 100;
    static constexpr int kRetryMaxMs = 5000;

    ZKonlineFileSocket();
    // Asks the worker to stop and waits for it; then the cache saves its index.
    ~ZKonlineFileSocket() override;

    int type() override;
    // Opens the cache file and starts the worker; waits until the worker has
    // probed the server (or found the cache complete). False when the worker
    // runs already, the cache file cannot be opened or the probe failed
    // (lastError()).
    bool open(const ZKVideoSource &source, const QString &cachePath) override;
    // The worker runs.
    bool isOpen() override;
    // Asks the worker to stop; cached bytes stay readable.
    bool close() override;
    qint64 size() override;
    // The whole range [pos, endPos] (endPos cut to the last byte) or false.
    // Waits while it is not cached; false on cancelWait(), on a stop or when
    // the range lies beyond the end. With out null only the answer is given.
    bool read(qint64 pos, qint64 endPos, QByteArray *out) override;
    void cancelWait() override;
    QList<ZKByteRange> segments() override;

    ZKByteRange nextMissingRange(qint64 pos) const;
    bool isCompletelyCached() const;
    qint64 downloadPos() const { return m_downloadPos; }
    ZK::Error lastError() const;

    // Where a read at pos moves the download that stands at downloadPos; -1
    // when the read waits for it instead. overlapping: the cached ranges that
    // overlap [pos, downloadPos] when pos lies before the download.
    static qint64 seekTargetFor(qint64 pos, qint64 downloadPos, const QList<ZKByteRange> &overlapping);
    // The GET request for the bytes [from, to] (no Range line when from is
    // -1); the host goes to *host when given.
    static QByteArray buildRequest(const QUrl &url, QString *host, qint64 from, qint64 to);
    // The URL for logs and error texts: without its query (the signature),
    // user information and fragment.
    static QString displayUrl(const QUrl &url);
    // Makes the decoder read online sources through this class.
    static void registerWithDecoder();

signals:
    void openDone();
    void completelyCached(const QString &cachePath);

protected:
    void run() override;

private:
    enum class Received { Nothing, Data, Complete };

    void setLastError(const QString &message, int code);
    // Up to five tries, processing the worker's events between them.
    QAbstractSocket *takeSocket(ZKSocketPool &pool);
    bool probe(ZKSocketPool &pool);
    // One range request over the socket, writing what arrives.
    Received download(QAbstractSocket *socket, const ZKByteRange &missing);
    // Sleeps the back-off in short slices; a stop or a seek ends it early.
    void pause(int durationMs);

    mutable QMutex m_errorMutex;
    ZK::Error m_lastError; // guarded by m_errorMutex
    QUrl m_url;
    std::atomic<qint64> m_sizeBytes{0};
    std::atomic<qint64> m_downloadPos{0};
    std::atomic<bool> m_seekRequested{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_cancelWait{false};
    // The worker's answer to open(), set before openDone: the download that
    // follows at once may set an error before open() gets to look.
    std::atomic<bool> m_openSucceeded{false};
    std::atomic<qint64> m_seekTarget{0};
    ZKFileCache m_cache;
};
