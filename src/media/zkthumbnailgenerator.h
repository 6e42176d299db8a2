#pragma once

#include <QCache>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

// Small pictures of chosen instants of a video, each made by one run of the
// ffmpeg program on a task of the global thread pool. Results are kept in a
// least-recently-used cache of 50 entries keyed by the instant rounded down to
// the time step. Lives in, and is used from, the interface thread.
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
    };

    static constexpr int kCacheSize = 50;
    static constexpr int kProcessTimeoutMs = 2000;

    explicit ZKThumbnailGenerator(QObject *parent = nullptr);
    ~ZKThumbnailGenerator() override;

    int timeStep() const { return m_timeStep; }
    // Seconds; a step below 1 is taken as 1.
    void setTimeStep(int seconds);

    QString videoFile() const { return m_videoFile; }
    // A different path empties the cache.
    void setVideoFile(const QString &path);

    // Answers by thumbReady(), at once for a finished cached entry with a
    // picture, else when the entry's task ends.
    void requestThumbnail(int time, int width, int rotation);

    // The cached entry of the time rounded down to the step, or null; a hit
    // makes the entry the most recently used. Valid until the next request or
    // video change.
    Entry *cachedEntry(int time);

    // Makes the picture of one request; runs on a pool thread and touches
    // nothing but its arguments and the temporary-file registry.
    static Entry generateThumbnail(Entry entry, const QString &ffmpegPath);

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

    int m_timeStep = 1;
    QString m_ffmpegPath;
    QString m_videoFile;
    QCache<int, Entry> m_cache{kCacheSize};
    QHash<int, Pending> m_pending;
};
