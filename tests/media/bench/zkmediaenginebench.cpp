// Benchmark of the media engine, measured beside the ffmpeg program in the
// same run on fixtures it makes (1080p30 H.264, key frames every 2 s and every
// 10 s; 720p30 for the first picture):
//  - open to first picture, 720p and 1080p: from start() until the reader gets
//    a picture, against "ffmpeg -i F -frames:v 1 -f null -", as a ratio;
//  - decode + conversion to 24-bit RGB of the whole file: CPU and wall time
//    of the player against "ffmpeg -i F -pix_fmt rgb24 -f null -", medians of
//    several alternating rounds; the reader takes (and so converts) every
//    picture;
//  - peak memory while playing 1080p30 against the ffmpeg program's peak and
//    what the ring's pictures need in their decoded form;
//  - playback at 1x and 2x read by a tight reader: pictures due, shown and
//    dropped, largest lateness and longest wait for a new picture, in the
//    first 3 s, after the first 0.5 s and over the whole run;
//  - median seek latency; peak resident memory of playback;
//  - 20 thumbnail requests at once: how many pictures arrive and how fast;
//  - the window's canvas at 1x, 1.5x and 2x: distinct pictures painted
//    against pictures due;
//  - the CPU of a 720p video with sound open in a player with its canvas and
//    sound output, paused and playing, as a share of one core: on the null
//    sound device (the test home's) and, in a child process, without any.
//
// Usage: media_bench_zkmediaengine [--quick] [--rounds N] [--seconds S]
//                                  [--dir FOLDER] [--hog] [--hogs N]
//   --quick   small fixtures and short runs (what CI runs: it only checks
//             that the benchmark works)
//   --hog     also plays beside a CPU-bound process per core
//   --hogs N  the same with N such processes
//   --only P  runs one part only: first, decode, memory, playback, seek,
//             thumbnails, canvas or cpu
// Exit code 0 when every part ran; the figures are printed, not judged.

#include "zkaudioout.h"
#include "zkcpuhogs.h"
#include "zkdrawcontrol.h"
#include "zkffmpeg.h"
#include "zkmediaconversion.h"
#include "zkmediafixtures.h"
#include "zkplayercanvas.h"
#include "zkthumbnailgenerator.h"
#include "zktestutils.h"
#include "zkvideodrawing.h"
#include "zkvideoplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Options
{
    bool quick = false;
    bool hog = false;
    int hogs = 0; // CPU-bound processes beside the hog rows
    QString only;
    // Runs the CPU part as the child without a sound device and prints its figures.
    bool cpuChild = false;
    int rounds = 3;
    double playSeconds = 20.0;
    QString dir;
};

