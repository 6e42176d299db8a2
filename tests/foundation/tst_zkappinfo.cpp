/*
 * Tests the identity and helper functions declared in zkappinfo: fixed names, version and
 * revision, the file extension lists, conversion between version text and a packed number, filter
 * patterns, suffix matching, contrast colours, the UI scale and the logo. The data rows define the
 * edge cases, such as malformed version text giving 0.
 */
#include <QtTest>

#include <QFontMetrics>
#include <QRegularExpression>

#include "zkappinfo.h"
#include "zkbuildinfo.h"

class TestZKAppInfo : public QObject
{
    Q_OBJECT

private slots:
    void identity()
    {
        QCOMPARE(appDisplayName(), QStringLiteral("Kelvane"));
        QCOMPARE(productName(), QStringLiteral("Kelvane"));
        QCOMPARE(productId(), QStringLiteral("1"));
        QCOMPARE(osName(), QStringLiteral("Linux"));
        QCOMPARE(buildNumber(), 1);
        QCOMPARE(appVersionText(), QStringLiteral("1.1.0"));
        // The packed form of 1.1.0 is 1*1000000 + 1*1000 + 0 = 1001000.
        QCOMPARE(appVersionNumber(), qint64(1001000));
        // The revision must be exactly 40 lowercase hex digits and match the macro from
        // zkbuildinfo.h.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(revisionId()).hasMatch());
        QCOMPARE(revisionId(), QStringLiteral(KELVANE_REVISION));
    }

    void extensions()
    {
        QCOMPARE(videoExtensions(), (QStringList{"avi", "mp4", "mov", "mkv", "webm"}));
        QCOMPARE(audioExtensions(), (QStringList{"mp3", "wav", "wma", "m4a"}));
    }

    // The rows imply major*1000000 + minor*1000 + patch, so 2.10.3 gives 2000000 + 10000 + 3 =
    // 2010003. Fewer than three parts, a non-digit or empty part among the first three, empty text
    // or an overflowing part all give 0, while anything after the third part is ignored.
    void versionNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::newRow("1.1.0") << "1.1.0" << qint64(1001000);
        QTest::newRow("2.10.3") << "2.10.3" << qint64(2010003);
        QTest::newRow("two parts") << "1.1" << qint64(0);
        QTest::newRow("letter in second") << "1.a.0" << qint64(0);
        QTest::newRow("fourth ignored") << "1.2.3.4" << qint64(1002003);
        QTest::newRow("fourth not a number") << "1.2.3.x" << qint64(1002003);
        QTest::newRow("empty part") << "1..3" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("large fields") << "12.345.678" << qint64(12345678);
        QTest::newRow("overflow") << "99999999999999999.1.1" << qint64(0);
    }
    void versionNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(::versionNumber(text), number);
    }

    // Each row is also parsed back in formatVersion, so formatting and parsing must be inverses
    // for these numbers.
    void formatVersion_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("1001000") << qint64(1001000) << "1.1.0";
        QTest::newRow("2010003") << qint64(2010003) << "2.10.3";
        QTest::newRow("zero") << qint64(0) << "0.0.0";
        // 10020030 splits into 10, 20 and 30 with no leading zeros.
        QTest::newRow("no padding") << qint64(10020030) << "10.20.30";
    }
    void formatVersion()
    {
        QFETCH(qint64, number);
        QFETCH(QString, text);
        QCOMPARE(::formatVersion(number), text);
        QCOMPARE(::versionNumber(text), number);
    }

    void filterPatterns()
    {
        // Each extension becomes "*." plus itself, joined by single spaces; an empty list gives an
        // empty string.
        QCOMPARE(::filterPatterns(videoExtensions()), QStringLiteral("*.avi *.mp4 *.mov *.mkv *.webm"));
        QCOMPARE(::filterPatterns({"klpr"}), QStringLiteral("*.klpr"));
        QCOMPARE(::filterPatterns({}), QString());
    }

    // Matching ignores case and looks only at the end of the text, so no dot is needed and an
    // extension followed by another suffix does not match.
    void endsWithAny_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("result");
        QTest::newRow("upper-case MP4") << "/v/CLIP.MP4" << videoExtensions() << true;
        QTest::newRow("audio in video list") << "a.wav" << videoExtensions() << false;
        QTest::newRow("audio list") << "a.M4a" << audioExtensions() << true;
        QTest::newRow("no dot needed") << "clipmp4" << videoExtensions() << true;
        QTest::newRow("extension inside") << "clip.mp4.txt" << videoExtensions() << false;
        QTest::newRow("empty text") << "" << videoExtensions() << false;
        QTest::newRow("empty list") << "a.mp4" << QStringList() << false;
    }
    void endsWithAny()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, list);
        QFETCH(bool, result);
        QCOMPARE(::endsWithAny(text, list), result);
    }

    // White is expected up to grey 70 and black from grey 71, and the background's alpha carries
    // over to the result, as the rows with alpha 128 and 0 show.
    void contrastColor_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("pure blue 39") << QColor(0, 0, 255) << QColor(Qt::white);
        QTest::newRow("grey 128") << QColor(128, 128, 128) << QColor(Qt::black);
        QTest::newRow("grey 70 edge") << QColor(70, 70, 70) << QColor(Qt::white);
        QTest::newRow("grey 71") << QColor(71, 71, 71) << QColor(Qt::black);
        QTest::newRow("pure red 87") << QColor(255, 0, 0) << QColor(Qt::black);
        QTest::newRow("half transparent") << QColor(0, 0, 255, 128) << QColor(255, 255, 255, 128);
        QTest::newRow("transparent yellow") << QColor(255, 255, 0, 0) << QColor(0, 0, 0, 0);
    }
    void contrastColor()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, expected);
        QCOMPARE(::contrastColor(background), expected);
    }

    // The expected scale is the height of 16pt Arial divided by 24, never below 1. It is measured
    // on the first call only, so enlarging the application font afterwards leaves it unchanged.
    void uiScaleMeasuredOnce()
    {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(16);
        const double expected = qMax(1.0, QFontMetrics(font).height() / 24.0);
        QCOMPARE(uiScale(), expected);
        QVERIFY(uiScale() >= 1.0);
        QFont bigger = QGuiApplication::font();
        bigger.setPointSize(40);
        QGuiApplication::setFont(bigger);
        QCOMPARE(uiScale(), expected);
    }

    void logo()
    {
        // The logo pixmap must load and be 128x128.
        const QPixmap logo = appLogoPixmap();
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.size(), QSize(128, 128));
    }
};

QTEST_MAIN(TestZKAppInfo)
#include "tst_zkappinfo.moc"
