/*
 * Exercises the free helpers of zkutils through the Qt Test framework, one slot per helper or per
 * behaviour: time and size formatting, timecode parsing, hashing, file reading and writing,
 * private folders and files, and the string-hash encoding. Data-driven slots pair a `_data`
 * function that fills rows with a body that fetches one row and compares. Most file tests work
 * under `ZKTest::scratchDir()`. Some compare against Python's hashlib through
 * `ZKTest::pythonOutput`, and others cap file size with `ZKTest::WriteLimit`. Tests that change
 * the umask, `XDG_DATA_HOME`, file permissions, the message handler or the URL handler set them
 * back themselves, because later slots run in the same process.
 */
#include <QtTest>

#include "zktestpython.h"
#include "zktestutils.h"
#include "zkwritelimit.h"
#include "zkurlcatcher.h"
#include "zkutils.h"

#include <QDesktopServices>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Filled by captureHandler while it is installed and read by the clearDir test, which clears it
// first so that only its own messages are counted.
QStringList g_messages;
// Keeps only the message text, so the comparison ignores type and context.
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// The permission bits of the entry itself (a link is not followed); -1 when missing.
int modeOf(const QString &path)
{
    // Zero-initialised so a failed lstat leaves nothing undefined in the struct.
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // 07777 keeps the setuid, setgid and sticky bits as well as rwx for owner, group and others,
    // so a stray special bit also fails a comparison with 0700 or 0600.
    return int(info.st_mode & 07777);
}

// Writes bytes to a new or truncated file and then forces its mode with chmod, so the umask plays
// no part in the result.
bool makeFileWithMode(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    // The comma operator closes the file before chmod and still yields true; the chain stops at
    // the first failing step, so a short write or failed open returns false without touching the
    // mode.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && (file.close(), true)
           && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}
} // namespace

// Each private slot is run by QTest as a test function, in declaration order; slots ending in
// `_data` supply the rows for the slot of the same name.
class TestZKUtils : public QObject
{
    Q_OBJECT

private slots:
    // No desktop file manager of the machine running the tests is reached.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvane-test-bus"); }

