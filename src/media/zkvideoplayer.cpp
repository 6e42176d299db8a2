#include "zkvideoplayer.h"

#include "zklogstream.h"
#include "zkmediaconversion.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kNotStarted = std::numeric_limits<double>::quiet_NaN();
constexpr int kPlaceholderWidth = 640;
constexpr int kPlaceholderHeight = 360;

} // namespace

ZKVideoPlayer::AudioStream::~AudioStream()
{
    av_channel_layout_uninit(&inputLayout);
}

ZKVideoPlayer::ZKVideoPlayer() : m_clockStart(kNotStarted)
{
    buildPlaceholder();
    connect(this, &QThread::finished, this, &ZKVideoPlayer::removeUsedAudioStreams, Qt::QueuedConnection);
    connect(this, &ZKVideoDecoderBase::sourceChanged, this, &ZKVideoPlayer::onSourceChanged);
}

ZKVideoPlayer::~ZKVideoPlayer()
{
    // The thread uses the player until it has emitted finished: waited for
    // here, also when it is already past its run.
    stopAndWait();
    removeUsedAudioStreams();
    QMutexLocker lock(&m_streamMutex);
    qDeleteAll(m_audioStreams);
    m_audioStreams.clear();
    m_audioStreamsByIndex.clear();
    m_firstAudioStream = nullptr;
}

double ZKVideoPlayer::nowSeconds()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

void ZKVideoPlayer::buildPlaceholder()
{
    m_placeholderImage = QImage(kPlaceholderWidth, kPlaceholderHeight, QImage::Format_RGB888);
    m_placeholderImage.fill(Qt::black);
    {
        QPainter painter(&m_placeholderImage);
        const QImage logo(QStringLiteral(":/logo.png"));
        if (!logo.isNull()) {
            const QImage scaled = logo.scaled(m_placeholderImage.size() * 0.9, Qt::KeepAspectRatio,
                                              Qt::SmoothTransformation);
            painter.setOpacity(0.4);
            painter.drawImage((m_placeholderImage.width() - scaled.width()) / 2,
                              (m_placeholderImage.height() - scaled.height()) / 2, scaled);
            painter.setOpacity(1.0);
        }
        // Text needs the fonts of a GUI application.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            painter.setPen(Qt::white);
            painter.setFont(QFont(QStringLiteral("Arial"), 20));
            painter.drawText(m_placeholderImage.rect(), Qt::AlignCenter, tr("Audio Only"));
        }
    }
    const int stride = ZKMediaConversion::rgbStride(kPlaceholderWidth);
    m_placeholderEntry.ensureSize(stride * kPlaceholderHeight);
    for (int y = 0; y < kPlaceholderHeight; ++y)
        std::memcpy(m_placeholderEntry.data.get() + y * stride, m_placeholderImage.constScanLine(y),
                    size_t(kPlaceholderWidth) * 3);
    m_placeholderEntry.width = kPlaceholderWidth;
    m_placeholderEntry.height = kPlaceholderHeight;
    m_placeholderEntry.format = QImage::Format_RGB888;
    m_placeholderEntry.stride = stride;
    m_placeholderEntry.tag = 1;
}

void ZKVideoPlayer::start(bool reset)
{
    clearStopFlag();
    if (reset) {
        m_seekInProgress.store(false);
        m_seekPosition.store(0.0);
    }
    ZKVideoDecoderBase::setPreferredAudioStream(-1);
    // A thread that already runs is not started again: its output is ready.
    if (!isRunning()) {
        m_initPending.store(true);
        m_playedOut.store(false);
    }
    beginRun();
}

void ZKVideoPlayer::startAndWaitForInit(bool alsoVideoStarted)
{
    QEventLoop loop;
    // A run that fails or is stopped while opening ends the wait too.
    connect(this, &ZKVideoDecoderBase::initFinished, &loop, &QEventLoop::quit);
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    connect(this, &ZKVideoDecoderBase::stopRequested, &loop, &QEventLoop::quit);
    if (alsoVideoStarted)
        connect(this, &ZKVideoDecoderBase::videoStarted, &loop, &QEventLoop::quit);
    m_initPending.store(true);
    m_playedOut.store(false);
    beginRun();
    loop.exec();
}

