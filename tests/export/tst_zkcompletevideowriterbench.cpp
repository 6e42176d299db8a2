#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>

#include "zkcompletevideowriter.h"
#include "zkmediaprobe.h"
#include "zktestutils.h"

// Benchmark: the complete-video writer against the ffmpeg program doing the
// same conversion (H.264 with a GOP of 12 and AAC at the same bit rates) on a
// 20 s 1280 x 720 fixture, in the same run. Prints the ratio of the times and
// the peak memory of both; asserts only what must hold whatever the speed:
// the output is complete and the writer's queues stay bounded.
namespace {

constexpr qint64 kVideoBitRate = 2000000;
constexpr qint64 kAudioBitRate = 128000;

QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// A "VmHWM:" / "VmRSS:" field of /proc/<pid>/status in KiB; -1 when unreadable.
qint64 statusKiB(const QString &pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class TestZKCompleteVideoWriterBench : public QObject
{
    Q_OBJECT

    QString m_input;

private slots:
    void initTestCase()
    {
        m_input = scratch("bench-in.mp4");
        QString log;
        QVERIFY2(ZKTest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=20", "-f", "lavfi", "-i",
                                    "sine=f=440:r=48000:d=20", "-ac", "2", "-c:v", "libx264", "-preset", "veryfast",
                                    "-pix_fmt", "yuv420p", "-c:a", "aac", m_input},
                                   &log, 280000),
                 qPrintable(log));
    }

    void writerAgainstFfmpeg()
    {
        // The reference: the ffmpeg program, its peak memory read while it runs.
        const QString reference = scratch("bench-ffmpeg.mp4");
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(ZKTest::ffmpegProgram(),
                      {"-v", "error", "-nostdin", "-y", "-i", m_input, "-c:v", "libx264", "-g", "12", "-b:v",
                       QString::number(kVideoBitRate), "-c:a", "aac", "-b:a", QString::number(kAudioBitRate), reference});
        QVERIFY(process.waitForStarted(30000));
        const QString pid = QString::number(process.processId());
        qint64 referencePeakKiB = 0;
        while (!process.waitForFinished(20))
            referencePeakKiB = qMax(referencePeakKiB, statusKiB(pid, "VmHWM:"));
        const qint64 referenceMs = clock.elapsed();
        QCOMPARE(process.exitCode(), 0);

        // The writer, in this process: its peak counted from a reset high-water mark.
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        const bool peakReset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
        clearRefs.close();
        const qint64 baseKiB = statusKiB("self", "VmRSS:");
        const QString output = scratch("bench-writer.mp4");
        ZKCompleteVideoWriter writer;
        QSignalSpy finished(&writer, &QThread::finished);
        clock.restart();
        writer.startWriting(m_input, output, kVideoBitRate, kAudioBitRate);
        QVERIFY(finished.wait(280000));
        const qint64 writerMs = clock.elapsed();
        const qint64 writerPeakKiB = statusKiB("self", "VmHWM:");
        QVERIFY2(writer.result().code == 0, qPrintable(writer.result().message));

        const double ratio = double(writerMs) / double(qMax<qint64>(referenceMs, 1));
        qInfo().noquote() << QStringLiteral("BENCHMARK complete-video writer: %1 ms, ffmpeg program: %2 ms, ratio %3")
                                 .arg(writerMs)
                                 .arg(referenceMs)
                                 .arg(ratio, 0, 'f', 2);
        qInfo().noquote() << QStringLiteral("BENCHMARK peak memory: writer process %1 MiB (%2 MiB before it ran%3), "
                                            "ffmpeg program %4 MiB; encoder queues at most %5 KiB")
                                 .arg(writerPeakKiB / 1024.0, 0, 'f', 1)
                                 .arg(baseKiB / 1024.0, 0, 'f', 1)
                                 .arg(peakReset ? QString() : QStringLiteral(", peak not reset"))
                                 .arg(referencePeakKiB / 1024.0, 0, 'f', 1)
                                 .arg(writer.peakQueuedBytes() / 1024);
        qInfo().noquote() << QStringLiteral("BENCHMARK sizes: writer %1 bytes, ffmpeg program %2 bytes")
                                 .arg(QFileInfo(output).size())
                                 .arg(QFileInfo(reference).size());

        // Complete: every picture; the queues never held more than a few pictures
        // (one 1280 x 720 picture is 1.4 MB) and a second of sound.
        QCOMPARE(ZKTest::ffprobeFrameCount(output, "video"), qint64(500));
        QVERIFY(qAbs(ZKTest::ffprobeStreamDuration(output, "audio") - 20.0) < 0.05);
        QVERIFY2(writer.peakQueuedBytes() < 8 * 1024 * 1024, qPrintable(QString::number(writer.peakQueuedBytes())));
    }
};

QTEST_MAIN(TestZKCompleteVideoWriterBench)
#include "tst_zkcompletevideowriterbench.moc"
