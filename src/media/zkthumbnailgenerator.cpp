#include "zkthumbnailgenerator.h"

#include "pwffmpegwrapper.h"
#include "zklogstream.h"
#include "zktempfiles.h"
#include "zkutils.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {
const char *const kTimeProperty = "thumbnailTime";
}

std::atomic<int> ZKThumbnailGenerator::s_processTimeoutMs{ZKThumbnailGenerator::kProcessTimeoutMs};

int ZKThumbnailGenerator::processTimeoutMs()
{
    return s_processTimeoutMs.load();
}

void ZKThumbnailGenerator::setProcessTimeoutMs(int ms)
{
    s_processTimeoutMs.store(qMax(1, ms));
}

QThreadPool *ZKThumbnailGenerator::threadPool()
{
    static QThreadPool *const pool = [] {
        static QThreadPool instance;
        instance.setMaxThreadCount(qMax(kMaxRunningTasks, QThread::idealThreadCount()));
        return &instance;
    }();
    return pool;
}

ZKThumbnailGenerator::ZKThumbnailGenerator(QObject *parent)
    : QObject(parent), m_cancel(std::make_shared<std::atomic<bool>>(false))
{
}

// The cache deletes its entries and the watchers go with their parent; running
// tasks hold only their own copies and end their children at once.
ZKThumbnailGenerator::~ZKThumbnailGenerator()
{
    m_cancel->store(true);
}

void ZKThumbnailGenerator::setTimeStep(int seconds)
{
    m_timeStep = qMax(1, seconds);
}

void ZKThumbnailGenerator::setVideoFile(const QString &path)
{
    if (path == m_videoFile)
        return;
    m_videoFile = path;
    m_cache.clear();
    // Tasks of the old video end their children and still report, but fill
    // no entry; its waiting requests are dropped.
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_pending.clear();
    m_waiting.clear();
}

int ZKThumbnailGenerator::key(int time) const
{
    return m_timeStep * (time / m_timeStep);
}

void ZKThumbnailGenerator::requestThumbnail(int time, int width, int rotation)
{
    const int entryKey = key(time);
    if (m_ffmpegPath.isEmpty())
        m_ffmpegPath = ffmpegPath();
    if (m_queuePolicy == QueuePolicy::NewestOnly)
        dropWaitingExcept(entryKey);

    if (Entry *cached = m_cache.object(entryKey)) {
        if (cached->done && !cached->image.isNull()) {
            emit thumbReady(entryKey);
            return;
        }
        if (cached->done && cached->timedOut) {
            // Too slow last time (a busy machine): try again.
            m_cache.remove(entryKey);
        } else {
            // Still waiting: asked again, it becomes the newest request.
            for (qsizetype i = 0; i < m_waiting.size(); ++i) {
                if (m_waiting.at(i).first == entryKey) {
                    m_waiting.append(m_waiting.takeAt(i));
                    break;
                }
            }
            return;
        }
    }

    const auto pending = m_pending.find(entryKey);
    if (pending != m_pending.end()) {
        // The entry left the cache while its task still runs: bring it back
        // (as that task was asked for) rather than start a second task.
        auto *entry = new Entry(pending->request);
        pending->entry = entry;
        m_cache.insert(entryKey, entry, 1);
        return;
    }

    auto *entry = new Entry;
    entry->videoPath = m_videoFile;
    entry->time = entryKey;
    entry->width = width;
    entry->rotation = rotation;
    m_cache.insert(entryKey, entry, 1);
    enqueue(entryKey, entry);
    startWaiting();
}

void ZKThumbnailGenerator::dropWaitingExcept(int entryKey)
{
    for (qsizetype i = m_waiting.size() - 1; i >= 0; --i) {
        const int waitingKey = m_waiting.at(i).first;
        if (waitingKey == entryKey)
            continue;
        m_waiting.removeAt(i);
        // Without a task its entry would never be done: asked for again, it
        // is made anew.
        m_cache.remove(waitingKey);
    }
}

void ZKThumbnailGenerator::enqueue(int entryKey, Entry *entry)
{
    // A request of the key left behind by an entry that has left the cache.
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).first == entryKey) {
            m_waiting.removeAt(i);
            break;
        }
    }
    m_waiting.append(qMakePair(entryKey, entry));
}

void ZKThumbnailGenerator::startWaiting()
{
    while (m_running < kMaxRunningTasks && !m_waiting.isEmpty()) {
        const QPair<int, Entry *> next = m_waiting.takeLast();
        // Pushed out of the cache by newer requests while it waited: the
        // pointer has long left that place, and nobody can look it up.
        if (!m_cache.contains(next.first))
            continue;
        startTask(next.first, next.second);
    }
}

