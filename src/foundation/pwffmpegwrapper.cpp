/*
 * Runs ffmpeg through QProcess one command at a time and turns its merged output into progress and
 * a single end code. start() checks the program, resets the run state and connects the process
 * signals. The read, finish and error handlers all go through readOutput, which splits whole
 * lines, fills in the duration and current position and refreshes the total-time estimate. A 100
 * ms timer reads those shared fields to emit progress. releaseProcess detaches and deletes the
 * process before report() emits finished(), which is queued when it happens inside start().
 */
#include "pwffmpegwrapper.h"

#include "zklogstream.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Upper bound for each blocking wait: the program start, and the end of a run after a kill or in
// info().
const int kStartWaitMs = 30000;
// Period of the progress timer, so progress() is emitted at most this often.
const int kProgressIntervalMs = 100;
// For the first two seconds of a run the progress fraction comes from the media position; after
// that it is elapsed time over the estimated total.
const int kEarlyProgressMs = 2000;
// Output without a line end is read as it is once it grows beyond this.
const qsizetype kMaxPartialLineBytes = 4096;

struct KnownProblem
{
    QByteArray fragment;     // searched in the output as Latin-1 bytes
    const char *explanation; // translated when reported
};

// Program-wide table of output texts that mark a known problem. Built once,
// safely against concurrent first use, and only read afterwards.
const QList<KnownProblem> &knownProblems()
{
    static const QList<KnownProblem> table{
        {QByteArrayLiteral("?Apple Alias Data Handler"),
         QT_TRANSLATE_NOOP("PWFFmpegWrapper",
                           "There is known issues with this type of MOV files, please reencode it "
                           "using QuickTime->Export to 480p and try again")},
    };
    return table;
}

// ffmpeg ends with exit code 0 when the disk refuses the end of an output
// file (its trailer, or what is still buffered when the file is closed); it
// only says so in one of these lines, and the file is incomplete.
bool outputNotWritten(const QByteArray &output)
{
    return output.contains("Error writing trailer of ") || output.contains("Error closing file ");
}

// Sums hours, minutes and seconds from captures 1 to 3, plus hundredths from capture 4 when asked;
// 01:02:03.45 gives 3723.45 seconds.
double hmsSeconds(const QRegularExpressionMatch &match, bool withHundredths)
{
    double seconds = match.captured(1).toInt() * 3600.0 + match.captured(2).toInt() * 60.0
                     + match.captured(3).toInt();
    if (withHundredths)
        seconds += match.captured(4).toInt() / 100.0;
    return seconds;
}

} // namespace

// The path is stored with native separators. The timer starts only when a process reports started,
// so it idles between runs.
PWFFmpegWrapper::PWFFmpegWrapper(QObject *parent) : QObject(parent), m_ffmpegPath(QDir::toNativeSeparators(ffmpegPath()))
{
    m_progressTimer.setInterval(kProgressIntervalMs);
    m_progressTimer.setSingleShot(false);
    connect(&m_progressTimer, &QTimer::timeout, this, &PWFFmpegWrapper::onUpdateTimer);
}

PWFFmpegWrapper::~PWFFmpegWrapper()
{
    QProcess *process = m_process.data();
    m_process = nullptr;
    if (!process)
        return;
    // Disconnecting before the kill keeps finished and errorOccurred from reaching this object
    // while it is being destroyed.
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Waits up to 30 s so that the child has ended before its QProcess is deleted.
        process->waitForFinished(kStartWaitMs);
    }
    delete process;
}

void PWFFmpegWrapper::setProgramPath(const QString &path)
{
    m_ffmpegPath = path;
}

