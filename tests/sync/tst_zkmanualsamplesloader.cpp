/*
 * Checks ZKManualSamplesLoader, which turns a primary and a secondary audio source into mono 22050
 * Hz tracks by running an external program for each source and loading its WAV output.
 * initTestCase makes the media files once. Most tests then swap the program for a small shell
 * script through setProgramPath, so that it records its arguments, fails, hangs or writes partial
 * output. ModalLog watches each modal window that load() opens: it answers message boxes and lets
 * a test act on the loader dialog itself. Failing cases check that the tracks keep their sentinel
 * content, and cleanup after each test requires that no WAV file is left behind.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "zkmanualsamplesloader.h"
#include "zkmediafixtures.h"
#include "zkmodalanswer.h"
#include "zkshellscript.h"
#include "zktempfiles.h"
#include "zktestutils.h"
#include "zktonefrequency.h"

#include <csignal>
#include <cerrno>

namespace {

// The rate every extracted track is expected to have, whatever the source rate; it is also the -ar
// value in the extraction arguments.
const int kRate = 22050;

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

QString writeScript(const QString &name, const QByteArray &body)
{
    return ZKTest::writeShellScript(scratch(name), body);
}

// Records the class of every modal window that shows, answering message
// boxes with OK and closing the loader when told to.
struct ModalLog
{
    // Class names of the modal windows, in the order they showed; tests count the QMessageBox
    // entries or compare the whole list.
    QStringList classes;
    // Text and details of the most recent message box, read before the box is closed.
    QString boxText;
    QString boxDetails;
    // Called for any modal that is not a message box, which here is the loader dialog; it stays
    // empty when a test does not need to act on that dialog.
    std::function<void(QWidget *)> onLoader;
    ZKModalAnswer answer;

    ModalLog()
        : answer(
              [this](QWidget *modal) {
                  // Every modal is recorded before it is answered, so a box that ends the load
                  // still appears in the list.
                  classes << QString::fromLatin1(modal->metaObject()->className());
                  if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                      boxText = box->text();
                      boxDetails = box->detailedText();
                      // Clicking OK closes the box so load() can return.
                      box->button(QMessageBox::Ok)->click();
                  } else if (onLoader) {
                      onLoader(modal);
                  }
              },
              10)
    {
    }
};

// A track holding the one sample 4242, to see that a failed load leaves it.
ZKSamples sentinel()
{
    ZKSamples samples;
    // A rate other than kRate, so a track that the loader had filled would fail isSentinel on its
    // rate alone.
    samples.sampleRate = 8000;
    samples.resize(1);
    samples.data[0] = 4242;
    return samples;
}

bool isSentinel(const ZKSamples &samples)
{
    // All three fields must match, and data is only read when count is 1.
    return samples.count == 1 && samples.data[0] == 4242 && samples.sampleRate == 8000;
}

QStringList leftoverWavFiles()
{
    // Any WAV file in the folder that tempDir() names, plus every path from tempFiles() that ends
    // in .wav and still exists.
    QStringList left = QDir(tempDir()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    for (const QString &path : tempFiles()) {
        if (path.endsWith(QLatin1String(".wav")) && QFileInfo::exists(path))
            left << path;
    }
    return left;
}

bool processGone(qint64 pid)
{
    // kill with signal 0 sends nothing and only checks the process; ESRCH means the process no
    // longer exists. A pid of 0 or less counts as not gone, because kill would then address a
    // process group.
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

} // namespace

class TestZKManualSamplesLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void form();
    void twoFiles();
    void twoStreamsOfOneFile();
    void defaultStreamHasNoMapArgument();
    void primaryWithoutAudioGivesSilence();
    void secondaryWithoutAudioFails();
    void missingFile_data();
    void missingFile();
    void primaryFailsWhileSecondarySleeps();
    void userClosesLoader_data();
    void userClosesLoader();
    void failedExtractions_data();
    void failedExtractions();

private:
    QString m_mp4;
    QString m_mp3;
    QString m_twoStreams;
    QString m_videoOnly;
};

void TestZKManualSamplesLoader::initTestCase()
{
    QString log;
    m_mp4 = scratch(QStringLiteral("primary.mp4"));
    m_mp3 = scratch(QStringLiteral("secondary.mp3"));
    m_twoStreams = scratch(QStringLiteral("twostreams.mkv"));
    m_videoOnly = scratch(QStringLiteral("videoonly.mkv"));
    // 3 s of 440 Hz in MP4, encoded as AAC at 48 kHz.
    QVERIFY2(ZKMediaFixtures::makeTones(m_mp4, 3.0, {440}, 48000, true, {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                        &log),
             qPrintable(log));
    // 4 s of 880 Hz as MP3 at 44.1 kHz.
    QVERIFY2(ZKMediaFixtures::makeTones(m_mp3, 4.0, {880}, 44100, false, {}, &log), qPrintable(log));
    // One file with two audio streams, 440 Hz and then 880 Hz, as 16-bit PCM; twoStreamsOfOneFile
    // tells the streams apart by pitch.
    QVERIFY2(ZKMediaFixtures::makeTones(m_twoStreams, 2.0, {440, 880}, 44100, false,
                                        {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, &log),
             qPrintable(log));
    // A file without audio; primaryWithoutAudioGivesSilence expects 5 s of silence from it.
    QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_videoOnly, 125, 25, &log), qPrintable(log));
}

void TestZKManualSamplesLoader::cleanup()
{
    // Runs after every test, including those where load() failed or was closed, so the loader must
    // remove its WAV files in each of these cases.
    QVERIFY2(leftoverWavFiles().isEmpty(), qPrintable(leftoverWavFiles().join(QLatin1Char(' '))));
}

void TestZKManualSamplesLoader::form()
{
    ZKManualSamplesLoader loader;
    QCOMPARE(loader.windowTitle(), QStringLiteral("Decoding audio streams"));
    QCOMPARE(loader.findChild<QProgressBar *>(QStringLiteral("pb_loading"))->value(), 0);
    // -y overwrites the output, and the file: prefix keeps a path with spaces or colons from being
    // read as another protocol. -map 0:a:2 takes the third audio stream, -vn drops video, and -ac
    // 1 with -ar 22050 gives mono at kRate.
    QCOMPARE(ZKManualSamplesLoader::extractionArguments(QStringLiteral("/a/b c.mp4"), 2, QStringLiteral("/t/x.wav")),
             (QStringList{QStringLiteral("-y"), QStringLiteral("-i"), QStringLiteral("file:/a/b c.mp4"),
                          QStringLiteral("-map"), QStringLiteral("0:a:2"), QStringLiteral("-vn"), QStringLiteral("-ac"),
                          QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("22050"),
                          QStringLiteral("file:/t/x.wav")}));
    loader.resize(400, 227);
    // The screenshot is saved only when KELVANE_GRAB_DIR is set.
    const QString folder = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!folder.isEmpty())
        loader.grab().save(folder + QStringLiteral("/manualsamplesloader.png"));
}

void TestZKManualSamplesLoader::twoFiles()
{
    ModalLog modals;
    ZKSamples primary = sentinel();
    ZKSamples secondary = sentinel();
    ZKManualSamplesLoader loader;
    // -1 for both sources selects their default audio stream.
    QVERIFY(loader.load(m_mp4, -1, &primary, m_mp3, -1, &secondary));
    QVERIFY(!modals.classes.contains(QStringLiteral("QMessageBox")));
    // Both tracks come out at kRate, although the sources are at 48000 and 44100 Hz.
    QCOMPARE(primary.sampleRate, kRate);
    QCOMPARE(secondary.sampleRate, kRate);
    QCOMPARE(primary.channels, 1);
    // Within one codec frame: AAC 1024 samples at 48 kHz, MP3 1152 at 44.1 kHz.
    QVERIFY2(std::abs(primary.count - 3 * kRate) <= 1024 * kRate / 48000, qPrintable(QString::number(primary.count)));
    QVERIFY2(std::abs(secondary.count - 4 * kRate) <= 1152 * kRate / 44100,
             qPrintable(QString::number(secondary.count)));
    // The dominant frequency must lie within 5 Hz of the tone, which also shows that the two
    // tracks were not swapped.
    QVERIFY(std::abs(ZKTest::toneFrequency(primary.data, primary.count, kRate) - 440) < 5);
    QVERIFY(std::abs(ZKTest::toneFrequency(secondary.data, secondary.count, kRate) - 880) < 5);
}

void TestZKManualSamplesLoader::twoStreamsOfOneFile()
{
    // Both orders are run, so the result cannot depend on which stream is extracted first.
    for (const int first : {0, 1}) {
        ModalLog modals;
        ZKSamples primary;
        ZKSamples secondary;
        ZKManualSamplesLoader loader;
        QVERIFY(loader.load(m_twoStreams, first, &primary, m_twoStreams, 1 - first, &secondary));
        const double expectedPrimary = first == 0 ? 440 : 880;
        QVERIFY(std::abs(ZKTest::toneFrequency(primary.data, primary.count, kRate) - expectedPrimary) < 5);
        // 1320 − 440 = 880 and 1320 − 880 = 440, so the secondary holds the other tone.
        QVERIFY(std::abs(ZKTest::toneFrequency(secondary.data, secondary.count, kRate) - (1320 - expectedPrimary)) < 5);
    }
}

void TestZKManualSamplesLoader::defaultStreamHasNoMapArgument()
{
    // A wrapper that records its arguments, one per line in a file of its
    // own, and runs ffmpeg.
    const QString logFolder = scratch(QStringLiteral("arguments"));
    QDir(logFolder).removeRecursively();
    QVERIFY(QDir().mkpath(logFolder));
    // $$ is the shell's pid, so each run writes its own run.<pid> file even when the two runs
    // overlap. exec then hands over to the real ffmpeg, so load() still gets real output.
    const QString wrapper = writeScript(QStringLiteral("record-ffmpeg"),
                                        QStringLiteral("printf '%s\\n' \"$@\" > '%1/run.'$$\nexec '%2' \"$@\"\n")
                                            .arg(logFolder, ZKTest::ffmpegProgram())
                                            .toUtf8());
    ModalLog modals;
    ZKSamples primary;
    ZKSamples secondary;
    ZKManualSamplesLoader loader;
    loader.setProgramPath(wrapper);
    QVERIFY(loader.load(m_mp3, -1, &primary, m_twoStreams, 1, &secondary));
    QStringList firstRun;
    QStringList secondRun;
    const QStringList logs = QDir(logFolder).entryList(QDir::Files);
    // Exactly one run per source.
    QCOMPARE(logs.size(), 2);
    // The order of the files is not the order of the runs, so each file is sorted by whether it
    // names the MP3.
    for (const QString &name : logs) {
        QFile file(logFolder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        (arguments.contains(QStringLiteral("file:") + m_mp3) ? firstRun : secondRun) = arguments;
    }
    // A stream of -1 leaves -map out entirely, so -vn follows the input at position 3.
    QVERIFY(!firstRun.contains(QStringLiteral("-map")));
    QCOMPARE(firstRun.mid(0, 3), (QStringList{QStringLiteral("-y"), QStringLiteral("-i"),
                                               QStringLiteral("file:") + m_mp3}));
    QCOMPARE(firstRun.at(3), QStringLiteral("-vn"));
    // Stream 1 becomes -map 0:a:1 right after the input.
    QCOMPARE(secondRun.mid(3, 2), (QStringList{QStringLiteral("-map"), QStringLiteral("0:a:1")}));
}

void TestZKManualSamplesLoader::primaryWithoutAudioGivesSilence()
{
    ModalLog modals;
    ZKSamples primary = sentinel();
    ZKSamples secondary;
    ZKManualSamplesLoader loader;
    // A primary without audio is not an error: it becomes silence as long as the file.
    QVERIFY(loader.load(m_videoOnly, -1, &primary, m_mp3, -1, &secondary));
    // trunc(5.00 s x 22050) zeros.
    QCOMPARE(primary.count, qint64(110250));
    QCOMPARE(primary.sampleRate, kRate);
    QVERIFY(std::all_of(primary.data, primary.data + primary.count, [](qint16 s) { return s == 0; }));
    QVERIFY(secondary.count > 0);
    QVERIFY(!modals.classes.contains(QStringLiteral("QMessageBox")));
}

void TestZKManualSamplesLoader::secondaryWithoutAudioFails()
{
    ModalLog modals;
    ZKSamples primary = sentinel();
    ZKSamples secondary = sentinel();
    ZKManualSamplesLoader loader;
    // Unlike the primary, a secondary without audio makes load() fail.
    QVERIFY(!loader.load(m_mp3, -1, &primary, m_videoOnly, -1, &secondary));
    QCOMPARE(loader.error().message, QStringLiteral("FFMpeg error occured"));
    QCOMPARE(loader.error().code, 1);
    QCOMPARE(modals.classes.count(QStringLiteral("QMessageBox")), 1);
    QCOMPARE(modals.boxText, QStringLiteral("Failed to load samples"));
    QVERIFY(modals.boxDetails.contains(QStringLiteral("FFMpeg error occured")));
    // The primary extraction alone would have succeeded, yet neither track is written on failure.
    QVERIFY(isSentinel(primary));
    QVERIFY(isSentinel(secondary));
}

void TestZKManualSamplesLoader::missingFile_data()
{
    QTest::addColumn<bool>("primaryMissing");
    QTest::addColumn<bool>("secondaryMissing");
    QTest::newRow("secondary") << false << true;
    QTest::newRow("primary") << true << false;
    // With both files missing, the message names the secondary.
    QTest::newRow("both: the secondary is named") << true << true;
}

void TestZKManualSamplesLoader::missingFile()
{
    QFETCH(bool, primaryMissing);
    QFETCH(bool, secondaryMissing);
    const QString missing = scratch(QStringLiteral("no such file.mp4"));
    const QString otherMissing = scratch(QStringLiteral("missing too.mp3"));
    // Any run of the program would leave this marker.
    const QString marker = scratch(QStringLiteral("ran"));
    // The fake program only creates the marker file, so the marker's existence shows whether any
    // extraction ran.
    const QString fake = writeScript(QStringLiteral("marker-ffmpeg"), QStringLiteral("touch '%1'\n").arg(marker).toUtf8());
    ModalLog modals;
    ZKSamples primary = sentinel();
    ZKSamples secondary = sentinel();
    ZKManualSamplesLoader loader;
    loader.setProgramPath(fake);
    const QString primaryPath = primaryMissing ? otherMissing : m_mp4;
    const QString secondaryPath = secondaryMissing ? missing : m_mp3;
    QVERIFY(!loader.load(primaryPath, -1, &primary, secondaryPath, -1, &secondary));
    const QString named = secondaryMissing ? missing : otherMissing;
    // The message is the fixed text, a newline and a tab, then the path.
    QCOMPARE(loader.error().message, QStringLiteral("Failed to open file\n\t") + named);
    QCOMPARE(loader.error().code, 1);
    QVERIFY(modals.boxDetails.contains(named));
    // Missing files are reported before any program is run.
    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY(isSentinel(primary));
}

void TestZKManualSamplesLoader::primaryFailsWhileSecondarySleeps()
{
    const QString pidFile = scratch(QStringLiteral("sleeper.pid"));
    QFile::remove(pidFile);
    // A run for the primary waits until the pid file has content and then exits 1. Any other run
    // writes its pid to a .part file and renames it, so the pid file never appears half written,
    // and exec keeps that same pid for the sleep. The failure therefore comes while the secondary
    // run is alive.
    const QString fake = writeScript(QStringLiteral("fail-or-sleep-ffmpeg"),
                                     QStringLiteral("case \"$*\" in *primary.mp4*)\n"
                                                    "  while [ ! -s '%1' ]; do sleep 0.05; done; exit 1;;\n"
                                                    "esac\n"
                                                    "echo $$ > '%1.part'; mv '%1.part' '%1'\nexec sleep 60\n")
                                         .arg(pidFile)
                                         .toUtf8());
    ModalLog modals;
    ZKSamples primary = sentinel();
    ZKSamples secondary = sentinel();
    ZKManualSamplesLoader loader;
    loader.setProgramPath(fake);
    QElapsedTimer timer;
    timer.start();
    // load() must stop the sleeping run instead of waiting out its 60 s; the time is only logged.
    QVERIFY(!loader.load(m_mp4, -1, &primary, m_mp3, -1, &secondary));
    qInfo("load returned after %lld ms", timer.elapsed());
    QCOMPARE(loader.error().message, QStringLiteral("FFMpeg error occured"));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().trimmed().toLongLong();
    // The sleeper was ended before load() returned.
    QVERIFY(processGone(pid));
    // A single message box reports the failure.
    QCOMPARE(modals.classes.count(QStringLiteral("QMessageBox")), 1);
}

void TestZKManualSamplesLoader::userClosesLoader_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window closed") << QStringLiteral("close");
    QTest::newRow("Cancel button") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

void TestZKManualSamplesLoader::userClosesLoader()
{
    QFETCH(QString, how);
    const QString pidFile = scratch(QStringLiteral("sleepers.pid"));
    QFile::remove(pidFile);
    // Each run appends its pid on a line of its own and then sleeps for 60 s under that pid.
    const QString fake = writeScript(QStringLiteral("sleep-ffmpeg"),
                                     QStringLiteral("echo $$ >> '%1'\nexec sleep 60\n").arg(pidFile).toUtf8());
    ModalLog modals;
    modals.onLoader = [how, pidFile](QWidget *modal) {
        // Both extractions run before the user closes the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0 && [&pidFile]() {
            QFile file(pidFile);
            return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') == 2;
        }(), 30000);
        if (how == QLatin1String("close"))
            modal->close();
        else if (how == QLatin1String("cancel"))
            modal->findChild<QPushButton *>(QStringLiteral("btn_cancel"))->click();
        else
            QTest::keyClick(modal, Qt::Key_Escape);
    };
    ZKSamples primary = sentinel();
    ZKSamples secondary = sentinel();
    ZKManualSamplesLoader loader;
    loader.setProgramPath(fake);
    QVERIFY(!loader.load(m_mp4, -1, &primary, m_mp3, -1, &secondary));
    // Closing the loader is not reported with a message box: the loader is the only modal seen.
    QCOMPARE(modals.classes, QStringList{QStringLiteral("ZKManualSamplesLoader")});
    QVERIFY(isSentinel(primary));
    QVERIFY(isSentinel(secondary));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = file.readAll().trimmed().split('\n');
    // Both runs were started, and both are ended.
    QCOMPARE(pids.size(), 2);
    for (const QByteArray &pid : pids)
        QVERIFY(processGone(pid.toLongLong()));
}

void TestZKManualSamplesLoader::failedExtractions_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Half a WAV header, then failure.
    QTest::newRow("half an output, exit 1")
        << QByteArray("for last; do :; done\nprintf 'RIFF\\044\\000\\000\\000WAVEfmt ' > \"${last#file:}\"\nexit 1\n")
        << QStringLiteral("FFMpeg error occured");
    // The script kills itself, so the program ends by a signal and has no exit code; the loader
    // reports this as an unknown error.
    QTest::newRow("killed by a signal") << QByteArray("kill -9 $$\n") << QStringLiteral("Unknown error");
    // A successful exit that wrote no WAV still fails, with a message that starts with the load
    // error and goes on.
    QTest::newRow("exit 0 without output") << QByteArray("exit 0\n") << QStringLiteral("Failed to load samples from file:\n  ");
    // An empty body means no script is written, so the program path points nowhere.
    QTest::newRow("program missing") << QByteArray() << QStringLiteral("FFMpeg binary is missing");
}

void TestZKManualSamplesLoader::failedExtractions()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // The "program missing" row takes a path that nothing creates.
    const QString fake = body.isEmpty() ? scratch(QStringLiteral("no-such-ffmpeg"))
                                        : writeScript(QStringLiteral("failing-ffmpeg"), body);
    ModalLog modals;
    ZKSamples primary = sentinel();
    ZKSamples secondary = sentinel();
    ZKManualSamplesLoader loader;
    loader.setProgramPath(fake);
    QVERIFY(!loader.load(m_mp4, -1, &primary, m_mp3, -1, &secondary));
    // Only the start is compared, because some messages go on with details such as a path.
    QVERIFY2(loader.error().message.startsWith(message), qPrintable(loader.error().message));
    QCOMPARE(loader.error().code, 1);
    QCOMPARE(modals.classes.count(QStringLiteral("QMessageBox")), 1);
    QCOMPARE(modals.boxText, QStringLiteral("Failed to load samples"));
    QVERIFY(isSentinel(primary));
    QVERIFY(isSentinel(secondary));
}

QTEST_MAIN(TestZKManualSamplesLoader)
#include "tst_zkmanualsamplesloader.moc"
