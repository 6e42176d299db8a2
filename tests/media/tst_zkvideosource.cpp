/*
 * Table-driven Qt tests pin down how ZKVideoSource describes and classifies a source, how
 * ZKByteRange judges an inclusive byte span, and how the FFmpeg helpers turn error codes and
 * timestamps into text. Each *_data function builds named rows that its matching test function
 * reads back with QFETCH. QTEST_APPLESS_MAIN runs them with no application object.
 */
#include <QtTest>

#include "zkbyterange.h"
#include "zkffmpegtext.h"
#include "zkvideosource.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

class TestZKVideoSource : public QObject
{
    Q_OBJECT

private slots:
    void toText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("videoId");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("kind"); // 0 empty, 1 local, 2 online
        QTest::newRow("empty") << QString() << QString() << -1 << QString() << 0;
        QTest::newRow("local") << QStringLiteral("/v/a b.mp4") << QString() << -1
                               << QStringLiteral("File: /v/a b.mp4") << 1;
        // When both a file and a URL are set, the source counts as local and only the file is
        // printed, so the file takes precedence over the URL and the id.
        QTest::newRow("file wins over url") << QStringLiteral("/v/a.mp4") << QStringLiteral("https://h/x.mp4") << 4
                                            << QStringLiteral("File: /v/a.mp4") << 1;
        QTest::newRow("online") << QString() << QStringLiteral("https://h/x.mp4") << 42
                                << QStringLiteral("URL: https://h/x.mp4   VideoId: 42") << 2;
        // The id is printed even at its -1 default, so an online source always shows a VideoId.
        QTest::newRow("online without id") << QString() << QStringLiteral("https://h/x.mp4") << -1
                                           << QStringLiteral("URL: https://h/x.mp4   VideoId: -1") << 2;
    }
    void toText()
    {
        QFETCH(QString, file);
        QFETCH(QString, url);
        QFETCH(int, videoId);
        QFETCH(QString, expected);
        QFETCH(int, kind);
        ZKVideoSource source;
        source.file = file;
        // The URL is set only when the row has one, so the other rows keep a default QUrl, which
        // is invalid, as defaults() checks.
        if (!url.isEmpty())
            source.url = QUrl(url);
        source.videoId = videoId;
        QCOMPARE(source.toString(), expected);
        QCOMPARE(source.isEmpty(), kind == 0);
        QCOMPARE(source.isLocal(), kind == 1);
        QCOMPARE(source.isOnline(), kind == 2);
        // A copy must compare equal, so operator== is checked on every row.
        const ZKVideoSource copy = source;
        QVERIFY(copy == source);
    }

    void defaults()
    {
        const ZKVideoSource source;
        QCOMPARE(source.videoId, -1);
        QVERIFY(!source.url.isValid());
        QVERIFY(source.isEmpty());
    }

    void byteRanges_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("length");
        // The end is inclusive: 0..99 gives 100 bytes and 5..5 gives 1.
        QTest::newRow("hundred bytes") << qint64(0) << qint64(99) << true << qint64(100);
        QTest::newRow("one byte") << qint64(5) << qint64(5) << true << qint64(1);
        // Invalid ranges report length 0, not a negative difference such as 4 - 5 + 1 = 0 or
        // -1..4.
        QTest::newRow("end below start") << qint64(5) << qint64(4) << false << qint64(0);
        QTest::newRow("negative start") << qint64(-1) << qint64(4) << false << qint64(0);
        // Offsets above the 32-bit range check 64-bit arithmetic: 5000000999 - 5000000000 + 1 =
        // 1000.
        QTest::newRow("beyond 4 GiB") << qint64(5000000000) << qint64(5000000999) << true << qint64(1000);
    }
    void byteRanges()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, valid);
        QFETCH(qint64, length);
        const ZKByteRange range(start, end);
        QCOMPARE(range.isValid(), valid);
        QCOMPARE(range.length(), length);
    }

    void errorTexts()
    {
        // The expected strings are FFmpeg's own English messages for these codes, so
        // ffmpegErrorText must pass them through word for word.
        QCOMPARE(ffmpegErrorText(AVERROR_EOF), QStringLiteral("End of file"));
        QCOMPARE(ffmpegErrorText(AVERROR(ENOENT)), QStringLiteral("No such file or directory"));
        QCOMPARE(ffmpegErrorText(AVERROR_INVALIDDATA),
                 QStringLiteral("Invalid data found when processing input"));
    }

    void timestampTexts_data()
    {
        QTest::addColumn<qint64>("ts");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<QString>("expected");
        // A missing timestamp is printed as the word NOPTS, not as a number.
        QTest::newRow("missing") << qint64(AV_NOPTS_VALUE) << 1 << 1000 << QStringLiteral("NOPTS");
        // The rows show seconds = ts * num / den printed with six significant digits in %g style:
        // 90000/90000 gives 1, 1/3 gives 0.333333, 123456789/1000 = 123456.789 rounds to 123457,
        // and 1234567890.123 switches to exponent form.
        QTest::newRow("one second") << qint64(90000) << 1 << 90000 << QStringLiteral("1");
        QTest::newRow("third") << qint64(1) << 1 << 3 << QStringLiteral("0.333333");
        QTest::newRow("six digits") << qint64(123456789) << 1 << 1000 << QStringLiteral("123457");
        QTest::newRow("large") << qint64(1234567890123) << 1 << 1000 << QStringLiteral("1.23457e+09");
        // The sign is kept: -512 * 1/1024 = -0.5.
        QTest::newRow("negative") << qint64(-512) << 1 << 1024 << QStringLiteral("-0.5");
    }
    void timestampTexts()
    {
        QFETCH(qint64, ts);
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(QString, expected);
        QCOMPARE(ffmpegTimestampText(ts, AVRational{num, den}), expected);
    }
};

QTEST_APPLESS_MAIN(TestZKVideoSource)
#include "tst_zkvideosource.moc"