struct Fixture
{
    QString path;
    int gopSeconds = 2;
    int frames = 0;
    double fps = 30.0;
    QString size = QStringLiteral("1920x1080");
    double seconds() const { return frames / fps; }
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString loadText()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QStringList parts = QString::fromLatin1(file.readAll()).split(QLatin1Char(' '));
    return parts.mid(0, 3).join(QLatin1Char(' '));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double cpuSeconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// Peak resident memory of this process since the last reset, in MiB.
double peakRssMiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

double currentRssMiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void resetPeakRss()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// One run of the ffmpeg program: wall and CPU seconds and its peak memory.
struct ChildRun
{
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakRssMiB = 0;
    double parentRssMiB = 0; // this process's memory when the child started
};

void resetPeakRss();
double currentRssMiB();

// Starts the program with the arguments, its input and output on /dev/null
// (errors still reach the terminal); 0 when it cannot be started.
pid_t spawnQuiet(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// The child's peak memory as the system reports it is at least this
// process's peak (the child starts as a copy of it): the peak is reset first,
// and what this process holds at the start is reported beside it.
ChildRun runChild(const QString &program, const QStringList &arguments)
{
    ChildRun run;
    resetPeakRss();
    run.parentRssMiB = currentRssMiB();
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawnQuiet(program, arguments);
    if (pid <= 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallSeconds = timer.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds(usage);
    run.peakRssMiB = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool makeFixture(Fixture &fixture, const Options &options)
{
    if (QFileInfo::exists(fixture.path))
        return true;
    const QString partial = fixture.path + QStringLiteral(".part.mp4");
    const int g = int(fixture.gopSeconds * fixture.fps);
    const QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=s=%1:r=30").arg(fixture.size), QStringLiteral("-frames:v"),
                           QString::number(fixture.frames), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-preset"), options.quick ? QStringLiteral("ultrafast") : QStringLiteral("veryfast"),
                           QStringLiteral("-g"), QString::number(g), QStringLiteral("-keyint_min"), QString::number(g),
                           QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), partial};
    QString log;
    if (!ZKTest::runFfmpeg(args, &log, 1800000)) {
        out() << "ffmpeg failed to make " << fixture.path << ":\n" << log << Qt::endl;
        return false;
    }
    return QFile::rename(partial, fixture.path);
}

// A player whose clock follows its reader: the reader takes every picture
// one after another, as fast as it can convert it, and the decoder stays at
// most the player's two seconds ahead of it. So every picture is decoded and
// converted once, as fast as the machine allows, and none is late.
class ThroughputPlayer : public ZKVideoPlayer
{
public:
    double clock() override { return m_readerClock.load(); }
    // Reader: the picture with this time has been seen; the next one is due.
    void seen(double pts) { m_readerClock.store(pts + 1.5 * m_pictureSeconds.load()); }

protected:
    void handleVideoFrame(AVFrame *frame, AVStream *stream) override
    {
        const double rate = av_q2d(stream->r_frame_rate);
        if (rate > 0)
            m_pictureSeconds.store(1.0 / rate);
        ZKVideoPlayer::handleVideoFrame(frame, stream);
    }

private:
    std::atomic<double> m_readerClock{0.0};
    std::atomic<double> m_pictureSeconds{1.0 / 30.0};
};

struct PlayerRun
{
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int pictures = 0;
};

PlayerRun decodeAll(const Fixture &fixture)
{
    PlayerRun run;
    ThroughputPlayer player;
    player.setSource(ZKVideoSource(fixture.path));
    const double cpuBefore = selfCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    player.start(true);
    const ZKFrameRing::Entry *last = nullptr;
    qint64 lastSequence = -1;
    while (player.isRunning() && timer.elapsed() < 600000) {
        const ZKFrameRing::Entry *e = player.currentVideoFrame();
        if (e && (e != last || e->sequence != lastSequence)) {
            last = e;
            lastSequence = e->sequence;
            ++run.pictures;
            player.seen(e->pts);
            continue;
        }
        // Often enough for the fastest decoder, without the reader's own wake-ups
        // weighing on the CPU measured.
        QThread::usleep(2000);
    }
    player.wait();
    run.wallSeconds = timer.nsecsElapsed() / 1e9;
    run.cpuSeconds = selfCpuSeconds() - cpuBefore;
    QCoreApplication::processEvents();
    run.ok = player.lastError().code == 0 && run.pictures > 0;
    return run;
}

bool benchDecode(const Fixture &fixture, const Options &options)
{
    out() << "\n## Decode + RGB of the whole file (" << fixture.frames << " pictures, key frames every "
          << fixture.gopSeconds << " s), " << options.rounds << " rounds; load before: " << loadText() << "\n\n";
    std::vector<double> ffCpu, ffWall, ffRss, ffParent, ourCpu, ourWall, cpuRatio, wallRatio;
    int pictures = 0;
    for (int round = 0; round < options.rounds; ++round) {
        const ChildRun ff = runChild(ZKTest::ffmpegProgram(),
                                     {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                      QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                                      fixture.path, QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        if (!ff.ok) {
            out() << "ffmpeg reference failed" << Qt::endl;
            return false;
        }
        const PlayerRun ours = decodeAll(fixture);
        if (!ours.ok) {
            out() << "player run failed" << Qt::endl;
            return false;
        }
        pictures = ours.pictures;
        ffCpu.push_back(ff.cpuSeconds);
        ffWall.push_back(ff.wallSeconds);
        ffRss.push_back(ff.peakRssMiB);
        ffParent.push_back(ff.parentRssMiB);
        ourCpu.push_back(ours.cpuSeconds);
        ourWall.push_back(ours.wallSeconds);
        cpuRatio.push_back(ours.cpuSeconds / ff.cpuSeconds);
        wallRatio.push_back(ours.wallSeconds / ff.wallSeconds);
        out() << "round " << round + 1 << ": ffmpeg cpu " << ff.cpuSeconds << " s wall " << ff.wallSeconds
              << " s; player cpu " << ours.cpuSeconds << " s wall " << ours.wallSeconds << " s, pictures "
              << ours.pictures << Qt::endl;
    }
    out() << "\n| | CPU s | wall s | CPU ms/picture | pictures (player: seen by the reader) |\n|---|---|---|---|---|\n";
    out() << "| ffmpeg | " << median(ffCpu) << " | " << median(ffWall) << " | "
          << 1000 * median(ffCpu) / fixture.frames << " | " << fixture.frames << " |\n";
    out() << "| player | " << median(ourCpu) << " | " << median(ourWall) << " | "
          << 1000 * median(ourCpu) / fixture.frames << " | " << pictures << " |\n";
    out() << "| ratio (median of rounds) | " << median(cpuRatio) << " | " << median(wallRatio) << " | | |\n";
    out() << "\nffmpeg peak RSS " << median(ffRss) << " MiB (at least the benchmark's own " << median(ffParent)
          << " MiB when it started); load after: " << loadText() << Qt::endl;
    return pictures > 0;
}

// What a tight reader saw of one playback.
struct Shown
{
    double pts = 0;      // ring time
    double takenAt = 0;  // the clock when first taken
};

struct Window
{
    double from = 0;
    double to = 0;
    QString name;
};

bool benchPlayback(const Fixture &fixture, double speed, bool hog, const Options &options, double *peakMiB)
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(fixture.path));
    player.setSpeed(speed);
    const double ratio = 1.0 / speed;
    const double runSeconds = std::min(options.playSeconds, fixture.seconds() * ratio - 0.5);
    // Other programs as busy as the machine has cores, in processes of their own.
    ZKTest::CpuHogProcesses cpuHogs(hog ? options.hogs : 0);
    resetPeakRss();
    player.start(true);
    QElapsedTimer timer;
    timer.start();
    std::vector<Shown> shown;
    std::vector<double> gaps; // ring time between new pictures
    const ZKFrameRing::Entry *last = nullptr;
    qint64 lastSequence = -1;
    double lastNewAt = std::nan("");
    double clock = 0;
    while (timer.elapsed() < 600000) {
        const ZKFrameRing::Entry *e = player.currentVideoFrame();
        clock = player.clock();
        if (e && (e != last || e->sequence != lastSequence) && !player.isBusy()) {
            last = e;
            lastSequence = e->sequence;
            shown.push_back(Shown{e->pts, clock});
            if (!std::isnan(lastNewAt))
                gaps.push_back(clock - lastNewAt);
            lastNewAt = clock;
        }
        if (clock >= runSeconds || (!player.isRunning() && timer.elapsed() > 1000))
            break;
        QThread::usleep(2000);
        QCoreApplication::processEvents();
    }
    *peakMiB = peakRssMiB();
    player.stop();
    player.wait();
    QCoreApplication::processEvents();
    if (shown.empty())
        return false;

    const double frame = ratio / fixture.fps; // one picture in ring time
    const std::vector<Window> windows{{0.0, std::min(3.0, runSeconds), QStringLiteral("first 3 s")},
                                      {0.5, runSeconds, QStringLiteral("after 0.5 s")},
                                      {0.0, runSeconds, QStringLiteral("whole run")}};
    for (const Window &w : windows) {
        int due = 0;
        for (int n = 0; n < fixture.frames; ++n) {
            const double pts = n * frame;
            if (pts >= w.from && pts < w.to)
                ++due;
        }
        int count = 0;
        double lateness = 0;
        for (const Shown &s : shown) {
            if (s.pts >= w.from - 1e-9 && s.pts < w.to) {
                ++count;
                lateness = std::max(lateness, s.takenAt - s.pts);
            }
        }
        double longestWait = 0;
        double previous = std::nan("");
        for (const Shown &s : shown) {
            if (s.takenAt >= w.from && s.takenAt < w.to && !std::isnan(previous))
                longestWait = std::max(longestWait, s.takenAt - previous);
            previous = s.takenAt;
        }
        out() << "| " << speed << "x" << (hog ? QStringLiteral(" + %1 hogs").arg(options.hogs) : QString()) << " | " << w.name << " | " << due << " | " << count
              << " | " << std::max(due - count, 0) << " | " << qRound(lateness * 1000) << " | "
              << qRound(longestWait * 1000) << " | " << qRound(frame * 1000) << " |\n";
    }
    out().flush();
    return true;
}

bool benchPlaybackAll(const Fixture &fixture, const Options &options)
{
    out() << "\n## Playback read by a reader every 2 ms (" << options.playSeconds << " s of wall time each; load before: "
          << loadText() << ")\n\n";
    out() << "Lateness: clock minus the picture's time when it is first seen; longest wait: wall time between two"
             " new pictures (both in ms). Dropped: due and never seen.\n\n";
    out() << "| run | window | due | shown | dropped | max lateness ms | longest wait ms | 1 picture ms |\n"
             "|---|---|---|---|---|---|---|---|\n";
    std::vector<std::pair<QString, double>> peaks;
    for (const bool hog : options.hog ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
        for (const double speed : {1.0, 2.0}) {
            double peak = 0;
            if (!benchPlayback(fixture, speed, hog, options, &peak))
                return false;
            peaks.emplace_back(QStringLiteral("%1x%2").arg(speed).arg(hog ? QStringLiteral(" + hog") : QString()), peak);
        }
    }
    out() << "\nPeak RSS of the process while playing:";
    for (const auto &peak : peaks)
        out() << " " << peak.first << " " << qRound(peak.second) << " MiB;";
    out() << " load after: " << loadText() << Qt::endl;
    return true;
}

bool benchSeeks(const Fixture &fixture, const Options &options)
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(fixture.path));
    player.start(true);
    QElapsedTimer wait;
    wait.start();
    while (!player.isDecoding() && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!player.isDecoding())
        return false;
    QRandomGenerator random(4242u + fixture.gopSeconds);
    std::vector<double> latencies;
    const int count = options.quick ? 3 : 15;
    for (int i = 0; i < count; ++i) {
        const double t = random.bounded(std::max(fixture.seconds() - 2.0, 0.5));
        QElapsedTimer timer;
        timer.start();
        player.seek(t, true);
        bool seen = false;
        while (timer.elapsed() < 30000) {
            const ZKFrameRing::Entry *e = player.currentVideoFrame();
            if (e && !player.isBusy() && e->pts * player.speed() >= player.seekPosition() - 1e-9) {
                seen = true;
                break;
            }
            QThread::usleep(1000);
            QCoreApplication::processEvents();
        }
        if (!seen)
            return false;
        latencies.push_back(timer.nsecsElapsed() / 1e6);
        QThread::msleep(200);
        QCoreApplication::processEvents();
    }
    player.stop();
    player.wait();
    QCoreApplication::processEvents();
    out() << "| key frames every " << fixture.gopSeconds << " s | " << count << " | " << qRound(median(latencies))
          << " | " << qRound(*std::min_element(latencies.begin(), latencies.end())) << " | "
          << qRound(*std::max_element(latencies.begin(), latencies.end())) << " |\n";
    out().flush();
    return true;
}