void PWFFmpegWrapper::start(const QStringList &arguments, double expectedDurationS)
{
    // Only one run at a time: a second start() is logged and ignored, and it emits no finished().
    if (m_process) {
        ZKLOG_WARNING(0) << "FFMPEG start refused, a run is going on:" << m_command;
        return;
    }

    // While this is set, report() queues finished() instead of emitting it inside this call.
    m_inStart = true;
    m_arguments = arguments;
    m_stopRequested = false;
    m_output.clear();
    m_partialLine.clear();
    m_problemDetected = false;
    // The command text is built before the program check, so command() also describes a run that
    // fails with BinaryMissing.
    m_command = commandLine(m_ffmpegPath, arguments);

    // An empty path, or one that is not a regular file, ends the run at once with BinaryMissing;
    // the timing fields of the previous run are left as they were.
    if (m_ffmpegPath.isEmpty() || !QFileInfo(m_ffmpegPath).isFile()) {
        report(BinaryMissing);
        m_inStart = false;
        return;
    }

    m_lastProgress = 0.0;
    m_estimatedTotalMs = 0;
    m_currentTimeS = 0.0;
    // Zero means the duration is still unknown; readOutput then looks for it in the arguments and
    // the output.
    m_durationS = expectedDurationS > 0 ? expectedDurationS : 0.0;

    // The process has no parent; releaseProcess or the destructor deletes it. m_process is a
    // QPointer, so it becomes null if the process is deleted elsewhere.
    auto *process = new QProcess;
    m_process = process;
    // Merged channels put ffmpeg's stderr, where it prints progress and messages, into the one
    // stream that readAll returns.
    process->setProcessChannelMode(QProcess::MergedChannels);
    if (!m_workingDirectory.isEmpty())
        process->setWorkingDirectory(m_workingDirectory);
    connect(process, &QProcess::started, &m_progressTimer, qOverload<>(&QTimer::start));
    connect(process, &QProcess::finished, &m_progressTimer, &QTimer::stop);
    connect(process, &QProcess::readyRead, this, &PWFFmpegWrapper::onReadyRead);
    connect(process, &QProcess::finished, this, &PWFFmpegWrapper::onProcessFinished);
    connect(process, &QProcess::errorOccurred, this, &PWFFmpegWrapper::onProcessError);

    // Invalidated so that onProcessError, when it runs during the start, finds no run time and
    // records 0 ms.
    m_runTime.invalidate();
    process->start(m_ffmpegPath, arguments, QIODevice::ReadWrite);
    // Blocks for up to 30 s. A failed start emits errorOccurred, which can run onProcessError and
    // release the process before this call returns.
    process->waitForStarted(kStartWaitMs);
    m_runTime.start();
    m_elapsedMs = 0;

    // The error handler may already have reported the end and released it.
    if (m_process && m_process->state() != QProcess::Running) {
        // A process that exists but is not running after the wait, for instance after a start that
        // timed out, is released and reported as BinaryMissing.
        releaseProcess();
        report(BinaryMissing);
    }
    m_inStart = false;
}

// Kills at once. The later finished or error handler sees m_stopRequested and reports
// StoppedByUser unless ffmpeg had already succeeded.
void PWFFmpegWrapper::stopConversion()
{
    m_stopRequested = true;
    if (m_process)
        m_process->kill();
}

QString PWFFmpegWrapper::errorString(int code)
{
    switch (code) {
    case NoError:
        return tr("No error");
    case BinaryMissing:
        return tr("FFMpeg binary is missing");
    case FFmpegError:
        return tr("FFMpeg error occured");
    case OutputLocked:
        return tr("Output file seems to be locked. Please close all programs that might be "
                              "using it and try again");
    case StoppedByUser:
        return tr("Conversion stopped by user");
    case TempFileFailed:
        return tr("Failed to create temporary file. Please close all programs that might be "
                              "using it and try again");
    case UnknownError:
        return tr("Unknown error");
    // Codes outside the enum give an empty string.
    default:
        return QString();
    }
}

