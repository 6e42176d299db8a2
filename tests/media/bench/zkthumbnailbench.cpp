// Seek-bar previews on a busy machine: 20 pictures along a 10-minute 1080p30
// H.264 file with key frames every 10 s, made while 8 CPU-bound processes run,
// measured beside "ffmpeg -ss T -i F -frames:v 1" per picture in the same run.
//
// The instants lie half-way between two key frames (the worst case for a
// picture that is exact to the frame), and the generator's time step is 1 s
// so that every request is one picture of its own.
//
// Three ways of asking, each reported with the pictures returned and the time
// from the start to the first and to the last picture:
//  - ffmpeg: the reference, one "ffmpeg -ss T -i F -frames:v 1 -f null -"
//    after the other;
//  - one by one: the way the seek bar asks (the pointer rests on one place,
//    waits for its picture, moves on), with the seek bar's waiting policy;
//    each picture right after the reference picture of the same instant, and
//    both timed by their own durations added up, so that the two see the
//    same load;
//  - at once: all requests in one go (the generator makes them all), right
//    after the other two.
// Ratios are generator / ffmpeg (below 1: faster than the reference).
//
// Usage: media_bench_zkthumbnails [--quick] [--rounds N] [--hogs N]
//                                 [--dir FOLDER]
//   --quick   a 40-second fixture, 4 pictures and 2 CPU-bound processes
//             (what CI runs: it only checks that the benchmark works, and
//             keeps out of the way of the tests beside it)
//   --hogs N  CPU-bound processes beside it (8 unless told)
// Exit code 0 when every part ran; the figures are printed, not judged.

#include "zkcpuhogs.h"
#include "zkthumbnailgenerator.h"
#include "zktestutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Options
{
    bool quick = false;
    int rounds = 1;
    int hogs = -1; // 8, or 2 in the quick form
    QString dir;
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
    return QString::fromLatin1(file.readAll()).split(QLatin1Char(' ')).mid(0, 3).join(QLatin1Char(' '));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall seconds of one run of the ffmpeg program, -1 when it failed.
double runFfmpegSeconds(const QStringList &arguments)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(ZKTest::ffmpegProgram()));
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
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

bool makeFixture(const QString &path, int frames, bool quick)
{
    if (QFileInfo::exists(path))
        return true;
    const QString partial = path + QStringLiteral(".part.mp4");
    const QStringList args{QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=s=1920x1080:r=30"), QStringLiteral("-frames:v"),
                           QString::number(frames), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-preset"), quick ? QStringLiteral("ultrafast") : QStringLiteral("veryfast"),
                           QStringLiteral("-g"), QStringLiteral("300"), QStringLiteral("-keyint_min"),
                           QStringLiteral("300"), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), partial};
    QString log;
    if (!ZKTest::runFfmpeg(args, &log, 3600000)) {
        out() << "ffmpeg failed to make " << path << ":\n" << log << Qt::endl;
        return false;
    }
    return QFile::rename(partial, path);
}

// What one way of asking gave.
struct Run
{
    int pictures = 0;
    double firstSeconds = std::nan("");
    double lastSeconds = std::nan("");
};

