/*
 * Tests ZKConverterProgress: its window flags, its starting widgets and run() with a
 * ZKVideoSplitter. run() does not return until the splitter is done, so checks made while it runs
 * are driven by timers and signal handlers called from inside it. A shell script that only sleeps
 * stands in for the splitter's program, so that run ends only when STOP is pressed.
 */
#include <QtTest>

#include <QProgressBar>
#include <QToolButton>

#include "zkconverterprogress.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmediafixtures.h"
#include "zkshellscript.h"
#include "zktestutils.h"
#include "zkvideosplitter.h"

namespace {

using Segment = ZKVideoSplitter::Segment;
using ZKTest::child;

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

} // namespace

class TestZKConverterProgress : public QObject
{
    Q_OBJECT

    QString m_white;
    QString m_sleeper;

private slots:
    void initTestCase()
    {
        QString log;
        m_white = scratch("white.mp4");
        QVERIFY2(ZKMediaFixtures::makeColorVideo(m_white, 3, "white", 320, 240, true, &log), qPrintable(log));
        // The script replaces itself with sleep 60, so the export cannot end by itself during the
        // test.
        m_sleeper = ZKTest::writeShellScript(scratch("sleeper"), "exec sleep 60\n");
        QVERIFY(!m_sleeper.isEmpty());
    }

    void form()
    {
        ZKConverterProgress progress;
        QVERIFY(progress.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(progress.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(progress.isWindow());
        QCOMPARE(child<QProgressBar>(&progress, "progressBar")->value(), 24);
        QCOMPARE(child<QToolButton>(&progress, "toolButton")->text(), QString("STOP"));
    }

    // 1 as soon as a splitter with commands runs; STOP stops the splitter,
    // whose finished() closes the window and ends run().
    void stopClosesOnFinished()
    {
        ZKVideoSplitter splitter;
        splitter.setProgramPath(m_sleeper);
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        // Started before run() so run() finds a running splitter.
        splitter.start(m_white, {Segment(0, 1, QString())}, scratch("stop.webm"));

        ZKConverterProgress progress;
        int shown = -1;
        bool visibleBeforeStop = false;
        int finishedBeforeClose = -1;
        // Connected before run() is called, so this lambda runs before any later connection to the
        // same signal and still sees whether the window is open.
        connect(&splitter, &ZKVideoSplitter::finished, this, [&]() { finishedBeforeClose = progress.isVisible(); });
        // Fires inside run()'s wait after 300 ms. It records the bar and visibility, saves a
        // picture, then presses STOP.
        QTimer::singleShot(300, this, [&]() {
            shown = child<QProgressBar>(&progress, "progressBar")->value();
            visibleBeforeStop = progress.isVisible();
            QVERIFY(!ZKTest::grabWidget(&progress, "zkconverterprogress").isNull());
            child<QToolButton>(&progress, "toolButton")->click();
        });
        progress.run(&splitter);
        QCOMPARE(shown, 1);
        QVERIFY(visibleBeforeStop);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finishedBeforeClose, 1); // still open when the splitter reported
        QVERIFY(!progress.isVisible());
        // Code 1 is what the splitter reports when stopped.
        QCOMPARE(splitter.error().code, 1);
    }

    // Without STOP the window stays until the export ends by itself.
    void closesWhenExportEnds()
    {
        ZKVideoSplitter splitter;
        QSignalSpy finished(&splitter, &ZKVideoSplitter::finished);
        // No program path is set, so the splitter's own program runs a real two-segment export
        // that ends by itself.
        splitter.start(m_white, {Segment(0, 1, QString()), Segment(1, 2, QString())}, scratch("ends.webm"));
        ZKConverterProgress progress;
        QList<int> values;
        QList<bool> visible;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&]() {
            values << child<QProgressBar>(&progress, "progressBar")->value();
            visible << progress.isVisible();
        });
        // Sampled until the splitter reports; the window then closes, and a
        // tick can still come between closing and the return of run().
        connect(&splitter, &ZKVideoSplitter::finished, &sampler, &QTimer::stop);
        // A sample every 50 ms, each taken inside run().
        sampler.start(50);
        progress.run(&splitter);
        sampler.stop();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(splitter.error().code, 0);
        QVERIFY(!values.isEmpty());
        // Every sample was taken while the window was open.
        QVERIFY(!visible.contains(false));
        QVERIFY(values.first() >= 1);
        // The bar never moves backwards.
        for (int i = 1; i < values.size(); ++i)
            QVERIFY(values.at(i) >= values.at(i - 1));
    }

    void idleSplitterReturnsAtOnce()
    {
        ZKVideoSplitter splitter;
        ZKConverterProgress progress;
        // A splitter that never started: run() returns without showing the window.
        progress.run(&splitter);
        QVERIFY(!progress.isVisible());
        QCOMPARE(child<QProgressBar>(&progress, "progressBar")->maximum(), 100);
    }
};

QTEST_MAIN(TestZKConverterProgress)
#include "tst_zkconverterprogress.moc"
