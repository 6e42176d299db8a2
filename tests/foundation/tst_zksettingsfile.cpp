/*
 * Tests ZKSettingsFile, which opens a QSettings store on an INI path and writes it back with
 * save(path-reason). A save writes the changed keys and keeps every other key in the file, which a
 * Python configparser reader confirms independently. The saved file has mode 0600. Scratch copies
 * named "settings-*" are made in the temporary folder and are gone after every save, and nothing
 * extra appears next to the file. A failed save, whether from a refused write, a missing folder or
 * an unreadable existing file, returns false with a reason text and leaves the original file byte
 * for byte as it was.
 */
#include <QtTest>

#include "zksettingsfile.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkwritelimit.h"

#include <QDir>
#include <QSettings>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the permission bits, including the setuid, setgid and sticky bits, or -1 when stat
// fails. The mask drops the file-type bits, so a regular file with st_mode 0100600 gives 0600.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// The scratch copies of the store live in the temporary folder.
QStringList scratchCopies()
{
    // QDir::Hidden is included so that scratch copies whose names begin with a dot are found as
    // well.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("settings-*")}, QDir::Files | QDir::Hidden);
}

QString freshFolder(const QString &name)
{
    const QString folder = ZKTest::scratchDir() + QLatin1Char('/') + name;
    // The folder is removed and recreated, so the entry-list checks see only the files this test
    // made.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class TestZKSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    // The store starts with what the file holds; a save writes the changes
    // and keeps the rest, as an independent reader sees it.
    void saveKeepsWhatItDidNotSet()
    {
        const QString folder = freshFolder(QStringLiteral("keeps"));
        const QString path = folder + QStringLiteral("/settings.ini");
        QVERIFY(writeFile(path, "[Online]\nserviceUrl=https://example.org/api\n\n[Group]\nold=1\nchanged=a\n"));
        {
            ZKSettingsFile file(path);
            QCOMPARE(file.store()->value(QStringLiteral("Group/changed")).toString(), QStringLiteral("a"));
            file.store()->setValue(QStringLiteral("Group/changed"), QStringLiteral("b"));
            file.store()->setValue(QStringLiteral("Lists/names"),
                                   QStringList{QStringLiteral("x, y"), QStringLiteral("ü")});
            // The reason is preset so the test can check that a successful save leaves it
            // untouched.
            QString reason = QStringLiteral("untouched");
            QVERIFY(file.save(&reason));
            QCOMPARE(reason, QStringLiteral("untouched"));
        }
        // The script prints one "section/key=value" line per value. The lines are sorted
        // afterwards because the script's output follows the file's order.
        const char *script = "import configparser, sys\n"
                             "p = configparser.RawConfigParser(interpolation=None)\n"
                             "p.optionxform = str\n"
                             "p.read(sys.argv[1], encoding='utf-8')\n"
                             "for s in p.sections():\n"
                             "    for k, v in p.items(s): print(s + '/' + k + '=' + v)\n";
        QByteArray output;
        QString errors;
        QVERIFY2(ZKTest::runPython(QString::fromUtf8(script), {path}, &output, &errors), qPrintable(errors));
        QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines, (QStringList{QStringLiteral("Group/changed=b"), QStringLiteral("Group/old=1"),
                                     QStringLiteral("Lists/names=\"x, y\", ü"),
                                     QStringLiteral("Online/serviceUrl=https://example.org/api")}));
        const QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("Lists/names")).toStringList(),
                 (QStringList{QStringLiteral("x, y"), QStringLiteral("ü")}));
        QCOMPARE(modeOf(path), 0600);
        // Only settings.ini remains in the folder, with no backup or temporary file left beside
        // it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.ini")});
        QCOMPARE(scratchCopies(), QStringList());
    }

    void newFileIsMade()
    {
        const QString folder = freshFolder(QStringLiteral("new"));
        const QString path = folder + QStringLiteral("/custom.ini");
        ZKSettingsFile file(path);
        file.store()->setValue(QStringLiteral("DialogPaths/abc"), QStringLiteral("/home/x"));
        QVERIFY(file.save());
        QByteArray bytes;
        QVERIFY(readFile(path, bytes));
        // The bytes are compared exactly, so the file holds only the one section with its one key.
        QCOMPARE(bytes, QByteArray("[DialogPaths]\nabc=/home/x\n"));
        QCOMPARE(modeOf(path), 0600);
    }

    // A write the disk refuses, where the scratch copy is written and where
    // the file is: false with the reason, the file as it was to the byte and
    // no file left behind.
    void failedSaveKeepsTheFile_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << true << false << QStringLiteral("Not every value could be written.");
        QTest::newRow("no folder") << false << true << QStringLiteral("No such file or directory");
    }

    void failedSaveKeepsTheFile()
    {
        QFETCH(bool, limited);
        QFETCH(bool, folderMissing);
        QFETCH(QString, reason);
        const QString folder = freshFolder(QStringLiteral("limited"));
        // The "gone" subfolder is never created, so the file's folder does not exist.
        const QString path =
            (folderMissing ? folder + QStringLiteral("/gone") : folder) + QStringLiteral("/settings.ini");
        const QByteArray before("[Group]\nkey=old\n");
        if (!folderMissing)
            QVERIFY(writeFile(path, before));
        bool saved = true;
        QString why;
        {
            ZKSettingsFile file(path);
            file.store()->setValue(QStringLiteral("Group/key"), QString(300, QLatin1Char('n')));
            // The limit exists only in the limited row. It is destroyed at the end of the block,
            // so the later reads of the file run without it.
            std::optional<ZKTest::WriteLimit> limit;
            if (limited) {
                limit.emplace(0);
                QVERIFY(limit->isActive());
            }
            saved = file.save(&why);
        }
        QVERIFY(!saved);
        QCOMPARE(why, reason);
        if (folderMissing) {
            QVERIFY(!QFileInfo::exists(path));
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            QByteArray after;
            QVERIFY(readFile(path, after));
            QCOMPARE(after, before);
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.ini")});
        }
        QCOMPARE(scratchCopies(), QStringList());
    }

    // A file that is there but cannot be read: its values would be lost, so
    // nothing is written.
    void unreadableFileIsNotReplaced()
    {
        // The superuser can read the file despite its permissions, so the refusal this test
        // expects would not happen.
        if (::geteuid() == 0)
            QSKIP("the superuser reads every file");
        const QString folder = freshFolder(QStringLiteral("unreadable"));
        const QString path = folder + QStringLiteral("/settings.ini");
        QVERIFY(writeFile(path, "[Group]\nkey=old\n"));
        // The file is left write-only: it exists, but its values cannot be read in.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        ZKSettingsFile file(path);
        file.store()->setValue(QStringLiteral("Group/other"), 1);
        QString why;
        QVERIFY(!file.save(&why));
        QVERIFY2(why.contains(QStringLiteral("Permission denied")), qPrintable(why));
        // Read permission is restored so the file's bytes can be checked.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QByteArray after;
        QVERIFY(readFile(path, after));
        QCOMPARE(after, QByteArray("[Group]\nkey=old\n"));
    }
};

QTEST_MAIN(TestZKSettingsFile)
#include "tst_zksettingsfile.moc"
