/*
 * Checks the signal-safe helpers against results computed by Qt or read back from the file system.
 * The helpers covered are the civil-time split of epoch seconds, the fixed-buffer Text builder
 * with its number formats and cut-off, the log line with its local timestamp, and the
 * folder-emptying routine. Each slot builds its input, calls one helper and compares field by
 * field.
 */
#include <QtTest>

#include "zksignalsafe.h"
#include "zktestutils.h"

class TestZKSignalSafe : public QObject
{
    Q_OBJECT

private slots:
    // The rows cover the epoch, one second before it, a leap day in a year divisible by 400, a
    // century year that is not leap, a time late in 2099 and 2147483648 (2^31), one past the
    // largest signed 32-bit count.
    void civilTimeMatchesQt_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("epoch") << qint64(0);
        QTest::newRow("before epoch") << qint64(-1);
        QTest::newRow("leap day 2000") << QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("1900 not leap") << QDateTime(QDate(1900, 3, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("end of 2099") << QDateTime(QDate(2099, 12, 31), QTime(12, 30, 5), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("2038 rollover") << qint64(2147483648LL);
    }

    void civilTimeMatchesQt()
    {
        QFETCH(qint64, seconds);
        // Qt's UTC conversion is the reference, and each field is compared on its own so that a
        // failure names the field.
        const QDateTime expected = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        const ZKSignalSafe::CivilTime t = ZKSignalSafe::civilTime(seconds);
        QCOMPARE(t.year, expected.date().year());
        QCOMPARE(t.month, expected.date().month());
        QCOMPARE(t.day, expected.date().day());
        QCOMPARE(t.hour, expected.time().hour());
        QCOMPARE(t.minute, expected.time().minute());
        QCOMPARE(t.second, expected.time().second());
    }

    void numbersAndCutting()
    {
        ZKSignalSafe::Text text;
        // The smallest qint64 is written as an expression because its magnitude does not fit as a
        // positive literal; its negation overflows, so the signed formatting must handle it
        // without negating.
        text.addSigned(-9223372036854775807LL - 1);
        text.add(" ");
        // The second argument is a width, padded with zeros, so 7 with width 3 gives "007".
        text.addUnsigned(7, 3);
        text.add(" ");
        text.addHex(0xdeadbeef);
        QCOMPARE(QByteArray(text.data), QByteArray("-9223372036854775808 007 0xdeadbeef"));
        // The count is 20 characters for the minimum qint64, plus 1, 3, 1 and 10 for "0xdeadbeef",
        // which makes 35.
        QCOMPARE(text.used, size_t(35));

        ZKSignalSafe::Text full;
        // The loop adds 10,000 bytes, more than the buffer holds. The builder must stop one byte
        // short and keep the last byte as the terminator.
        for (int i = 0; i < 1000; ++i)
            full.add("0123456789");
        QCOMPARE(full.used, sizeof(full.data) - 1);
        QCOMPARE(full.data[sizeof(full.data) - 1], '\0');
    }

    void logLineForm()
    {
        // The offset from UTC in seconds is passed to addLogLine as an argument.
        const long offset = QDateTime::currentDateTime().offsetFromUtc();
        const QDateTime before = QDateTime::currentDateTime();
        ZKSignalSafe::Text line;
        ZKSignalSafe::addLogLine(line, "Application crashed ", offset);
        const QString text = QString::fromUtf8(line.data);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^\\[(\\d{6} \\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\] Application crashed \\n$")).match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("ddMMyy hh:mm:ss.zzz"));
        stamp = stamp.addYears(100); // two-digit years read as 19xx
        // The 2000 ms margin allows for the time between reading the clock and building the line.
        QVERIFY(qAbs(stamp.msecsTo(before)) < 2000);
    }

    void emptyAndRemoveFolderKeepsHiddenAndFolders()
    {
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/temp");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        // One plain file, one hidden file and one file inside a subfolder are created, giving the
        // routine one case of each kind to treat.
        for (const QString &name : {QStringLiteral("a.tmp"), QStringLiteral(".hidden"), QStringLiteral("sub/inner")}) {
            QFile file(folder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // On the first call only the plain file goes; the hidden file and the subfolder with its
        // file stay.
        ZKSignalSafe::emptyAndRemoveFolder(QFile::encodeName(folder).constData());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/a.tmp")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/.hidden")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/sub/inner")));

        QVERIFY(QFile::remove(folder + QStringLiteral("/.hidden")));
        QVERIFY(QDir(folder).removeRecursively());
        // With only one plain file left in the folder, the second call removes the folder itself
        // as well.
        QVERIFY(QDir().mkpath(folder));
        QFile last(folder + QStringLiteral("/b.tmp"));
        QVERIFY(last.open(QIODevice::WriteOnly));
        last.close();
        ZKSignalSafe::emptyAndRemoveFolder(QFile::encodeName(folder).constData());
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(TestZKSignalSafe)
#include "tst_zksignalsafe.moc"
