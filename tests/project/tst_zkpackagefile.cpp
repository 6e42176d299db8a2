/*
 * Exercises ZKPackageFile end to end: byte-exact output of its own "ZK1" format, loading of
 * truncated, altered and oversized files with the user-facing reason, format detection, zip
 * archives exchanged with a python3 process, and saves that fail without touching an existing
 * file. Helpers in the anonymous namespace read and write whole files, build big-endian length
 * fields, run python3 scripts and read the process's peak memory from /proc. Every test writes
 * into ZKTest::scratchDir() through path(), so tests that reuse a file name overwrite each other's
 * output.
 */
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

#include "zkpackagefile.h"
#include "zktestutils.h"
#include "zkwritelimit.h"

namespace {

// A file that cannot be opened yields an empty array, so a missing file and an empty file look the
// same here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written in one call.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// High byte first, then low byte: 300 gives 0x01 0x2C. Bits above 16 are dropped by the char
// conversion of value >> 8.
QByteArray bigEndian16(int value) { return QByteArray(1, char(value >> 8)) + char(value & 0xFF); }

// Emits bytes for shifts 24, 16, 8, 0, so 3 becomes 00 00 00 03.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xFF);
    return bytes;
}

// The script goes through -c, so arguments become sys.argv[1] onward. Channels are merged so that
// a traceback on stderr ends up in output for the failure message. On a 30 second timeout this
// returns false and leaves output untouched.
bool runPython(const QString &script, const QStringList &arguments, QString *output)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(30000))
        return false;
    *output = QString::fromUtf8(python.readAll()).trimmed();
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Peak memory of this process in bytes (VmHWM), or -1 when unknown.
qint64 peakMemoryBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmHWM:   1234 kB": mid(6) drops the label, trimming and taking the
    // first word leaves "1234", and multiplying by 1024 turns kB into bytes.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