// Wall time of one thumbnail child alone, same command as the generator's,
// at the middle of the file (the reference for the generator's figures).
double oneThumbnailChildMs(const Fixture &fixture, const Options &options)
{
    const QString picture = options.dir + QStringLiteral("/reference-thumbnail.bmp");
    const QString at = QTime::fromMSecsSinceStartOfDay(int(fixture.seconds() / 2) * 1000)
                           .toString(QStringLiteral("hh:mm:ss.zzz"));
    const ChildRun run = runChild(ZKTest::ffmpegProgram(),
                                  {QStringLiteral("-y"), QStringLiteral("-ss"), at, QStringLiteral("-i"), fixture.path,
                                   QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-vframes"),
                                   QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("scale='128:trunc(ow/a/2)*2'"),
                                   picture});
    QFile::remove(picture);
    return run.ok ? run.wallSeconds * 1000 : -1;
}

bool benchThumbnails(const Fixture &fixture, const Options &options)
{
    const double alone = oneThumbnailChildMs(fixture, options);
    ZKThumbnailGenerator generator;
    generator.setVideoFile(fixture.path);
    const int count = options.quick ? 4 : 20;
    std::vector<qint64> answeredAt(size_t(count), -1);
    QList<int> times;
    for (int i = 0; i < count; ++i)
        times << int(i * fixture.seconds() / count);
    QElapsedTimer timer;
    QObject::connect(&generator, &ZKThumbnailGenerator::thumbReady, &generator, [&](int key) {
        const int i = int(times.indexOf(key));
        if (i >= 0 && answeredAt[size_t(i)] < 0)
            answeredAt[size_t(i)] = timer.elapsed();
    });
    timer.start();
    for (const int t : std::as_const(times))
        generator.requestThumbnail(t, 128, 0);
    while (timer.elapsed() < 300000) {
        if (std::all_of(answeredAt.begin(), answeredAt.end(), [](qint64 v) { return v >= 0; }))
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    int pictures = 0;
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        const ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(times.at(i));
        if (entry && entry->done && !entry->image.isNull())
            ++pictures;
        if (answeredAt[size_t(i)] >= 0)
            latencies.push_back(double(answeredAt[size_t(i)]));
    }
    const double lastMs = latencies.empty() ? -1 : *std::max_element(latencies.begin(), latencies.end());
    out() << "| key frames every " << fixture.gopSeconds << " s | " << count << " | " << latencies.size() << " | "
          << pictures << " | " << qRound(median(latencies)) << " | " << qRound(lastMs) << " | " << qRound(alone)
          << " |\n";
    out().flush();
    return latencies.size() == size_t(count);
}

