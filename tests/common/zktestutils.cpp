/*
 * Process and path helpers for the test programs. runFfmpeg starts the program that ffmpegProgram
 * picks, puts fixed flags before the caller's arguments, waits with a timeout and collects the
 * merged output. scratchDir builds one folder per test program under the home folder and creates
 * it on every call.
 */
#include "zktestutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace ZKTest {

QString ffmpegProgram()
{
    // When ffmpeg is not on PATH the bare name is returned rather than an empty string, so
    // process.start fails and runFfmpeg returns false after waitForStarted.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return found.isEmpty() ? QStringLiteral("ffmpeg") : found;
}

bool runFfmpeg(const QStringList &arguments, QString *output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -hide_banner keeps the log short, -nostdin stops ffmpeg from reading the terminal, and -y
    // overwrites an existing output without asking.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    args << arguments;
    process.start(ffmpegProgram(), args);
    if (!process.waitForStarted(30000))
        return false;
    const bool finished = process.waitForFinished(timeoutMs);
    // The output is read before the timeout check, so a hung run still hands back what it printed
    // so far.
    if (output)
        *output = QString::fromUtf8(process.readAll());
    if (!finished) {
        process.kill();
        // Waits again after kill so the process has ended before the QProcess object goes out of
        // scope.
        process.waitForFinished();
        return false;
    }
    // A crash counts as failure even if some exit code is reported.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString scratchDir()
{
    // An empty application name gives, for example, "$HOME/scratch-scratch"; a program named tst_x
    // gives "$HOME/scratch-tst_x".
    const QString name = QCoreApplication::applicationName().isEmpty()
                             ? QStringLiteral("scratch")
                             : QCoreApplication::applicationName();
    const QString path = QDir::homePath() + QStringLiteral("/scratch-") + name;
    // mkpath also succeeds when the folder already exists, and its result is not checked.
    QDir().mkpath(path);
    return path;
}

// Both paths come from macros, so the test build must define them or this file does not compile.
QString binaryDir() { return QStringLiteral(KELVANE_BINARY_DIR); }
QString sourceDir() { return QStringLiteral(KELVANE_SOURCE_DIR); }

} // namespace ZKTest