// One reference picture: wall seconds, or -1 when ffmpeg failed.
double referencePicture(const QString &video, int time)
{
    return runFfmpegSeconds({QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-ss"),
                             QString::number(time), QStringLiteral("-i"), video, QStringLiteral("-frames:v"),
                             QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
}

// Adds one picture that took the given seconds to a run of pictures made one
// after the other: the run's times are the sums of their own durations.
void addPicture(Run &run, double seconds)
{
    if (seconds < 0)
        return;
    const double before = std::isnan(run.lastSeconds) ? 0.0 : run.lastSeconds;
    ++run.pictures;
    if (std::isnan(run.firstSeconds))
        run.firstSeconds = before + seconds;
    run.lastSeconds = before + seconds;
}

bool hasPicture(ZKThumbnailGenerator &generator, int time)
{
    const ZKThumbnailGenerator::Entry *entry = generator.cachedEntry(time);
    return entry && entry->done && !entry->image.isNull();
}

void settle()
{
    ZKThumbnailGenerator::threadPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// All requests in one go; the time of each picture is when its answer came.
Run atOnceRun(const QString &video, const QList<int> &times)
{
    Run run;
    ZKThumbnailGenerator generator;
    generator.setVideoFile(video);
    QElapsedTimer timer;
    int answers = 0;
    QObject::connect(&generator, &ZKThumbnailGenerator::thumbReady, &generator, [&](int key) {
        ++answers;
        if (!hasPicture(generator, key))
            return;
        ++run.pictures;
        const double at = timer.nsecsElapsed() / 1e9;
        if (std::isnan(run.firstSeconds))
            run.firstSeconds = at;
        run.lastSeconds = at;
    });
    timer.start();
    for (const int t : times)
        generator.requestThumbnail(t, 128, 0);
    while (answers < times.size() && timer.elapsed() < 1200000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    settle();
    return run;
}

// As the seek bar asks: one request, its answer, the next request; each
// picture right after the reference picture of the same instant, so that both
// see the same load (which other programs change all the time).
void oneByOneRuns(const QString &video, const QList<int> &times, Run *reference, Run *generated)
{
    ZKThumbnailGenerator generator;
    generator.setQueuePolicy(ZKThumbnailGenerator::QueuePolicy::NewestOnly);
    generator.setVideoFile(video);
    for (const int t : times) {
        addPicture(*reference, referencePicture(video, t));
        bool answered = false;
        const QMetaObject::Connection connection = QObject::connect(
            &generator, &ZKThumbnailGenerator::thumbReady, &generator, [&](int key) { answered = answered || key == t; });
        QElapsedTimer timer;
        timer.start();
        generator.requestThumbnail(t, 128, 0);
        while (!answered && timer.elapsed() < 1200000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const double seconds = timer.nsecsElapsed() / 1e9;
        QObject::disconnect(connection);
        addPicture(*generated, hasPicture(generator, t) ? seconds : -1.0);
    }
    settle();
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--quick"))
            options.quick = true;
        else if (a == QLatin1String("--rounds") && i + 1 < args.size())
            options.rounds = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--hogs") && i + 1 < args.size())
            options.hogs = std::max(0, args.at(++i).toInt());
        else if (a == QLatin1String("--dir") && i + 1 < args.size())
            options.dir = args.at(++i);
        else {
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(a));
            return 2;
        }
    }
    if (options.hogs < 0)
        options.hogs = options.quick ? 2 : 8;
    if (options.dir.isEmpty())
        options.dir = QDir::tempPath() + QStringLiteral("/kelvane-thumbnailbench");
    QDir().mkpath(options.dir);

    const int seconds = options.quick ? 40 : 600;
    const int count = options.quick ? 4 : 20;
    const QString video = options.dir + QStringLiteral("/h264-1080p30-g10-%1s.mp4").arg(seconds);
    out().setRealNumberPrecision(3);
    out() << "# Seek-bar previews on a busy machine\n\n" << QThread::idealThreadCount()
          << " cores; load average at start: " << loadText() << "; fixture " << video << Qt::endl;
    if (!makeFixture(video, seconds * 30, options.quick))
        return 1;

    // Half-way between key frames (every 10 s), spread along the file.
    QList<int> times;
    for (int i = 0; i < count; ++i)
        times << (i * seconds / count) / 10 * 10 + 5;

    out() << "\n" << count << " pictures at " << times.first() << " s, " << times.at(1) << " s, ... " << times.last()
          << " s; " << options.hogs << " CPU-bound processes beside; " << options.rounds << " round(s)\n\n";
    out() << "| round | way | pictures | first s | last s | first ratio | last ratio | load before |\n"
             "|---|---|---|---|---|---|---|---|\n";
    bool ok = true;
    std::vector<double> firstAtOnce, lastAtOnce, firstOneByOne, lastOneByOne;
    for (int round = 1; round <= options.rounds; ++round) {
        ZKTest::CpuHogProcesses hogs(options.hogs);
        QThread::msleep(500); // the hogs get going
        const QString loadOneByOne = loadText();
        Run ref;
        Run oneByOne;
        oneByOneRuns(video, times, &ref, &oneByOne);
        const QString loadAtOnce = loadText();
        const Run atOnce = atOnceRun(video, times);
        const auto row = [&](const char *way, const Run &run, const QString &load, bool ratios) {
            out() << "| " << round << " | " << way << " | " << run.pictures << "/" << count << " | " << run.firstSeconds
                  << " | " << run.lastSeconds << " | ";
            if (ratios)
                out() << run.firstSeconds / ref.firstSeconds << " | " << run.lastSeconds / ref.lastSeconds;
            else
                out() << " | ";
            out() << " | " << load << " |\n";
        };
        row("ffmpeg -ss T -i F -frames:v 1, one after the other", ref, loadOneByOne, false);
        row("generator, one by one (seek bar)", oneByOne, loadOneByOne, true);
        row("generator, all at once", atOnce, loadAtOnce, true);
        out().flush();
        firstAtOnce.push_back(atOnce.firstSeconds / ref.firstSeconds);
        lastAtOnce.push_back(atOnce.lastSeconds / ref.lastSeconds);
        firstOneByOne.push_back(oneByOne.firstSeconds / ref.firstSeconds);
        lastOneByOne.push_back(oneByOne.lastSeconds / ref.lastSeconds);
        ok = ok && ref.pictures == count && atOnce.pictures > 0 && oneByOne.pictures > 0;
    }
    if (options.rounds > 1) {
        out() << "\nMedian ratios: all at once first " << median(firstAtOnce) << ", last " << median(lastAtOnce)
              << "; one by one first " << median(firstOneByOne) << ", last " << median(lastOneByOne) << "\n";
    }
    out() << "\nload average at end: " << loadText() << Qt::endl;
    return ok ? 0 : 1;
}
