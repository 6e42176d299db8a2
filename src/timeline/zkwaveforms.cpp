/*
 * Extracts and draws audio waveforms. start calls launch, either at once or through a single-shot
 * timer; launch marks a run active and starts the thread. run probes the file, has ffmpeg write
 * each audio stream to a temporary mono WAV, and waits in the thread's own event loop until ffmpeg
 * finishes. It then builds a peak table per stream and a gain common to all of them, and under the
 * mutex hands both over and clears the active flag. While that flag is set, the readers report no
 * tables; afterwards drawWaveform renders cached image tiles from them.
 */
#include "zkwaveforms.h"

#include "zksamples.h"
#include "zksamplespeaks.h"
#include "zkstreaminfo.h"
#include "zktempfiles.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

#include <QPainter>
#include <QRect>

#include <cmath>

// Each tile is inserted with cost 1, so the cache holds at most kMaxTiles images.
ZKWaveforms::ZKWaveforms(QObject *parent) : QThread(parent), m_tiles(kMaxTiles)
{
    m_startTimer.setSingleShot(true);
    m_startTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_startTimer, &QTimer::timeout, this, &ZKWaveforms::launch);
}

ZKWaveforms::~ZKWaveforms()
{
    // Stopped first, so a pending delayed launch cannot start a thread during destruction.
    m_startTimer.stop();
    {
        QMutexLocker lock(&m_mutex);
        if (m_runActive)
            m_cancelRequested = true;
    }
    // exit returns the exec() that run waits in, and the cancel flag then makes run leave its
    // stream loop.
    if (isRunning())
        exit(PWFFmpegWrapper::StoppedByUser);
    // Also a thread past its run that still emits finished (no longer
    // "running" then) is waited for before the members go.
    wait();
}

bool ZKWaveforms::start(const QString &mediaPath, int delayMs)
{
    if (isRunActive() || isRunning())
        return false;
    // A delayed launch still pending is neither active nor running, so a second start replaces it
    // with the new path and delay.
    m_startTimer.stop();
    dropTables();
    m_mediaPath = mediaPath;
    if (delayMs <= 0)
        launch();
    else
        m_startTimer.start(delayMs);
    return true;
}

void ZKWaveforms::launch()
{
    // The timer may fire after a direct launch; this check keeps runs one at a time.
    if (isRunActive() || isRunning())
        return;
    m_cancelRequested = false;
    {
        QMutexLocker lock(&m_mutex);
        m_runActive = true;
        // Readers of gain() see the initial value again until the run hands its own over.
        m_gain = kInitialGain;
    }
    QThread::start();
}

void ZKWaveforms::clear()
{
    m_startTimer.stop();
    {
        QMutexLocker lock(&m_mutex);
        // The tables were already dropped by start, so an active run is only cancelled here; it
        // discards its results and clears the flag itself.
        if (m_runActive) {
            // The run drops its results; wake it if it waits for ffmpeg.
            m_cancelRequested = true;
            exit(PWFFmpegWrapper::StoppedByUser);
            return;
        }
    }
    dropTables();
}

void ZKWaveforms::dropTables()
{
    // cleared is emitted only when there was something to drop, so a repeated clear stays silent.
    if (m_peaks.empty())
        return;
    m_peaks.clear();
    m_tiles.clear();
    emit cleared();
}

bool ZKWaveforms::isRunActive() const
{
    QMutexLocker lock(&m_mutex);
    return m_runActive;
}

int ZKWaveforms::streamCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_runActive ? -1 : int(m_peaks.size());
}

double ZKWaveforms::gain() const
{
    QMutexLocker lock(&m_mutex);
    return m_gain;
}

void ZKWaveforms::setProgramPath(const QString &path)
{
    m_programPath = path;
}

const ZKSamplesPeaks *ZKWaveforms::peaks(int track) const
{
    QMutexLocker lock(&m_mutex);
    if (m_runActive || track < 0 || size_t(track) >= m_peaks.size())
        return nullptr;
    return m_peaks[size_t(track)].get();
}

void ZKWaveforms::onFfmpegFinished(PWFFmpegWrapper::ErrorCode code)
{
    // Ends the exec() in run, which takes ffmpeg's code as its result.
    exit(int(code));
}