// One run of the ffmpeg program whose peak memory is read from its own
// /proc entry while it runs (the figure the system reports at its end also
// counts what this process held when it was spawned).
ChildRun runChildWatched(const QStringList &arguments)
{
    ChildRun run;
    run.parentRssMiB = currentRssMiB();
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawnQuiet(ZKTest::ffmpegProgram(), arguments);
    if (pid <= 0)
        return run;
    const QByteArray statusPath = QByteArray("/proc/") + QByteArray::number(pid) + "/status";
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return run;
        QFile file(QString::fromLatin1(statusPath));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    run.peakRssMiB = std::max(run.peakRssMiB,
                                              line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0);
            }
        }
        QThread::usleep(2000);
    }
    run.wallSeconds = timer.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds(usage);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// From start() until the reader gets the first picture, in ms; -1 when none
// comes. The reader asks every millisecond.
double openToFirstPictureMs(const Fixture &fixture)
{
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(fixture.path));
    QElapsedTimer timer;
    timer.start();
    player.start(true);
    double ms = -1;
    while (timer.elapsed() < 60000) {
        if (player.currentVideoFrame()) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
        if (!player.isRunning() && timer.elapsed() > 1000)
            break;
        QThread::usleep(1000);
        QCoreApplication::processEvents();
    }
    player.stop();
    player.wait();
    QCoreApplication::processEvents();
    return ms;
}