QString PWFFmpegWrapper::info() const
{
    // Runs the program synchronously and blocks for up to 30 s per wait. Only standard output is
    // kept.
    auto runOnce = [this](const QString &argument) {
        QProcess process;
        process.start(m_ffmpegPath, QStringList{argument}, QIODevice::ReadOnly);
        // A program that does not start contributes an empty text.
        if (!process.waitForStarted(kStartWaitMs))
            return QString();
        // A run that does not end in time is killed, and what it printed up to then is still
        // returned.
        if (!process.waitForFinished(kStartWaitMs)) {
            process.kill();
            process.waitForFinished(kStartWaitMs);
        }
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    };
    QString text = tr("Path: ") + m_ffmpegPath + QLatin1Char('\n');
    text += runOnce(QStringLiteral("-version"));
    text += QLatin1Char('\n');
    text += runOnce(QStringLiteral("-decoders"));
    return text;
}

QString PWFFmpegWrapper::fileArgument(const QString &path)
{
    return QStringLiteral("file:") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString PWFFmpegWrapper::commandLine(const QString &program, const QStringList &arguments)
{
    // Wraps text in double quotes and puts a backslash before quotes and backslashes. Newline and
    // carriage return become \n and \r, and other control characters become hex escapes, so a tab
    // becomes \x09.
    auto quoted = [](const QString &text) {
        QString out;
        out.reserve(text.size() + 2);
        out += QLatin1Char('"');
        for (const QChar c : text) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            if (c == QLatin1Char('\n'))
                out += QStringLiteral("\\n");
            else if (c == QLatin1Char('\r'))
                out += QStringLiteral("\\r");
            else if (c.category() == QChar::Other_Control)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
        out += QLatin1Char('"');
        return out;
    };
    QString line = quoted(program);
    for (const QString &argument : arguments) {
        line += QLatin1Char(' ');
        // An empty argument starts as not plain, so it shows as "". For example, the arguments -i
        // and my file.mp4 give -i "my file.mp4".
        bool plain = !argument.isEmpty();
        for (const QChar c : argument) {
            if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\')
                || c.category() == QChar::Other_Control) {
                plain = false;
                break;
            }
        }
        line += plain ? argument : quoted(argument);
    }
    return line;
}

double PWFFmpegWrapper::parseDuration(const QStringList &arguments, const QByteArray &chunk)
{
    // Anchored at the start of the -t value, which must begin with two-digit hours, minutes and
    // seconds. Values such as 90 or 1:30 do not match, and the search moves on to the next -t.
    static const QRegularExpression limitRx(QStringLiteral("^([0-9]{2}):([0-9]{2}):([0-9]{2})"));
    static const QRegularExpression durationRx(
        QStringLiteral("Duration:[ \\t]*([0-9]{2}):([0-9]{2}):([0-9]{2}).([0-9]{2})"));

    // The first "-t" whose value reads hh:mm:ss.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) != QLatin1String("-t"))
            continue;
        const QRegularExpressionMatch match = limitRx.match(arguments.at(i + 1).trimmed());
        if (match.hasMatch()) {
            // Fractions of a second in the -t value are ignored: 00:01:30.5 gives 90.
            const double seconds = hmsSeconds(match, false);
            if (seconds != 0)
                return seconds;
            // A limit of 00:00:00 stops the search of later -t arguments and falls back to the
            // Duration line.
            break;
        }
    }
    // Latin-1 decoding keeps one character per byte, so any output bytes can be searched.
    const QRegularExpressionMatch match = durationRx.match(QString::fromLatin1(chunk));
    if (match.hasMatch())
        return hmsSeconds(match, true);
    return 0.0;
}

double PWFFmpegWrapper::parseTime(const QByteArray &chunk)
{
    static const QRegularExpression timeRx(
        QStringLiteral("^ time=[ \\t]*([0-9]{2}):([0-9]{2}):([0-9]{2}).([0-9]{2}) bit"));
    // Only the last entry counts, because a chunk can hold several progress lines. A final entry
    // that does not match, such as time=N/A, gives 0 even when an earlier entry was valid;
    // time=00:00:05.20 bitrate= gives 5.2 s.
    const qsizetype at = chunk.lastIndexOf(" time=");
    if (at < 0)
        return 0.0;
    const QRegularExpressionMatch match = timeRx.match(QString::fromLatin1(chunk.mid(at)));
    return match.hasMatch() ? hmsSeconds(match, true) : 0.0;
}