void ZKVideoPlayer::waitWhileOpening()
{
    QEventLoop loop;
    connect(this, &ZKVideoDecoderBase::initFinished, &loop, &QEventLoop::quit);
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    connect(this, &ZKVideoDecoderBase::stopRequested, &loop, &QEventLoop::quit);
    // The signal may have gone before the connections were made.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!isInitPending())
            loop.quit();
    });
    poll.start(20);
    if (isInitPending())
        loop.exec();
}

void ZKVideoPlayer::seek(double t)
{
    seek(t, true);
}

void ZKVideoPlayer::seek(double t, bool unpause)
{
    requestSeek(t, unpause, false);
}

void ZKVideoPlayer::requestSeek(double t, bool unpause, bool pauseAfter)
{
    ZKLOG(0) << "Player::seek called with following offset:" << t << "s";
    // From now on the position is the target, while a run is started for the
    // seek and until the decoder reports the position itself.
    m_seekPosition.store(t);
    struct UnderWay
    {
        std::atomic<int> &count;
        explicit UnderWay(std::atomic<int> &c) : count(c) { ++count; }
        ~UnderWay() { --count; }
    } underWay(m_seekRequestsUnderWay);
    // Read before a run is started for the seek, which clears the pause.
    const bool pausedBefore = pauseAfter && (m_pauseAfterSeek.load() || m_paused.load());
    if (pausedBefore)
        m_pauseAfterSeek.store(true);
    cancelSourceWait();
    m_loopSeekQueued.store(false);
    m_seekInProgress.store(true);

    const ZKVideoSource src = source();
    if (src.file.isEmpty() && !src.url.isValid() && src.videoId == -1 && !isRunning()) {
        m_paused.store(false);
        clearStopFlag();
        startAndWaitForInit(true);
    }

    bool changed = false;
    if (m_loopEnabled.load()) {
        const double start = m_loopStart.load();
        if ((t < start || t > start + m_loopLength.load()) && t != start) {
            m_loopStart.store(std::max(t, 0.0));
            changed = true;
        }
    }
    m_seekTarget.store(t);

    bool resume = false;
    // A run that has opened takes the request until it has decided to end
    // (after playing out the end, or stopped or failed past its packet loop);
    // then the seek waits for that run and starts the next. A new run that
    // is over before it takes the request (nothing to play) ends the tries.
    for (int runsStarted = 0;;) {
        if (isInitPending()) {
            // The output initialisation would drop a request made now.
            waitWhileOpening();
        }
        if (isRunning()) {
            // One step against the decoder's pause after a seek and its choice
            // between ending the run and reading on after the end.
            QMutexLocker lock(&m_seekRequestMutex);
            if (!isAtEnd() || m_draining.load()) {
                if (pauseAfter && (pausedBefore || m_pauseAfterSeek.load() || m_paused.load()))
                    m_pauseAfterSeek.store(true);
                // A seek asked for meanwhile (in a wait above) is older than this one.
                m_seekPosition.store(t);
                m_seekTarget.store(t);
                m_positionAtSeek.store(t);
                m_seekRequested.store(true);
                resume = unpause && m_paused.load();
                break;
            }
        }
        if (isRunning()) {
            m_shouldStop.store(true);
            joinRun();
        }
        if (runsStarted++ == 2) {
            giveUpSeek(changed);
            return;
        }
        clearStopFlag();
        ZKVideoDecoderBase::setPreferredAudioStream(-1);
        startAndWaitForInit(false);
        if (!isRunning() || lastError().code != 0) {
            // The open failed or the run was stopped: nothing to seek in.
            // A failed run may still be finishing: it takes no request, so
            // it is waited for, or the seek it was asked for would be left
            // pending and the player busy for good.
            if (isRunning())
                joinRun();
            giveUpSeek(changed);
            return;
        }
    }
    if (resume)
        resumeForSeek();
    if (changed)
        emit stateChanged();
}