bool benchFirstPicture(const std::vector<const Fixture *> &fixtures, const Options &options)
{
    const int rounds = std::max(options.rounds, options.quick ? 1 : 5);
    out() << "\n## Open to first picture, " << rounds << " alternating rounds, medians (load before: " << loadText()
          << ")\n\nffmpeg: \"-v error -i F -frames:v 1 -f null -\", wall time of the program; player: start() until"
             " the reader gets a picture. Goal: ratio at most 2.\n\n"
             "| file | ffmpeg ms | player ms | player min/max ms | ratio (median of rounds) |\n|---|---|---|---|---|\n";
    bool ok = true;
    for (const Fixture *fixture : fixtures) {
        std::vector<double> ff, ours, ratio;
        for (int round = 0; round < rounds; ++round) {
            const ChildRun child = runChildWatched({QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                    QStringLiteral("error"), QStringLiteral("-i"), fixture->path,
                                                    QStringLiteral("-frames:v"), QStringLiteral("1"),
                                                    QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
            const double ms = openToFirstPictureMs(*fixture);
            if (!child.ok || ms < 0) {
                out() << "first picture failed for " << fixture->path << Qt::endl;
                ok = false;
                break;
            }
            ff.push_back(child.wallSeconds * 1000);
            ours.push_back(ms);
            ratio.push_back(ms / (child.wallSeconds * 1000));
        }
        if (ours.empty())
            continue;
        out() << "| " << QFileInfo(fixture->path).fileName() << " | " << qRound(median(ff)) << " | "
              << qRound(median(ours)) << " | " << qRound(*std::min_element(ours.begin(), ours.end())) << "/"
              << qRound(*std::max_element(ours.begin(), ours.end())) << " | " << median(ratio) << " |\n";
        out().flush();
    }
    return ok;
}

// Peak memory of this process while the player plays the file at 1x, read
// every 30 ms like the canvas does, against the ffmpeg program's own peak
// when it decodes and converts the same file.
bool benchMemory(const Fixture &fixture, const Options &options)
{
    out() << "\n## Peak memory while playing " << fixture.size << " at 1x for " << options.playSeconds
          << " s (load before: " << loadText() << ")\n\n";
    const ChildRun child = runChildWatched({QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-i"), fixture.path, QStringLiteral("-pix_fmt"),
                                            QStringLiteral("rgb24"), QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")});
    if (!child.ok) {
        out() << "ffmpeg reference failed" << Qt::endl;
        return false;
    }
    QCoreApplication::processEvents();
    const double before = currentRssMiB();
    ZKVideoPlayer player;
    player.setSource(ZKVideoSource(fixture.path));
    resetPeakRss();
    player.start(true);
    QElapsedTimer timer;
    timer.start();
    int pictures = 0;
    QSize decoded;
    while (timer.elapsed() < 600000) {
        if (player.currentVideoFrame())
            ++pictures;
        if (decoded.isEmpty())
            decoded = player.sourceSize();
        if (player.clock() >= options.playSeconds || (!player.isRunning() && timer.elapsed() > 1000))
            break;
        QThread::msleep(30);
        QCoreApplication::processEvents();
    }
    const double peak = peakRssMiB();
    player.stop();
    player.wait();
    QCoreApplication::processEvents();
    if (pictures == 0 || decoded.isEmpty())
        return false;
    // The ring's slots hold 4:2:0 pictures as decoded: 1.5 bytes a pixel.
    const int ringSlots = ZKMediaConversion::videoRingCapacity(fixture.fps);
    const double ringMiB = ringSlots * decoded.width() * decoded.height() * 1.5 / (1024.0 * 1024.0);
    const double budget = 2 * child.peakRssMiB + ringMiB;
    out() << "| | MiB |\n|---|---|\n| ffmpeg program, peak | " << qRound(child.peakRssMiB) << " |\n"
          << "| ring of " << ringSlots << " decoded pictures | " << qRound(ringMiB) << " |\n"
          << "| budget: 2 x ffmpeg + ring | " << qRound(budget) << " |\n"
          << "| player process, peak (" << qRound(before) << " before it started) | " << qRound(peak) << " |\n"
          << "| ratio player / budget (goal at most 1) | " << peak / budget << " |\n"
          << "| ratio player / ffmpeg | " << peak / child.peakRssMiB << " |\n";
    out() << "\nPictures shown: " << pictures << "; load after: " << loadText() << Qt::endl;
    return true;
}

// Lets the event loop run for ms milliseconds.
void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Distinct pictures the canvas paints while the player plays the file at a
// speed, against the pictures due in the same stretch of the clock.
bool benchCanvasSpeed(const Fixture &fixture, double speed, const Options &options)
{
    ZKVideoPlayer player;
    ZKPlayerCanvas canvas;
    canvas.resize(960, 540);
    canvas.setPlayer(&player);
    player.setSource(ZKVideoSource(fixture.path));
    player.setSpeed(speed);
    player.start(true);
    canvas.show();
    const double ratio = 1.0 / speed;
    const double fromClock = 0.5;
    const double toClock = std::min(options.playSeconds, fixture.seconds() * ratio - 0.3);
    QElapsedTimer timer;
    timer.start();
    while (player.clock() < fromClock && timer.elapsed() < 60000 && (player.isRunning() || timer.elapsed() < 1000))
        runEvents(5);
    const double startClock = player.clock();
    const qint64 startPainted = canvas.paintedFrameCount();
    while (player.isDecoding() && player.clock() < toClock && timer.elapsed() < 600000)
        runEvents(5);
    const double endClock = player.clock();
    const qint64 painted = canvas.paintedFrameCount() - startPainted;
    canvas.setPlayer(nullptr);
    player.stop();
    player.wait();
    QCoreApplication::processEvents();
    const double pictureClock = ratio / fixture.fps;
    const int due = int(std::floor(endClock / pictureClock)) - int(std::floor(startClock / pictureClock));
    if (due <= 0)
        return false;
    out() << "| " << speed << "x | " << startClock << " - " << endClock << " | " << due << " | " << painted << " | "
          << double(painted) / due << " | " << canvas.screen()->refreshRate() << " |\n";
    out().flush();
    return true;
}

bool benchCanvas(const Fixture &fixture, const Options &options)
{
    out() << "\n## The canvas at 1x, 1.5x and 2x: distinct pictures painted against pictures due, between clock"
             " 0.5 s and " << options.playSeconds << " s (load before: " << loadText() << ")\n\n"
          << "| speed | clock s | due | painted | painted / due (goal at least 0.95) | screen Hz |\n"
             "|---|---|---|---|---|---|\n";
    bool ok = true;
    for (const double speed : {1.0, 1.5, 2.0})
        ok = benchCanvasSpeed(fixture, speed, options) && ok;
    return ok;
}

struct CpuShares
{
    bool ok = false;
    bool deviceStream = false;
    double playing = 0.0;
    double paused = 0.0;
};

// CPU of the whole process over a stretch of wall time, as a share of one core.
double processCpuShare(int ms)
{
    const double cpuBefore = selfCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEvents(ms);
    return (selfCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
}

// The file open as in the program's window: a player, its canvas and one
// sound output per audio stream; the CPU while it plays, then while paused.
CpuShares measureCpu(const QString &path, const Options &options)
{
    CpuShares shares;
    ZKVideoPlayer player;
    ZKPlayerCanvas canvas;
    std::vector<std::unique_ptr<ZKAudioOut>> outputs;
    QObject::connect(&player, &ZKVideoDecoderBase::initFinished, &player, [&](int code) {
        outputs.clear();
        if (code != 0)
            return;
        for (int i = 0; i < player.openedAudioStreamCount(); ++i) {
            auto output = std::make_unique<ZKAudioOut>();
            output->setPlayer(&player);
            output->setStreamIndex(i);
            output->reopen();
            outputs.push_back(std::move(output));
        }
    });
    canvas.resize(960, 540);
    canvas.setPlayer(&player);
    player.setSource(ZKVideoSource(path));
    player.start(true);
    canvas.show();
    QElapsedTimer timer;
    timer.start();
    while (!player.isDecoding() && timer.elapsed() < 60000)
        runEvents(10);
    if (!player.isDecoding() || outputs.empty())
        return shares;
    shares.deviceStream = outputs.front()->isStreamOpen();
    const int ms = options.quick ? 1500 : 10000;
    runEvents(500);
    shares.playing = processCpuShare(ms);
    player.setPaused(true);
    runEvents(500);
    shares.paused = processCpuShare(ms);
    shares.ok = player.isDecoding() && player.isPaused();
    outputs.clear();
    canvas.setPlayer(nullptr);
    player.stop();
    player.wait();
    QCoreApplication::processEvents();
    return shares;
}

QString cpuFixture(const Options &options, bool make)
{
    const QString base = options.dir + QStringLiteral("/tone-720p%1").arg(options.quick ? QStringLiteral("-quick")
                                                                                         : QString());
    ZKMediaFixtures::ToneVideo video;
    video.pattern = QStringLiteral("testsrc2");
    video.width = 1280;
    video.height = 720;
    video.seconds = options.quick ? 8.0 : 30.0;
    video.h264Options = {QStringLiteral("-preset"), options.quick ? QStringLiteral("ultrafast")
                                                                  : QStringLiteral("veryfast")};
    video.timeoutMs = 1800000;
    for (const QString &suffix : {QStringLiteral(".mp4"), QStringLiteral(".mkv")}) {
        if (QFileInfo::exists(base + suffix))
            return base + suffix;
    }
    if (!make)
        return QString();
    QString path;
    QString log;
    if (!ZKMediaFixtures::makeToneVideo(base, video, &path, &log)) {
        out() << "ffmpeg failed to make " << base << ":\n" << log << Qt::endl;
        return QString();
    }
    return path;
}

// The child: the same measure in a home whose sound device is missing.
int runCpuChild(const Options &options)
{
    const QString path = cpuFixture(options, false);
    const CpuShares shares = path.isEmpty() ? CpuShares() : measureCpu(path, options);
    out() << "cpu-child " << (shares.ok ? 1 : 0) << " " << (shares.deviceStream ? 1 : 0) << " " << shares.playing
          << " " << shares.paused << Qt::endl;
    return shares.ok ? 0 : 1;
}

bool benchCpu(const Options &options)
{
    out() << "\n## CPU of a 720p video with sound open (player, canvas, sound output), share of one core over "
          << (options.quick ? 1.5 : 10.0) << " s each (load before: " << loadText() << ")\n\n";
    const QString path = cpuFixture(options, true);
    if (path.isEmpty())
        return false;
    const CpuShares nullDevice = measureCpu(path, options);

    // The child's home points ALSA's default device at a card that is not there.
    const QString home = options.dir + QStringLiteral("/no-sound-device-home");
    QDir().mkpath(home);
    QFile asoundrc(home + QStringLiteral("/.asoundrc"));
    if (asoundrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        asoundrc.write("pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n");
    asoundrc.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    child.setProcessEnvironment(env);
    QStringList arguments{QStringLiteral("--cpu-child"), QStringLiteral("--dir"), options.dir};
    if (options.quick)
        arguments << QStringLiteral("--quick");
    child.start(QCoreApplication::applicationFilePath(), arguments);
    CpuShares noDevice;
    if (child.waitForFinished(600000)) {
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() == 5 && fields.at(0) == "cpu-child") {
                noDevice.ok = fields.at(1) == "1";
                noDevice.deviceStream = fields.at(2) == "1";
                noDevice.playing = fields.at(3).toDouble();
                noDevice.paused = fields.at(4).toDouble();
            }
        }
    }
    out() << "| sound device | device stream open | playing | paused |\n|---|---|---|---|\n"
          << "| null device | " << (nullDevice.deviceStream ? "yes" : "no") << " | " << nullDevice.playing << " | "
          << nullDevice.paused << " |\n"
          << "| none | " << (noDevice.deviceStream ? "yes" : "no") << " | " << noDevice.playing << " | "
          << noDevice.paused << " |\n";
    if (noDevice.ok && noDevice.playing > 0)
        out() << "| null / none | | " << nullDevice.playing / noDevice.playing << " | "
              << (noDevice.paused > 0 ? nullDevice.paused / noDevice.paused : std::nan("")) << " |\n";
    out() << "\nload after: " << loadText() << Qt::endl;
    return nullDevice.ok && noDevice.ok;
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    // The canvas is a widget; the benchmark needs no display for it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    av_log_set_level(AV_LOG_ERROR);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--quick"))
            options.quick = true;
        else if (a == QLatin1String("--hog"))
            options.hog = true;
        else if (a == QLatin1String("--hogs") && i + 1 < args.size()) {
            options.hog = true;
            options.hogs = std::max(1, args.at(++i).toInt());
        }
        else if (a == QLatin1String("--rounds") && i + 1 < args.size())
            options.rounds = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--seconds") && i + 1 < args.size())
            options.playSeconds = std::max(1.0, args.at(++i).toDouble());
        else if (a == QLatin1String("--dir") && i + 1 < args.size())
            options.dir = args.at(++i);
        else if (a == QLatin1String("--only") && i + 1 < args.size())
            options.only = args.at(++i);
        else if (a == QLatin1String("--cpu-child"))
            options.cpuChild = true;
        else {
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(a));
            return 2;
        }
    }
    if (options.hog && options.hogs == 0)
        options.hogs = std::max(1, QThread::idealThreadCount());
    if (options.quick) {
        options.rounds = 1;
        options.playSeconds = std::min(options.playSeconds, 2.0);
    }
    if (options.dir.isEmpty())
        options.dir = QDir::tempPath() + QStringLiteral("/kelvane-mediabench");
    QDir().mkpath(options.dir);
    if (options.cpuChild)
        return runCpuChild(options);

    const int frames = options.quick ? 120 : 1800;
    const QString suffix = options.quick ? QStringLiteral("-quick") : QString();
    Fixture gop2{options.dir + QStringLiteral("/h264-1080p30-g2%1.mp4").arg(suffix), 2, frames, 30.0};
    Fixture gop10{options.dir + QStringLiteral("/h264-1080p30-g10%1.mp4").arg(suffix), 10, frames, 30.0};
    Fixture small{options.dir + QStringLiteral("/h264-720p30-g2%1.mp4").arg(suffix), 2, frames, 30.0,
                  QStringLiteral("1280x720")};

    out().setRealNumberPrecision(3);
    out() << "# Media engine benchmark\n\n" << QThread::idealThreadCount() << " cores; load average at start: "
          << loadText() << "; fixtures in " << options.dir << Qt::endl;
    if (!makeFixture(gop2, options) || !makeFixture(gop10, options) || !makeFixture(small, options))
        return 1;

    const auto wanted = [&](const char *part) { return options.only.isEmpty() || options.only == QLatin1String(part); };
    bool ok = true;
    if (wanted("first"))
        ok = benchFirstPicture({&small, &gop2}, options) && ok;
    if (wanted("memory"))
        ok = benchMemory(gop2, options) && ok;
    if (wanted("decode"))
        ok = benchDecode(gop2, options) && ok;
    if (wanted("playback"))
        ok = benchPlaybackAll(gop2, options) && ok;
    if (wanted("seek")) {
        out() << "\n## Seek latency at 1x: from seek() to the first picture at the target seen (load before: "
              << loadText() << ")\n\n| file | seeks | median ms | min ms | max ms |\n|---|---|---|---|---|\n";
        ok = benchSeeks(gop2, options) && ok;
        ok = benchSeeks(gop10, options) && ok;
    }
    if (wanted("thumbnails")) {
        out() << "\n## Thumbnails: requests at once, width 128 (load before: " << loadText()
              << ")\n\n| file | requests | answered | with a picture | median ms | last ms | one child alone ms |\n"
                 "|---|---|---|---|---|---|---|\n";
        ok = benchThumbnails(gop2, options) && ok;
        ok = benchThumbnails(gop10, options) && ok;
    }

    if (wanted("canvas"))
        ok = benchCanvas(gop2, options) && ok;
    if (wanted("cpu"))
        ok = benchCpu(options) && ok;

    out() << "\nload average at end: " << loadText() << Qt::endl;
    return ok ? 0 : 1;
}