void PWFFmpegWrapper::onReadyRead()
{
    readOutput();
}

void PWFFmpegWrapper::readOutput()
{
    // The finish and error handlers call this as well, and the process may already be released by
    // then.
    if (!m_process)
        return;
    const QByteArray chunk = m_process->readAll();
    if (chunk.isEmpty())
        return;
    // m_output keeps every byte, partial lines included, for the problem search and the log.
    m_output += chunk;

    // A line may arrive in pieces: only whole lines (ended by "\n", or "\r"
    // for the progress line) are read, the rest waits for the next chunk.
    QByteArray lines = m_partialLine + chunk;
    // With no line end, lastIndexOf gives -1: mid(0) keeps everything as partial and truncate(0)
    // empties lines.
    const qsizetype lastEnd = std::max(lines.lastIndexOf('\n'), lines.lastIndexOf('\r'));
    m_partialLine = lines.mid(lastEnd + 1);
    lines.truncate(lastEnd + 1);
    // For example, 5000 bytes without a line end are all parsed now, and the partial buffer starts
    // empty again.
    if (m_partialLine.size() > kMaxPartialLineBytes) {
        // No line end in sight: read what there is.
        lines += m_partialLine;
        m_partialLine.clear();
    }
    if (lines.isEmpty())
        return;

    // The duration is searched only until it is found; a positive expectedDurationS from start()
    // skips this search.
    if (m_durationS == 0)
        m_durationS = parseDuration(m_arguments, lines);
    // Without a duration, neither the position, the estimate nor the known-problem check is
    // updated.
    if (m_durationS <= 0)
        return;

    // Any position below one whole second counts as the start. The problem check runs on each
    // chunk that gives a positive position while the previous one was still under 1 s.
    const bool wasAtStart = qint64(m_currentTimeS) == 0;
    // Lines without a progress entry leave the position as it was.
    const double timeS = parseTime(lines);
    if (timeS > 0)
        m_currentTimeS = timeS;
    // A detected problem kills the process as a stop request. After problematicFragmentDetected,
    // the run therefore ends with StoppedByUser.
    if (m_currentTimeS > 0 && wasAtStart && checkForProblems()) {
        m_stopRequested = true;
        m_process->kill();
    }
    // Clamped so the fraction never exceeds 1: a position of 125 s under a 120 s limit gives 1.
    if (m_currentTimeS > m_durationS)
        m_currentTimeS = m_durationS;
    const double fraction = m_currentTimeS / m_durationS;
    // The total run time is extrapolated from the share done: 4000 ms elapsed at a fraction of
    // 0.25 gives 16000 ms.
    m_estimatedTotalMs = fraction > 0 ? qint64(double(m_runTime.elapsed()) / fraction) : 0;
}

bool PWFFmpegWrapper::checkForProblems()
{
    // A problem found once is not emitted again in this run; start() clears the flag.
    if (m_problemDetected)
        return true;
    // The whole collected output is searched, so a fragment split across chunks is still found.
    // Only the first matching entry is reported.
    for (const KnownProblem &problem : knownProblems()) {
        if (m_output.contains(problem.fragment)) {
            m_problemDetected = true;
            emit problematicFragmentDetected(QString::fromLatin1(problem.fragment),
                                             QCoreApplication::translate("PWFFmpegWrapper", problem.explanation));
            break;
        }
    }
    return m_problemDetected;
}

