#include <QtTest>

#include "zkaudioout.h"
#include "zkmediaconversion.h"
#include "zkmediafixtures.h"
#include "zkportaudio.h"
#include "zktestutils.h"
#include "zkvideoplayer.h"

#include <QProcess>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char kChildVariable[] = "KELVANE_AUDIOOUT_CHILD";

// Outputs made the way their owner makes them: one per audio stream of the
// media on every successful initialisation.
class OutputOwner : public QObject
{
public:
    explicit OutputOwner(ZKVideoPlayer *player) : m_player(player)
    {
        connect(player, &ZKVideoDecoderBase::initFinished, this, [this](int code) {
            outputs.clear();
            if (code != 0)
                return;
            for (int i = 0; i < m_player->audioStreamCount(); ++i) {
                auto out = std::make_unique<ZKAudioOut>();
                out->setPlayer(m_player);
                out->setStreamIndex(i);
                out->reopen();
                outputs.push_back(std::move(out));
            }
        });
    }
    std::vector<std::unique_ptr<ZKAudioOut>> outputs;

private:
    ZKVideoPlayer *m_player;
};

bool waitDecoding(ZKVideoPlayer &player)
{
    return QTest::qWaitFor([&] { return player.isDecoding(); }, 10000);
}

// CPU time (user and system, in clock ticks) of every thread of this process.
std::map<int, qint64> threadTicks()
{
    std::map<int, qint64> ticks;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread has ended
        const QByteArray line = stat.readAll();
        // The fields after the command name in parentheses; utime and stime
        // are the 14th and 15th of the whole line.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks[task.toInt()] = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return ticks;
}

// What the threads of this process used while a reference thread spun for
// at least a second of CPU time beside them: the CPU of the busiest
// other thread, and of all others, as shares of the reference's. A thread
// that never sleeps gets about as much CPU as the reference, however busy
// the machine is.
struct CpuShares
{
    double busiestThread = 0.0;
    double allOthers = 0.0;
    qint64 referenceTicks = 0;
};

CpuShares cpuBesideReference()
{
    std::atomic<bool> stop{false};
    std::atomic<int> referenceTid{0};
    std::thread reference([&] {
        referenceTid.store(int(::syscall(SYS_gettid)));
        volatile quint64 n = 0;
        while (!stop.load(std::memory_order_relaxed))
            n = n + 1;
    });
    while (referenceTid.load() == 0)
        QThread::yieldCurrentThread();
    const int tid = referenceTid.load();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const std::map<int, qint64> before = threadTicks();
    std::map<int, qint64> after = before;
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 30000) {
        QTest::qWait(50);
        after = threadTicks();
        if (after[tid] - before.at(tid) >= ticksPerSecond)
            break;
    }
    stop.store(true);
    reference.join();
    CpuShares shares;
    shares.referenceTicks = after[tid] - before.at(tid);
    const double referenceTicks = std::max<qint64>(shares.referenceTicks, 1);
    for (const auto &[thread, ticks] : after) {
        if (thread == tid)
            continue;
        const auto it = before.find(thread);
        const qint64 used = ticks - (it == before.end() ? 0 : it->second);
        shares.busiestThread = std::max(shares.busiestThread, used / referenceTicks);
        shares.allOthers += used / referenceTicks;
    }
    return shares;
}

} // namespace

class TestZKAudioOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nullDeviceRunsCallbacks();
    void twoStreamsTwoOutputs();
    void gainAndSaturation_data();
    void gainAndSaturation();
    void silenceWithoutPlayer();
    void noDevicePlaybackGoesOn();
    void noDeviceChild();
    void nullDeviceLeavesTheCpuIdle_data();
    void nullDeviceLeavesTheCpuIdle();

private:
    QString m_dir;
    QString m_constant; // left 10000, right 5000, 48000 Hz, 4 s
    // The sound library, set up once for the whole run: its search for
    // devices, which a slow (sanitized, loaded) build can stretch past the
    // length of the 4 s file, is then not part of opening each output.
    std::unique_ptr<ZKPortAudio::Library> m_library;
};

void TestZKAudioOut::initTestCase()
{
    m_library = std::make_unique<ZKPortAudio::Library>();
    if (qEnvironmentVariableIsSet(kChildVariable))
        return;
    m_dir = ZKTest::scratchDir();
    m_constant = m_dir + QStringLiteral("/constant.wav");
    QString log;
    QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("aevalsrc=10000/32768|5000/32768:s=48000:d=4"),
                                QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), m_constant},
                               &log),
             qPrintable(log));
}

