/*
 * Tests mediaBackupPath, which names a backup inside videoBackupDir from the media file's base
 * name, a time written as yyMMdd_hhmmss, a reason suffix and the media's last suffix. Names
 * already taken on disk get a number, and an empty path comes back when the folder cannot be made.
 * takenNamesGetANumber creates files and a link in the real backup folder and removes them at the
 * end. noBackupFolder deletes that folder.
 */
#include <QtTest>

#include "zkmediabackup.h"
#include "zkutils.h"

class TestZKMediaBackup : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void takenNamesGetANumber();
    void noBackupFolder();
};

void TestZKMediaBackup::names_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");
    // The base name stops at the first dot and the suffix is what follows the last dot, so
    // clip.part1.mp4 gives clip…mp4. The time 2025-03-14 09:30:05 becomes 250314_093005.
    QTest::newRow("several dots") << "/videos/clip.part1.mp4" << "__before_remove_audio"
                                  << "clip_250314_093005__before_remove_audio.mp4";
    QTest::newRow("one dot") << "/videos/Match day.mkv" << "__before_add_audio"
                             << "Match day_250314_093005__before_add_audio.mkv";
    QTest::newRow("no suffix") << "/videos/recording" << "__before_add_audio"
                               << "recording_250314_093005__before_add_audio";
    // A leading dot leaves an empty base name, so the file name starts with the underscore.
    QTest::newRow("leading dot") << "/videos/.hidden.mov" << "__before_remove_audio"
                                 << "_250314_093005__before_remove_audio.mov";
}

void TestZKMediaBackup::names()
{
    QFETCH(QString, media);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    const QDateTime time(QDate(2025, 3, 14), QTime(9, 30, 5));
    QCOMPARE(mediaBackupPath(media, reason, time), videoBackupDir() + QLatin1Char('/') + expected);
}

void TestZKMediaBackup::takenNamesGetANumber()
{
    const QDateTime time(QDate(2024, 12, 31), QTime(23, 59, 59));
    const QString folder = videoBackupDir();
    const QString first = folder + QStringLiteral("/take_241231_235959__before_remove_audio.mp4");
    QCOMPARE(mediaBackupPath(QStringLiteral("/v/take.1.mp4"), QStringLiteral("__before_remove_audio"), time), first);
    QStringList made{first};
    // Each round creates the file at the last returned path, so the next call skips it: the bare
    // name, then _1, _2 and _3.
    for (int n = 1; n <= 3; ++n) {
        QFile file(made.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString next =
            mediaBackupPath(QStringLiteral("/v/take.1.mp4"), QStringLiteral("__before_remove_audio"), time);
        QCOMPARE(next, folder + QStringLiteral("/take_241231_235959__before_remove_audio_%1.mp4").arg(n));
        made << next;
    }
    // A dangling link takes its name too.
    const QString link = folder + QStringLiteral("/link_241231_235959__before_add_audio.mp4");
    // The link points at nothing, yet its name still counts as taken and the next name gets _1.
    QVERIFY(QFile::link(folder + QStringLiteral("/nowhere"), link));
    QCOMPARE(mediaBackupPath(QStringLiteral("/v/link.mp4"), QStringLiteral("__before_add_audio"), time),
             folder + QStringLiteral("/link_241231_235959__before_add_audio_1.mp4"));
    // Removing the files lets later runs start again from the bare name.
    for (const QString &path : std::as_const(made))
        QFile::remove(path);
    QFile::remove(link);
}

void TestZKMediaBackup::noBackupFolder()
{
    const QString folder = videoBackupDir();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).removeRecursively());
    // A plain file where the folder belongs: the folder cannot be made.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Called without a time argument; an empty path signals that no backup folder exists.
    QCOMPARE(mediaBackupPath(QStringLiteral("/v/a.mp4"), QStringLiteral("__before_add_audio")), QString());
    // Once the blocking file is gone, a path is returned again.
    QVERIFY(QFile::remove(folder));
    QVERIFY(!mediaBackupPath(QStringLiteral("/v/a.mp4"), QStringLiteral("__before_add_audio")).isEmpty());
}

QTEST_GUILESS_MAIN(TestZKMediaBackup)
#include "tst_zkmediabackup.moc"