void ZKVideoPlayer::giveUpSeek(bool loopChanged)
{
    // No run lands this seek, so none pauses on its landing either: left
    // set, the player would wait for that pause for good and count as busy.
    m_seekInProgress.store(false);
    if (!isRunning()) {
        // What a stopped run left asked for is not performed either.
        m_seekRequested.store(false);
        m_dropUntil.store(-1.0);
    }
    const bool wasPausing = m_pauseAfterSeek.exchange(false);
    if (loopChanged || wasPausing)
        emit stateChanged();
}

void ZKVideoPlayer::seekTo(double t)
{
    requestSeek(t, true, true);
}

void ZKVideoPlayer::setPaused(bool paused)
{
    ZKLOG(0) << "Setting player::paused to " << int(paused);
    if (paused && isOpening()) {
        // A run still opening plays from its start once open: it pauses on
        // its first picture, as after a seek made while paused. The paused
        // flag a run before left would make this call a no-op, and the
        // opening clears it; set while the run opens, it would hold the run
        // before any picture with the clock of the run before.
        if (!m_pauseAfterSeek.exchange(true))
            emit stateChanged();
        return;
    }
    if (!paused) {
        // Play asked for while a paused seek is under way: the player plays
        // on from where that seek lands instead of pausing there. The
        // landing reads the flag under the seek lock.
        QMutexLocker lock(&m_seekRequestMutex);
        if (m_pauseAfterSeek.exchange(false) && !m_paused.load()) {
            lock.unlock();
            emit stateChanged();
            return;
        }
    }
    if (paused == m_paused.load())
        return;
    const double c = clock();
    const double ratio = m_speedRatio.load();
    const bool draining = m_draining.load();
    // The clock goes on from where it stopped. Set before the decoder may
    // run again: a seek it then performs starts the clock afresh, and a
    // clock set after that would report the place before the seek.
    if (!paused && !draining)
        m_clockStart.store(nowSeconds() - m_pausedClock.load());
    const bool pausingRun = paused && isDecoding();
    if (pausingRun)
        m_pausedClock.store(c);
    m_paused.store(paused);
    if (!paused && draining) {
        seek(m_pausedClock.load() / ratio, true);
    } else if (pausingRun && !m_draining.load()) {
        // Held in its pause wait, the decoder restarts exactly here on resume.
        seek(c / ratio, false);
    }
    emit stateChanged();
}

void ZKVideoPlayer::resumeForSeek()
{
    ZKLOG(0) << "Setting player::paused to " << 0;
    if (!m_paused.exchange(false))
        return;
    emit stateChanged();
}

void ZKVideoPlayer::setSpeed(double speed)
{
    if (!(speed > 0.0) || !std::isfinite(speed)) {
        ZKLOG(0) << "Ignoring speed:" << speed;
        return;
    }
    m_pendingRatio.store(1.0 / speed);
    m_speedChangePending.store(true);
    ZKLOG(0) << "Setting speed ratio to:" << speed;
    emit stateChanged();
}

double ZKVideoPlayer::speed() const
{
    if (m_speedChangePending.load())
        return 1.0 / m_pendingRatio.load();
    return 1.0 / m_speedRatio.load();
}

bool ZKVideoPlayer::isInitPending() const
{
    return m_initPending.load() && isRunning();
}

bool ZKVideoPlayer::clockStarted() const
{
    return !std::isnan(m_clockStart.load());
}

void ZKVideoPlayer::startClockAt(double pts, double frameDurationRing)
{
    m_clockStart.store(nowSeconds() - pts + frameDurationRing);
}