// The test home's ALSA default is the null device: the stream opens with the
// media's format and the audio library keeps asking for buffers.
void TestZKAudioOut::nullDeviceRunsCallbacks()
{
    ZKVideoPlayer player;
    OutputOwner owner(&player);
    player.setSource(ZKVideoSource(m_constant));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(int(owner.outputs.size()), 1);
    ZKAudioOut *out = owner.outputs.front().get();
    QVERIFY(out->isStreamOpen());
    QCOMPARE(out->sampleRate(), 48000);
    QCOMPARE(out->channels(), 2);
    const qint64 before = out->callbackCount();
    QTest::qWait(1000);
    const qint64 callbacks = out->callbackCount() - before;
    qInfo() << "device buffers in 1 s:" << callbacks;
    // 48000 / 256 = 187.5 buffers a second on a real device; the null device
    // runs at its own pace, so only require that it runs.
    QVERIFY(callbacks > 10);
    player.stop();
    QVERIFY(player.wait(5000));
    QCoreApplication::processEvents();
    const qint64 stopped = out->callbackCount();
    QTest::qWait(300);
    QCOMPARE(out->callbackCount(), stopped); // stopped with the player
}

void TestZKAudioOut::twoStreamsTwoOutputs()
{
    const QString path = m_dir + QStringLiteral("/two.mkv");
    QVERIFY(ZKMediaFixtures::makeVideoWithTwoAudioStreams(path, 3.0, 48000, 44100));
    ZKVideoPlayer player;
    OutputOwner owner(&player);
    player.setSource(ZKVideoSource(path));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(int(owner.outputs.size()), 2);
    QCOMPARE(owner.outputs.at(0)->sampleRate(), 48000);
    QCOMPARE(owner.outputs.at(1)->sampleRate(), 44100);
    for (const auto &out : owner.outputs) {
        QVERIFY(out->isStreamOpen());
        QCOMPARE(out->channels(), 2);
    }
    player.setVolume(1, 0.5);
    QCOMPARE(owner.outputs.at(1)->gain(), std::tan(0.39));
    QCOMPARE(owner.outputs.at(0)->gain(), std::tan(0.79));
    QTest::qWait(500);
    QVERIFY(owner.outputs.at(0)->callbackCount() > 0);
    QVERIFY(owner.outputs.at(1)->callbackCount() > 0);
    player.stop();
    QVERIFY(player.wait(5000));
}

void TestZKAudioOut::gainAndSaturation_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("volume 2 saturates") << 2.0 << 32767 << 18375;
    QTest::newRow("volume 0.5") << 0.5 << 1689 << 844;
    QTest::newRow("volume 0 is silent") << 0.0 << 0 << 0;
}

// Samples of 10000 (left) and 5000 (right) through the output's buffer fill.
void TestZKAudioOut::gainAndSaturation()
{
    QFETCH(double, volume);
    QFETCH(int, left);
    QFETCH(int, right);
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(m_constant));
    player.start(true);
    QVERIFY(waitDecoding(player));
    ZKAudioOut out; // no device stream: the test plays the audio thread
    out.setPlayer(&player);
    out.setStreamIndex(0);
    player.setVolume(0, volume);
    QCOMPARE(out.gain(), ZKMediaConversion::gainForVolume(volume));
    std::vector<qint16> buffer(512);
    int filled = 0;
    QElapsedTimer timer;
    timer.start();
    // Buffers that are not silence: the first may hold samples from before
    // the volume change only when the volume was set late; it was set first.
    while (filled < 20 && timer.elapsed() < 30000) {
        out.fillBuffer(buffer.data(), int(buffer.size()));
        if (volume == 0.0 || buffer[0] != 0 || buffer[1] != 0) {
            for (size_t i = 0; i < buffer.size(); i += 2) {
                QCOMPARE(int(buffer[i]), left);
                QCOMPARE(int(buffer[i + 1]), right);
            }
            ++filled;
        }
        QTest::qWait(5);
    }
    QCOMPARE(filled, 20);
    player.stop();
    QVERIFY(player.wait(5000));
}

void TestZKAudioOut::silenceWithoutPlayer()
{
    ZKAudioOut out;
    std::vector<qint16> buffer(512, 77);
    out.fillBuffer(buffer.data(), int(buffer.size()));
    for (const qint16 v : buffer)
        QCOMPARE(v, qint16(0));
    QVERIFY(out.reopen()); // no player: nothing opened, still true
    QVERIFY(!out.isStreamOpen());
}

// With no audio device at all the output stays silent and playback goes on.
// PortAudio is started in a child process whose home has an ALSA
// configuration that points the default device at a card that is not there.
void TestZKAudioOut::noDevicePlaybackGoesOn()
{
    const QString home = m_dir + QStringLiteral("/no-device-home");
    QVERIFY(QDir().mkpath(home));
    QFile asoundrc(home + QStringLiteral("/.asoundrc"));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    asoundrc.write("pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n");
    asoundrc.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("KELVANE_AUDIOOUT_MEDIA"), m_constant);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noDeviceChild")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    // A sanitizer's exit code (reports from uninstrumented system libraries)
    // is no failure of the test; a crash or a failed check is.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(output));
    QVERIFY2(!output.contains(QLatin1String("FAIL!")), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("PASS   : TestZKAudioOut::noDeviceChild()")), qPrintable(output));
    QVERIFY2(!output.contains(QLatin1String("SKIP")), qPrintable(output));
}