void ZKWaveforms::run()
{
    // Registers the code type so it can travel in queued signals across threads.
    qRegisterMetaType<PWFFmpegWrapper::ErrorCode>();
    // Results are built in locals; nothing shared is touched until the handover under the mutex.
    double gain = kInitialGain;
    std::vector<std::unique_ptr<ZKSamplesPeaks>> tables;
    const QString program = m_programPath.isEmpty() ? ffmpegPath() : m_programPath;

    QList<ZKStreamInfo> streams;
    ZKVideoDecoderBase::probeStreams(m_mediaPath, streams);
    for (const ZKStreamInfo &stream : std::as_const(streams)) {
        if (m_cancelRequested)
            break;
        if (stream.type != ZKStreamInfo::Audio)
            continue;
        const QString wavPath = getTempFileName(QString(), QStringLiteral("wav"));

        PWFFmpegWrapper wrapper;
        wrapper.setProgramPath(program);
        QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"), PWFFmpegWrapper::fileArgument(m_mediaPath)};
        // Without an index, no -map is passed and ffmpeg chooses the stream.
        if (stream.index != -1)
            arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(stream.index);
        arguments << QStringLiteral("-vn") << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-ar")
                  << QString::number(kSampleRate) << PWFFmpegWrapper::fileArgument(wavPath);
        // Direct: the wait must not depend on the interface thread's loop.
        connect(&wrapper, &PWFFmpegWrapper::finished, this, &ZKWaveforms::onFfmpegFinished, Qt::DirectConnection);
        wrapper.start(arguments, -1);
        // Blocks until onFfmpegFinished, clear or the destructor calls exit.
        const int code = exec();
        // A cancel or an ffmpeg error ends the whole run, not just this stream.
        if (m_cancelRequested || code != PWFFmpegWrapper::NoError)
            break;

        ZKSamples samples;
        // A stream whose WAV cannot be read or is empty is skipped, so track numbers count only
        // built tables.
        if (!loadSamplesFromWav(wavPath, &samples) || samples.count < 1)
            continue;
        auto table = std::make_unique<ZKSamplesPeaks>();
        if (!table->build(samples, kSamplesPerBin))
            continue;
        const ZKSamplesPeaks::Bin whole = table->minMaxBetween(0, table->duration);
        // Example: peaks of -32768 and 20000 give 32768, so the gain becomes 32767/32768. A silent
        // stream leaves the gain as it is, and if every stream is silent, the gain stays
        // kInitialGain.
        const int loudest = qMax(std::abs(int(whole.min)), std::abs(int(whole.max)));
        if (loudest > 0)
            gain = qMin(gain, 32767.0 / loudest);
        tables.push_back(std::move(table));
    }

    QMutexLocker lock(&m_mutex);
    // A cancelled run leaves m_peaks empty, but it still clears the flag so a new start is
    // allowed.
    if (!m_cancelRequested) {
        m_peaks = std::move(tables);
        m_gain = gain;
    }
    m_runActive = false;
}

void ZKWaveforms::drawWaveform(int track, QPainter *painter, const QRect &rect, double startS,
                               double pixelsPerSecond, double gain)
{
    if (!painter || isRunActive() || track < 0 || size_t(track) >= m_peaks.size())
        return;
    // These checks reject a zero, negative or NaN scale and non-finite times before any division
    // or tile is made.
    if (rect.isEmpty() || !(pixelsPerSecond > 0) || !std::isfinite(pixelsPerSecond) || !std::isfinite(startS)
        || !std::isfinite(gain))
        return;
    const ZKSamplesPeaks *table = m_peaks[size_t(track)].get();
    // With 17 significant digits, distinct doubles give distinct keys; the table address separates
    // the tracks.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(quintptr(table))
                            .arg(rect.left())
                            .arg(rect.top())
                            .arg(rect.right())
                            .arg(rect.bottom())
                            .arg(startS, 0, 'g', 17)
                            .arg(pixelsPerSecond, 0, 'g', 17)
                            .arg(gain, 0, 'g', 17);
    if (const QImage *tile = m_tiles.object(key)) {
        painter->drawImage(rect.topLeft(), *tile);
        return;
    }

    QImage tile(rect.size(), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter tilePainter(&tile);
        tilePainter.setPen(Qt::black);
        const int height = tile.height();
        const int mid = (height - 1) / 2;
        // Example: for a height of 100, mid is 49 and scale is gain*100/65536, so with gain 1 a
        // sample of 32767 maps to about 99. toY then bounds the result to -1..height.
        const double scale = gain * (double(height) / 65536.0);
        const double columnS = 1.0 / pixelsPerSecond;
        auto toY = [&](qint16 value) { return int(qBound(-1.0, mid + scale * value, double(height))); };
        for (int x = 0; x < tile.width(); ++x) {
            // Each column covers 1/pixelsPerSecond seconds. At 100 px/s, column 10 spans
            // startS+0.10 to startS+0.11.
            const double t = startS + x / pixelsPerSecond;
            const ZKSamplesPeaks::Bin bin = table->minMaxBetween(t, t + columnS);
            tilePainter.drawLine(x, toY(bin.max), x, toY(bin.min));
        }
    }
    painter->drawImage(rect.topLeft(), tile);
    // When the cache is full, QCache evicts its least recently used tiles.
    m_tiles.insert(key, new QImage(std::move(tile)), 1);
}
