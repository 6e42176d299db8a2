/*
 * Tests PWFFmpegWrapper, which runs an external ffmpeg program, parses its text output into
 * duration and position, and reports the end of each run through one finished signal carrying an
 * ErrorCode. The static helpers (parseDuration, parseTime, commandLine, fileArgument, errorString)
 * are checked against data tables. Run behaviour is checked with shell scripts written into the
 * scratch folder that print ffmpeg-like lines with chosen pauses, and with the real program for
 * file naming, logging and write-limit failures. Each run test sets a program path, attaches
 * QSignalSpy objects, calls start and waits; many then wait a little longer to prove finished came
 * exactly once. LogCapture replaces the global Qt message handler so log lines can be matched by
 * prefix.
 */
#include <QtTest>

#include "pwffmpegwrapper.h"
#include "zkshellscript.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkwritelimit.h"

#include <csignal>
#include <cerrno>

namespace {

using Code = PWFFmpegWrapper::ErrorCode;

// A stand-in for the ffmpeg program: a shell script in the scratch folder.
QString writeFakeFfmpeg(const QString &name, const QByteArray &body,
                        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
{
    // The default permissions give the owner read, write and execute, so the script can be
    // launched; passing a set without ExeOwner gives a file that exists but cannot run, which
    // programNotExecutable relies on.
    return ZKTest::writeShellScript(ZKTest::scratchDir() + QStringLiteral("/") + name, body, permissions);
}

// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry a
// capture; LogCapture and captureHandler share it.
QStringList g_logged;
// Type and context are ignored, so messages of every level are recorded as bare text.
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

// Collects the log messages written while it lives.
struct LogCapture
{
    // Clearing first means each capture sees only messages written after it was built.
    LogCapture()
    {
        g_logged.clear();
        qInstallMessageHandler(captureHandler);
    }
    // Passing nullptr restores Qt's default handler, not any handler that was installed before the
    // capture.
    ~LogCapture() { qInstallMessageHandler(nullptr); }
    // Returns matches in the order they were logged; the prefix test is exact and case-sensitive.
    QStringList startingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &message : std::as_const(g_logged)) {
            if (message.startsWith(prefix))
                found << message;
        }
        return found;
    }
};

// Reads the first argument of the emission at index; it converts to Code only because initTestCase
// registered the enum's metatype.
Code codeAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<Code>();
}

} // namespace

