#pragma once

#include "pwffmpegwrapper.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

struct ZKSamplesPeaks;
class QPainter;
class QRect;

// Builds the audio waveforms of a media file: a thread that has ffmpeg extract
// every audio stream as mono at 2000 samples per second, reduces each to a
// peak table, and afterwards paints any time range of a stream through a small
// cache of image tiles. Every function but run() belongs to the thread that
// created the object; the tables are only read there while no run is going on.
class ZKWaveforms : public QThread
{
    Q_OBJECT

public:
    explicit ZKWaveforms(QObject *parent = nullptr);
    ~ZKWaveforms() override;

    // Empties the old waveforms and starts a run on the file after delayMs
    // (at once for 0 or less). False, doing nothing, while a run is going on.
    bool start(const QString &mediaPath, int delayMs);
    // Empties the waveforms; a run going on is stopped and its results dropped.
    void clear();

    // -1 while a run is going on, else the number of peak tables.
    int streamCount() const;
    // Scale common to all streams: the loudest stream reaches full height.
    double gain() const;
    // Paints one row segment of the track-th table from startS on.
    void drawWaveform(int track, QPainter *painter, const QRect &rect, double startS, double pixelsPerSecond,
                      double gain);

    // The program used for the extraction; empty means the default ffmpeg.
    void setProgramPath(const QString &path);
    QString mediaPath() const { return m_mediaPath; }
    // The track-th table, or null while a run is going on or out of range.
    const ZKSamplesPeaks *peaks(int track) const;
    int tileCount() const { return m_tiles.size(); }

    static constexpr double kInitialGain = 2147483647.0;
    static constexpr int kSampleRate = 2000;
    static constexpr int kSamplesPerBin = 10;
    static constexpr int kMaxTiles = 30;

signals:
    void cleared();

public slots:
    void onFfmpegFinished(PWFFmpegWrapper::ErrorCode code);

protected:
    void run() override;

private:
    void launch();
    void dropTables();
    bool isRunActive() const;

    QString m_mediaPath;
    QCache<QString, QImage> m_tiles;
    std::vector<std::unique_ptr<ZKSamplesPeaks>> m_peaks;
    double m_gain = kInitialGain;

    QString m_programPath;
    QTimer m_startTimer;
    mutable QMutex m_mutex; // guards m_runActive, and the tables and gain when a run hands them over
    bool m_runActive = false;
    std::atomic<bool> m_cancelRequested{false};
};