void PWFFmpegWrapper::onUpdateTimer()
{
    double fraction = 0.0;
    qint64 remainingMs = 0;
    // No progress is emitted until a first estimate exists, because the fraction stays 0 and
    // m_lastProgress starts at 0.
    if (m_estimatedTotalMs != 0 && m_durationS > 0) {
        const qint64 elapsed = m_runTime.elapsed();
        // After the first 2 s, 6000 of 16000 estimated ms gives a fraction of 0.375 and 10000 ms
        // remaining. Before that, no remaining time is given.
        if (elapsed < kEarlyProgressMs) {
            fraction = m_currentTimeS / m_durationS;
        } else {
            fraction = double(elapsed) / double(m_estimatedTotalMs);
            if (isRunning())
                remainingMs = qMax<qint64>(0, m_estimatedTotalMs - elapsed);
        }
    }
    // Only increases are emitted, so progress never goes backwards within a run, even when the
    // estimate grows.
    if (fraction > m_lastProgress) {
        m_lastProgress = fraction;
        emit progress(fraction, quint64(remainingMs));
    }
}

void PWFFmpegWrapper::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Reads what is left in the pipe first, so the last progress line and any error message are in
    // m_output before the checks below.
    readOutput();
    // Nothing more to do when the error handler has already reported this run.
    if (!m_process)
        return;
    // Taken before the release, which detaches the process and hands it to deleteLater.
    const QString processError = m_process->errorString();
    releaseProcess();
    m_elapsedMs = m_runTime.elapsed();

    // Searches the complete output again, because the check in readOutput runs only near the start
    // of the run.
    if (!m_problemDetected)
        checkForProblems();

    ErrorCode code = NoError;
    // Success needs all four: no known problem, exit code 0, a normal exit, and no line saying the
    // output file was not written.
    if (!m_problemDetected && exitCode == 0 && exitStatus == QProcess::NormalExit && !outputNotWritten(m_output)) {
        code = NoError;
    } else if (m_stopRequested) {
        code = StoppedByUser;
    } else {
        ZKLOG(0) << "FFMPEG Finished:" << processError << "  Exit code:" << exitCode << "  Exit status:"
                 << int(exitStatus);
        ZKLOG(0) << "FFMPEG CMD:" << m_command;
        ZKLOG(0) << "FFMPEG Output:" << m_output.constData();
        code = FFmpegError;
    }
    m_stopRequested = false;
    report(code);
}

void PWFFmpegWrapper::onProcessError(QProcess::ProcessError error)
{
    Q_UNUSED(error)
    readOutput();
    // A run that is already released, for instance by onProcessFinished, is not reported a second
    // time.
    if (!m_process)
        return;
    ZKLOG(0) << "FFMPEG Finished:" << m_process->errorString();
    ZKLOG(0) << "FFMPEG CMD:" << m_command;
    ZKLOG(0) << "FFMPEG Output:" << QString::fromLocal8Bit(m_output);
    // Any process error becomes UnknownError unless a stop was requested; that includes the crash
    // caused by the kill in stopConversion.
    const ErrorCode code = m_stopRequested ? StoppedByUser : UnknownError;
    releaseProcess();
    // m_runTime is still invalid when the error came during start(), before it was started, which
    // gives 0.
    m_elapsedMs = m_runTime.isValid() ? m_runTime.elapsed() : 0;
    m_stopRequested = false;
    report(code);
}

void PWFFmpegWrapper::releaseProcess()
{
    QProcess *process = m_process.data();
    m_process = nullptr;
    // Stopping the timer here keeps progress() from being emitted after the run has ended.
    m_progressTimer.stop();
    if (!process)
        return;
    process->disconnect(this);
    process->disconnect(&m_progressTimer);
    if (process->state() != QProcess::NotRunning) {
        // Only after a time-out or a pipe error: the child must not outlive the run.
        process->kill();
        process->waitForFinished(kStartWaitMs);
    }
    // deleteLater defers the deletion to the event loop, because this can be called from within
    // the process's own finished or errorOccurred signal.
    process->deleteLater();
}

void PWFFmpegWrapper::report(ErrorCode code)
{
    // lastError() holds the code at once, even while finished() is still queued.
    m_lastError = code;
    if (m_inStart) {
        // Failures found inside start() reach the caller after start() returned.
        QMetaObject::invokeMethod(this, [this, code]() { emit finished(code); }, Qt::QueuedConnection);
    } else {
        emit finished(code);
    }
}