class TestPWFFmpegWrapper : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can only record the finished argument, and codeAt can only read it back, once the
    // ErrorCode type is known to the metatype system.
    void initTestCase() { qRegisterMetaType<PWFFmpegWrapper::ErrorCode>(); }

    // Cases traced: a "-t 00:01:30" limit gives 90 s and beats the chunk's 10.50; a zero limit
    // falls back to the chunk; 01:02:03.04 is 3600+120+3+0.04 = 3723.04; "N/A" or no Duration
    // gives 0; a "-t" with nothing after it is skipped; the limit's fraction is dropped, so
    // 00:00:05.5 gives 5.0; a plain-seconds "-t 90" is ignored, while a later hh:mm:ss "-t" is
    // used.
    void parseDuration_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<double>("expected");
        const QStringList plain{"-i", "in.mp4", "out.wav"};
        QTest::newRow("limit wins over chunk")
            << QStringList{"-i", "a", "-t", "00:01:30", "b"} << QByteArray("Duration: 00:00:10.50, start") << 90.0;
        QTest::newRow("limit without chunk") << QStringList{"-t", "00:01:30"} << QByteArray("frame=") << 90.0;
        QTest::newRow("zero limit falls back")
            << QStringList{"-t", "00:00:00", "x"} << QByteArray("  Duration: 00:00:10.50, start: 0") << 10.5;
        QTest::newRow("hours minutes hundredths") << plain << QByteArray("Duration: 01:02:03.04,") << 3723.04;
        QTest::newRow("not available") << plain << QByteArray("Duration: N/A, start") << 0.0;
        QTest::newRow("nothing") << plain << QByteArray("Stream #0:0: Audio") << 0.0;
        QTest::newRow("limit last argument") << QStringList{"-t"} << QByteArray("Duration: 00:00:02.00") << 2.0;
        QTest::newRow("limit with fraction") << QStringList{"-t", "00:00:05.5"} << QByteArray() << 5.0;
        QTest::newRow("later limit in hh:mm:ss")
            << QStringList{"-t", "90", "-i", "x", "-t", "00:00:07", "y"} << QByteArray("Duration: 00:00:03.00") << 7.0;
        QTest::newRow("limit in seconds ignored") << QStringList{"-t", "90"} << QByteArray("Duration: 00:00:03.00") << 3.0;
    }
    void parseDuration()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, chunk);
        QFETCH(double, expected);
        QCOMPARE(PWFFmpegWrapper::parseDuration(arguments, chunk), expected);
    }

    // Only the last "time=" entry counts, so 00:01:02.25 gives 62.25 and a last "N/A" gives 0 even
    // after a valid 1.00. The entry must follow a blank, not a tab, and be followed by "
    // bitrate="; otherwise the result is 0.
    void parseTime_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<double>("expected");
        QTest::newRow("one") << QByteArray("size=      1kB time=00:00:01.50 bitrate=  5.4kbits/s") << 1.5;
        QTest::newRow("last of several")
            << QByteArray("size= 1kB time=00:00:01.00 bitrate=1\rsize= 2kB time=00:01:02.25 bitrate=1\r") << 62.25;
        QTest::newRow("last unknown") << QByteArray(" time=00:00:01.00 bitrate=1\r time=N/A bitrate=N/A") << 0.0;
        QTest::newRow("none") << QByteArray("Press [q] to stop") << 0.0;
        QTest::newRow("no blank before") << QByteArray("size=1kB\ttime=00:00:01.00 bitrate=1") << 0.0;
        QTest::newRow("without bitrate") << QByteArray(" time=00:00:01.00 speed=1x") << 0.0;
    }
    void parseTime()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(double, expected);
        QCOMPARE(PWFFmpegWrapper::parseTime(chunk), expected);
    }

    // The program is always wrapped in double quotes; arguments with blanks, double quotes or
    // newlines, and empty ones, are quoted, with inner double quotes escaped by a backslash and a
    // newline written as \n. Single quotes stay as they are, and plain arguments such as -y or
    // 2000 stay bare.
    void commandLine()
    {
        QCOMPARE(PWFFmpegWrapper::commandLine("/usr/bin/ffmpeg",
                                              {"-y", "-i", "file:/a b/it's \"x\".wav", "", "-ar", "2000"}),
                 QStringLiteral("\"/usr/bin/ffmpeg\" -y -i \"file:/a b/it's \\\"x\\\".wav\" \"\" -ar 2000"));
        QCOMPARE(PWFFmpegWrapper::commandLine("ff", {"a\nb"}), QStringLiteral("\"ff\" \"a\\nb\""));
    }

    void fileArgument()
    {
        // Changes the process-wide current directory; later tests such as workingDirectory compare
        // against it.
        QDir::setCurrent(ZKTest::scratchDir());
        // A relative name is made absolute against the current directory and prefixed with
        // "file:", so a leading dash cannot be read as an option.
        QCOMPARE(PWFFmpegWrapper::fileArgument("-x.wav"),
                 QStringLiteral("file:") + ZKTest::scratchDir() + QStringLiteral("/-x.wav"));
        // An absolute path only gains the "file:" prefix, so "http:" inside it is never taken as a
        // protocol.
        QCOMPARE(PWFFmpegWrapper::fileArgument("/tmp/http:y.wav"), QStringLiteral("file:/tmp/http:y.wav"));
    }

    void defaultProgram()
    {
        PWFFmpegWrapper runner;
        // The default path is the native-separator form of ffmpegPath() and must be absolute.
        QCOMPARE(runner.programPath(), QDir::toNativeSeparators(ffmpegPath()));
        QVERIFY(QFileInfo(runner.programPath()).isAbsolute());
    }

    void errorStrings()
    {
        // Codes 0, 1, 2, 4 and 6 have fixed texts; 7 and -1 lie outside the table and give an
        // empty string.
        QCOMPARE(PWFFmpegWrapper::errorString(0), QStringLiteral("No error"));
        QCOMPARE(PWFFmpegWrapper::errorString(1), QStringLiteral("FFMpeg binary is missing"));
        QCOMPARE(PWFFmpegWrapper::errorString(2), QStringLiteral("FFMpeg error occured"));
        QCOMPARE(PWFFmpegWrapper::errorString(4), QStringLiteral("Conversion stopped by user"));
        QCOMPARE(PWFFmpegWrapper::errorString(6), QStringLiteral("Unknown error"));
        QCOMPARE(PWFFmpegWrapper::errorString(7), QString());
        QCOMPARE(PWFFmpegWrapper::errorString(-1), QString());
    }

    // A caller may connect or start its wait after start(): the end still arrives, once.
    void missingProgram()
    {
        // A missing binary sets lastError at once and isRunning stays false, yet finished is not
        // emitted inside start, so the spy still reads 0.
        PWFFmpegWrapper runner;
        runner.setProgramPath(ZKTest::scratchDir() + QStringLiteral("/no-such-ffmpeg"));
        QSignalSpy spy(&runner, &PWFFmpegWrapper::finished);
        runner.start({"-version"});
        QCOMPARE(runner.lastError(), PWFFmpegWrapper::BinaryMissing);
        QVERIFY(!runner.isRunning());
        QCOMPARE(spy.count(), 0);

        // The connection is made only after start has returned, proving the deferred finished
        // still reaches it.
        QEventLoop loop;
        int code = -1;
        connect(&runner, &PWFFmpegWrapper::finished, &loop, [&](Code c) {
            code = c;
            loop.quit();
        });
        // Exits the loop with 99 after 5 s, so a finished that never comes fails the comparison
        // instead of hanging the test.
        QTimer::singleShot(5000, &loop, [&] { loop.exit(99); });
        QCOMPARE(loop.exec(), 0);
        QCOMPARE(code, int(PWFFmpegWrapper::BinaryMissing));
        // The short wait gives a duplicate emission time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 1);
    }

    void programNotExecutable()
    {
        // The file exists but lacks execute permission, which gives UnknownError rather than
        // BinaryMissing, again reported only after start returns.
        const QString path = writeFakeFfmpeg("not-executable", "exit 0\n", QFile::ReadOwner | QFile::WriteOwner);
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy spy(&runner, &PWFFmpegWrapper::finished);
        runner.start({});
        QCOMPARE(spy.count(), 0);
        QCOMPARE(runner.lastError(), PWFFmpegWrapper::UnknownError);
        QVERIFY(!runner.isRunning());
        QVERIFY(spy.wait(5000));
        QTest::qWait(50);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(codeAt(spy, 0), PWFFmpegWrapper::UnknownError);
    }

    void progressFromDurationAndTime()
    {
        // The script prints a 4 s duration, then positions 1, 2 and 3 s at 0.4 s intervals ending
        // in \r, as ffmpeg's progress lines do.
        const QString path = writeFakeFfmpeg("progress",
                                             "echo \"  Duration: 00:00:04.00, start: 0.000000, bitrate: 1 kb/s\"\n"
                                             "sleep 0.3\n"
                                             "for t in 1 2 3; do\n"
                                             "  printf 'size=1kB time=00:00:0%s.00 bitrate=1.0kbits/s\\r' $t\n"
                                             "  sleep 0.4\n"
                                             "done\n"
                                             "exit 0\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        QSignalSpy progress(&runner, &PWFFmpegWrapper::progress);
        runner.start({"-i", "x"});
        QVERIFY(runner.isRunning());
        QVERIFY(finished.wait(10000));
        // Waits past finished so a late second emission would be counted.
        QTest::qWait(150);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::NoError);
        QCOMPARE(runner.lastError(), PWFFmpegWrapper::NoError);
        QVERIFY(!runner.isRunning());
        // output() keeps every byte the script wrote, including the \r-terminated progress
        // entries, starting from the Duration line.
        QCOMPARE(runner.durationSeconds(), 4.0);
        QVERIFY(runner.output().contains("time=00:00:03.00"));
        QVERIFY(runner.output().startsWith("  Duration:"));

        // Within the first two seconds the fraction is the position over the duration.
        QVERIFY2(progress.count() >= 3, qPrintable(QString::number(progress.count())));
        // Positions 1 s and 2 s arrive about 0.3 s and 0.7 s after start, well within two seconds,
        // so they give 1/4 = 0.25 and 2/4 = 0.5.
        QCOMPARE(progress.at(0).at(0).toDouble(), 0.25);
        QCOMPARE(progress.at(1).at(0).toDouble(), 0.5);
        double last = 0;
        // Each fraction must be strictly larger than the one before.
        for (const QList<QVariant> &args : progress) {
            QVERIFY(args.at(0).toDouble() > last);
            last = args.at(0).toDouble();
        }
    }

    // The program's lines may reach the runner in pieces: a "Duration:" or
    // progress entry cut between two reads is still read, and a read without
    // a progress entry keeps the position.
    void linesSplitAcrossReads()
    {
        // Pauses of 0.4 s between the pieces make each likely to arrive in its own read: "Dura"
        // and "tion: 00:00:08.00" must be joined to give 8 s, and "time=00:00:0" plus "2.00" to
        // give 2 s.
        const QString path = writeFakeFfmpeg("split-lines",
                                             "printf 'Input #0, wav, from x:\\n  Dura'\n"
                                             "sleep 0.4\n"
                                             "printf 'tion: 00:00:08.00, start: 0.000000\\n'\n"
                                             "sleep 0.4\n"
                                             "printf 'size=1kB time=00:00:0'\n"
                                             "sleep 0.4\n"
                                             "printf '2.00 bitrate=1.0kbits/s\\r'\n"
                                             "sleep 0.4\n"
                                             "printf 'Stream mapping:\\n'\n"
                                             "sleep 0.4\n"
                                             "exit 0\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        QSignalSpy progress(&runner, &PWFFmpegWrapper::progress);
        runner.start({"-i", "x"});
        QVERIFY(finished.wait(20000));
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::NoError);
        QCOMPARE(runner.durationSeconds(), 8.0);
        // The last read, "Stream mapping:", has no progress entry and leaves the position at 2 s.
        QCOMPARE(runner.currentTimeSeconds(), 2.0);
        QVERIFY(runner.estimatedTotalMs() > 0);
        QVERIFY(runner.output().contains("Duration: 00:00:08.00"));
        QVERIFY(progress.count() >= 1);

        // The next run starts without what the last one left unfinished.
        const QString cut = writeFakeFfmpeg("cut-line", "printf '  Dura'\nexit 0\n");
        const QString rest = writeFakeFfmpeg("rest-line", "printf 'tion: 00:00:05.00, start: 0\\n'\nexit 0\n");
        runner.setProgramPath(cut);
        runner.start({"-i", "x"});
        QVERIFY(finished.wait(20000));
        runner.setProgramPath(rest);
        runner.start({"-i", "x"});
        QVERIFY(finished.wait(20000));
        QCOMPARE(runner.durationSeconds(), 0.0);
    }

    // After two seconds the fraction is the elapsed time over the estimated
    // total, the remaining time what is left of that total (never negative).
    void progressFromEstimateAfterTwoSeconds()
    {
        // After the 1 s entry the script stays silent for 3 s, so every progress signal after the
        // first is emitted without new output.
        const QString path = writeFakeFfmpeg("late-progress",
                                             "printf '  Duration: 00:00:04.00, start: 0.000000\\n'\n"
                                             "sleep 0.2\n"
                                             "printf 'size=1kB time=00:00:01.00 bitrate=1.0kbits/s\\r'\n"
                                             "sleep 3\n"
                                             "exit 0\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        QSignalSpy progress(&runner, &PWFFmpegWrapper::progress);
        runner.start({"-i", "x"});
        QVERIFY(finished.wait(10000));
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::NoError);
        const qint64 estimatedMs = runner.estimatedTotalMs();
        QVERIFY(estimatedMs > 0);
        QVERIFY2(progress.count() >= 2, qPrintable(QString::number(progress.count())));
        // The first signal, position 1 s of 4 s, gives 0.25 with remaining time 0 as its second
        // argument.
        QCOMPARE(progress.at(0).at(0).toDouble(), 0.25);
        QCOMPARE(progress.at(0).at(1).toULongLong(), 0ULL);
        double last = 0.25;
        for (int i = 1; i < progress.count(); ++i) {
            const double fraction = progress.at(i).at(0).toDouble();
            const qint64 remainingMs = qint64(progress.at(i).at(1).toULongLong());
            // Later fractions are elapsed time over the estimated total, so multiplying back gives
            // the elapsed milliseconds, which must lie between 2 s and the script's end of about
            // 3.2 s.
            const double elapsedMs = fraction * double(estimatedMs);
            QVERIFY2(elapsedMs >= 1999.0 && elapsedMs < 4000.0, qPrintable(QString::number(elapsedMs)));
            // Remaining time must equal the estimate minus elapsed, floored at 0, within 1 ms of
            // rounding.
            QVERIFY(qAbs(remainingMs - qMax<qint64>(0, estimatedMs - qRound64(elapsedMs))) <= 1);
            QVERIFY(fraction > last);
            last = fraction;
        }
    }

    void failingExitCode()
    {
        // Exit code 3 gives FFmpegError; output() then holds exactly the script's single echoed
        // line.
        const QString path = writeFakeFfmpeg("exit3", "echo 'Unknown encoder'\nexit 3\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy spy(&runner, &PWFFmpegWrapper::finished);
        runner.start({"-c:a", "nothing"});
        QVERIFY(spy.wait(10000));
        QTest::qWait(100);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(codeAt(spy, 0), PWFFmpegWrapper::FFmpegError);
        QCOMPARE(runner.lastError(), PWFFmpegWrapper::FFmpegError);
        QCOMPARE(runner.output(), QByteArray("Unknown encoder\n"));
        // The command text ends with the bare arguments after the quoted program path.
        QVERIFY(runner.command().endsWith(QStringLiteral("\" -c:a nothing")));
    }

    void knownProblemStopsRun()
    {
        // The handler_name line triggers problematicFragmentDetected; exec makes the sleep replace
        // the shell, so stopping the process ends the script itself.
        const QString path = writeFakeFfmpeg("problem",
                                             "echo 'Duration: 00:00:20.00, start'\n"
                                             "echo '    handler_name    : ?Apple Alias Data Handler'\n"
                                             "sleep 0.2\n"
                                             "printf 'size=1kB time=00:00:01.00 bitrate=1.0kbits/s\\r'\n"
                                             "exec sleep 30\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        QSignalSpy problem(&runner, &PWFFmpegWrapper::problematicFragmentDetected);
        QElapsedTimer timer;
        timer.start();
        runner.start({});
        QVERIFY(finished.wait(10000));
        // Finishing well before the 30 s sleep shows the run is stopped once the fragment is seen,
        // reported as StoppedByUser.
        QVERIFY(timer.elapsed() < 10000);
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::StoppedByUser);
        QCOMPARE(problem.count(), 1);
        // The fragment is the text after "handler_name    : ", leading blanks trimmed, and the
        // second argument carries the advice text.
        QCOMPARE(problem.at(0).at(0).toString(), QStringLiteral("?Apple Alias Data Handler"));
        QCOMPARE(problem.at(0).at(1).toString(),
                 QStringLiteral("There is known issues with this type of MOV files, please reencode it using "
                                "QuickTime->Export to 480p and try again"));
    }

    void knownProblemAtEndIsAnError()
    {
        // The same fragment just before a clean exit still emits the problem signal once, but the
        // run ends as FFmpegError despite exit code 0.
        const QString path = writeFakeFfmpeg("problem-end", "echo '?Apple Alias Data Handler'\nexit 0\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        QSignalSpy problem(&runner, &PWFFmpegWrapper::problematicFragmentDetected);
        runner.start({});
        QVERIFY(finished.wait(10000));
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::FFmpegError);
        QCOMPARE(problem.count(), 1);
    }

    void stopWhileIdleIsForgotten()
    {
        const QString path = writeFakeFfmpeg("ok", "exit 0\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        // A stop with no run does nothing lasting: the following run still ends with NoError.
        runner.stopConversion();
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        runner.start({});
        QVERIFY(finished.wait(10000));
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::NoError);
    }

    void stopDuringRun()
    {
        const QString path = writeFakeFfmpeg("sleeper", "exec sleep 30\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        runner.start({});
        QVERIFY(runner.isRunning());
        // The timer fires on the runner's thread after 200 ms, while exec sleep keeps the process
        // alive.
        QTimer::singleShot(200, &runner, &PWFFmpegWrapper::stopConversion);
        QVERIFY(finished.wait(10000));
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::StoppedByUser);
        QVERIFY(!runner.isRunning());

        // The next run starts clean.
        runner.setProgramPath(writeFakeFfmpeg("ok", "exit 0\n"));
        runner.start({});
        QVERIFY(finished.wait(10000));
        QCOMPARE(codeAt(finished, 1), PWFFmpegWrapper::NoError);
    }

    // A slot on finished() may start the next command at once.
    void nextRunFromFinished()
    {
        const QString path = writeFakeFfmpeg("echo-arg", "echo \"$1\"\nexit 0\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QList<int> codes;
        QList<QByteArray> outputs;
        // The slot reads output() for the run that just ended and starts the second run from
        // inside the finished emission.
        connect(&runner, &PWFFmpegWrapper::finished, this, [&](Code code) {
            codes << code;
            outputs << runner.output();
            if (codes.size() == 1)
                runner.start({"second"});
        });
        runner.start({"first"});
        QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 2, 10000);
        QTest::qWait(100);
        // Both runs succeed and each output holds only its own line, so output is reset at every
        // start, including a start made from the slot.
        QCOMPARE(codes, (QList<int>{0, 0}));
        QCOMPARE(outputs, (QList<QByteArray>{"first\n", "second\n"}));
    }

    // Runs start in the working directory once one is set; empty keeps the program's own.
    void workingDirectory()
    {
        // The folder name contains a blank, so the path must reach the process unsplit.
        const QString folder = QDir(ZKTest::scratchDir()).filePath(QStringLiteral("work dir"));
        QVERIFY(QDir().mkpath(folder));
        PWFFmpegWrapper runner;
        // pwd -P prints the physical path, which is compared with canonicalPath so symbolic links
        // in the scratch path do not matter.
        runner.setProgramPath(writeFakeFfmpeg("pwd", "pwd -P\nexit 0\n"));
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        runner.start({});
        QVERIFY(finished.wait(10000));
        QCOMPARE(QString::fromLocal8Bit(runner.output()).trimmed(), QDir::current().canonicalPath());

        runner.setWorkingDirectory(folder);
        QCOMPARE(runner.workingDirectory(), folder);
        runner.start({});
        QVERIFY(finished.wait(10000));
        QCOMPARE(QString::fromLocal8Bit(runner.output()).trimmed(), QDir(folder).canonicalPath());
    }

    void destroyKillsProcess()
    {
        const QString pidFile = ZKTest::scratchDir() + QStringLiteral("/sleeper.pid");
        // Removing an old pid file keeps a stale pid from being read before the new script writes
        // its own.
        QFile::remove(pidFile);
        const QString path =
            writeFakeFfmpeg("pid-sleeper", "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 30\n");
        auto *runner = new PWFFmpegWrapper;
        runner->setProgramPath(path);
        runner->start({});
        // Waits until the script has started and written its pid before the runner is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 5000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        QElapsedTimer timer;
        timer.start();
        // Deletion must end the child within 5 s rather than wait for the 30 s sleep.
        delete runner;
        QVERIFY(timer.elapsed() < 5000);
        // kill with signal 0 only probes; ESRCH means no such process, so the child was both
        // killed and reaped, since an unreaped child would still answer.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    void infoOfFake()
    {
        // The script answers -version and -decoders; the aac line goes to stderr and must not
        // appear.
        const QString path = writeFakeFfmpeg("info", "case \"$1\" in\n"
                                                     "  -version) echo 'ffmpeg version fake';;\n"
                                                     "  -decoders) echo 'Decoders:'; echo ' A..... aac' >&2;;\n"
                                                     "esac\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        // info() runs synchronously and joins "Path: " and the path, the -version output, a blank
        // line and the -decoders output, all from stdout.
        QCOMPARE(runner.info(),
                 QStringLiteral("Path: ") + path + QStringLiteral("\nffmpeg version fake\n\nDecoders:\n"));
    }

    void infoOfRealProgram()
    {
        PWFFmpegWrapper runner;
        runner.setProgramPath(ZKTest::ffmpegProgram());
        const QString text = runner.info();
        QVERIFY(text.startsWith(QStringLiteral("Path: ") + ZKTest::ffmpegProgram() + QLatin1Char('\n')));
        QVERIFY(text.contains(QStringLiteral("ffmpeg version")));
        QVERIFY(text.contains(QStringLiteral("Decoders:")));
        // The real program must list the pcm_s16le decoder in its decoder section.
        QVERIFY(text.contains(QStringLiteral("pcm_s16le")));
    }

    // Names that could pass for an option or a protocol make exactly that file.
    void unusualOutputNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote blank dash") << QStringLiteral("-it's a \"quoted\" name.wav");
        QTest::newRow("option") << QStringLiteral("-y.wav");
        QTest::newRow("concat protocol") << QStringLiteral("concat:a.wav|b.wav");
        QTest::newRow("http protocol") << QStringLiteral("http:host.wav");
        QTest::newRow("shell characters") << QStringLiteral("$(touch pwned); `x` & y.wav");
    }
    void unusualOutputNames()
    {
        QFETCH(QString, name);
        // The static counter gives every data row its own folder, names-1, names-2 and so on.
        static int row = 0;
        QDir folder(ZKTest::scratchDir() + QStringLiteral("/names-") + QString::number(++row));
        folder.removeRecursively();
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // The new folder becomes current so fileArgument resolves the bare name inside it.
        QVERIFY(QDir::setCurrent(folder.absolutePath()));

        PWFFmpegWrapper runner;
        runner.setProgramPath(ZKTest::ffmpegProgram());
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        // Makes a 0.2 s mono sine tone with no input file, so the only file written is the output.
        runner.start({"-y", "-nostdin", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-ac", "1",
                      PWFFmpegWrapper::fileArgument(name)});
        QVERIFY(finished.wait(30000));
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::NoError);
        // Exactly one entry, hidden ones included, named exactly as given: nothing was read as an
        // option, a protocol or a shell command, which would have left another name or file.
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{name});
        // More than the 44-byte WAV header, so samples were written.
        QVERIFY(QFileInfo(folder.filePath(name)).size() > 44);
        // Puts the current directory back for later tests.
        QVERIFY(QDir::setCurrent(ZKTest::scratchDir()));
    }

    void realProgramFailureIsLogged()
    {
        LogCapture log;
        PWFFmpegWrapper runner;
        runner.setProgramPath(ZKTest::ffmpegProgram());
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        // The input does not exist, so the real program exits with code 1 and writes no output
        // file.
        runner.start({"-nostdin", "-i", PWFFmpegWrapper::fileArgument(ZKTest::scratchDir() + "/missing.mp4"),
                      PWFFmpegWrapper::fileArgument(ZKTest::scratchDir() + "/out.wav")});
        QVERIFY(finished.wait(30000));
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::FFmpegError);
        QVERIFY(runner.output().contains("No such file or directory"));
        QVERIFY(!QFile::exists(ZKTest::scratchDir() + "/out.wav"));

        // Exactly one "Finished" line, with the error text, exit code 1 and exit status 0.
        QCOMPARE(log.startingWith("0|FFMPEG Finished:"),
                 QStringList{QStringLiteral("0|FFMPEG Finished:\"Unknown error\"  Exit code:1  Exit status:0 ")});
        // Exactly one "CMD" line, starting with the quoted program path and naming the input file.
        const QStringList command = log.startingWith("0|FFMPEG CMD:");
        QCOMPARE(command.size(), 1);
        QVERIFY(command.at(0).startsWith(QStringLiteral("0|FFMPEG CMD:\"")));
        QVERIFY(command.at(0).contains(QStringLiteral("missing.mp4")));
        // The output as it came, not quoted.
        QCOMPARE(log.startingWith("0|FFMPEG Output:"),
                 QStringList{QStringLiteral("0|FFMPEG Output:") + QString::fromLocal8Bit(runner.output()) + " "});
    }

    // A full disk in the middle of the output: ffmpeg ends with exit code 0
    // for most formats and only says that the end of the file could not be
    // written. The run is a failure all the same.
    void refusedOutputIsAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name");
        const QStringList video{"-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=25", "-b:v", "2M"};
        QTest::newRow("mp4") << (video + QStringList{"-c:v", "mpeg4", "-f", "mp4"}) << QStringLiteral("out.mp4");
        QTest::newRow("webm") << (video + QStringList{"-c:v", "libvpx", "-f", "webm"}) << QStringLiteral("out.webm");
        QTest::newRow("wav") << QStringList{"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "pcm_s16le", "-f", "wav"}
                             << QStringLiteral("out.wav");
    }
    void refusedOutputIsAnError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        // A data row's output file from an earlier run is removed first, so the final size check
        // measures this run.
        const QString output = ZKTest::scratchDir() + QLatin1Char('/') + name;
        QFile::remove(output);
        PWFFmpegWrapper runner;
        runner.setProgramPath(ZKTest::ffmpegProgram());
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        {
            // The child inherits the limit.
            ZKTest::WriteLimit limit(10000);
            QVERIFY(limit.isActive());
            // At 2 Mbit/s, 2 s of video is about 500 kB, far above the 10000-byte limit, so
            // writing must be refused part way.
            runner.start(QStringList{"-y", "-nostdin"} + arguments
                         + QStringList{PWFFmpegWrapper::fileArgument(output)});
            QVERIFY(finished.wait(60000));
        }
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::FFmpegError);
        QCOMPARE(runner.lastError(), PWFFmpegWrapper::FFmpegError);
        // The failure text comes from the program's own output; the run counts as FFmpegError even
        // where the exit code is 0.
        QVERIFY2(runner.output().contains("File too large"), runner.output().constData());

        // Without the limit the same command succeeds.
        runner.start(QStringList{"-y", "-nostdin"} + arguments + QStringList{PWFFmpegWrapper::fileArgument(output)});
        QVERIFY(finished.wait(60000));
        QCOMPARE(codeAt(finished, 1), PWFFmpegWrapper::NoError);
        QVERIFY(QFileInfo(output).size() > 10000);
    }

    // A program that dies by a signal is reported through the process error.
    void crashIsUnknownError()
    {
        LogCapture log;
        // The shell sends SEGV to itself, so the sleep is never reached and the process ends by a
        // signal rather than an exit code.
        const QString path = writeFakeFfmpeg("crash", "echo 'boom'\nkill -SEGV $$\nsleep 5\n");
        PWFFmpegWrapper runner;
        runner.setProgramPath(path);
        QSignalSpy finished(&runner, &PWFFmpegWrapper::finished);
        runner.start({"-i", "x"});
        QVERIFY(finished.wait(10000));
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(codeAt(finished, 0), PWFFmpegWrapper::UnknownError);
        QCOMPARE(runner.lastError(), PWFFmpegWrapper::UnknownError);
        QVERIFY(!runner.isRunning());
        // A crash logs "Process crashed" with no exit code or status fields, plus one command line
        // and the output.
        QCOMPARE(log.startingWith("0|FFMPEG Finished:"),
                 QStringList{QStringLiteral("0|FFMPEG Finished:\"Process crashed\" ")});
        QCOMPARE(log.startingWith("0|FFMPEG CMD:").size(), 1);
        QCOMPARE(log.startingWith("0|FFMPEG Output:"), QStringList{QStringLiteral("0|FFMPEG Output:\"boom\\n\" ")});
    }
};

// A GUI-less main gives the tests a core event loop for the process, the timers and the signal
// spies.
QTEST_GUILESS_MAIN(TestPWFFmpegWrapper)
#include "tst_pwffmpegwrapper.moc"
