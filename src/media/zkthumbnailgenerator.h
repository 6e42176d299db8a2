#pragma once

#include <QCache>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThreadPool;

// Small pictures of chosen instants of a video, each made by one run of the
// ffmpeg program on a task of the global thread pool. Results are kept in a
// least-recently-used cache of 50 entries keyed by the instant rounded down to
// the time step. Lives in, and is used from, the interface thread.
//
// At most two ffmpeg children run at a time, each with its time limit; the
// other requests wait, and the newest waiting request starts first (the
// pointer rests where it was asked last). A waiting request whose entry has
// left the cache is dropped without a task and without thumbReady(). An entry
// whose child ran out of time is made again when it is asked for again.
//
// The time limit is generous: on a busy machine one child takes seconds (most
// of it the program's start and the decoding from the key frame before the
// instant), and a picture given up for lost is a preview the user never sees.
// What keeps a long limit from piling work up is the cap on children and,
// with the queue policy NewestOnly, that a new request drops the ones still
// waiting. Children of a video that is no longer the generator's (or of a
// destroyed generator) are ended at once.
//
// A task works on its own copy of the request and hands the result back with
// its future; only the interface thread touches the cached entries. So an entry
// may leave the cache (or the generator may be destroyed) while its task runs.
class ZKThumbnailGenerator : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QString videoPath;  // the video file at the time of the request
        int time = -1;      // whole seconds, rounded down to the time step; the cache key
        int width = 128;    // wanted picture width in pixels
        int rotation = 0;   // degrees to rotate the picture by
        QImage image;       // the result; null when none could be made
        bool done = false;  // set when the task has finished
        bool timedOut = false; // the child ran out of time: asking again tries again
    };

    // What becomes of the requests still waiting for a child when a new one
    // comes: all are made in turn (newest first), or only the newest is kept
    // (one pointer resting on one place at a time; the dropped ones leave the
    // cache without thumbReady() and are made when asked for again).
    enum class QueuePolicy { MakeAll, NewestOnly };

    static constexpr int kCacheSize = 50;
    static constexpr int kProcessTimeoutMs = 60000;
    static constexpr int kMaxRunningTasks = 2;
    // How often a task looks whether its child is still wanted.
    static constexpr int kCancelPollMs = 50;

    // The time limit of each ffmpeg child, kProcessTimeoutMs unless a test
    // sets another (a machine too busy for the real limit would make the
    // results of a test depend on its speed).
    static int processTimeoutMs();
    static void setProcessTimeoutMs(int ms);
    // The threads that wait for the children (one per core, at least
    // kMaxRunningTasks). A wait holds its thread for as long as the child
    // runs: on the global pool, which has only as many threads as the
    // machine has cores, two children would hold up every other background
    // task of the program on a two-core machine.
    static QThreadPool *threadPool();

    explicit ZKThumbnailGenerator(QObject *parent = nullptr);
    ~ZKThumbnailGenerator() override;

    int timeStep() const { return m_timeStep; }
    // Seconds; a step below 1 is taken as 1.
    void setTimeStep(int seconds);

    QString videoFile() const { return m_videoFile; }
    // A different path empties the cache and ends the children of the old one.
    void setVideoFile(const QString &path);

    QueuePolicy queuePolicy() const { return m_queuePolicy; }
    void setQueuePolicy(QueuePolicy policy) { m_queuePolicy = policy; }

    // Answers by thumbReady(), at once for a finished cached entry with a
    // picture, else when the entry's task ends.
    void requestThumbnail(int time, int width, int rotation);

    // The cached entry of the time rounded down to the step, or null; a hit
    // makes the entry the most recently used. Valid until the next request or
    // video change.
    Entry *cachedEntry(int time);

    // Set when the pictures of a task are no longer wanted: its child is
    // ended within kCancelPollMs.
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    // Makes the picture of one request; runs on a pool thread and touches
    // nothing but its arguments and the temporary-file registry.
    static Entry generateThumbnail(Entry entry, const QString &ffmpegPath, int timeoutMs = kProcessTimeoutMs,
                                   CancelFlag cancel = {});

    // Requests waiting for a free child, and tasks running (for tests).
    int waitingCount() const { return int(m_waiting.size()); }
    int runningCount() const { return m_running; }

signals:
    void thumbReady(int time);

private slots:
    void onProcessingFinished();

private:
    // A task not yet reported, the cached entry it fills and what it was
    // asked for; the entry pointer is only used while the cache holds the key.
    struct Pending
    {
        QFutureWatcher<Entry> *watcher = nullptr;
        Entry *entry = nullptr;
        Entry request;
    };

    int key(int time) const;
    // NewestOnly: every waiting request except the one of the key leaves.
    void dropWaitingExcept(int key);
    void enqueue(int key, Entry *entry);
    void startWaiting();
    void startTask(int key, Entry *entry);

    int m_timeStep = 1;
    QString m_ffmpegPath;
    QString m_videoFile;
    QCache<int, Entry> m_cache{kCacheSize};
    QHash<int, Pending> m_pending;
    // Requests without a task yet, oldest first; an entry pointer is valid
    // while the cache holds its key (a new entry of the key replaces it here).
    QList<QPair<int, Entry *>> m_waiting;
    // Tasks started and not yet reported, of this and of earlier videos.
    int m_running = 0;
    QueuePolicy m_queuePolicy = QueuePolicy::MakeAll;
    // Shared with the tasks of the current video.
    CancelFlag m_cancel;

    static std::atomic<int> s_processTimeoutMs;
};