void TestZKAudioOut::noDeviceChild()
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        QSKIP("runs as the child of noDevicePlaybackGoesOn");
    ZKVideoPlayer player;
    OutputOwner owner(&player);
    player.setSource(ZKVideoSource(qEnvironmentVariable("KELVANE_AUDIOOUT_MEDIA")));
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(int(owner.outputs.size()), 1);
    QVERIFY(!owner.outputs.front()->isStreamOpen());
    QCOMPARE(Pa_GetDefaultOutputDevice(), paNoDevice);
    QTest::qWait(300);
    // The clock runs with the wall clock, however long the wait really took.
    QElapsedTimer wall;
    wall.start();
    const double first = player.position();
    QTest::qWait(1500);
    const double advanced = player.position() - first;
    const double waited = wall.elapsed() / 1000.0;
    QVERIFY2(waited > 2.5 || std::fabs(advanced - waited) < 0.2,
             qPrintable(QStringLiteral("%1 in %2 s").arg(advanced).arg(waited)));
    // The 4 s file plays to its end in about its duration.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(player.wait(60000));
    QVERIFY(timer.elapsed() > 1000);
}

void TestZKAudioOut::nullDeviceLeavesTheCpuIdle_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("paused") << true;
    QTest::newRow("playing") << false;
}

// The null device takes every buffer at once. Neither a paused player (which
// hands out no sound) nor a playing one may turn that into a thread that
// never sleeps: the output is held to the pace of the wall clock, and no
// thread of the program comes near the CPU of a thread that spins.
void TestZKAudioOut::nullDeviceLeavesTheCpuIdle()
{
    QFETCH(bool, paused);
    const QString path = m_dir + QStringLiteral("/long.wav");
    if (!QFileInfo::exists(path)) {
        QString log;
        QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=f=440:sample_rate=48000:d=60"), QStringLiteral("-ac"),
                                    QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), path},
                                   &log),
                 qPrintable(log));
    }
    ZKVideoPlayer player;
    OutputOwner owner(&player);
    player.setSource(ZKVideoSource(path));
    QElapsedTimer sinceStart;
    sinceStart.start();
    player.start(true);
    QVERIFY(waitDecoding(player));
    QCOMPARE(int(owner.outputs.size()), 1);
    ZKAudioOut *out = owner.outputs.front().get();
    QVERIFY(out->isStreamOpen());
    QTest::qWait(300);
    if (paused) {
        player.setPaused(true);
        QTRY_VERIFY_WITH_TIMEOUT(!out->isStreamRunning(), 10000);
    }
    const qint64 callbacksBefore = out->callbackCount();
    const CpuShares shares = cpuBesideReference();
    const qint64 callbacks = out->callbackCount() - callbacksBefore;
    const double elapsedSeconds = sinceStart.nsecsElapsed() / 1e9;
    const double handedSeconds = double(out->callbackCount()) * ZKAudioOut::kFramesPerBuffer / out->sampleRate();
    qInfo("busiest thread %.3f and all others %.3f of a spinning thread (%lld ticks); %lld device buffers,"
          " %.2f s of sound handed over in %.2f s",
          shares.busiestThread, shares.allOthers, shares.referenceTicks, callbacks, handedSeconds, elapsedSeconds);
    QVERIFY2(shares.busiestThread < 0.2, qPrintable(QString::number(shares.busiestThread)));
    QVERIFY2(shares.allOthers < 0.4, qPrintable(QString::number(shares.allOthers)));
    if (paused) {
        QCOMPARE(callbacks, qint64(0));
        player.setPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(out->isStreamRunning(), 10000);
        const qint64 resumed = out->callbackCount();
        QTRY_VERIFY_WITH_TIMEOUT(out->callbackCount() > resumed + 10, 10000);
    } else {
        // Never more sound than the time since the start, plus the lead the
        // device may hold (a second is far beyond it).
        QVERIFY2(handedSeconds < elapsedSeconds * (1.0 + ZKAudioOut::kPacingDriftShare) + 1.0,
                 qPrintable(QStringLiteral("%1 s in %2 s").arg(handedSeconds).arg(elapsedSeconds)));
    }
    player.stop();
    QVERIFY(player.wait(5000));
}

QTEST_MAIN(TestZKAudioOut)
#include "tst_zkaudioout.moc"