void ZKThumbnailGenerator::startTask(int entryKey, Entry *entry)
{
    const Entry request = *entry;
    auto *watcher = new QFutureWatcher<Entry>(this);
    watcher->setProperty(kTimeProperty, entryKey);
    connect(watcher, &QFutureWatcher<Entry>::finished, this, &ZKThumbnailGenerator::onProcessingFinished);
    m_pending.insert(entryKey, Pending{watcher, entry, request});
    ++m_running;
    watcher->setFuture(QtConcurrent::run(threadPool(), &ZKThumbnailGenerator::generateThumbnail, request,
                                         m_ffmpegPath, processTimeoutMs(), m_cancel));
}

ZKThumbnailGenerator::Entry *ZKThumbnailGenerator::cachedEntry(int time)
{
    return m_cache.object(key(time));
}

void ZKThumbnailGenerator::onProcessingFinished()
{
    // Only this generator's watchers are connected here.
    auto *base = qobject_cast<QFutureWatcherBase *>(sender());
    if (!base)
        return;
    auto *watcher = static_cast<QFutureWatcher<Entry> *>(base);
    watcher->deleteLater();
    const int entryKey = watcher->property(kTimeProperty).toInt();
    m_running = qMax(0, m_running - 1);

    const auto pending = m_pending.find(entryKey);
    if (pending != m_pending.end() && pending->watcher == watcher) {
        // While its task is pending, a cached entry of the key is that task's.
        if (m_cache.contains(entryKey)) {
            const QFuture<Entry> future = watcher->future();
            if (future.resultCount() > 0) {
                const Entry result = future.result();
                pending->entry->image = result.image;
                pending->entry->timedOut = result.timedOut;
            }
            pending->entry->done = true;
        }
        m_pending.erase(pending);
    }
    // A free child takes the newest waiting request; the signal may make a
    // receiver ask for more, which then waits its turn.
    startWaiting();
    emit thumbReady(entryKey);
}

ZKThumbnailGenerator::Entry ZKThumbnailGenerator::generateThumbnail(Entry entry, const QString &ffmpegPath,
                                                                     int timeoutMs, CancelFlag cancel)
{
    ZKLOG(0) << "Generating thumbnail:" << entry.videoPath << " TS:" << entry.time << " Width:" << entry.width;

    const QString tempFile = getTempFileName(QString(), QStringLiteral("bmp"));
    const QStringList arguments{QStringLiteral("-y"),
                                QStringLiteral("-ss"),
                                formatTime(entry.time, true),
                                QStringLiteral("-i"),
                                PWFFmpegWrapper::fileArgument(entry.videoPath),
                                QStringLiteral("-f"),
                                QStringLiteral("image2"),
                                QStringLiteral("-vframes"),
                                QStringLiteral("1"),
                                QStringLiteral("-vf"),
                                QStringLiteral("scale='%1:trunc(ow/a/2)*2'").arg(entry.width),
                                PWFFmpegWrapper::fileArgument(tempFile)};

    int exitCode = -1; // not started, crashed, too slow or no longer wanted
    {
        auto process = std::make_unique<QProcess>();
        QElapsedTimer clock;
        clock.start();
        process->start(ffmpegPath, arguments, QIODevice::ReadWrite);
        // Waits in short slices, so that a child nobody wants any more ends
        // long before its time limit.
        bool finished = false;
        while (process->state() != QProcess::NotRunning) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || (cancel && cancel->load())) {
                entry.timedOut = left <= 0;
                process->kill();
                process->waitForFinished();
                break;
            }
            if (process->waitForFinished(int(qMin<qint64>(left, kCancelPollMs)))) {
                finished = true;
                break;
            }
        }
        if (finished && process->exitStatus() == QProcess::NormalExit)
            exitCode = process->exitCode();
    }

    QImage image;
    image.load(tempFile); // a failed load leaves it null
    if (entry.rotation != 0 && !image.isNull()) {
        image = image.transformed(QTransform().rotate(entry.rotation), Qt::SmoothTransformation)
                    .scaled(entry.width, int(entry.width * 0.75), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    entry.image = image;

    ZKLOG(0) << "FFMPEG command:" << PWFFmpegWrapper::commandLine(ffmpegPath, arguments) << " Exit code:" << exitCode
             << " Thumb image size:" << entry.image.size();

    removeTempFile(tempFile);
    entry.done = true;
    return entry;
}
