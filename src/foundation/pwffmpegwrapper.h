#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// Runs the external ffmpeg program for one command at a time. The program and
// its arguments go to the process as a list, never through a shell. Collects
// the merged output, turns its progress lines into a fraction and an estimate
// of the remaining time, and reports the end of every run by exactly one
// finished(). Lives in, and must be used from, the thread that created it;
// that thread has to process events while a run is going on.
class PWFFmpegWrapper : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode {
        NoError = 0,
        BinaryMissing = 1,
        FFmpegError = 2, // also an exit code of 0 after ffmpeg said its output could not be written
        OutputLocked = 3,
        StoppedByUser = 4,
        TempFileFailed = 5,
        UnknownError = 6
    };
    Q_ENUM(ErrorCode)

    explicit PWFFmpegWrapper(QObject *parent = nullptr);
    ~PWFFmpegWrapper() override;

    // The program the next start() checks for and runs.
    void setProgramPath(const QString &path);
    QString programPath() const { return m_ffmpegPath; }
    // The folder later runs start in; empty: the program's own.
    void setWorkingDirectory(const QString &folder) { m_workingDirectory = folder; }
    QString workingDirectory() const { return m_workingDirectory; }

    // Starts one run with the given arguments (not including the program).
    // A positive expectedDurationS is taken as the length of the output;
    // otherwise it comes from a "-t hh:mm:ss" argument or the "Duration:"
    // line. The end is always reported by exactly one finished(); a failure
    // found here is delivered after start() has returned, while lastError()
    // already holds its code.
    void start(const QStringList &arguments, double expectedDurationS = -1);

    bool isRunning() const { return !m_process.isNull(); }
    ErrorCode lastError() const { return m_lastError; }
    // Everything the process printed during the current or last run.
    QByteArray output() const { return m_output; }
    QStringList arguments() const { return m_arguments; }
    // One-line text of the current or last command, for the log.
    QString command() const { return m_command; }
    double durationSeconds() const { return m_durationS; }
    double currentTimeSeconds() const { return m_currentTimeS; }
    qint64 estimatedTotalMs() const { return m_estimatedTotalMs; }
    qint64 elapsedMs() const { return m_elapsedMs; }

    static QString errorString(int code);

    // "Path: ", the program path, then what "-version" and "-decoders" print.
    QString info() const;

    // A local path as an ffmpeg argument: absolute and prefixed "file:", so
    // that neither a protocol name ("http:", "concat:") nor a leading "-"
    // in the name can change what ffmpeg does with it.
    static QString fileArgument(const QString &path);

    // The arguments as one line: each one quoted when it holds a blank,
    // a quote or a control character.
    static QString commandLine(const QString &program, const QStringList &arguments);

    // Seconds from a "-t hh:mm:ss" argument, else from a "Duration:" line of
    // the chunk; 0 when neither is found.
    static double parseDuration(const QStringList &arguments, const QByteArray &chunk);
    // Seconds of the last " time=" progress entry of the chunk; 0 when none.
    static double parseTime(const QByteArray &chunk);

signals:
    void progress(qreal fraction, quint64 remainingMs);
    void finished(PWFFmpegWrapper::ErrorCode code);
    void problematicFragmentDetected(const QString &fragment, const QString &explanation);

public slots:
    void stopConversion();

private slots:
    void onReadyRead();
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onUpdateTimer();

private:
    void readOutput();
    bool checkForProblems();
    void report(ErrorCode code);
    void releaseProcess();

    QString m_ffmpegPath;
    QString m_workingDirectory;
    QString m_command;
    QByteArray m_output;
    // Output after the last line end, read with the next chunk.
    QByteArray m_partialLine;
    QStringList m_arguments;
    QPointer<QProcess> m_process;
    double m_durationS = 0.0;
    double m_currentTimeS = 0.0;
    double m_lastProgress = 0.0;
    QTimer m_progressTimer;
    QElapsedTimer m_runTime;
    qint64 m_elapsedMs = 0;
    qint64 m_estimatedTotalMs = 0;
    bool m_stopRequested = false;
    bool m_problemDetected = false;
    ErrorCode m_lastError = NoError;
    bool m_inStart = false;
};
