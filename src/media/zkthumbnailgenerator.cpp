#include "zkthumbnailgenerator.h"

#include "pwffmpegwrapper.h"
#include "zklogstream.h"
#include "zktempfiles.h"
#include "zkutils.h"

#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {
const char *const kTimeProperty = "thumbnailTime";
}

ZKThumbnailGenerator::ZKThumbnailGenerator(QObject *parent) : QObject(parent) {}

// The cache deletes its entries and the watchers go with their parent; running
// tasks hold only their own copies and end on their own.
ZKThumbnailGenerator::~ZKThumbnailGenerator() = default;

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
    // Tasks of the old video still report, but fill no entry.
    m_pending.clear();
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

    if (Entry *cached = m_cache.object(entryKey)) {
        if (cached->done && !cached->image.isNull())
            emit thumbReady(entryKey);
        return;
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
    const Entry request = *entry;
    m_cache.insert(entryKey, entry, 1);

    auto *watcher = new QFutureWatcher<Entry>(this);
    watcher->setProperty(kTimeProperty, entryKey);
    connect(watcher, &QFutureWatcher<Entry>::finished, this, &ZKThumbnailGenerator::onProcessingFinished);
    m_pending.insert(entryKey, Pending{watcher, entry, request});
    watcher->setFuture(QtConcurrent::run(&ZKThumbnailGenerator::generateThumbnail, request, m_ffmpegPath));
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

    const auto pending = m_pending.find(entryKey);
    if (pending != m_pending.end() && pending->watcher == watcher) {
        // While its task is pending, a cached entry of the key is that task's.
        if (m_cache.contains(entryKey)) {
            const QFuture<Entry> future = watcher->future();
            if (future.resultCount() > 0)
                pending->entry->image = future.result().image;
            pending->entry->done = true;
        }
        m_pending.erase(pending);
    }
    emit thumbReady(entryKey);
}

ZKThumbnailGenerator::Entry ZKThumbnailGenerator::generateThumbnail(Entry entry, const QString &ffmpegPath)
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

    int exitCode = -1; // not started, crashed or too slow
    {
        auto process = std::make_unique<QProcess>();
        process->start(ffmpegPath, arguments, QIODevice::ReadWrite);
        if (process->waitForFinished(kProcessTimeoutMs)) {
            if (process->exitStatus() == QProcess::NormalExit)
                exitCode = process->exitCode();
        } else if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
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