    void formatTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("withMs");
        QTest::addColumn<QString>("expected");
        // Each row gives seconds, whether milliseconds are shown, and the exact text expected from
        // formatTime.
        QTest::newRow("zero") << 0.0 << false << "00:00:00";
        QTest::newRow("minus one hour") << -3600.0 << false << "-01:00:00";
        QTest::newRow("with ms") << 3725.5 << true << "01:02:05.500";
        QTest::newRow("negative fraction") << -0.25 << true << "-00:00:00.250";
        // Negative zero must print like zero, so the sign depends on the value being below zero,
        // not on the sign bit.
        QTest::newRow("minus zero has no sign") << -0.0 << true << "00:00:00.000";
        // Hours are not limited to two digits: 360000 s is 100 h and prints as "100".
        QTest::newRow("hours past 99") << 360000.0 << false << "100:00:00";
        QTest::newRow("hours far past 99") << 3600.0 * 12345 + 61 << false << "12345:01:01";
        // Truncation rather than rounding: 59.9999 s keeps 999 ms and does not carry into a 60th
        // second.
        QTest::newRow("ms cut not rounded") << 59.9999 << true << "00:00:59.999";
        QTest::newRow("seconds cut not rounded") << 59.9999 << false << "00:00:59";
        // Truncation goes toward zero for negatives too, so -59.9999 gives 59 s with a minus sign,
        // not -60.
        QTest::newRow("negative cut toward zero") << -59.9999 << false << "-00:00:59";
        QTest::newRow("negative with ms") << -3725.125 << true << "-01:02:05.125";
        QTest::newRow("just under a day") << 86399.5 << true << "23:59:59.500";
        // Milliseconds of the decimal value: a whole number of them is kept,
        // whatever the binary product gives (1000.9999999999999 for 1.001).
        QTest::newRow("whole ms kept") << 1.001 << true << "00:00:01.001";
        QTest::newRow("whole ms past two hours") << 8388.604 << true << "02:19:48.604";
        QTest::newRow("negative whole ms") << -1.001 << true << "-00:00:01.001";
        QTest::newRow("whole ms past 99 hours") << 360000.029 << true << "100:00:00.029";
        QTest::newRow("sum of binary parts") << 0.1 + 0.2 << true << "00:00:00.300";
        QTest::newRow("just under a whole ms is cut")
            << std::nextafter(1.001, 0.0) << true << "00:00:01.000";
        QTest::newRow("under one ms") << 0.0009999 << true << "00:00:00.000";
        QTest::newRow("tiny") << 5e-324 << true << "00:00:00.000";
        // NaN gives all zeros with no sign.
        QTest::newRow("not a number") << std::nan("") << true << "00:00:00.000";
        // Infinities do not fail; they come out at the fixed hour count written in these two rows.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << true << "2500000000:00:00.000";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << false << "-2500000000:00:00";
    }
    void formatTime()
    {
        QFETCH(double, seconds);
        QFETCH(bool, withMs);
        QFETCH(QString, expected);
        // The leading :: picks the free function over this test slot of the same name.
        QCOMPARE(::formatTime(seconds, withMs), expected);
    }

    void parseTimecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("seconds") << "00:00:10" << 10.0;
        // Empty or non-numeric fields count as zero as long as there are at least three of them.
        QTest::newRow("two colons alone") << "::" << 0.0;
        QTest::newRow("letters") << "ab:cd:ef" << 0.0;
        QTest::newRow("negative hours") << "-1:00:00" << -3600.0;
        // Fewer than three fields is an error and gives -1.
        QTest::newRow("one field") << "10" << -1.0;
        QTest::newRow("two fields") << "1:2" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
        // The fourth field is divided by the second argument (1000), so ".5" is 5 ms, not half a
        // second: 3723 + 0.005.
        QTest::newRow("fourth field counts ms") << "01:02:03.5" << 3723.005;
        QTest::newRow("three ms digits") << "01:02:03.500" << 3723.5;
        // Dots separate fields like colons, so "1.2.3" is 1 h 2 min 3 s.
        QTest::newRow("dots only") << "1.2.3" << 3723.0;
        // Only four fields are read; the fifth is ignored, giving 3723 + 0.004.
        QTest::newRow("fifth field ignored") << "1:2:3:4:5" << 3723.004;
        // A bad middle field counts as zero: 1 h + 0 min + 3 s = 3603.
        QTest::newRow("one bad field") << "1:x:3" << 3603.0;
        QTest::newRow("plus signs") << "+1:+2:+3" << 3723.0;
        QTest::newRow("hours past 99") << "100:00:00.001" << 360000.001;
        // Each field keeps its own sign, so a negative minute field alone gives -60.
        QTest::newRow("negative minutes") << "0:-1:0" << -60.0;
    }
    void parseTimecode()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // Passes 1000 as the divisor for the fourth field, so it is read as milliseconds.
        QCOMPARE(::parseTimecode(text, 1000), expected);
    }

    // Every time of whole milliseconds of a range, either sign, is written
    // with its milliseconds, and the text reads back as the same double.
    void wholeMilliseconds_data()
    {
        // Rows give inclusive ranges of whole milliseconds, each a few hundred thousand or fewer
        // steps wide, placed where hour and minute counts roll over.
        QTest::addColumn<qint64>("firstMs");
        QTest::addColumn<qint64>("lastMs");
        QTest::newRow("first 100 s") << qint64(0) << qint64(100000);
        QTest::newRow("around an hour") << qint64(3590000) << qint64(3610000);
        QTest::newRow("around 2.33 hours") << qint64(8380000) << qint64(8400000);
        QTest::newRow("around 100 hours") << qint64(359990000) << qint64(360010000);
        QTest::newRow("around 10000 hours") << qint64(35999990000) << qint64(36000010000);
    }
    void wholeMilliseconds()
    {
        QFETCH(qint64, firstMs);
        QFETCH(qint64, lastMs);
        QStringList wrong;
        // Stops after five mismatches so that the failure text stays short.
        for (qint64 ms = firstMs; ms <= lastMs && wrong.size() < 5; ++ms) {
            const qint64 seconds = ms / 1000;
            // Builds the expected text independently of formatTime; for example, ms = 8388604
            // gives seconds 8388, so 02:19:48.604.
            const QString text = QStringLiteral("%1:%2:%3.%4")
                                     .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                     .arg(ms % 1000, 3, 10, QLatin1Char('0'));
            // The double nearest the decimal value; formatTime must not lose a millisecond to the
            // binary error of this division.
            const double value = double(ms) / 1000.0;
            if (::formatTime(value, true) != text)
                wrong << QStringLiteral("%1 written %2").arg(ms).arg(::formatTime(value, true));
            // Zero is skipped because it never carries a minus sign.
            if (ms > 0 && ::formatTime(-value, true) != QLatin1Char('-') + text)
                wrong << QStringLiteral("-%1 written %2").arg(ms).arg(::formatTime(-value, true));
            // Exact equality: parsing the text must give back the same double as the division
            // above, not just a close one.
            if (::parseTimecode(text, 1000) != value)
                wrong << QStringLiteral("%1 read %2").arg(text).arg(::parseTimecode(text, 1000), 0, 'g', 17);
        }
        // Joining gives one comparison that lists every collected mismatch at once.
        QCOMPARE(wrong.join(QStringLiteral("; ")), QString());
    }

    void timeRoundTrip()
    {
        // A round trip through formatTime with milliseconds and back through parseTimecode must be
        // exact for these values.
        for (double seconds : {0.0, 1.5, 59.999, 3599.001, 86400.25, 360000.5, 12.345})
            QCOMPARE(::parseTimecode(::formatTime(seconds, true), 1000), seconds);
    }

    void formatSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // Up to 1024 bytes the count is printed in bytes.
        QTest::newRow("zero") << qint64(0) << "0B";
        QTest::newRow("negative") << qint64(-5) << "-5B";
        QTest::newRow("1024") << qint64(1024) << "1024B";
        // Above 1024 the size becomes whole kilobytes, cut down: 1025 and 2047 both give 1KB.
        QTest::newRow("1025") << qint64(1025) << "1KB";
        QTest::newRow("2047") << qint64(2047) << "1KB";
        QTest::newRow("1048576") << qint64(1048576) << "1024KB";
        // Above 1048576 the size is in megabytes with one decimal.
        QTest::newRow("1048577") << qint64(1048577) << "1.0MB";
        QTest::newRow("1.5 MiB") << qint64(1572864) << "1.5MB";
        // There is no larger unit: 5 GiB prints as 5120.0MB.
        QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024 << "5120.0MB";
    }
    void formatSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(::formatSize(bytes), expected);
    }

    void trimRight()
    {
        // Only trailing whitespace of any kind is removed; leading spaces stay.
        QCOMPARE(::trimRight(QStringLiteral("  a b \t\r\n ")), QStringLiteral("  a b"));
        // A string of whitespace alone becomes empty.
        QCOMPARE(::trimRight(QStringLiteral(" \t")), QString());
        QCOMPARE(::trimRight(QStringLiteral("x")), QStringLiteral("x"));
    }

    void nowSeconds()
    {
        const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        const double now = ::nowSeconds();
        const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        // One millisecond of slack on each side, as currentMSecsSinceEpoch cuts time down to whole
        // milliseconds.
        QVERIFY(now >= before - 0.001 && now <= after + 0.001);
    }

    void md5Hex()
    {
        QCOMPARE(::md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        // Text arguments are hashed as bytes, so the result is lowercase hex of 32 characters.
        QCOMPARE(::md5Hex("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
        // UTF-8 bytes of the text, compared with Python's hashlib.
        const QString text = QStringLiteral("Grüße \u65E5\u672C");
        // The text goes to Python as an argument and is encoded to UTF-8 there, so the comparison
        // checks that md5Hex hashes the UTF-8 bytes of a QString.
        const QByteArray expected = ZKTest::pythonOutput(QStringLiteral(
            "import hashlib,sys; print(hashlib.md5(sys.argv[1].encode('utf-8')).hexdigest(), end='')"), {text});
        QCOMPARE(::md5Hex(text), QString::fromLatin1(expected));
        // The QByteArray overload must agree with the QString one for the same UTF-8 bytes.
        QCOMPARE(::md5Hex(text.toUtf8()), QString::fromLatin1(expected));
        // A zero byte inside the data is hashed too and does not end the input.
        QCOMPARE(::md5Hex(QByteArray("\0\1", 2)), QStringLiteral("441077cc9e57554dd476bdfb8b8b8102"));
    }

    void fileMd5Hex()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/big.bin");
        // Over 2 MiB, and 12345 is odd, so the last block of any power-of-two size is partial.
        QByteArray data(2 * 1048576 + 12345, Qt::Uninitialized);
        // A fixed seed makes the data the same on every run.
        QRandomGenerator gen(7);
        for (char &c : data)
            c = char(gen.bounded(256));
        QVERIFY(::writeFile(path, data));
        const QByteArray expected = ZKTest::pythonOutput(QStringLiteral(
            "import hashlib,sys; print(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest(), end='')"), {path});
        QCOMPARE(::fileMd5Hex(path), QString::fromLatin1(expected));
        // A file that cannot be opened gives an empty string, not a digest.
        QCOMPARE(::fileMd5Hex(ZKTest::scratchDir() + QStringLiteral("/missing.bin")), QString());
        QVERIFY(::writeFile(path, QByteArray()));
        // An empty file gives the same digest as md5Hex of an empty string.
        QCOMPARE(::fileMd5Hex(path), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    }

    void readWriteFile()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/rw.bin");
        // The explicit length keeps the zero byte and the text after it.
        const QByteArray first("first content\0with zero", 23);
        QVERIFY(::writeFile(path, first));
        // The buffer starts with other content, so the test shows that readFile replaces it rather
        // than appending.
        QByteArray read("old");
        QVERIFY(::readFile(path, read));
        QCOMPARE(read, first);
        // Writing replaces the existing file.
        QVERIFY(::writeFile(path, "ab"));
        QVERIFY(::readFile(path, read));
        QCOMPARE(read, QByteArray("ab"));

        QByteArray untouched("keep");
        // A failed read leaves the caller's buffer as it was.
        QVERIFY(!::readFile(ZKTest::scratchDir() + QStringLiteral("/nope/x.bin"), untouched));
        QCOMPARE(untouched, QByteArray("keep"));
        // The parent folder is missing, so the write fails rather than creating it.
        QVERIFY(!::writeFile(ZKTest::scratchDir() + QStringLiteral("/nope/x.bin"), "x"));
    }

    void writeFileReportsFullDevice()
    {
        // /dev/full opens fine but every write to it fails with "no space".
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        // The bytes never reach the device: a write reported as success would lose them.
        QVERIFY(!::writeFile(QStringLiteral("/dev/full"), QByteArray(100000, 'x')));
        // A small write may stay buffered until close, so the failure must also be reported when
        // the data is flushed.
        QVERIFY(!::writeFile(QStringLiteral("/dev/full"), QByteArray("small")));
    }

    // A write that the disk refuses (here a file size limit, as on a full
    // disk) fails with the system's reason and leaves the earlier file byte
    // for byte, with no file of its own beside it; a file that did not exist
    // is not made. Small writes matter most: they stay in the buffer until
    // the file is closed.
    void failedWritesKeepTheOldFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        // Every writer gets a row with limit 0, where nothing fits, and most get a row where the
        // limit is half the size.
        for (const char *writer : {"writeFile", "writeTextFile", "writePrivateFile", "commitSaveFile"}) {
            for (int size : {5, 889, 200000}) {
                // The third column is the limit in bytes handed to ZKTest::WriteLimit.
                QTest::addRow("%s %d bytes", writer, size) << QString::fromLatin1(writer) << size << 0;
                // The disk fills in the middle: the first half is written.
                // (A large write cut short shows only in write()'s count,
                // which a caller of commitSaveFile checks itself.)
                if (size < 100000 || QLatin1String(writer) != QLatin1String("commitSaveFile"))
                    QTest::addRow("%s %d bytes, half written", writer, size)
                        << QString::fromLatin1(writer) << size << size / 2;
            }
        }
    }

    void failedWritesKeepTheOldFile()
    {
        QFETCH(QString, writer);
        QFETCH(int, size);
        QFETCH(int, limit);
        // Each row gets its own folder, named after writer, size and limit, so rows cannot see
        // each other's files.
        const QString dir = ZKTest::scratchDir() + QStringLiteral("/limited-") + writer + QString::number(size)
                            + QLatin1Char('-') + QString::number(limit);
        // Clears what an earlier run left so that the file listing below sees only this run's
        // files.
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        const QString existing = dir + QStringLiteral("/old.bin");
        const QByteArray before("the earlier content");
        // Written before the limit starts, so the old file is complete.
        QVERIFY(::writeFile(existing, before));
        const QString fresh = dir + QStringLiteral("/new.bin");
        const QByteArray data(size, 'n');
        // One lambda runs the chosen writer so that the limited and the unlimited runs below take
        // the same path.
        const auto write = [&](const QString &path, QString *reason) {
            if (writer == QLatin1String("writeFile"))
                return ::writeFile(path, data, reason);
            if (writer == QLatin1String("writeTextFile"))
                return ::writeTextFile(path, QString::fromLatin1(data), reason);
            if (writer == QLatin1String("writePrivateFile"))
                return ::writePrivateFile(path, data, reason);
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            // The count from write() is not checked here, so only commitSaveFile can report the
            // failure; the half-written rows for large sizes are left out for this reason.
            file.write(data);
            return ::commitSaveFile(file, reason);
        };
        QString reasonOld;
        QString reasonNew;
        // Start as true so that a write that never ran cannot pass as a refused one.
        bool wroteOld = true;
        bool wroteNew = true;
        {
            // The limit lasts only for this block; both writes run inside it and the checks below
            // run without it.
            ZKTest::WriteLimit writeLimit(limit);
            QVERIFY(writeLimit.isActive());
            wroteOld = write(existing, &reasonOld);
            wroteNew = write(fresh, &reasonNew);
        }
        QVERIFY(!wroteOld);
        QVERIFY(!wroteNew);
        // The reason is the system's error text for a file that exceeds the size limit.
        QCOMPARE(reasonOld, QStringLiteral("File too large"));
        QCOMPARE(reasonNew, QStringLiteral("File too large"));
        QByteArray after;
        QVERIFY(::readFile(existing, after));
        QCOMPARE(after, before);
        // Hidden files are listed too, so no temporary file may be left, and new.bin must not
        // exist.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.bin")});

        // Without the limit the same writes succeed and replace the file.
        QString none = QStringLiteral("untouched");
        // With no limit the same writer succeeds and must leave the reason string as it found it.
        QVERIFY(write(existing, &none));
        QCOMPARE(none, QStringLiteral("untouched"));
        QVERIFY(::readFile(existing, after));
        QCOMPARE(after, data);
    }

    // A write to a file that cannot be replaced: the folder is read-only.
    void readOnlyFolderNamesTheReason()
    {
        // The superuser ignores folder permissions, so the write would succeed.
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        const QString dir = ZKTest::scratchDir() + QStringLiteral("/readonly");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(::writeFile(dir + QStringLiteral("/old.bin"), "old"));
        // Read and search only: the file can still be read but nothing in the folder can be
        // created or renamed.
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Gives write permission back when the slot returns, even after a failed check, so the
        // scratch folder can still be cleared.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QString reason;
        QVERIFY(!::writeFile(dir + QStringLiteral("/old.bin"), "new", &reason));
        // The reason names the refusal in the system's words.
        QCOMPARE(reason, QStringLiteral("Permission denied"));
        QByteArray after;
        QVERIFY(::readFile(dir + QStringLiteral("/old.bin"), after));
        QCOMPARE(after, QByteArray("old"));
    }

    void textFiles()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/text.txt");
        const QString text = QStringLiteral("Zeile ä\n\u65E5\u672C\r\n");
        QVERIFY(::writeTextFile(path, text));
        QByteArray raw;
        QVERIFY(::readFile(path, raw));
        // CRLF and non-ASCII text must come out as plain UTF-8, byte for byte.
        QCOMPARE(raw, text.toUtf8()); // no byte-order mark
        QString back;
        QVERIFY(::readTextFile(path, back));
        QCOMPARE(back, text);
        QString untouched = QStringLiteral("keep");
        // A failed read leaves the caller's string untouched.
        QVERIFY(!::readTextFile(path + QStringLiteral(".missing"), untouched));
        QCOMPARE(untouched, QStringLiteral("keep"));
    }

    void dataFolders()
    {
        // Relies on XDG_DATA_HOME being set for the test run.
        const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kelvane");
        // The folder name stays Kelvane whatever the application name is.
        QCoreApplication::setApplicationName(QStringLiteral("SomethingElse"));
        QCOMPARE(::dataDir(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(::logFilePath(QStringLiteral("main")), expected + QStringLiteral("/main.log"));
        QCOMPARE(::customIniPath(), expected + QStringLiteral("/custom.ini"));
        QCOMPARE(::videoBackupDir(), expected + QStringLiteral("/video_backup"));
        QVERIFY(QFileInfo(expected + QStringLiteral("/video_backup")).isDir());
        // The cache name is a digest under the given folder; the -1 row below shows it is md5Hex
        // of the decimal text of the number.
        QCOMPARE(::cacheFilePath(42, QStringLiteral("/x")), QStringLiteral("/x/a1d0c6e83f027327d8461063f4ac58a6"));
        QCOMPARE(::cacheFilePath(-1, QStringLiteral("/x")), QStringLiteral("/x/") + ::md5Hex("-1"));
    }

    void dataDirMakesMissingParents()
    {
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        const QString fresh = ZKTest::scratchDir() + QStringLiteral("/fresh/.local/share");
        // Nothing on the path exists yet, so dataDir must create every missing level.
        QVERIFY(!QFileInfo::exists(fresh));
        qputenv("XDG_DATA_HOME", fresh.toUtf8());
        const QString dir = ::dataDir();
        // Restored before any check, because a failing QCOMPARE returns from the slot at once.
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(dir, fresh + QStringLiteral("/Kelvane"));
        QVERIFY(QFileInfo(dir).isDir());
    }

    // The data folder is its user's alone, also one an earlier run left open.
    void dataDirIsOwnerOnly_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: none there yet
        QTest::newRow("new") << -1;
        QTest::newRow("left open to all") << 0755;
        QTest::newRow("writable by the group") << 0770;
        QTest::newRow("already private") << 0700;
    }
    void dataDirIsOwnerOnly()
    {
        QFETCH(int, existingMode);
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // The data tag gives each row its own base folder.
        const QString base = ZKTest::scratchDir() + QStringLiteral("/modes/%1/share").arg(QTest::currentDataTag());
        const QString expected = base + QStringLiteral("/Kelvane");
        QVERIFY(QDir().mkpath(base));
        if (existingMode >= 0) {
            QVERIFY(QDir().mkpath(expected));
            QVERIFY(::chmod(QFile::encodeName(expected).constData(), mode_t(existingMode)) == 0);
        }
        // Under umask 022 a plain mkdir would give 0755, so 0700 shows that dataDir sets the mode
        // itself and tightens a folder that was already there.
        const mode_t oldMask = ::umask(022);
        qputenv("XDG_DATA_HOME", base.toUtf8());
        const QString dir = ::dataDir();
        const QString backups = ::videoBackupDir();
        qputenv("XDG_DATA_HOME", saved);
        ::umask(oldMask);
        QCOMPARE(dir, expected);
        // Both the data folder and the backup folder inside it must end up owner-only.
        QCOMPARE(modeOf(expected), 0700);
        QCOMPARE(modeOf(backups), 0700);
    }

    void makePrivateDir()
    {
        // With umask 0 a plain mkdir would give 0777, so 0700 at every level comes from
        // makePrivateDir.
        const mode_t oldMask = ::umask(0);
        const QString root = ZKTest::scratchDir() + QStringLiteral("/privatedirs");
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root));
        QVERIFY(::makePrivateDir(root + QStringLiteral("/a/b/c")));
        // Parents created on the way are made private too, not only the last level.
        QCOMPARE(modeOf(root + QStringLiteral("/a")), 0700);
        QCOMPARE(modeOf(root + QStringLiteral("/a/b")), 0700);
        QCOMPARE(modeOf(root + QStringLiteral("/a/b/c")), 0700);
        QVERIFY(makeFileWithMode(root + QStringLiteral("/file"), "x", 0600));
        // A regular file in the way makes it fail.
        QVERIFY(!::makePrivateDir(root + QStringLiteral("/file")));
        // An empty path fails too.
        QVERIFY(!::makePrivateDir(QString()));
        ::umask(oldMask);
    }

    // Every way of writing a private file gives 0600, for a new file and for
    // one that was open to others before, whatever the umask.
    void privateFiles_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("existingMode"); // -1: the file is new
        QTest::addColumn<int>("mask");
        // Four writers times four rows: new or existing file, with a strict or an open umask.
        for (const char *writer : {"QFile", "QSaveFile", "writePrivateFile", "preparePrivateFile"}) {
            QTest::addRow("%s new", writer) << writer << -1 << 022;
            QTest::addRow("%s new, open umask", writer) << writer << -1 << 0;
            QTest::addRow("%s existing 0644", writer) << writer << 0644 << 022;
            QTest::addRow("%s existing 0666", writer) << writer << 0666 << 0;
        }
    }
    void privateFiles()
    {
        QFETCH(QString, writer);
        QFETCH(int, existingMode);
        QFETCH(int, mask);
        const QString path = ZKTest::scratchDir() + QStringLiteral("/private.bin");
        // Starts from no file; the return value is ignored, as the file may not exist.
        QFile::remove(path);
        if (existingMode >= 0)
            QVERIFY(makeFileWithMode(path, "old", mode_t(existingMode)));
        // The umask is set after the old file exists, so it applies only to the writer.
        const mode_t oldMask = ::umask(mode_t(mask));
        bool ok = false;
        QByteArray expected = "new bytes";
        if (writer == QLatin1String("QFile")) {
            QFile file(path);
            // Truncate drops the old bytes, so only the new ones must remain.
            ok = ::openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Truncate) && file.write(expected) == expected.size();
        } else if (writer == QLatin1String("QSaveFile")) {
            QSaveFile file(path);
            ok = ::openPrivateFile(file, QIODevice::WriteOnly) && file.write(expected) == expected.size() && file.commit();
        } else if (writer == QLatin1String("writePrivateFile")) {
            ok = ::writePrivateFile(path, expected);
        } else {
            // Sets up the file without writing, so an existing file keeps "old" and a new one is
            // empty.
            ok = ::preparePrivateFile(path);
            expected = existingMode >= 0 ? QByteArray("old") : QByteArray();
        }
        ::umask(oldMask);
        QVERIFY(ok);
        // Whatever the old mode or umask, the file ends up 0600.
        QCOMPARE(modeOf(path), 0600);
        QByteArray bytes;
        QVERIFY(::readFile(path, bytes));
        QCOMPARE(bytes, expected);
    }

    void ffmpegPathFromPath()
    {
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (onPath.isEmpty())
            QSKIP("no ffmpeg on PATH");
        // When ffmpeg is on PATH, ffmpegPath gives that same path.
        QCOMPARE(::ffmpegPath(), onPath);
    }

    void stringHash()
    {
        QHash<QString, QString> map;
        map.insert(QStringLiteral("prjfile"), QStringLiteral("/a b/c.klpr"));
        // An empty value, values containing the separator characters and non-ASCII text must all
        // survive the round trip.
        map.insert(QStringLiteral("empty"), QString());
        map.insert(QStringLiteral("sep"), QStringLiteral("|||x|;|y"));
        map.insert(QStringLiteral("\u65E5"), QStringLiteral("ü"));
        QCOMPARE(::decodeStringHash(::encodeStringHash(map)), map);

        // Key and value are base64 joined by "|||"; pairs are joined by "|;|", as the rows of
        // decodeStringHash_data show.
        QCOMPARE(::encodeStringHash({{QStringLiteral("a"), QStringLiteral("b")}}), QStringLiteral("YQ==|||Yg=="));
        // An empty map encodes to an empty string.
        QCOMPARE(::encodeStringHash({}), QString());

        // A pair whose key is empty is lost on the round trip; the other pairs stay.
        QHash<QString, QString> withEmptyKey{{QString(), QStringLiteral("lost")}, {QStringLiteral("k"), QStringLiteral("v")}};
        QCOMPARE(::decodeStringHash(::encodeStringHash(withEmptyKey)), (QHash<QString, QString>{{QStringLiteral("k"), QStringLiteral("v")}}));
    }

    void decodeStringHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keysAndValues");
        QTest::newRow("empty") << "" << QStringList{};
        // A third piece after the value is ignored.
        QTest::newRow("extra pieces ignored") << "YQ==|||Yg==|||Zm9v" << QStringList{"a", "b"};
        // A pair with only a key is skipped without affecting the next pair.
        QTest::newRow("one piece skipped") << "YQ==|;|Yg==|||Yw==" << QStringList{"b", "c"};
        // Empty pairs from leading or trailing separators are ignored.
        QTest::newRow("empty parts kept") << "|;|YQ==|||Yg==|;|" << QStringList{"a", "b"};
        // When a key repeats, the later value wins.
        QTest::newRow("later key wins") << "YQ==|||Yg==|;|YQ==|||Yw==" << QStringList{"a", "c"};
        // A value whose decoded bytes contain a zero byte is cut at that byte.
        QTest::newRow("value up to zero byte") << "YQ==|||YgBj" << QStringList{"a", "b"};
        QTest::newRow("empty value") << "YQ==|||" << QStringList{"a", ""};
        // Characters outside base64 and missing padding are tolerated.
        QTest::newRow("lenient base64") << "Y!Q|||Yg" << QStringList{"a", "b"};
    }
    void decodeStringHash()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keysAndValues);
        QHash<QString, QString> expected;
        // Reads the list as key, value, key, value; an odd last item would be ignored.
        for (int i = 0; i + 1 < keysAndValues.size(); i += 2)
            expected.insert(keysAndValues.at(i), keysAndValues.at(i + 1));
        QCOMPARE(::decodeStringHash(text), expected);
    }

    void copyFileWithSegments()
    {
        const QString dir = ZKTest::scratchDir() + QStringLiteral("/copy");
        QDir().mkpath(dir);
        QVERIFY(::writeFile(dir + QStringLiteral("/v.mp4"), "video"));
        QVERIFY(::writeFile(dir + QStringLiteral("/v.mp4.seg"), "ranges"));
        // The copy also takes the ".seg" file beside the source, named after the target.
        QVERIFY(::copyFileWithSegments(dir + QStringLiteral("/v.mp4"), dir + QStringLiteral("/c.mp4")));
        QByteArray bytes;
        QVERIFY(::readFile(dir + QStringLiteral("/c.mp4.seg"), bytes));
        QCOMPARE(bytes, QByteArray("ranges"));

        // No ".seg" beside the source: false and no target left behind.
        QVERIFY(::writeFile(dir + QStringLiteral("/n.mp4"), "video"));
        // Without a ".seg" beside the source the copy fails and no target file is made.
        QVERIFY(!::copyFileWithSegments(dir + QStringLiteral("/n.mp4"), dir + QStringLiteral("/d.mp4")));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/d.mp4")));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/d.mp4.seg")));

        // An existing target makes it fail and stays untouched.
        QVERIFY(::writeFile(dir + QStringLiteral("/e.mp4"), "mine"));
        // It refuses to overwrite: the existing target keeps its bytes.
        QVERIFY(!::copyFileWithSegments(dir + QStringLiteral("/v.mp4"), dir + QStringLiteral("/e.mp4")));
        QVERIFY(::readFile(dir + QStringLiteral("/e.mp4"), bytes));
        QCOMPARE(bytes, QByteArray("mine"));
    }

    void clearDir()
    {
        const QString dir = ZKTest::scratchDir() + QStringLiteral("/cache");
        QDir().mkpath(dir + QStringLiteral("/sub"));
        QVERIFY(::writeFile(dir + QStringLiteral("/a.bin"), "a"));
        QVERIFY(::writeFile(dir + QStringLiteral("/.hidden"), "h"));
        QVERIFY(::writeFile(dir + QStringLiteral("/sub/b.bin"), "b"));
        g_messages.clear();
        // Messages go to g_messages until the default handler is restored.
        qInstallMessageHandler(captureHandler);
        const bool result = ::clearDir(dir);
        // A missing folder gives false.
        const bool missing = ::clearDir(dir + QStringLiteral("/missing"));
        // nullptr restores Qt's default handler before any check can return early.
        qInstallMessageHandler(nullptr);
        QVERIFY(!result);
        QVERIFY(!missing);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/a.bin")));
        // Hidden files and files in subfolders are not removed.
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/.hidden")));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/sub/b.bin")));
        // One log line for each removed file, in this exact format, with the path quoted.
        QCOMPARE(g_messages, QStringList{QStringLiteral("1|Removing cache, file:\"%1/a.bin\"  Removed:true ").arg(dir)});
    }

    void showInFolderOpensFolder()
    {
        ZKUrlCatcher catcher;
        // Every file URL opened from here goes to the catcher's openUrl slot instead of a file
        // manager.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        const QString dir = ZKTest::scratchDir() + QStringLiteral("/shown");
        QDir().mkpath(dir);
        QVERIFY(::writeFile(dir + QStringLiteral("/x.txt"), "x"));
        ::showInFolder(dir + QStringLiteral("/x.txt"));
        ::showInFolder(dir + QStringLiteral("/"));
        // Removed before the checks so that a failure does not leave the handler pointing at the
        // destroyed catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls().size(), 2);
        // A file path opens its folder, and a folder path with a trailing slash opens that same
        // folder.
        QCOMPARE(catcher.urls().at(0).toLocalFile(), dir);
        QCOMPARE(catcher.urls().at(1).toLocalFile(), dir);
    }
};

QTEST_MAIN(TestZKUtils)
#include "tst_zkutils.moc"
