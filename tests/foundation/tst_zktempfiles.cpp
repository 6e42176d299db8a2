/*
 * Tests the temp-file registry. tempDir() fixes a folder under dataDir()/tmp for the run, and
 * getTempFileName() hands out names there without creating files and records each one.
 * isTempFile() and tempFiles() look names up, removeTempFile() deletes only registered files that
 * exist, and setTempDir() and cleanTempDir() move and empty the folder. All slots share one
 * process-wide registry, so counts are taken relative to earlier slots, and the two slots that
 * change the folder run last.
 */
#include <QtTest>

#include "zktempfiles.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

class TestZKTempFiles : public QObject
{
    Q_OBJECT

private:
    // Expected paths use native separators, as getTempFileName returns them.
    static QString inTemp(const QString &name) { return QDir::toNativeSeparators(tempDir() + QLatin1Char('/') + name); }

private slots:
    void folderInsideDataFolder()
    {
        // The folder name must equal one of two hashes taken before and after the tempDir() call,
        // which covers a clock change between them.
        const QString before = md5Hex(QString::number(nowSeconds(), 'g', 6));
        const QString dir = tempDir();
        const QString after = md5Hex(QString::number(nowSeconds(), 'g', 6));
        const QFileInfo info(dir);
        QVERIFY(info.isDir());
        QCOMPARE(info.absolutePath(), dataDir() + QStringLiteral("/tmp"));
        QVERIFY(info.fileName() == before || info.fileName() == after);
        QCOMPARE(tempDir(), dir); // fixed for the run
    }