double ZKVideoPlayer::position() const
{
    const double ratio = m_speedRatio.load();
    double p = 0.0;
    // A seek asked for is the position from then on, paused or not, until
    // its first picture starts the clock; also while a run is started for it.
    if (m_seekRequestsUnderWay.load() > 0) {
        p = m_seekPosition.load();
    } else if (m_seekRequested.load() && (isDecoding() || isRunning())) {
        p = m_positionAtSeek.load();
    } else if (!isDecoding()) {
        return 0.0;
    } else if (m_paused.load()) {
        p = m_pausedClock.load() / ratio;
    } else {
        const double start = m_clockStart.load();
        p = std::isnan(start) ? m_positionAtSeek.load() : (nowSeconds() - start) / ratio;
    }
    if (!(p >= 0.0 && p <= 60000.0))
        return 0.0;
    return p;
}

double ZKVideoPlayer::clock()
{
    return position() * m_speedRatio.load();
}

bool ZKVideoPlayer::isBusy() const
{
    return m_seekRequested.load() || m_dropUntil.load() != -1.0 || m_seekInProgress.load();
}

void ZKVideoPlayer::setLoopEnabled(bool enabled)
{
    if (m_loopEnabled.exchange(enabled) != enabled)
        emit stateChanged();
}

void ZKVideoPlayer::setLoopStart(double t)
{
    if (t == m_loopStart.load())
        return;
    m_loopStart.store(std::max(t, 0.0));
    emit stateChanged();
}

void ZKVideoPlayer::setLoopLength(double length)
{
    if (length == m_loopLength.load())
        return;
    double stored = std::max(length, 1.0);
    const double total = duration();
    const double start = m_loopStart.load();
    // Trimmed to the media, never negative.
    if (total > 0.0 && total <= start + stored)
        stored = std::max(total - start - 0.1, 0.0);
    m_loopLength.store(stored);
    emit stateChanged();
}

ZKVideoPlayer::AudioStream *ZKVideoPlayer::audioStreamAt(int i) const
{
    if (i < 0 || i >= m_audioStreams.size())
        return nullptr;
    return m_audioStreams.at(i);
}

double ZKVideoPlayer::volume(int i) const
{
    QMutexLocker lock(&m_streamMutex);
    const AudioStream *s = audioStreamAt(i);
    return s ? s->volume.load() : 0.0;
}

void ZKVideoPlayer::setVolume(int i, double volume)
{
    ZKLOG(0) << "Setting volume to:" << volume << " for stream #" << i;
    {
        QMutexLocker lock(&m_streamMutex);
        AudioStream *s = audioStreamAt(i);
        if (!s)
            return;
        if (volume > 0.0)
            m_defaultVolume.store(volume);
        s->volume.store(volume);
    }
    emit stateChanged();
}

double ZKVideoPlayer::gain(int i) const
{
    return ZKMediaConversion::gainForVolume(volume(i));
}

int ZKVideoPlayer::channelCount(int i) const
{
    QMutexLocker lock(&m_streamMutex);
    const AudioStream *s = audioStreamAt(i);
    return s ? s->channels : 0;
}

int ZKVideoPlayer::sampleRate(int i) const
{
    QMutexLocker lock(&m_streamMutex);
    const AudioStream *s = audioStreamAt(i);
    return s ? s->sampleRate : 0;
}

int ZKVideoPlayer::openedAudioStreamCount() const
{
    QMutexLocker lock(&m_streamMutex);
    return int(m_audioStreams.size());
}

void ZKVideoPlayer::setDefaultVolume(double volume)
{
    m_defaultVolume.store(volume);
}

QSize ZKVideoPlayer::sourceSize() const
{
    return QSize(m_sourceWidth.load(), m_sourceHeight.load());
}

QSize ZKVideoPlayer::outputSize() const
{
    return QSize(m_outputWidth.load(), m_outputHeight.load());
}