class TestZKPackageFile : public QObject
{
    Q_OBJECT

private:
    QString path(const char *name) const { return ZKTest::scratchDir() + QLatin1Char('/') + QLatin1String(name); }

private slots:
    // Save level 0 is passed for the own format throughout.
    void singleEntryBytes()
    {
        ZKPackageFile package;
        package.insert(QStringLiteral("a"), QByteArrayLiteral("xyz"));
        QVERIFY(package.save(path("one.zk"), ZKPackageFile::OwnFormat, 0));
        const QByteArray expected = QByteArrayLiteral("ZK1\x00\x01" "a" "\x00\x00\x00\x03" "xyz" "\xFF\xFF") +
                                    QByteArray::fromHex("fda4ca19c48a3b7db327b58336a6c04e"); // md5("axyz")
        QCOMPARE(readAll(path("one.zk")), expected);
        // 3 magic + 2 name length + 1 name + 4 data length + 3 data + 2 end marker + 16 digest =
        // 31.
        QCOMPARE(expected.size(), 31);

        ZKPackageFile empty;
        QVERIFY(empty.save(path("empty.zk"), ZKPackageFile::OwnFormat, 0));
        // A package with no entries is just the magic, the end marker and a 16-byte digest, 21
        // bytes, and it loads back as zero entries.
        QCOMPARE(readAll(path("empty.zk")),
                 QByteArrayLiteral("ZK1\xFF\xFF") + QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e"));
        QVERIFY(empty.load(path("empty.zk")));
        QCOMPARE(empty.count(), 0);
    }

    void severalEntriesBytes()
    {
        ZKPackageFile package;
        // 17 characters but 20 UTF-8 bytes (ü takes 2 and 中 takes 3), so the 16-bit length field
        // must hold the byte count, not the character count.
        const QString unicodeName = QString::fromUtf8("timelines/\u00fc\u4e2d.json");
        package.insert(QStringLiteral("project.json"), QByteArrayLiteral("{\"id\":\"p\"}"));
        package.insert(unicodeName, QByteArray(300, 'q'));
        package.insert(QStringLiteral("empty"), QByteArray());
        QVERIFY(package.save(path("three.zk"), ZKPackageFile::OwnFormat, 0));

        // Assembled here from the format's definition, in the order of keys().
        QByteArray expected("ZK1");
        QCryptographicHash digest(QCryptographicHash::Md5);
        for (const QString &key : package.keys()) {
            const QByteArray name = key.toUtf8();
            const QByteArray data = package.value(key);
            // Each entry is a 16-bit name length, the UTF-8 name, a 32-bit data length and the
            // data. The 300-byte entry gets 00 00 01 2C as its length.
            expected += bigEndian16(int(name.size())) + name + bigEndian32(quint32(data.size())) + data;
            // The digest covers names and data only, not the magic, the length fields or the end
            // marker.
            digest.addData(name);
            digest.addData(data);
        }
        expected += QByteArrayLiteral("\xFF\xFF") + digest.result();
        QCOMPARE(readAll(path("three.zk")), expected);

        ZKPackageFile read;
        // A successful load replaces the whole content, so this entry must be gone afterward.
        read.insert(QStringLiteral("stale"), QByteArrayLiteral("x"));
        QVERIFY(read.load(path("three.zk")));
        QCOMPARE(read.count(), 3);
        QVERIFY(!read.contains(QStringLiteral("stale")));
        QCOMPARE(read.value(unicodeName), QByteArray(300, 'q'));
        QVERIFY(read.contains(QStringLiteral("empty")));
        // remove() returns how many entries it dropped: 1 the first time, 0 once the key is gone.
        // value() on an absent key gives an empty array.
        QCOMPARE(read.remove(QStringLiteral("empty")), 1);
        QCOMPARE(read.remove(QStringLiteral("empty")), 0);
        QCOMPARE(read.value(QStringLiteral("none")), QByteArray());
    }

    void everyPrefixFails()
    {
        ZKPackageFile package;
        package.insert(QStringLiteral("a"), QByteArrayLiteral("xyz"));
        package.insert(QStringLiteral("bb"), QByteArray(40, 'z'));
        // The full file is 79 bytes: 3 header, 10 for "a", 48 for "bb", 2 end marker and 16
        // digest.
        QVERIFY(package.save(path("full.zk"), ZKPackageFile::OwnFormat, 0));
        const QByteArray full = readAll(path("full.zk"));
        // Every strict prefix, from 0 bytes up to one short of the whole file, must fail.
        for (int length = 0; length < full.size(); ++length) {
            QVERIFY(writeAll(path("cut.zk"), full.left(length)));
            ZKPackageFile read;
            read.insert(QStringLiteral("old"), QByteArrayLiteral("o"));
            QVERIFY2(!read.load(path("cut.zk")), qPrintable(QString::number(length)));
            // A failed load must also drop what the package held before, here the entry "old".
            QCOMPARE(read.count(), 0);
            // Every cut is told as a file that ends early once the form is known.
            if (length >= 3)
                QVERIFY2(read.loadError().startsWith(QStringLiteral("The file ends early")),
                         qPrintable(QString::number(length) + QLatin1Char(' ') + read.loadError()));
            else
                QVERIFY2(!read.loadError().isEmpty(), qPrintable(QString::number(length)));
        }
        // Bytes after the digest are not read.
        QVERIFY(writeAll(path("cut.zk"), full));
        // The untruncated bytes written back must load again, so the failures above come from the
        // cuts alone.
        ZKPackageFile read;
        QVERIFY(read.load(path("cut.zk")));
    }

    void everyChangedByteFails()
    {
        ZKPackageFile package;
        package.insert(QStringLiteral("a"), QByteArrayLiteral("xyz"));
        package.insert(QStringLiteral("bc"), QByteArrayLiteral("data"));
        QVERIFY(package.save(path("tamper.zk"), ZKPackageFile::OwnFormat, 0));
        const QByteArray full = readAll(path("tamper.zk"));
        for (int at = 0; at < full.size(); ++at) {
            QByteArray changed = full;
            // XOR with 0x04 flips one bit, so every position is changed exactly once: magic,
            // length fields, names, data, end marker and digest alike.
            changed[at] = char(changed[at] ^ 0x04);
            QVERIFY(writeAll(path("changed.zk"), changed));
            ZKPackageFile read;
            QVERIFY2(!read.load(path("changed.zk")), qPrintable(QString::number(at)));
            QCOMPARE(read.count(), 0);
            QVERIFY2(!read.loadError().isEmpty(), qPrintable(QString::number(at)));
        }
    }

    // Why a load failed, for the user: the file ends early (and where), its
    // checksum does not match, it is no package, an entry cannot be read.
    void loadErrorNamesTheReason_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << "The file does not exist.";
        QTest::newRow("empty") << "empty" << "The file is empty.";
        QTest::newRow("other kind") << "other kind"
                                    << "The file is not a project file: it begins with bytes of another kind of file.";
        // Offsets follow the layout comment in the test. A 10-byte prefix ends just before the
        // data of "a" at 10 to 12.
        QTest::newRow("cut in the first entry") << "cut 10" << "The file ends early, inside the entry \"a\".";
        // A 15-byte prefix holds "a" completely and the length of the next name, but not the name
        // "bb" itself, so the error can only point after "a".
        QTest::newRow("cut after the first entry") << "cut 15" << "The file ends early, after the entry \"a\".";
        // Thirty bytes reach into the data of "bb", which starts at 21, so "bb" is already named.
        QTest::newRow("cut in the second entry") << "cut 30" << "The file ends early, inside the entry \"bb\".";
        // Dropping only the final byte leaves every entry and the end marker whole, so the cut
        // falls in the checksum.
        QTest::newRow("cut in the checksum")
            << "cut -1" << "The file ends early, inside its checksum after the last entry.";
        // Byte 12 is the last data byte of "a". The structure stays intact and only the digest
        // comparison can catch it.
        QTest::newRow("changed data byte")
            << "flip 12"
            << "The checksum of the file does not match its content: the file was changed or damaged after it was saved.";
        QTest::newRow("changed checksum byte")
            << "flip -3"
            << "The checksum of the file does not match its content: the file was changed or damaged after it was saved.";
        // The error text passes on the zip reader's own message after the entry name.
        QTest::newRow("changed zip entry") << "zip flip" << "The entry \"bb\" cannot be read: CRC error";
    }
    void loadErrorNamesTheReason()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        ZKPackageFile package;
        package.insert(QStringLiteral("a"), QByteArrayLiteral("xyz"));
        package.insert(QStringLiteral("bb"), QByteArray(40, 'z'));
        const bool zip = damage.startsWith(QLatin1String("zip"));
        // Zip is saved at level 0 so that the forty 'z' appear verbatim in the archive and can be
        // found below.
        QVERIFY(package.save(path("whole.zk"), zip ? ZKPackageFile::ZipFormat : ZKPackageFile::OwnFormat, 0));
        QByteArray bytes = readAll(path("whole.zk"));
        // Own form: "ZK1", then "a" (name at 5, data at 10 to 12), then "bb"
        // (its length at 13, data from 21 to 60), the end marker and 16 bytes
        // of checksum.
        const int at = damage.section(QLatin1Char(' '), -1).toInt();
        if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("other kind"))
            bytes = QByteArrayLiteral("<html>not a package</html>");
        else if (damage.startsWith(QLatin1String("cut")))
            bytes = at >= 0 ? bytes.left(at) : bytes.left(bytes.size() + at);
        else if (damage.startsWith(QLatin1String("flip")))
            bytes[at >= 0 ? at : bytes.size() + at] = char(bytes[at >= 0 ? at : bytes.size() + at] ^ 0x01);
        else if (zip) // the stored data of "bb", forty 'z' in a row
            bytes[bytes.indexOf(QByteArray(40, 'z')) + 7] = 'y';
        // The missing row never writes its file and relies on no-such.zk being absent from the
        // scratch directory.
        const QString file = path(damage == QLatin1String("missing") ? "no-such.zk" : "damaged.zk");
        if (damage != QLatin1String("missing"))
            QVERIFY(writeAll(file, bytes));
        ZKPackageFile read;
        QVERIFY(!read.load(file));
        QCOMPARE(read.loadError(), reason);
        // A load that works clears it.
        QVERIFY(read.load(path("whole.zk")));
        QVERIFY(read.loadError().isEmpty());
    }

    void oversizedLengthFailsAtOnce()
    {
        // The data length claims almost 4 GiB while only 64 bytes follow. The one-second bound
        // below means the loader must reject this without trying to read or allocate that much.
        QByteArray bytes = QByteArrayLiteral("ZK1\x00\x01" "a") + bigEndian32(0xFFFFFFF0u) + QByteArray(64, 'x');
        QVERIFY(writeAll(path("huge.zk"), bytes));
        ZKPackageFile read;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!read.load(path("huge.zk")));
        QVERIFY(timer.elapsed() < 1000);
        // A name length of 0xFFFE followed by 20 bytes must also fail. 0xFFFE stays below the end
        // marker value, so it is read as a real length.
        bytes = QByteArrayLiteral("ZK1\xFF\xFE") + QByteArray(20, 'n');
        QVERIFY(writeAll(path("longname.zk"), bytes));
        QVERIFY(!read.load(path("longname.zk")));
    }

    void detectsForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("format");
        QTest::newRow("own") << QByteArray("ZK1..") << int(ZKPackageFile::OwnFormat);
        QTest::newRow("zip") << QByteArray("PK\x03\x04") << int(ZKPackageFile::ZipFormat);
        QTest::newRow("empty") << QByteArray() << int(ZKPackageFile::UnknownFormat);
        // "ZK2" being unknown shows that all three magic bytes are compared, not only the "ZK"
        // prefix.
        QTest::newRow("other") << QByteArray("ZK2") << int(ZKPackageFile::UnknownFormat);
        QTest::newRow("short") << QByteArray("Z") << int(ZKPackageFile::UnknownFormat);
    }
    void detectsForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        QVERIFY(writeAll(path("detect.bin"), bytes));
        QCOMPARE(ZKPackageFile::detectFormat(path("detect.bin")), format);
        ZKPackageFile read;
        // Even the rows detected as own or zip do not load, because the bytes after the magic are
        // too short.
        QVERIFY(!read.load(path("detect.bin")));
        QCOMPARE(ZKPackageFile::detectFormat(path("missing.bin")), int(ZKPackageFile::UnknownFormat));
    }

    void readsZipFromPython()
    {
        const QString script = QStringLiteral(
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    z.writestr('project.json', b'{\"id\":\"p\"}' * 50, compress_type=zipfile.ZIP_DEFLATED)\n"
            "    z.writestr('timelines/t.json', b'stored', compress_type=zipfile.ZIP_STORED)\n"
            "    z.writestr(zipfile.ZipInfo('folder/'), b'')\n"
            "    z.writestr('empty', b'')\n");
        QString output;
        QVERIFY2(runPython(script, {path("python.zip")}, &output), qPrintable(output));
        ZKPackageFile read;
        QVERIFY(read.load(path("python.zip")));
        // The directory entry 'folder/' does not appear among the keys, while the zero-length
        // 'empty' entry does.
        QCOMPARE(read.keys(), (QStringList{"empty", "project.json", "timelines/t.json"}));
        QCOMPARE(read.value(QStringLiteral("project.json")), QByteArray("{\"id\":\"p\"}").repeated(50));
        QCOMPARE(read.value(QStringLiteral("timelines/t.json")), QByteArray("stored"));

        // A cut archive loads nothing.
        const QByteArray zip = readAll(path("python.zip"));
        // Dropping the last 30 bytes removes the archive's tail. The load must fail and also clear
        // the three entries loaded just before.
        QVERIFY(writeAll(path("cut.zip"), zip.left(zip.size() - 30)));
        QVERIFY(!read.load(path("cut.zip")));
        QCOMPARE(read.count(), 0);
    }

    // Entries each below the inflation limit that add up past it: the archive
    // is refused before any entry is read.
    void zipEntriesAddingUpPastTheLimit()
    {
        // Three entries of 200 MiB of zeros each stay below the 512 MiB per-entry limit checked at
        // the end, but add up to 600 MiB. Level 9 packs them into less than 4 MiB on disk.
        const QString script = QStringLiteral(
            "import sys, zipfile\n"
            "zeros = bytes(1 << 20)\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
            "    z.writestr('small', b'fine')\n"
            "    for n in range(3):\n"
            "        with z.open('part%d' % n, 'w') as entry:\n"
            "            for _ in range(200):\n"
            "                entry.write(zeros)\n");
        QString output;
        QVERIFY2(runPython(script, {path("parts.zip")}, &output), qPrintable(output));
        QVERIFY(QFileInfo(path("parts.zip")).size() < 4 * 1024 * 1024);
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        // Writing "5" to clear_refs resets the peak resident size, so VmHWM afterward measures
        // only this load.
        QVERIFY(clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1);
        clearRefs.close();
        const qint64 before = peakMemoryBytes();
        ZKPackageFile read;
        QVERIFY(!read.load(path("parts.zip")));
        QCOMPARE(read.count(), 0);
        const qint64 grown = peakMemoryBytes() - before;
        // Growth under 32 MiB shows the archive was refused before any large entry was inflated.
        // before > 0 guards against /proc being unreadable.
        QVERIFY2(before > 0 && grown < 32 * 1024 * 1024, qPrintable(QString::number(grown >> 20) + " MiB"));
        QCOMPARE(ZKPackageFile::maxInflatedEntryBytes, 512LL * 1024 * 1024);
    }

    void writesZipForPython()
    {
        ZKPackageFile package;
        package.insert(QStringLiteral("log.txt"), QByteArray("report ").repeated(100));
        package.insert(QStringLiteral("a.bin"), QByteArray("\x00\x01\x02", 3));
        // Level 9 must produce a deflated "log.txt", which the script asserts. testzip() checks
        // every entry's CRC.
        QVERIFY(package.save(path("out.zip"), ZKPackageFile::ZipFormat, 9));
        const QString script = QStringLiteral(
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.testzip() is None\n"
            "assert z.read('log.txt') == b'report ' * 100\n"
            "assert z.read('a.bin') == bytes([0, 1, 2])\n"
            "assert z.getinfo('log.txt').compress_type == zipfile.ZIP_DEFLATED\n"
            "print('OK')\n");
        QString output;
        QVERIFY2(runPython(script, {path("out.zip")}, &output), qPrintable(output));
        ZKPackageFile read;
        QVERIFY(read.load(path("out.zip")));
        QCOMPARE(read.count(), 2);
        // 7 names neither format, so the save must fail.
        QVERIFY(!package.save(path("x.bin"), 7, 0));
    }

    void failedSaveKeepsOldFile()
    {
        ZKPackageFile old;
        old.insert(QStringLiteral("keep"), QByteArrayLiteral("me"));
        QVERIFY(old.save(path("keep.zk"), ZKPackageFile::OwnFormat, 0));
        const QByteArray before = readAll(path("keep.zk"));

        // A name the format cannot hold is refused before anything is written.
        ZKPackageFile tooLong;
        // The 16-bit field could hold 65535, but that value is the end marker 0xFFFF, so the
        // longest name the format can hold is 65534 bytes.
        tooLong.insert(QString(65535, QLatin1Char('n')), QByteArrayLiteral("d"));
        QVERIFY(!tooLong.save(path("keep.zk"), ZKPackageFile::OwnFormat, 0));
        QCOMPARE(readAll(path("keep.zk")), before);

        // A write that fails half way (file size limit) leaves the old file as it was.
        ZKPackageFile big;
        big.insert(QStringLiteral("big"), QByteArray(1 << 20, 'b'));
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Going past RLIMIT_FSIZE raises SIGXFSZ, which would terminate the process by default.
        // Ignoring it turns the overrun into a failed write.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 64 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        const bool saved64k = big.save(path("keep.zk"), ZKPackageFile::OwnFormat, 0);
        // The limit and the handler are restored before any check, so a failing QVERIFY cannot
        // leave them in place for later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(!saved64k);
        QCOMPARE(readAll(path("keep.zk")), before);
        // No "keep.zk" sibling, such as a temporary file from the failed save, may remain.
        const QStringList leftovers = QDir(ZKTest::scratchDir()).entryList({QStringLiteral("keep.zk*")}, QDir::Files);
        QCOMPARE(leftovers, QStringList{QStringLiteral("keep.zk")});

        // A folder that does not exist: nothing is written.
        QString reason;
        // The optional last argument receives the reason for the failure.
        QVERIFY(!old.save(path("no/such/folder/x.zk"), ZKPackageFile::OwnFormat, 0, &reason));
        QVERIFY(!reason.isEmpty());
    }

    // A small package is held in the writer's buffer until the end: a disk
    // that refuses it then (full, or a size limit) fails the save with the
    // reason, and the old file stays byte for byte, in both forms.
    void refusedWriteOfASmallPackage_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("limit");
        QTest::addRow("own format, nothing fits") << int(ZKPackageFile::OwnFormat) << qint64(0);
        QTest::addRow("own format, 100 bytes fit") << int(ZKPackageFile::OwnFormat) << qint64(100);
        QTest::addRow("zip, nothing fits") << int(ZKPackageFile::ZipFormat) << qint64(0);
        QTest::addRow("zip, 100 bytes fit") << int(ZKPackageFile::ZipFormat) << qint64(100);
    }

    void refusedWriteOfASmallPackage()
    {
        QFETCH(int, format);
        QFETCH(qint64, limit);
        const QString dir = ZKTest::scratchDir() + QStringLiteral("/refused-%1-%2").arg(format).arg(limit);
        // Each row starts with its own freshly emptied folder, so the file listing at the end sees
        // only this row's files.
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        const QString target = dir + QStringLiteral("/p.klpr");
        ZKPackageFile old;
        old.insert(QStringLiteral("project.json"), QByteArray(300, 'o'));
        QVERIFY(old.save(target, format, 0));
        const QByteArray before = readAll(target);
        // Only a sanity check that the old file really holds the 300-byte entry plus its framing.
        QCOMPARE(before.size() > 300, true);

        ZKPackageFile changed;
        // In the own format this package takes 3 + 2 + 12 + 4 + 889 + 2 + 16 = 928 bytes, far past
        // the 100-byte limit row.
        changed.insert(QStringLiteral("project.json"), QByteArray(889, 'c'));
        QString reasonReplace;
        QString reasonNew;
        bool replaced = true;
        bool made = true;
        {
            // The limit applies only inside this block. Leaving it lifts the limit before the
            // results are checked.
            ZKTest::WriteLimit full(limit);
            QVERIFY(full.isActive());
            replaced = changed.save(target, format, 9, &reasonReplace);
            // Creating a new file must fail just as replacing one does, and must leave no partial
            // new.klpr behind.
            made = changed.save(dir + QStringLiteral("/new.klpr"), format, 9, &reasonNew);
        }
        QVERIFY(!replaced);
        QVERIFY(!made);
        QVERIFY2(!reasonReplace.isEmpty() && !reasonNew.isEmpty(), qPrintable(reasonReplace + "|" + reasonNew));
        QCOMPARE(readAll(target), before);
        // QDir::Hidden also catches dot-prefixed temporary files a save might leave behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p.klpr")});
        ZKPackageFile read;
        QVERIFY(read.load(target));
        QCOMPARE(read.value(QStringLiteral("project.json")), QByteArray(300, 'o'));
    }
};

QTEST_GUILESS_MAIN(TestZKPackageFile)
#include "tst_zkpackagefile.moc"
