/*
 * Checks that ffmpegSampleFormatName maps libavutil sample format values to their short names.
 * AV_SAMPLE_FMT_NONE, the AV_SAMPLE_FMT_NB count and values far outside the valid range must all
 * give an empty string.
 */
#include <QtTest>

#include "zkffmpegtext.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

class TestZKFFmpegText : public QObject
{
    Q_OBJECT

private slots:
    void sampleFormatName_data();
    void sampleFormatName();
};

void TestZKFFmpegText::sampleFormatName_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("16-bit") << int(AV_SAMPLE_FMT_S16) << "s16";
    QTest::newRow("float planar") << int(AV_SAMPLE_FMT_FLTP) << "fltp";
    QTest::newRow("unsigned 8-bit") << int(AV_SAMPLE_FMT_U8) << "u8";
    QTest::newRow("64-bit planar") << int(AV_SAMPLE_FMT_S64P) << "s64p";
    QTest::newRow("none") << int(AV_SAMPLE_FMT_NONE) << QString();
    QTest::newRow("far negative") << -1000 << QString();
    // NB is one past the last valid format, so it is the first out-of-range value above the valid
    // range.
    QTest::newRow("the count itself") << int(AV_SAMPLE_FMT_NB) << QString();
    QTest::newRow("far beyond") << 100000 << QString();
}

void TestZKFFmpegText::sampleFormatName()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QCOMPARE(ffmpegSampleFormatName(format), name);
}

QTEST_GUILESS_MAIN(TestZKFFmpegText)
#include "tst_zkffmpegtext.moc"