bool ZKVideoPlayer::loopCheck(const ZKFrameRing::Entry *entry, bool fromAudioThread)
{
    // Only a playing run loops: the placeholder of audio-only media is also
    // handed out after the run has ended, and must not start a new one. A
    // paused player, or one that runs only until its paused seek lands, is
    // not looped from here either: the picture it stops on may lie outside
    // a loop moved meanwhile, and the seek back would end the pause (the
    // owner moves a paused player with seekTo, which pauses again).
    if (!entry || !m_loopEnabled.load() || !isDecoding() || m_paused.load() || m_pauseAfterSeek.load())
        return false;
    const double t = entry->pts / m_speedRatio.load();
    const double total = duration();
    const bool nearEnd = total > 0.0 && t > total - 0.3;
    // Sound does not drive the loop when there is a picture.
    if (!nearEnd && entry->tag != 1 && m_mediaKind.load() == MediaKind::Video)
        return false;
    const double start = m_loopStart.load();
    const bool outside = t > start + m_loopLength.load() || t < start - 0.5 || nearEnd;
    if (!outside || m_dropUntil.load() != -1.0 || m_seekRequested.load())
        return false;
    if (fromAudioThread) {
        // Seeks run in the interface thread; one queued at a time.
        if (!m_loopSeekQueued.exchange(true))
            QMetaObject::invokeMethod(this, [this, start] { seek(start, true); }, Qt::QueuedConnection);
    } else {
        seek(start, true);
    }
    return true;
}

const ZKFrameRing::Entry *ZKVideoPlayer::currentVideoFrame()
{
    // The decoder resizes the ring while opening, once no reader is inside.
    m_videoReaderInside.store(true);
    if (isOpening()) {
        m_videoReaderInside.store(false);
        return nullptr;
    }
    const double c = clock();
    ZKFrameRing::Entry *last = nullptr;
    while (ZKFrameRing::Entry *e = m_videoRing.takeReadable(c))
        last = e;
    // Only the picture shown is handed out in RGB, while the ring still holds it.
    if (last) {
        last->inUse.store(true);
        last = rgbPicture(*last);
        if (!last) {
            m_videoReaderInside.store(false);
            return nullptr;
        }
    }
    m_videoReaderInside.store(false);

    if (!last) {
        if (m_mediaKind.load() != MediaKind::AudioOnly)
            return nullptr;
        m_placeholderEntry.pts = position() * m_speedRatio.load();
        last = &m_placeholderEntry;
    }
    last->inUse.store(true);
    if (loopCheck(last, false))
        return nullptr;
    return last;
}

double ZKVideoPlayer::nextVideoFrameClock()
{
    m_videoReaderInside.store(true);
    double pts = std::numeric_limits<double>::quiet_NaN();
    if (!isOpening())
        pts = m_videoRing.nextReadablePts();
    m_videoReaderInside.store(false);
    return pts;
}

const ZKFrameRing::Entry *ZKVideoPlayer::nextAudioFrame(int i)
{
    if (isOpening())
        return nullptr;
    const bool busy = isBusy();
    ZKFrameRing::Entry *e = nullptr;
    {
        QMutexLocker lock(&m_streamMutex);
        AudioStream *s = audioStreamAt(i);
        if (!s)
            return nullptr;
        // While busy only give the writer back what a seek discarded.
        if (busy) {
            s->ring->skipDiscarded();
            return nullptr;
        }
        e = s->ring->takeReadable(clock());
    }
    if (loopCheck(e, true))
        return nullptr;
    return e;
}

void ZKVideoPlayer::setPreferredAudioStream(int index)
{
    ZKLOG(0) << "Setting preffered audio stream index to:" << index << " Player running:" << int(isRunning());
    if (index == preferredAudioStream())
        return;
    ZKVideoDecoderBase::setPreferredAudioStream(index);
    const double p = position();
    stop();
    joinRun();
    clearStopFlag();
    startAndWaitForInit(true);
    if (lastError().code == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 0);
        seek(p, true);
    }
}

void ZKVideoPlayer::removeUsedAudioStreams()
{
    QMutexLocker lock(&m_streamMutex);
    qDeleteAll(m_retiredAudioStreams);
    m_retiredAudioStreams.clear();
}

void ZKVideoPlayer::onSourceChanged()
{
    m_pauseAfterSeek.store(false);
}
