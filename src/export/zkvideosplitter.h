#pragma once

#include "pwffmpegwrapper.h"
#include "zkerror.h"
#include "zkstreaminfo.h"
#include "zkvideosplittersegment.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

// Turns a list of clips into one WebM file with the ffmpeg program: every clip
// is cut, scaled, captioned and re-encoded into a temporary WebM file by one
// run each, then one more run joins the clip files by copying their streams.
// The runs happen one after another from the event loop; the end of an export
// is reported by exactly one finished(), its outcome read from error().
//
// The output is written under a temporary name beside it and renamed over it
// only when everything succeeded, so a failed or stopped export leaves no
// partial file and an older file of that name untouched. Every temporary file
// is removed before finished() (and by the destructor, after it killed ffmpeg).
class ZKVideoSplitter : public QObject
{
    Q_OBJECT

public:
    using Segment = ZKVideoSplitterSegment;

    explicit ZKVideoSplitter(QObject *parent = nullptr);
    ~ZKVideoSplitter() override;

    // The program the runs use (ffmpegPath() unless set).
    void setProgramPath(const QString &path);

    // Builds every command, starts the first and returns at once. An empty
    // input leaves every clip to name its own media. An export still running
    // is stopped first; the new one starts from a cleared state.
    void start(const QString &input, const QList<Segment> &segments, const QString &output);
    void startWithDefaults(const QList<Segment> &segments, const QString &output);

    bool isRunning() const { return m_running; }
    // Overall progress 0 to 1, never below 0.01 while commands exist (0 without).
    double progress() const;
    // Outcome of the last export: 0 success, -1 a failed command or clip,
    // 1 stopped by the user.
    ZK::Error error() const { return m_error; }
    QString outputPath() const { return m_outputPath; }

    // The absolute output path for a requested one: ".webm" appended unless it
    // ends in "webm" (letter case ignored).
    static QString outputPathFor(const QString &output);
    // The arguments of one clip's run. captionFile is empty for a clip without
    // caption; mediaStreams are the streams of the clip's media.
    static QStringList clipArguments(const Segment &clip, const QString &mediaPath, const QString &captionFile,
                                     const QList<ZKStreamInfo> &mediaStreams, const QString &clipFile);
    // The concat list naming the clip files (by file name, in the same folder).
    static QString concatList(const QStringList &clipFiles);
    static QStringList joinArguments(const QString &listFile, const QString &outputFile);
    // The caption drawn for a picture of the given size: white bold text at
    // the bottom left on a half-transparent black box, the rest transparent.
    static QImage captionImage(const QString &caption, const QSize &size);
    // A size both of whose sides are even (rounded down).
    static QSize evenSize(const QSize &size);

signals:
    void progressChanged();
    void finished();

public slots:
    void stop();

private slots:
    void onFfmpegFinished(PWFFmpegWrapper::ErrorCode code);
    void onFfmpegProgress(qreal fraction, quint64 remainingMs);

private:
    struct Command
    {
        QStringList arguments;
        double expectedDurationS = -1;
        // Set for a clip's run: the file it writes and what that must hold.
        QString clipFile;
        bool clipHasPictures = false;
        QString clipDescription;
    };

    // Temporary files of an export, removed together (also on destruction).
    class TempFiles
    {
    public:
        TempFiles() = default;
        TempFiles(const TempFiles &) = delete;
        TempFiles &operator=(const TempFiles &) = delete;
        ~TempFiles() { removeFiles(); }
        void add(const QString &path) { m_paths << path; }
        void takeFrom(TempFiles &other);
        void removeFiles() const;
        void clear() { m_paths.clear(); }

    private:
        QStringList m_paths;
    };

    void runNext();
    void fail(const ZK::Error &error);
    void succeed();
    ZK::Error checkClip(const Command &command) const;
    QString makePartialOutputName() const;

    // Declared before the runner, so that they are removed after the runner
    // has killed and waited for its process.
    TempFiles m_tempFiles;
    TempFiles m_leftoverFiles; // of a stopped export whose killed run has not ended yet

    PWFFmpegWrapper m_wrapper;
    QList<Command> m_commands;
    QString m_inputPath;
    QString m_outputPath;
    QString m_partialOutputPath;
    int m_commandCount = 0;
    int m_doneCount = 0;
    double m_currentProgress = 0;
    bool m_running = false;
    ZK::Error m_error;

    Command m_currentCommand;
    bool m_commandInFlight = false; // a run was started and its end has not arrived
    bool m_stopPending = false;     // the run in flight belongs to a stopped export
};
