/*
 * Qt Test suite for the merge dialog that adds or replaces one audio stream in a media file and
 * keeps a backup of the original. initTestCase builds the media fixtures once with ffmpeg. Most
 * tests run the dialog in-process with a sine tone and a shell script standing in for ffmpeg, then
 * check the streams, tones, backup and folder contents. ModalLog answers each modal window the run
 * opens: it clicks OK on message boxes and hands the merge dialog to a per-test callback.
 * killTable starts this same executable again with --merge-child and SIGKILLs it at a chosen
 * phase, to check that a killed run never loses the original bytes.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "zkmanualsyncmerge.h"
#include "zkmediafixtures.h"
#include "zkmodalanswer.h"
#include "zksamples.h"
#include "zkshellscript.h"
#include "zkstreaminfo.h"
#include "zktestutils.h"
#include "zktonefrequency.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Sample rate of the generated tone, and the rate each audio stream is resampled to before its
// tone is measured.
const int kRate = 22050;
// Frequency of the inserted tone, kept apart from the fixtures' 440, 660 and 880 Hz so each
// stream's tone shows where it came from.
const int kNewTone = 1200;

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

QString writeScript(const QString &name, const QByteArray &body)
{
    return ZKTest::writeShellScript(scratch(name), body);
}

// Mono 16-bit sine at amplitude 10000; the sample count is truncated, so tone(3.0, 1200) holds
// qint64(3.0 * 22050) = 66150 samples.
ZKSamples tone(double seconds, int frequency)
{
    ZKSamples samples;
    samples.channels = 1;
    samples.sampleRate = kRate;
    if (!samples.resize(qint64(seconds * kRate)))
        qFatal("out of memory");
    for (qint64 i = 0; i < samples.count; ++i)
        samples.data[i] = qint16(10000 * std::sin(2 * M_PI * frequency * double(i) / kRate));
    return samples;
}

QList<ZKStreamInfo> streams(const QString &path)
{
    QList<ZKStreamInfo> list;
    ZKVideoDecoderBase::probeStreams(path, list);
    return list;
}

// type is compared against ZKStreamInfo's type constants, such as Audio or Other.
int countOf(const QList<ZKStreamInfo> &list, int type)
{
    return int(std::count_if(list.begin(), list.end(), [type](const ZKStreamInfo &s) { return s.type == type; }));
}

// The tone of the index-th audio stream, in Hz.
double audioTone(const QString &path, int index)
{
    // The index goes into the WAV name, so extracting different streams of one file uses different
    // scratch files.
    const QString wav = scratch(QStringLiteral("tone_%1.wav").arg(index));
    // Extracts only the index-th audio stream, downmixed to mono at kRate; any failure returns -1,
    // which is never within the 10 Hz tolerance the callers allow.
    if (!ZKTest::runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(index),
                            QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate),
                            wav}))
        return -1;
    ZKSamples samples;
    if (!loadSamplesFromWav(wav, &samples))
        return -1;
    QFile::remove(wav);
    return ZKTest::toneFrequency(samples.data, samples.count, kRate);
}

// A fresh copy of a fixture in a folder of its own.
QString freshCopy(const QString &fixture, const QString &name)
{
    const QString folder = scratch(QStringLiteral("media_") + name);
    // Clearing the folder first keeps leftovers of earlier runs out of folderFiles, whose result
    // several tests expect to hold only the media file.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QFileInfo(fixture).fileName();
    // An empty path on a failed copy makes the later checks on that path fail.
    return QFile::copy(fixture, path) ? path : QString();
}

QStringList folderFiles(const QString &path)
{
    // Hidden files are listed too, so a leftover dot-named output, like the ".x.mp4" in the
    // arguments test, would show up; only files are listed, not folders.
    return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString backupPath(const QString &name)
{
    return videoBackupDir() + QLatin1Char('/') + name + QStringLiteral("__before_add_audio.mp4");
}

// Log lines collected while recordMessage is installed; dataStreamNeedsSecondAttempt clears it,
// then searches it.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;
// Records each message, then forwards it to the handler it replaced so the normal test output is
// kept.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

bool processGone(qint64 pid)
{
    // Signal 0 only checks whether the pid exists; ESRCH means no such process, so any other
    // outcome, including a pid of zero or less, counts as still running.
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

// Records the class of every modal window; message boxes get OK, the merge
// dialog gets onMerge.
struct ModalLog
{
    // Class name of every modal window answered, in order; boxes() counts the QMessageBox entries.
    QStringList classes;
    QString boxText;
    QString boxDetails;
    std::function<void(QWidget *)> onMerge;
    ZKModalAnswer answer;

    ModalLog()
        : answer(
              [this](QWidget *modal) {
                  // Recorded before the window is answered, so the list still holds windows whose
                  // answer throws or waits.
                  classes << QString::fromLatin1(modal->metaObject()->className());
                  if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                      boxText = box->text();
                      boxDetails = box->detailedText();
                      // Texts are saved before the click, because clicking OK closes the box.
                      box->button(QMessageBox::Ok)->click();
                  } else if (onMerge) {
                      // Any other modal, such as the merge dialog itself, is passed to onMerge;
                      // with no onMerge set it is only recorded.
                      onMerge(modal);
                  }
              },
              10)
    {
    }
    int boxes() const { return int(classes.count(QStringLiteral("QMessageBox"))); }
};

// The child process of the kill table: runs one merge and prints each step
// as it shows, "RESULT" and the outcome at the end.
int runMergeChild(int argc, char **argv)
{
    // The child needs its own QApplication because the dialog is a widget; main hands over before
    // creating one.
    QApplication app(argc, argv);
    // Expects argv[2] media path, argv[3] backup path, argv[4] program path, argv[5] tone length
    // in seconds.
    if (argc < 6)
        return 2;
    const QString media = QString::fromLocal8Bit(argv[2]);
    const QString backup = QString::fromLocal8Bit(argv[3]);
    const QString program = QString::fromLocal8Bit(argv[4]);
    const double seconds = QByteArray(argv[5]).toDouble();
    const ZKSamples samples = tone(seconds, kNewTone);
    ZKManualSyncMerge merge;
    merge.setProgramPath(program);
    // The parent finds the current phase by matching these "ACTION <text>" lines in the piped
    // output.
    QObject::connect(&merge, &ZKManualSyncMerge::actionChanged, &merge, [&merge]() {
        std::printf("ACTION %s\n", merge.action().toUtf8().constData());
        // Flushing each line matters because stdout to a pipe is block-buffered, so without it the
        // parent would see the action only after the child ends.
        std::fflush(stdout);
    });
    const bool ok = merge.run(media, backup, samples, -1, -1);
    // A "RESULT" line shows that run returned; killTable expects it to be missing because the
    // child is killed first.
    std::printf("RESULT %d\n", ok ? 1 : 0);
    std::fflush(stdout);
    // Always 0, so the outcome is read from the RESULT line and not from the exit code.
    return 0;
}

} // namespace

class TestZKManualSyncMerge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void arguments();
    void addToTwoStreams();
    void replace_data();
    void replace();
    void dataStreamNeedsSecondAttempt();
    void cancelMidRun();
    void refusals_data();
    void refusals();
    void failingPrograms_data();
    void failingPrograms();
    void failedRenameNamesTheFile();
    void killTable_data();
    void killTable();

private:
    // Fixture paths built once in initTestCase and copied again by each test, so no test changes
    // them.
    QString m_twoAudio;
    QString m_oneTone;
    QString m_threeTones;
    QString m_timecode;
    QString m_large;
    QString m_largeMerged;
    QString m_oneToneMerged;
    // Counter shared by the data-driven tests, giving each row its own media folder, backup and
    // fake script names.
    int m_run = 0;
};

void TestZKManualSyncMerge::initTestCase()
{
    QString log;
    m_twoAudio = scratch(QStringLiteral("twoaudio.mkv"));
    // A video with two audio streams, to which addToTwoStreams adds a third.
    QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_twoAudio, 3.0, 48000, 44100, &log), qPrintable(log));
    const QStringList aac{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac")};
    m_oneTone = scratch(QStringLiteral("onetone.mp4"));
    QVERIFY2(ZKMediaFixtures::makeTones(m_oneTone, 3.0, {440}, 48000, true, aac, &log), qPrintable(log));
    m_threeTones = scratch(QStringLiteral("threetones.mp4"));
    QVERIFY2(ZKMediaFixtures::makeTones(m_threeTones, 3.0, {440, 660, 880}, 48000, true, aac, &log), qPrintable(log));
    // A QuickTime file with a timecode data track, named .mp4.
    const QString mov = scratch(QStringLiteral("timecode.mov"));
    // The timecode option makes the QuickTime muxer write a data track; renaming the result to
    // .mp4 gives a file whose data stream the merge has to deal with.
    QVERIFY2(ZKMediaFixtures::makeTones(mov, 3.0, {440}, 48000, true,
                                        aac + QStringList{QStringLiteral("-timecode"), QStringLiteral("01:00:00:00")},
                                        &log),
             qPrintable(log));
    m_timecode = scratch(QStringLiteral("timecode.mp4"));
    QFile::remove(m_timecode);
    QVERIFY(QFile::rename(mov, m_timecode));
    // Confirms the fixture really holds one non-audio, non-video stream before
    // dataStreamNeedsSecondAttempt relies on it.
    QCOMPARE(countOf(streams(m_timecode), ZKStreamInfo::Other), 1);

    m_oneToneMerged = scratch(QStringLiteral("onetone_merged.mp4"));
    // A ready-made merge of onetone.mp4 plus a 3 s 1200 Hz sine at 22050 Hz, which the rename
    // test's fake copies in as a finished output.
    QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-i"), m_oneTone, QStringLiteral("-f"), QStringLiteral("lavfi"),
                                QStringLiteral("-i"), QStringLiteral("sine=f=1200:r=22050:d=3"), QStringLiteral("-map"),
                                QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:v"),
                                QStringLiteral("copy"), m_oneToneMerged},
                               &log),
             qPrintable(log));

    // About 150 MB of PCM, so that copying it takes a moment; and a
    // complete merge of it (one more audio stream) for the fake runs.
    m_large = scratch(QStringLiteral("large.mkv"));
    // 800 s of 48 kHz stereo 16-bit PCM is 800 * 48000 * 2 * 2 = 153.6 MB, so the backup copy and
    // the fake's partial write take long enough to be interrupted.
    QVERIFY2(ZKMediaFixtures::makeTones(m_large, 800.0, {440}, 48000, false,
                                        {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                         QStringLiteral("pcm_s16le")},
                                        &log),
             qPrintable(log));
    // The large file with one more PCM audio stream, copied by the replace-phase fake; it also
    // serves as the shape of a complete merge in killTable.
    m_largeMerged = scratch(QStringLiteral("large_merged.mkv"));
    QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-i"), m_large, QStringLiteral("-f"), QStringLiteral("lavfi"),
                                QStringLiteral("-i"), QStringLiteral("sine=f=1200:r=22050:d=800"), QStringLiteral("-map"),
                                QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c"),
                                QStringLiteral("copy"), QStringLiteral("-c:a:1"), QStringLiteral("pcm_s16le"),
                                m_largeMerged},
                               &log),
             qPrintable(log));
    // killTable treats two audio streams at the media path as "complete merge", so that has to
    // hold for this reference.
    QCOMPARE(countOf(streams(m_largeMerged), ZKStreamInfo::Audio), 2);
}

void TestZKManualSyncMerge::form()
{
    ZKManualSyncMerge merge;
    QCOMPARE(merge.windowTitle(), QStringLiteral("Adding audio track"));
    QVERIFY(merge.findChild<QLabel *>(QStringLiteral("la_action")));
    merge.setAction(QStringLiteral("Adding audio stream to primary file"));
    QCOMPARE(merge.action(), QStringLiteral("Adding audio stream to primary file"));
    QTRY_COMPARE(merge.findChild<QLabel *>(QStringLiteral("la_action"))->text(),
                 QStringLiteral("Adding audio stream to primary file"));
    // 0.426 shows as 42, so the fraction is scaled to percent and truncated, not rounded.
    merge.onFfmpegProgress(0.426, 1000);
    QCOMPARE(merge.findChild<QProgressBar *>(QStringLiteral("pb_progress"))->value(), 42);
    merge.resize(400, 103);
    // If this environment variable names a folder, a screenshot of the dialog at a fixed size is
    // saved there.
    const QString folder = qEnvironmentVariable("KELVANE_GRAB_DIR");
    if (!folder.isEmpty())
        merge.grab().save(folder + QStringLiteral("/manualsyncmerge.png"));
}

void TestZKManualSyncMerge::arguments()
{
    // Extra options are passed through after "-vcodec copy", before the output path.
    const QStringList options{QStringLiteral("-strict"), QStringLiteral("-2")};
    auto join = [](const QStringList &list) { return list.join(QLatin1Char(' ')); };
    // With both indices -1, input 0 is kept whole and every stream of input 1 is appended; each
    // path gets a "file:" prefix.
    QCOMPARE(join(ZKManualSyncMerge::mergeArguments(QStringLiteral("/b/x.mp4"), QStringLiteral("/t/s.wav"), options,
                                                    QStringLiteral("/m/.x.mp4"), -1, -1)),
             QStringLiteral("-y -i file:/b/x.mp4 -i file:/t/s.wav -map 0 -map 1 -vcodec copy -strict -2 file:/m/.x.mp4"));
    // Replacing stream 1 of 3 drops all of input 0's audio, then maps 0:a:0, the new 1:a, and
    // 0:a:2 back in order, so the new track takes index 1; the "-map -0:d" option stays after the
    // codec options.
    QCOMPARE(join(ZKManualSyncMerge::mergeArguments(QStringLiteral("/b/x.mp4"), QStringLiteral("/t/s.wav"),
                                                    options + QStringList{QStringLiteral("-map"), QStringLiteral("-0:d")},
                                                    QStringLiteral("/m/.x.mp4"), 1, 3)),
             QStringLiteral("-y -i file:/b/x.mp4 -i file:/t/s.wav -map 0 -map -0:a -map 0:a:0 -map 1:a -map 0:a:2 "
                            "-vcodec copy -strict -2 -map -0:d file:/m/.x.mp4"));
    // Stream 0 of 1 leaves no original audio to map back, only the new track.
    QCOMPARE(join(ZKManualSyncMerge::mergeArguments(QStringLiteral("/b/x.mp4"), QStringLiteral("/t/s.wav"), options,
                                                    QStringLiteral("/m/.x.mp4"), 0, 1)),
             QStringLiteral("-y -i file:/b/x.mp4 -i file:/t/s.wav -map 0 -map -0:a -map 1:a -vcodec copy -strict -2 "
                            "file:/m/.x.mp4"));
    // A stream index equal to the count is out of range, and an empty argument list marks it
    // refused.
    QVERIFY(ZKManualSyncMerge::mergeArguments(QStringLiteral("a"), QStringLiteral("b"), options, QStringLiteral("c"), 2, 2)
                .isEmpty());
}

void TestZKManualSyncMerge::addToTwoStreams()
{
    const QString media = freshCopy(m_twoAudio, QStringLiteral("add"));
    // Owner read/write plus group read, which the test expects the merged file to keep after it
    // replaces the original.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(media, permissions));
    const QString original = fileMd5Hex(media);
    const QString backup = backupPath(QStringLiteral("add"));
    const ZKSamples samples = tone(3.0, kNewTone);
    ModalLog modals;
    ZKManualSyncMerge merge;
    QVERIFY2(merge.run(media, backup, samples, -1, -1), qPrintable(merge.error().message));
    QCOMPARE(modals.boxes(), 0);
    const QList<ZKStreamInfo> after = streams(media);
    // Video plus the two original audio streams plus the new one; the new stream is expected to be
    // last, at audio index 2.
    QCOMPARE(after.size(), 4);
    QCOMPARE(countOf(after, ZKStreamInfo::Audio), 3);
    const ZKStreamInfo added = after.last();
    QCOMPARE(added.type, int(ZKStreamInfo::Audio));
    QCOMPARE(added.sampleRate, qint64(kRate));
    QCOMPARE(added.channels, 1);
    // The new stream's length should match the 3 s of samples within 0.1 s.
    QVERIFY2(std::abs(added.duration - 3.0) < 0.1, qPrintable(QString::number(added.duration)));
    QVERIFY(std::abs(audioTone(media, 2) - kNewTone) < 10);
    // Compares only the bits under a fixed permission mask.
    QCOMPARE(QFileInfo(media).permissions() & QFile::Permissions(0x7077), permissions);
    // The backup holds the original bytes and stays; nothing else is left.
    QCOMPARE(fileMd5Hex(backup), original);
    // Only the media file is left in its folder, so temporary outputs are removed after success.
    QCOMPARE(folderFiles(media), QStringList{QFileInfo(media).fileName()});
}

void TestZKManualSyncMerge::replace_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("tones");
    QTest::newRow("0 of 1") << QStringLiteral("one") << 0 << 1 << QList<int>{kNewTone};
    // The tones list gives the expected frequency of each audio stream after the merge, in order:
    // only the chosen index changes to kNewTone.
    QTest::newRow("1 of 3") << QStringLiteral("three") << 1 << 3 << QList<int>{440, kNewTone, 880};
}

void TestZKManualSyncMerge::replace()
{
    QFETCH(QString, fixture);
    QFETCH(int, stream);
    QFETCH(int, count);
    QFETCH(QList<int>, tones);
    const QString name = QStringLiteral("replace_") + fixture;
    const QString media = freshCopy(fixture == QLatin1String("one") ? m_oneTone : m_threeTones, name);
    const ZKSamples samples = tone(3.0, kNewTone);
    ModalLog modals;
    ZKManualSyncMerge merge;
    QVERIFY2(merge.run(media, backupPath(name), samples, stream, count), qPrintable(merge.error().message));
    const QList<ZKStreamInfo> after = streams(media);
    // The count of audio streams stays the same, because one stream is replaced rather than added.
    QCOMPARE(countOf(after, ZKStreamInfo::Audio), count);
    QCOMPARE(after.first().type, int(ZKStreamInfo::Video));
    for (int i = 0; i < tones.size(); ++i) {
        const double heard = audioTone(media, i);
        QVERIFY2(std::abs(heard - tones.at(i)) < 10, qPrintable(QStringLiteral("stream %1: %2 Hz").arg(i).arg(heard)));
    }
}

void TestZKManualSyncMerge::dataStreamNeedsSecondAttempt()
{
    const QString media = freshCopy(m_timecode, QStringLiteral("timecode"));
    const QString original = fileMd5Hex(media);
    const QString backup = backupPath(QStringLiteral("timecode"));
    const ZKSamples samples = tone(3.0, kNewTone);
    ModalLog modals;
    ZKManualSyncMerge merge;
    g_messages.clear();
    // The handler is installed only around run, so only messages logged during the merge are
    // searched.
    g_previousHandler = qInstallMessageHandler(recordMessage);
    const bool merged = merge.run(media, backup, samples, -1, -1);
    qInstallMessageHandler(g_previousHandler);
    QVERIFY2(merged, qPrintable(merge.error().message));
    QCOMPARE(modals.boxes(), 0);
    // The first attempt failed on the data stream; the second left it out.
    QCOMPARE(g_messages.filter(QStringLiteral("Could not find tag for codec none")).size(), 1);
    const QList<ZKStreamInfo> after = streams(media);
    // The fixture's one audio stream plus the new one.
    QCOMPARE(countOf(after, ZKStreamInfo::Audio), 2);
    // The backup is kept after success and holds the original bytes.
    QCOMPARE(fileMd5Hex(backup), original);
    QCOMPARE(folderFiles(media), QStringList{QFileInfo(media).fileName()});
}

void TestZKManualSyncMerge::cancelMidRun()
{
    const QString media = freshCopy(m_oneTone, QStringLiteral("cancel"));
    const QString original = fileMd5Hex(media);
    const QString backup = backupPath(QStringLiteral("cancel"));
    // The fake writes its pid here; the test later checks that this process no longer exists.
    const QString pidFile = scratch(QStringLiteral("cancel.pid"));
    QFile::remove(pidFile);
    // Writes part of an output, then waits.
    const QString fake = writeScript(QStringLiteral("slow-ffmpeg"),
                                     QStringLiteral("for last; do :; done\nhead -c 20000 '%1' > \"${last#file:}\"\n"
                                                    "echo $$ > '%2'\nexec sleep 60\n")
                                         .arg(media, pidFile)
                                         .toUtf8());
    ModalLog modals;
    // Waits until the fake has written its pid and the dialog shows the ffmpeg phase, then clicks
    // Cancel, so the cancel lands while the program is running.
    modals.onMerge = [pidFile](QWidget *modal) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(modal->findChild<QLabel *>(QStringLiteral("la_action"))->text(),
                                  QStringLiteral("Adding audio stream to primary file"), 30000);
        modal->findChild<QPushButton *>(QStringLiteral("btn_cancel"))->click();
    };
    const ZKSamples samples = tone(3.0, kNewTone);
    ZKManualSyncMerge merge;
    merge.setProgramPath(fake);
    // run has to return after the cancel; the fake's sleep alone would hold it for 60 s.
    QVERIFY(!merge.run(media, backup, samples, -1, -1));
    QCOMPARE(merge.error().code, 1);
    QCOMPARE(merge.error().message, QStringLiteral("Canceled by user"));
    // Only the merge dialog was shown: a cancel raises no message box.
    QCOMPARE(modals.classes, QStringList{QStringLiteral("ZKManualSyncMerge")});
    QCOMPARE(fileMd5Hex(media), original);
    // On cancel the backup is removed too, and the media keeps its original bytes, so nothing is
    // left over.
    QVERIFY(!QFileInfo::exists(backup));
    QCOMPARE(folderFiles(media), QStringList{QFileInfo(media).fileName()});
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // exec in the fake makes the sleeping process keep the pid the shell wrote, so this proves the
    // running program was killed, not merely left to finish.
    QVERIFY(processGone(file.readAll().trimmed().toLongLong()));
}

void TestZKManualSyncMerge::refusals_data()
{
    // "new" is a backup path that does not exist yet; an empty string passes no backup path at
    // all.
    QTest::addColumn<QString>("backup"); // "media": the media path, "existing": a file already there
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("count");
    QTest::newRow("no backup path") << QString() << -1 << -1;
    QTest::newRow("backup is the media file") << QStringLiteral("media") << -1 << -1;
    QTest::newRow("backup exists") << QStringLiteral("existing") << -1 << -1;
    // Rows from here on have a valid new backup path and refuse only for the stream pair: a valid
    // pair is either both -1 or an index from 0 to count - 1.
    QTest::newRow("stream 0 of 0") << QStringLiteral("new") << 0 << 0;
    QTest::newRow("stream 1 of 1") << QStringLiteral("new") << 1 << 1;
    QTest::newRow("stream 2 of 1") << QStringLiteral("new") << 2 << 1;
    QTest::newRow("stream -1 of 2") << QStringLiteral("new") << -1 << 2;
    QTest::newRow("stream 1 of -1") << QStringLiteral("new") << 1 << -1;
    QTest::newRow("stream -2 of -1") << QStringLiteral("new") << -2 << -1;
}

void TestZKManualSyncMerge::refusals()
{
    QFETCH(QString, backup);
    QFETCH(int, stream);
    QFETCH(int, count);
    const QString name = QStringLiteral("refusal%1").arg(++m_run);
    const QString media = freshCopy(m_oneTone, name);
    const QString original = fileMd5Hex(media);
    QString backupFile;
    if (backup == QLatin1String("media")) {
        backupFile = media;
    } else if (backup == QLatin1String("existing")) {
        backupFile = backupPath(name);
        QFile existing(backupFile);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an older backup");
        existing.close();
    } else if (backup == QLatin1String("new")) {
        backupFile = backupPath(name);
    }
    // An empty string stands for "no backup file"; the end check compares against it, so a refused
    // run must neither create nor change a backup.
    const QString backupBefore = QFileInfo::exists(backupFile) ? fileMd5Hex(backupFile) : QString();
    const QString marker = scratch(QStringLiteral("ran"));
    QFile::remove(marker);
    // The fake only touches a marker, so a refusal must happen before the program is started at
    // all.
    const QString fake = writeScript(QStringLiteral("marker-ffmpeg"), QStringLiteral("touch '%1'\n").arg(marker).toUtf8());
    const ZKSamples samples = tone(1.0, kNewTone);
    ModalLog modals;
    ZKManualSyncMerge merge;
    merge.setProgramPath(fake);
    QVERIFY(!merge.run(media, backupFile, samples, stream, count));
    QCOMPARE(merge.error().code, 1);
    // Each refusal shows exactly one message box, with the text checked next.
    QCOMPARE(modals.boxes(), 1);
    QCOMPARE(modals.boxText, QStringLiteral("Failed to add audio stream"));
    QCOMPARE(fileMd5Hex(media), original);
    QCOMPARE(folderFiles(media), QStringList{QFileInfo(media).fileName()});
    QCOMPARE(QFileInfo::exists(backupFile) ? fileMd5Hex(backupFile) : QString(), backupBefore);
    QVERIFY(!QFileInfo::exists(marker));
}

void TestZKManualSyncMerge::failingPrograms_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("half an output, exit 1")
        << QByteArray("for last; do :; done\nhead -c 30000 \"${2#file:}\" > \"${last#file:}\"\nexit 1\n")
        << QStringLiteral("FFMpeg error occured");
    // The shell kills itself with SIGKILL, so there is no exit code to report.
    QTest::newRow("killed by a signal") << QByteArray("kill -9 $$\n") << QStringLiteral("Unknown error");
    // A zero exit is not trusted: a missing or cut output also counts as an ffmpeg error.
    QTest::newRow("exit 0 without output") << QByteArray("exit 0\n") << QStringLiteral("FFMpeg error occured");
    QTest::newRow("exit 0 with a cut output")
        << QByteArray("for last; do :; done\nhead -c 3000 \"${2#file:}\" > \"${last#file:}\"\nexit 0\n")
        << QStringLiteral("FFMpeg error occured");
    // An empty body means no script is written, so the program path points at a file that does not
    // exist.
    QTest::newRow("program missing") << QByteArray() << QStringLiteral("FFMpeg binary is missing");
}

void TestZKManualSyncMerge::failingPrograms()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const QString name = QStringLiteral("failing%1").arg(++m_run);
    const QString media = freshCopy(m_oneTone, name);
    const QString original = fileMd5Hex(media);
    const QString backup = backupPath(name);
    const QString fake = body.isEmpty() ? scratch(QStringLiteral("no-such-ffmpeg"))
                                        : writeScript(QStringLiteral("failing-ffmpeg"), body);
    const ZKSamples samples = tone(3.0, kNewTone);
    ModalLog modals;
    ZKManualSyncMerge merge;
    merge.setProgramPath(fake);
    QVERIFY(!merge.run(media, backup, samples, -1, -1));
    QCOMPARE(merge.error().message, message);
    QCOMPARE(modals.boxes(), 1);
    QCOMPARE(modals.boxText, QStringLiteral("Failed to add audio stream"));
    // The box shows the generic text; the specific message is expected in its detailed text.
    QVERIFY(modals.boxDetails.contains(message));
    QCOMPARE(fileMd5Hex(media), original);
    // On failure the backup is removed again, since the original is still at the media path.
    QVERIFY(!QFileInfo::exists(backup));
    QCOMPARE(folderFiles(media), QStringList{QFileInfo(media).fileName()});
}

void TestZKManualSyncMerge::failedRenameNamesTheFile()
{
    const QString media = freshCopy(m_oneTone, QStringLiteral("rename"));
    const QString backup = backupPath(QStringLiteral("rename"));
    // A complete merge, after which a folder has taken the media file's place.
    const QString fake = writeScript(QStringLiteral("blocking-ffmpeg"),
                                     QStringLiteral("for last; do :; done\ncp '%1' \"${last#file:}\"\n"
                                                    "rm -f '%2'\nmkdir '%2'\ntouch '%2/inside'\nexit 0\n")
                                         .arg(m_oneToneMerged, media)
                                         .toUtf8());
    const ZKSamples samples = tone(3.0, kNewTone);
    ModalLog modals;
    ZKManualSyncMerge merge;
    merge.setProgramPath(fake);
    QVERIFY(!merge.run(media, backup, samples, -1, -1));
    QCOMPARE(merge.error().message, QStringLiteral("Failed to replace media file\n") + media);
    QCOMPARE(merge.error().code, 1);
    QVERIFY(modals.boxDetails.contains(media));
    QVERIFY(!QFileInfo::exists(backup));
    // The media path is now a folder, which the files-only listing leaves out, so an empty list
    // also shows that no temporary output is left.
    QCOMPARE(folderFiles(media), QStringList());
}

void TestZKManualSyncMerge::killTable_data()
{
    QTest::addColumn<QString>("phase");
    // The first two phases are matched against the dialog's action text; "ffmpeg" and "replace"
    // are detected by the fake's marker file.
    QTest::newRow("during the backup copy") << QStringLiteral("Creating backup");
    QTest::newRow("during the WAV export") << QStringLiteral("Exporting synced stream");
    QTest::newRow("during ffmpeg") << QStringLiteral("ffmpeg");
    QTest::newRow("during the replace") << QStringLiteral("replace");
}

void TestZKManualSyncMerge::killTable()
{
    QFETCH(QString, phase);
    const QString name = QStringLiteral("kill%1").arg(++m_run);
    // The large fixture is used so the copy, export and ffmpeg phases last long enough to be
    // caught.
    const QString media = freshCopy(m_large, name);
    const QString original = fileMd5Hex(media);
    const QString backup = backupPath(name);
    const QString marker = scratch(name + QStringLiteral(".marker"));
    const QString pidFile = scratch(name + QStringLiteral(".pid"));
    // During ffmpeg: half of an output, then a long wait. For the replace:
    // a complete merged file, then exit 0, so the merge goes on to replace.
    const QByteArray body = phase == QLatin1String("replace")
                                ? QStringLiteral("for last; do :; done\ncp '%1' \"${last#file:}\"\ntouch '%2'\nexit 0\n")
                                      .arg(m_largeMerged, marker)
                                      .toUtf8()
                                : QStringLiteral("for last; do :; done\necho $$ > '%3'\n"
                                                 "head -c 70000000 '%1' > \"${last#file:}\"\ntouch '%2'\nexec sleep 60\n")
                                      .arg(m_large, marker, pidFile)
                                      .toUtf8();
    // Named per run, so a fake still sleeping from an earlier row is not overwritten.
    const QString fake = writeScript(name + QStringLiteral("-ffmpeg"), body);

    QProcess child;
    // Only stderr is forwarded; stdout stays readable because it carries the ACTION lines.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--merge-child"), media, backup, fake, QStringLiteral("800")});
    QVERIFY(child.waitForStarted(30000));
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    bool reached = false;
    // Polls for at most 120 s and stops early if the child exits on its own, in which case reached
    // stays false and the test fails with the output gathered.
    while (!reached && timer.elapsed() < 120000 && child.state() == QProcess::Running) {
        // Marker phases poll every 5 ms so the kill lands soon after the fake writes its marker;
        // for replace, that is just after the fake exits with a full output, while the dialog
        // replaces the media file.
        if (phase == QLatin1String("ffmpeg") || phase == QLatin1String("replace")) {
            reached = QFileInfo::exists(marker);
            if (!reached)
                child.waitForReadyRead(5);
        } else {
            // Output is kept across polls because an ACTION line can arrive split over two reads.
            child.waitForReadyRead(100);
            output += child.readAllStandardOutput();
            reached = output.contains(QByteArray("ACTION ") + phase.toUtf8());
        }
    }
    QVERIFY2(reached, output.constData());
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL gives the child no chance to clean up, which is the point: the files are checked as
    // the kill left them.
    QVERIFY(child.waitForFinished(30000));
    output += child.readAllStandardOutput();
    // No RESULT line confirms run never returned before the kill.
    QVERIFY(!output.contains("RESULT"));

    // The media file is the original or a complete merge; the original bytes
    // are at the media path or at the backup path.
    const QString now = fileMd5Hex(media);
    const bool untouched = now == original;
    // Any change counts only if it is a complete merge, meaning two audio streams, never a partial
    // file.
    const bool merged = !untouched && countOf(streams(media), ZKStreamInfo::Audio) == 2;
    QVERIFY2(untouched || merged, qPrintable(phase));
    // Whenever the media path no longer holds the original, the backup has to hold it byte for
    // byte.
    QVERIFY(untouched || fileMd5Hex(backup) == original);
    // The state is logged, not asserted, because which outcome occurs depends on when the kill
    // landed within the phase.
    qInfo("%s: media %s, backup %s (%lld of %lld bytes)", qPrintable(phase), untouched ? "original" : "merged",
          QFileInfo::exists(backup) ? "present" : "absent", QFileInfo(backup).size(), QFileInfo(m_large).size());

    // Leftovers of the killed run: the waiting fake, the backup, temporary files.
    QFile file(pidFile);
    // In the ffmpeg phase the fake outlives the killed child, so it is killed by pid here; the
    // replace fake writes no pid file.
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 pid = file.readAll().trimmed().toLongLong();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
    // The whole media folder goes, so temporary outputs of the killed run do not reach later rows.
    QDir(QFileInfo(media).absolutePath()).removeRecursively();
    QFile::remove(backup);
}

int main(int argc, char **argv)
{
    // Checked before a QApplication exists, so the child path creates its own application and
    // never runs the tests.
    if (argc > 1 && std::strcmp(argv[1], "--merge-child") == 0)
        return runMergeChild(argc, argv);
    QApplication app(argc, argv);
    TestZKManualSyncMerge test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zkmanualsyncmerge.moc"
