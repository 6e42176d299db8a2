#pragma once

#include "pwffmpegwrapper.h"
#include "zkerror.h"
#include "zksamples.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

namespace Ui {
class ZKManualSamplesLoader;
}

// "Decoding audio streams": extracts the audio of two recordings with two
// ffmpeg runs at the same time into temporary mono WAV files at 22050 Hz,
// then reads both into the caller's buffers on the global thread pool, with
// one progress bar for each step. Every failure is shown to the user once.
class ZKManualSamplesLoader : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kSampleRate = 22050;

    explicit ZKManualSamplesLoader(QWidget *parent = nullptr);
    ~ZKManualSamplesLoader() override;

    // The program both extractions run; empty means the default ffmpeg.
    void setProgramPath(const QString &path);

    // True when both buffers were filled. A stream index counts the audio
    // streams of its file (0 the first); -1 takes ffmpeg's default. Closing
    // the dialog gives false and leaves the buffers as they were. Call once.
    bool load(const QString &primaryPath, int primaryStream, ZKSamples *primary, const QString &secondaryPath,
              int secondaryStream, ZKSamples *secondary);
    ZK::Error error() const { return m_error; }

    void startDecoding(const QString &primaryPath, int primaryStream, const QString &secondaryPath,
                       int secondaryStream);
    void startLoading(const QString &primaryWavPath, ZKSamples *primary, const QString &secondaryWavPath,
                      ZKSamples *secondary);
    // The loading task: reads both WAV files whole (first channel).
    static ZK::Error loadBoth(const QString &primaryWavPath, ZKSamples *primary, const QString &secondaryWavPath,
                              ZKSamples *secondary);

    // The arguments of one extraction.
    static QStringList extractionArguments(const QString &mediaPath, int stream, const QString &wavPath);

public slots:
    void onLoadingFinished();
    void onFfmpegProgress(qreal fraction, quint64 remainingMs);
    void onFfmpegFinished(PWFFmpegWrapper::ErrorCode code);

private:
    QString programPath() const;
    void fail(const ZK::Error &error);

    ZK::Error m_error;
    QFutureWatcher<ZK::Error> m_watcher;
    QString m_primaryWavPath;
    QString m_secondaryWavPath;
    PWFFmpegWrapper m_primaryRunner;
    PWFFmpegWrapper m_secondaryRunner;
    ZKSamples *m_primary = nullptr;
    ZKSamples *m_secondary = nullptr;
    // What the task reads; handed to the caller only after a success.
    ZKSamples m_loadedPrimary;
    ZKSamples m_loadedSecondary;
    QString m_programPath;
    bool m_loadingStarted = false;
    Ui::ZKManualSamplesLoader *m_ui = nullptr;
};