    void namesFromBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("expected");
        // The rows show where the counter goes: before the last dot when there is one, or at the
        // front as "_N" when there is none. Folder parts written with either slash are dropped.
        QTest::newRow("extension") << "video.mp4" << QStringList{"video.mp4", "video_1.mp4", "video_2.mp4"};
        QTest::newRow("no dot") << "notes" << QStringList{"notes", "_1notes", "_2notes"};
        QTest::newRow("last dot") << "a.tar.gz" << QStringList{"a.tar.gz", "a.tar_1.gz", "a.tar_2.gz"};
        QTest::newRow("folders dropped") << "../../up/evil.txt" << QStringList{"evil.txt", "evil_1.txt", "evil_2.txt"};
        QTest::newRow("backslash folders dropped") << "..\\x\\w.bin" << QStringList{"w.bin", "w_1.bin", "w_2.bin"};
    }
    void namesFromBase()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, expected);
        for (const QString &name : expected) {
            // With a base name given, the extension argument has no effect. Each call registers
            // its name, so the next call gets the next number even though no file exists.
            const QString path = getTempFileName(base, QStringLiteral("ignored"));
            QCOMPARE(path, inTemp(name));
            QVERIFY(isTempFile(path));
            QVERIFY(!QFileInfo::exists(path)); // nothing is created
        }
    }

    void existingFileIsSkipped()
    {
        QVERIFY(writeFile(tempDir() + QStringLiteral("/taken.wav"), "x"));
        // The file on disk takes the plain name, so the first name handed out already carries _1.
        QCOMPARE(getTempFileName(QStringLiteral("taken.wav")), inTemp(QStringLiteral("taken_1.wav")));
    }

    void namesWithoutBase()
    {
        static const QRegularExpression wav(QStringLiteral("^[0-9a-f]{32}\\.wav$"));
        static const QRegularExpression tmp(QStringLiteral("^[0-9a-f]{32}\\.tmp$"));
        const QString first = getTempFileName(QString(), QStringLiteral("wav"));
        const QString second = getTempFileName(QString(), QStringLiteral("wav"));
        QVERIFY(first != second);
        QVERIFY(wav.match(QFileInfo(first).fileName()).hasMatch());
        QVERIFY(wav.match(QFileInfo(second).fileName()).hasMatch());
        QCOMPARE(QFileInfo(first).absolutePath(), tempDir());
        QVERIFY(tmp.match(QFileInfo(getTempFileName()).fileName()).hasMatch());

        // The name is the MD5 of the time in milliseconds (plus the attempt number).
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString a = QFileInfo(getTempFileName(QString(), QStringLiteral("x"))).completeBaseName();
        const QString b = QFileInfo(getTempFileName(QString(), QStringLiteral("x"))).completeBaseName();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        auto fromTime = [before, after](const QString &name) {
            // The search runs 2 ms past the end because the attempt number is added to the time
            // before hashing.
            for (qint64 ms = before; ms <= after + 2; ++ms)
                if (md5Hex(QString::number(ms)) == name)
                    return true;
            return false;
        };
        QVERIFY(fromTime(a));
        QVERIFY(fromTime(b));
        QVERIFY(a != b);
    }

    void registryLookups()
    {
        const QString path = getTempFileName(QStringLiteral("lookup.txt"));
        QVERIFY(tempFiles().contains(path));
        // The lookup resolves "." parts and relative paths against the current folder, but it is
        // case-sensitive.
        QVERIFY(isTempFile(tempDir() + QStringLiteral("/./lookup.txt")));
        const QString saved = QDir::currentPath();
        QDir::setCurrent(tempDir());
        QVERIFY(isTempFile(QStringLiteral("lookup.txt")));
        QDir::setCurrent(saved);
        QVERIFY(!isTempFile(tempDir() + QStringLiteral("/LOOKUP.txt")));
    }

    void removeTempFile()
    {
        // Not handed out: refused, nothing deleted.
        const QString foreign = tempDir() + QStringLiteral("/foreign.txt");
        QVERIFY(writeFile(foreign, "x"));
        QVERIFY(!::removeTempFile(foreign));
        QVERIFY(QFileInfo::exists(foreign));

        // Handed out but never written: cannot be deleted, stays registered.
        const QString unused = getTempFileName(QStringLiteral("unused.txt"));
        QVERIFY(!::removeTempFile(unused));
        QVERIFY(isTempFile(unused));

        const QString used = getTempFileName(QStringLiteral("used.txt"));
        QVERIFY(writeFile(used, "x"));
        QVERIFY(::removeTempFile(used));
        QVERIFY(!QFileInfo::exists(used));
        QVERIFY(!isTempFile(used));
        // The name is free again.
        QCOMPARE(getTempFileName(QStringLiteral("used.txt")), used);
    }

    void threadsNeverShareAName()
    {
        const int threadCount = 8;
        const int perThread = 150;
        // The registry already holds names from earlier slots, so the final count is compared with
        // this starting size.
        const qsizetype registered = tempFiles().size();
        // Names held at this moment; a name handed out twice while held is a fault.
        QMutex liveMutex;
        QSet<QString> live;
        std::atomic<bool> ok{true};
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, perThread] {
                for (int i = 0; i < perThread; ++i) {
                    const QString name = (i % 2) ? getTempFileName(QStringLiteral("clip.webm"))
                                                 : getTempFileName(QString(), QStringLiteral("wav"));
                    {
                        QMutexLocker locker(&liveMutex);
                        // A name still held by another thread must never be handed out again.
                        if (live.contains(name))
                            ok = false;
                        live.insert(name);
                    }
                    if (!isTempFile(name) || !tempFiles().contains(name))
                        ok = false;
                    // Every tenth name is written and removed. It leaves the live set before
                    // removal, because once removed it may be handed out again to another thread.
                    if (i % 10 == 0) {
                        QFile file(name);
                        if (file.open(QIODevice::WriteOnly))
                            file.close();
                        {
                            QMutexLocker locker(&liveMutex);
                            live.remove(name);
                        }
                        if (!::removeTempFile(name))
                            ok = false;
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY(ok);
        const QStringList now = tempFiles();
        // The registry must have grown by exactly the names still held, since removed names leave
        // it.
        QCOMPARE(now.size(), registered + live.size());
        // Checks that no name appears twice in the registry.
        QCOMPARE(QSet<QString>(now.begin(), now.end()).size(), now.size());
        for (const QString &name : std::as_const(live))
            QVERIFY(now.contains(name));
    }

    // These change the folder; they run last.
    void cleanTempDirRemovesFolder()
    {
        const QString first = tempDir();
        const QString leftover = getTempFileName(QStringLiteral("leftover.bin"));
        QVERIFY(writeFile(leftover, "x"));

        const QString folder = ZKTest::scratchDir() + QStringLiteral("/clean/a/b");
        // setTempDir creates the missing nested folders.
        setTempDir(folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(tempDir(), folder);
        QVERIFY(writeFile(folder + QStringLiteral("/plain.txt"), "x"));
        QVERIFY(writeFile(getTempFileName(QStringLiteral("reg.txt")), "x"));
        const qsizetype registered = tempFiles().size();
        cleanTempDir();
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(leftover)); // registered elsewhere, deleted too
        QCOMPARE(tempFiles().size(), registered); // the registry stays
        Q_UNUSED(first);
    }

    void cleanTempDirKeepsFolderWithSubfolder()
    {
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/clean2");
        setTempDir(folder);
        QDir().mkpath(folder + QStringLiteral("/sub"));
        QVERIFY(writeFile(folder + QStringLiteral("/plain.txt"), "x"));
        QVERIFY(writeFile(folder + QStringLiteral("/.hidden"), "x"));
        // A folder holding a subfolder is emptied of plain files but kept, together with its
        // hidden file and the subfolder.
        cleanTempDir();
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/plain.txt")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/.hidden")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/sub")).isDir());
    }
};

QTEST_GUILESS_MAIN(TestZKTempFiles)
#include "tst_zktempfiles.moc"
