/*
 * Builds a 10 second 1920x1080 fixture video and saves a project file that points at it.
 * loadToFirstFrame then reuses one shown window and closes and reopens that project kRounds times.
 * Each reopen is timed against two runs of the external decoder on the same file. Both slots share
 * m_video and m_project, so the timing slot depends on initTestCase having run first. Each kind of
 * timing is gathered in its own list and reduced to a median before printing.
 */
#include <QtTest>
#include <QElapsedTimer>

#include "kemainwindow.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkdrawcontrol.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zktestutils.h"

// Opening a project until the first picture of its video is on the canvas,
// against the ffmpeg program decoding the first picture of the same file,
// both measured in this run. Prints the ratio; asserts nothing about speed.

namespace {

// Number of rounds, each made of one load and two decoder runs; the same count is printed with the
// results.
constexpr int kRounds = 3;

// Sorts a copy taken by value and returns the element at size/2. With kRounds = 3 that is index 1,
// the true middle. An even count such as [1, 2, 3, 4] would give the upper middle, 3.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

class TestKEMainWindowBenchmark : public QObject
{
    Q_OBJECT

private:
    QString m_video;
    QString m_project;

private slots:
    void initTestCase()
    {
        const QString folder = ZKTest::scratchDir();
        ZKMediaFixtures::ToneVideo hd;
        hd.pattern = QStringLiteral("testsrc2");
        hd.width = 1920;
        hd.height = 1080;
        hd.seconds = 10.0;
        hd.h264Options = {QStringLiteral("-preset"), QStringLiteral("veryfast")};
        hd.timeoutMs = 600000;
        QString output;
        // On failure the message carries the output captured while the fixture was made.
        QVERIFY2(ZKMediaFixtures::makeToneVideo(folder + QStringLiteral("/hd"), hd, &m_video, &output),
                 qPrintable(output));

        ZKProject::Project project;
        project.setId(ZKProject::createId());
        project.setTitle(QStringLiteral("HD"), false);
        project.resetWithEmptyTimeline();
        project.setVideoPath(m_video, false);
        m_project = folder + QStringLiteral("/hd.klpr");
        // Writes the project to m_project, the path that every round of loadToFirstFrame opens.
        ZKLocalFileStorage storage(m_project);
        QVERIFY(storage.save(&project, false));
    }

    void loadToFirstFrame()
    {
        KEMainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKPlayerCanvas *canvas = window.findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"))->canvas();

        QList<double> loads;
        QList<double> references;
        QList<double> videoOnly;
        for (int round = 0; round < kRounds; ++round) {
            // Closing first makes every round start from the placeholder, so each timing covers a
            // full load.
            window.onCloseProject(false);
            QTRY_VERIFY_WITH_TIMEOUT(canvas->isShowingPlaceholder(), 10000);

            QElapsedTimer clock;
            clock.start();
            QVERIFY(window.loadProject(m_project));
            // Polls events in 5 ms slices until a picture replaces the placeholder. The wait is
            // capped at 120 s, after which the check below fails instead of recording a time.
            while (canvas->isShowingPlaceholder() && clock.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Converts nanoseconds to fractional milliseconds: 1234567 ns gives 1.234567 ms, finer
            // than elapsed() would give.
            const double loadMs = double(clock.nsecsElapsed()) / 1e6;
            QVERIFY(!canvas->isShowingPlaceholder());
            loads << loadMs;

            QString output;
            clock.restart();
            // With "-f null -" the decoded picture is thrown away, so the time covers process
            // start, opening the file and decoding one picture.
            QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), m_video,
                                        QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                        QStringLiteral("null"), QStringLiteral("-")},
                                       &output),
                     qPrintable(output));
            references << double(clock.nsecsElapsed()) / 1e6;

            // The same without the audio stream, which the command above
            // still reads to its end after the first picture.
            clock.restart();
            QVERIFY2(ZKTest::runFfmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), m_video,
                                        QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-an"),
                                        QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                       &output),
                     qPrintable(output));
            videoOnly << double(clock.nsecsElapsed()) / 1e6;
        }
        // Medians keep one slow round from moving the reported figures.
        const double load = median(loads);
        const double reference = median(references);
        const double videoReference = median(videoOnly);
        // A ratio above 1 means the window was slower than the decoder; for example, 300 ms
        // against 150 ms prints 2.00.
        qInfo("loadProject to first frame: %.1f ms; ffmpeg first frame: %.1f ms; ratio %.2f (median of %d)", load,
              reference, load / reference, kRounds);
        qInfo("ffmpeg first frame without audio (-an): %.1f ms; ratio %.2f", videoReference, load / videoReference);
    }
};

QTEST_MAIN(TestKEMainWindowBenchmark)
#include "tst_kemainwindowbenchmark.moc"
